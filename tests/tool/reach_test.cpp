// Gates that the driver accepts although their request reaches memory that is
// not their own: the tool prints one warning line for each, and the warning
// names what the simulated PLC then shows changed or read.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_harness.h"

namespace orndal_tool_test {
namespace {

using dl205sim::Area;

// The tests run the tool's parse, write, read and poll commands on gates whose item or block runs
// past the end of its area, and keep only the standard-error lines that begin with the warning
// prefix. Parse cases compare those lines in full and in order with the expected text. Write and
// read cases then look at the simulated station's memory at the elements the warning names, so the
// warning and the effect must agree. A rejected gate and a poll of several samples check that
// warnings come only for accepted gates, and only once per run.
constexpr char kWarning[] = "orndal: warning: ";

// rfind at position 0 is a prefix test. Lines keep their order, so comparing the result with a
// vector checks the count and the order of warnings as well as their text.
std::vector<std::string> Warnings(const std::string& err) {
  std::vector<std::string> warnings;
  for (const std::string& line : Lines(err)) {
    if (line.rfind(kWarning, 0) == 0) warnings.push_back(line);
  }
  return warnings;
}

class ToolReach : public ToolTest {};

TEST_F(ToolReach, ParseWarnsOnceForEachGateThatReachesOtherMemory) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> warnings;  // without "orndal: warning: "
  };
  // The middle shared by every T warning; each case appends only what the reach lands in.
  const std::string pastT = " reaches past T377, the last T element before the bytes of CT, into ";
  const Case cases[] = {
      {{"01X1770", "--block", "2048"},
       {"01X1770 with 2048 items reaches past X1777, the highest X element, into SP0 to SP377 and CCM 0x32 "
        "addresses 417 to 639, which no other memory area names"}},
      {{"01Y1770", "--block", "16"}, {"01Y1770 with 16 items reaches past Y1777, the highest Y element, into C0 to C7"}},
      {{"01GX3770", "--block", "16"},
       {"01GX3770 with 16 items reaches past GX3777, the highest GX element, into X0 to X7"}},
      {{"01CT0370", "--block", "16"},
       {"01CT0370 with 16 items reaches past CT377, the highest CT element, into T1000 to T1007"}},
      {{"01S1770", "--block", "2048"},
       {"01S1770 with 2048 items reaches past S1777, the highest S element, into T0 to T377, CT0 to CT377 and "
        "T1000 to T3767"}},
      {{"01V41200", "--block", "128"},
       {"01V41200 with 128 items reaches past V41237, the highest V element, into CCM 0x31 addresses 17057 to "
        "17152, which no other memory area names"}},
      {{"01T0370", "--block", "16"}, {"01T0370 with 16 items" + pastT + "CT0 to CT7"}},
      {{"01T0400", "01T0777", "01T1000", "01T0377", "01CT0377"},
       {"01T0400" + pastT + "CT0", "01T0777" + pastT + "CT377",
        "01T1000" + pastT + "CCM 0x33 address 833, which no other memory area names"}},
      // Within their areas: no warning.
      {{"01X1770", "--block", "8"}, {}},
      {{"01V41237", "01GX3777", "01T0000", "01SP0377"}, {}},
      {{"01V41100", "--block", "32"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"parse"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // arguments[0] is always "parse", so the trace names the case's first gate.
    SCOPED_TRACE(arguments[1]);
    const RunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings) expected.push_back(kWarning + warning);
    EXPECT_EQ(Warnings(result.err), expected) << result.err;
    // The gates are listed as always.
    for (const std::string& gate : c.arguments) {
      // Skips options and all-digit words such as the "2048" after --block, which are counts
      // rather than gates; a gate like 01T0377 has letters and is checked.
      if (gate.rfind("--", 0) == 0 || gate.find_first_not_of("0123456789") == std::string::npos) continue;
      EXPECT_EQ(TableRows(result.out, gate).size(), 1u) << result.out;
    }
  }
}

TEST_F(ToolReach, RejectedGatesGetNoWarning) {
  const RunResult result = Run({"parse", "01Y1771", "--block", "16"});
  // Y1771 with 16 items is refused (exit 3); the check runs only on gates the driver accepts, so a
  // refused one must leave stderr free of warnings.
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_TRUE(Warnings(result.err).empty()) << result.err;
}

// What the warnings name is what the write changes in the PLC.
TEST_F(ToolReach, WriteWarnsAndChangesTheMemoryItNames) {
  // 16 values from Y1770: Y1770 to Y1777 take the first 8, and the other 8 land in C0 to C7.
  std::vector<std::string> block = {"write", "01Y1770"};
  block.insert(block.end(), 16, "1");
  const RunResult blockWrite = Run(block);
  ASSERT_EQ(blockWrite.exitCode, 0) << blockWrite.err;
  EXPECT_EQ(Warnings(blockWrite.err),
            std::vector<std::string>{std::string(kWarning) +
                                     "01Y1770 with 16 items reaches past Y1777, the highest Y element, into C0 to C7"});
  for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(station(1).ReadElement(Area::kC, c), 1) << "C" << c;
  // C10 (octal 010) is the ninth element past the reach, so it must stay 0; the write stops at C7.
  EXPECT_EQ(station(1).ReadElement(Area::kC, 010), 0);

  // A single item: T400 is the first element past T377, which the warning names as CT0, so only
  // CT0 changes and CT1 stays 0.
  const RunResult timer = Run({"write", "01T0400", "1"});
  ASSERT_EQ(timer.exitCode, 0) << timer.err;
  EXPECT_EQ(Warnings(timer.err).size(), 1u) << timer.err;
  EXPECT_NE(timer.err.find("01T0400 reaches past T377, the last T element before the bytes of CT, into CT0\n"),
            std::string::npos)
      << timer.err;
  EXPECT_EQ(station(1).ReadElement(Area::kCT, 0), 1);
  EXPECT_EQ(station(1).ReadElement(Area::kCT, 1), 0);
}

TEST_F(ToolReach, ReadAndPollWarnOnceAndReadTheMemoryTheyName) {
  // Seeds the two elements the reads below reach, so a 1 in the output proves the read went into
  // that memory.
  station(1).WriteElement(Area::kCT, 0, 1);
  station(1).WriteElement(Area::kSP, 0377, 1);

  const RunResult timer = Run({"read", "01T0400"});
  ASSERT_EQ(timer.exitCode, 0) << timer.err;
  EXPECT_EQ(Warnings(timer.err).size(), 1u) << timer.err;
  const auto timerRows = TableRows(timer.out, "01T0400");
  ASSERT_EQ(timerRows.size(), 1u) << timer.out;
  EXPECT_EQ(timerRows[0][2], "1") << "T400 is CT0";

  // X1770 and 2048 more: X2377 is the 256th element past X1777, SP377.
  const RunResult inputs = Run({"read", "01X1770", "--block", "2048"});
  ASSERT_EQ(inputs.exitCode, 0) << inputs.err;
  EXPECT_EQ(Warnings(inputs.err).size(), 1u) << inputs.err;
  const auto rows = TableRows(inputs.out, "01X1770");
  ASSERT_EQ(rows.size(), 2048u);
  for (const auto& row : rows) {
    // Of the 2048 rows, only the one for X2377 (which the warning's reach maps to SP377, seeded to
    // 1 above) reads 1.
    EXPECT_EQ(row[2], row[1] == "X2377" ? "1" : "0") << row[1];
  }

  // Three samples at 10 ms each; a warning per sample would give three lines instead of one.
  const RunResult poll = Run({"poll", "01T0400", "01V02000", "--count", "3", "--interval", "10", "--format", "csv"});
  ASSERT_EQ(poll.exitCode, 0) << poll.err;
  EXPECT_EQ(Warnings(poll.err).size(), 1u) << "once, at the start, not per sample: " << poll.err;
}

}  // namespace
}  // namespace orndal_tool_test
