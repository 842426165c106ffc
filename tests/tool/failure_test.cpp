// Bad input and failing stations: a clear message and a nonzero exit code.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_harness.h"

namespace orndal_tool_test {
namespace {

// Counts the occurrences of part that do not overlap: each search resumes just past the end of the
// previous match, so "aa" is found twice in "aaaa", not three times. Callers pass a non-empty
// part.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Adds nothing to ToolTest; its tests use that fixture's simulated stations through station(n),
// Run(), AddressOf() and dir_.
class ToolFailures : public ToolTest {};

// One row of the table below: the arguments after the program name, the exit code the tool must
// give, and a fragment its standard error must contain.
struct BadInput {
  std::vector<std::string> arguments;
  int exitCode;
  const char* says;  // part of standard error
};

// The expected codes sort the failures. 2 is input the tool refuses itself: options, values,
// types, counts. 3 is a gate the driver rejects, shown with the tool's hint. 4 is a VPI with no
// station file. Fragments that end in a newline pin the end of their line too.
TEST_F(ToolFailures, BadInputGivesAMessageAndItsExitCode) {
  const BadInput cases[] = {
      {{"frob"}, 2, "unknown command 'frob'"},
      {{"read", "01V02000", "--frob"}, 2, "unknown option '--frob' for 'orndal read'"},
      {{"read"}, 2, "'orndal read' needs GATE"},
      {{"poll", "01V02000", "--format", "xml"}, 2, "--format is table, csv or json"},
      {{"write", "01V02000", "70000"}, 2, "the value 70000 does not fit u16 (0 to 65535)"},
      {{"write", "01V02000", "-1"}, 2, "u16 takes 0 to 65535 (--type s16 takes -32768 to 32767)"},
      {{"write", "01V02000", "-32769", "--type", "s16"}, 2, "the value -32769 does not fit s16"},
      {{"write", "01V02000", "12345", "--type", "bcd"}, 2, "does not fit four BCD digits (0 to 9999)"},
      {{"write", "01V02000", "12abc"}, 2, "'12abc' is not a whole number"},
      {{"write", "01V02000", "1", "--type", "float"}, 2, "--type is one of u16, s16, hex, bin, bcd"},
      {{"read", "01X0017", "--type", "s16"}, 2, "a bit area: --type s16 is for V words"},
      {{"read", "V2000:lots"}, 2, "'lots' in V2000:lots is neither a count nor a type"},
      {{"read", "X18"}, 3, "gate X18 refused: element numbers are octal, as the PLC counts them: 8 is not an octal "
                           "digit; try X20\n"},
      // Texts the tool leaves to the driver: its rejection, and a hint in the notation they were typed in.
      {{"read", "V20x0"}, 3, "  hint: an element number has only the octal digits 0 to 7: 'x' in V20x0 is not one\n"},
      {{"poll", "Y 20", "--count", "1"}, 3, "  hint: a gate has no blanks in it: try Y20\n"},
      {{"read", "TA0"}, 3, "  hint: TA0 is the current value of timer T0, which the DL 205 keeps in V memory: try V0\n"},
      {{"write", "V2000.3", "1"}, 3, "  hint: the DL 205 has no gate for one bit of a word: read V2000 and look at bit 3"},
      // A type named for a bit, whichever: bits are 0 or 1.
      {{"write", "01X0017", "1", "--type", "u16"}, 2, "01X0017 is in X, a bit area: --type u16 is for V words"},
      {{"read", "X17:u16"}, 2, "01X0017 is in X, a bit area: the type u16 is for V words"},
      // write takes GATE[:N][:TYPE] as read does; the count and the values agree.
      {{"write", "V2000:3", "1", "2"}, 2, "orndal: error: V2000:3 takes 3 values, not 2: give as many as the count says\n"},
      {{"write", "V2000:2:ascii", "HELLO"}, 2, "orndal: error: the text takes 3 words; V2000:2:ascii holds 2\n"},
      {{"write", "V2000:f32:2", "1"}, 2, "'2' in V2000:f32:2 is neither a count nor a type"},
      {{"read", "01V02000", "-v", "-q"}, 2, "excludes"},
      {{"read", "01V02000", "--block", "0x801"}, 2, "--block takes a number from 1 to 2048, not '0x801'"},
      {{"write", "01Y0003", "2"}, 2, "Y3 is a bit: it takes 0 or 1, not 2"},
      {{"read", "01Q0001"}, 3, "ORNDAL: Gate 01Q0001, Parse failed. Illegal type"},
      {{"write", "01X0018", "1"}, 3, "the driver rejected gate 01X0018"},
      {{"read", "01V02000", "--vpi", "7"}, 4, "no station file ornDAL07.int"},
      {{"stations", "--vpi", "7"}, 4, "OrnDAL: Init File ornDAL07.int not found !!! "},
  };
  // Each row runs the tool as a fresh process, so no row sees state left by another.
  for (const BadInput& input : cases) {
    // The ternary keeps a one-argument row such as {"frob"} from reading arguments[1].
    SCOPED_TRACE(input.arguments[0] + " " + (input.arguments.size() > 1 ? input.arguments[1] : ""));
    const RunResult result = Run(input.arguments);
    EXPECT_EQ(result.exitCode, input.exitCode) << result.err;
    EXPECT_NE(result.err.find(input.says), std::string::npos) << result.err;
  }
}

TEST_F(ToolFailures, ADriverThatCannotBeLoadedGivesExitCode5) {
  const RunResult result = RunTool({"info", "--driver", "/nonexistent/liborndal32.so"});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_NE(result.err.find("cannot load the driver /nonexistent/liborndal32.so"), std::string::npos) << result.err;
}

// The directory is checked before the driver is started: the driver's version line, "ORNDAL:
// ver.", is missing from standard error, so the driver never ran.
TEST_F(ToolFailures, ADirectoryThatDoesNotExistIsRefusedBeforeInit) {
  const RunResult result = RunTool({"stations", "--dir", (dir_.path() / "missing").string()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("no such directory"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("ORNDAL: ver."), std::string::npos) << "the driver was not asked";
}

// A silent station never answers. One gate costs the driver 20 attempts: the first plus 19
// retries. Each prints a level-8 timeout line under -v, then one level-32 final failure. --timeout
// 50 keeps the twenty waits short. Exit code 1 marks a station failure, not bad input.
TEST_F(ToolFailures, AStationThatDoesNotAnswerIsNamedWithTheDriversRetries) {
  dl205sim::Faults silent;
  silent.silent = true;
  station(2).SetFaults(silent);
  // -v is needed because level-8 messages appear only with verbose, as the last test shows.
  const RunResult result = Run({"read", "02V00000", "--timeout", "50", "-v"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("station 02 (" + AddressOf(2) + ") did not answer reading 02V00000"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("the driver tried 20 times, 100 ms apart (19 retries)"), std::string::npos) << result.err;
  // The driver's own account, with -v: every attempt and every retry.
  EXPECT_EQ(Count(result.err, "[8] ORNDAL: Read Request Failed. Timeout error. VPI 1, Station 2"), 20) << result.err;
  EXPECT_EQ(Count(result.err, "[8] ORNDAL: Read Retry "), 19) << result.err;
  EXPECT_EQ(Count(result.err, "[32] ORNDAL: Read Failed. VPI 1, Gate 02V00000 rc=2"), 1) << result.err;
  // The tool's progress, one line per retry: attempts 2 to 20.
  for (int attempt = 2; attempt <= 20; ++attempt) {
    EXPECT_EQ(Count(result.err, "orndal: station 02 (" + AddressOf(2) + ") not answering, attempt " +
                                    std::to_string(attempt) + " of 20\n"),
              1)
        << attempt;
  }
  // The only gate failed, so nothing at all reaches standard output.
  EXPECT_TRUE(result.out.empty()) << result.out;
  // Every attempt timed out, with our HEI library loaded: the hint names both likely causes.
  EXPECT_NE(result.err.find("hint: every attempt timed out. The two likely causes:\n"
                            "        - nothing answers at " + AddressOf(2) + ":"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("- it is a real module, which this project's HEI library cannot reach"), std::string::npos)
      << result.err;
  // The expected path is made canonical because the tool names the loaded library in that resolved
  // form.
  EXPECT_NE(result.err.find("The HEI library loaded: " + std::filesystem::canonical(ORNDAL_HEI_LIBRARY).string()),
            std::string::npos)
      << result.err;
}

// One station of the command silent: its first gate costs the driver's 20
// attempts, its other gates none; the other station's gate is read between.
TEST_F(ToolFailures, ASilentStationCostsOneTransferPerCommand) {
  // Only the first station-2 gate reaches the driver. Once station 02 has not answered, the tool
  // skips the command's other gates for it without another transfer. The station-1 gate between
  // them is still read.
  dl205sim::Faults silent;
  silent.silent = true;
  station(2).SetFaults(silent);
  // 02000 is an octal literal, element V2000. Its value 4321 is 0x10E1, as the table below shows.
  station(1).WriteElement(dl205sim::Area::kV, 02000, 4321);
  // The order matters: 02V0 costs the 20 attempts, 01V2000 is read normally, and 02V1 and 02V2 are
  // given up at once.
  const std::vector<std::string> gates = {"read", "02V0", "01V2000", "02V1", "02V2", "--timeout", "50"};

  std::vector<std::string> verbose = gates;
  verbose.push_back("-v");
  const RunResult counted = Run(verbose);
  EXPECT_EQ(counted.exitCode, 1);
  // Exactly 20 timeout lines for the whole command, not 60, prove the two later station-2 gates
  // never went to the driver.
  EXPECT_EQ(Count(counted.err, "[8] ORNDAL: Read Request Failed. Timeout error. VPI 1, Station 2\n"), 20) << counted.err;
  EXPECT_EQ(Count(counted.err, "ORNDAL: Read Failed. VPI 1, Gate 02V"), 1) << counted.err;
  EXPECT_EQ(Count(counted.err, "ORNDAL: Read Failed. VPI 1, Gate 01V"), 0) << counted.err;
  // Only the station-1 row is printed; the failed gates get no row.
  EXPECT_EQ(counted.out,
            "GATE      ELEMENT  VALUE  HEX\n"
            "01V02000  V2000     4321  0x10E1\n");

  // With -q, standard output holds just the value, and standard error is pinned in full.
  std::vector<std::string> quiet = gates;
  quiet.push_back("-q");
  const RunResult result = Run(quiet);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "4321\n");
  const std::string station2 = "station 02 (" + AddressOf(2) + ")";
  // The first gate gets the full account: attempts, last driver failure, both likely causes and
  // the loaded library. Each skipped gate gets one short "not read" line, in gate order.
  EXPECT_EQ(result.err,
            "orndal: error: " + station2 + " did not answer reading 02V00000: the driver tried 20 times, 100 ms apart "
            "(19 retries), and gave up with result 2\n"
            "  last failure: ORNDAL: Read Request Failed. Timeout error. VPI 1, Station 2\n"
            "  hint: every attempt timed out. The two likely causes:\n"
            "        - nothing answers at " + AddressOf(2) + ": the module is off or unreachable, or a firewall drops "
            "UDP port 28784;\n"
            "        - it is a real module, which this project's HEI library cannot reach: it speaks only its own\n"
            "          protocol, the one dl205sim serves. A real module needs the module maker's HEI library.\n"
            "        The HEI library loaded: " + std::filesystem::canonical(ORNDAL_HEI_LIBRARY).string() +
            " ('orndal info').\n"
            "        More in the README, \"Deploying on a Windows host\".\n"
            "orndal: error: 02V00001 not read: " + station2 + " did not answer\n"
            "orndal: error: 02V00002 not read: " + station2 + " did not answer\n");
}

// A station that answers, if only with refusals, is tried for every gate.
TEST_F(ToolFailures, ARefusingStationIsTriedForEveryGate) {
  // errorStatus 1 makes station 2 answer every request with a refusal instead of staying silent.
  dl205sim::Faults refusing;
  refusing.errorStatus = 1;
  station(2).SetFaults(refusing);
  const RunResult result = Run({"read", "02V0", "02V1", "-v"});
  EXPECT_EQ(result.exitCode, 1);
  // Both gates reach the driver and fail there. The skipping of later gates applies only to a
  // station that does not answer.
  EXPECT_EQ(Count(result.err, "ORNDAL: Read Failed. VPI 1, Gate 02V"), 2) << result.err;
  EXPECT_EQ(Count(result.err, "not read"), 0) << result.err;
}

// A refusal is still retried: the write goes through the driver's 20 attempts. The tool prints the
// PLC's code together with its meaning in words.
TEST_F(ToolFailures, AStationThatRefusesIsNamedWithItsCode) {
  dl205sim::Faults refusing;
  refusing.errorStatus = 1;
  station(2).SetFaults(refusing);
  const RunResult result = Run({"write", "02V00000", "5"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("station 02 (" + AddressOf(2) + ") refused writing 02V00000"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("last failure: ORNDAL: Write Request Failed. VPI 1, Station 2 rc = 9001H (the PLC refused: "
                            "address out of range"),
            std::string::npos)
      << result.err;
  // While the driver retries: each attempt, with the PLC's reason in words.
  EXPECT_NE(result.err.find("orndal: station 02 (" + AddressOf(2) +
                            ") refusing (rc = 9001H: the PLC refused: address out of range"),
            std::string::npos)
      << result.err;
  // 19 progress lines, one for each retry, as in the silent case.
  EXPECT_EQ(Count(result.err, "attempt "), 19) << result.err;
  // The final level-32 failure carries rc=1 here, where the silent station's carried rc=2.
  EXPECT_EQ(Count(result.err, "[32] ORNDAL: Write Failed. VPI 1, Gate 02V00000 rc=1"), 1) << result.err;
}

// Every line of standard error is a driver message. Each starts with HH:MM:SS.mmm and a level, 8
// or 32 in brackets, then one of the three prefixes as the driver spells them.
TEST_F(ToolFailures, MessagesCarryTimeAndLevelAndLevel8OnlyWithVerbose) {
  const std::regex stamped(R"(^\d\d:\d\d:\d\d\.\d\d\d \[(8|32)\] (ORNDAL|OrnDAL|ORNDA): .*)");
  const RunResult quiet = Run({"read", "01V00000"});
  const RunResult verbose = Run({"read", "01V00000", "-v"});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
  for (const RunResult* result : {&quiet, &verbose}) {
    const auto lines = Lines(result->err);
    // Even a successful read writes lines here, because level-32 messages are shown without -v.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  }
  EXPECT_NE(quiet.err.find("[32] ORNDAL: ver. compiled on"), std::string::npos) << quiet.err;
  EXPECT_NE(quiet.err.find("[32] ORNDAL: VPI 1 shutdown successful"), std::string::npos) << quiet.err;
  // Without -v no level-8 message may appear. The verbose run below shows one that is otherwise
  // hidden.
  EXPECT_EQ(quiet.err.find("[8]"), std::string::npos) << quiet.err;
  EXPECT_NE(verbose.err.find("[8] ORNDAL: VPI 1, connection to IP " + AddressOf(1) + " closed successfully"),
            std::string::npos)
      << verbose.err;
}

}  // namespace
}  // namespace orndal_tool_test
