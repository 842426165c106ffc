// The command line takes options before, between or after the operands, as
// every Unix tool does: each command here gets all its options first, the
// repeatable --station among them, and must still see every operand.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_harness.h"

namespace orndal_tool_test {
namespace {

using dl205sim::Area;

class ToolOptionOrder : public ToolTest {
 protected:
  // --station for both simulated stations, the way a user repeats it.
  std::vector<std::string> Stations() {
    return {"--station", "01=" + AddressOf(1), "--station", "02=" + AddressOf(2)};
  }
  // `command`, `options`, the stations, then `operands`: the last --station
  // right before the first operand.
  std::vector<std::string> OptionsFirst(const std::string& command, const std::vector<std::string>& options,
                                        const std::vector<std::string>& operands) {
    std::vector<std::string> line = {command};
    const std::vector<std::string> stations = Stations();
    for (const std::vector<std::string>* part : {&options, &stations, &operands}) {
      line.insert(line.end(), part->begin(), part->end());
    }
    return line;
  }
};

TEST_F(ToolOptionOrder, EveryCommandTakesItsOptionsBeforeItsOperands) {
  station(1).WriteElement(Area::kV, 02000, 11);
  station(1).WriteElement(Area::kV, 02001, 12);

  const RunResult written = RunTool(OptionsFirst("write", {"--type", "s16", "-q"}, {"2V2000", "-5", "7"}));
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(station(2).ReadElement(Area::kV, 02000), 0xFFFB);
  EXPECT_EQ(station(2).ReadElement(Area::kV, 02001), 7);

  const RunResult read = RunTool(OptionsFirst("read", {"--type", "s16", "--block", "2", "-q"}, {"V2000", "2V2000"}));
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, "11\n12\n-5\n7\n");

  const RunResult polled =
      RunTool(OptionsFirst("poll", {"--count", "1", "--format", "json", "--type", "s16"}, {"V2000", "2V2000:2"}));
  EXPECT_EQ(polled.exitCode, 0) << polled.err;
  std::set<std::string> records;  // the stations' threads write in either order
  for (const std::string& line : Lines(polled.out)) {
    const std::map<std::string, std::string> record = ParseFlatJson(line);
    records.insert(record.at("gate") + " " + record.at("element") + " " + record.at("value"));
  }
  EXPECT_EQ(records, (std::set<std::string>{"01V02000 V2000 11", "02V02000 V2000 -5", "02V02000 V2001 7"}))
      << polled.out;

  const RunResult parsed = RunTool(OptionsFirst("parse", {"--block", "8"}, {"01C0000", "02C0010"}));
  EXPECT_EQ(parsed.exitCode, 0) << parsed.out << parsed.err;
  EXPECT_EQ(TableRows(parsed.out, "01C0000").size(), 1u) << parsed.out;
  EXPECT_EQ(TableRows(parsed.out, "02C0010").size(), 1u) << parsed.out;

  const RunResult stations = RunTool(OptionsFirst("stations", {"-q"}, {}));
  EXPECT_EQ(stations.exitCode, 0) << stations.err;
  EXPECT_NE(stations.out.find("2 stations configured."), std::string::npos) << stations.out;

  // Commands without --station: a flag and a number before the operands.
  const RunResult checked = RunTool({"stations", "--check", "--vpi", "1", (dir_.path() / "ornDAL01.int").string()});
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("2 stations as the driver reads them; 0 problems."), std::string::npos) << checked.out;
  const RunResult serial = RunTool({"serial", "--baud", "19200", "--stop", "2", "open", "NUL", "close"});
  EXPECT_EQ(serial.exitCode, 0) << serial.out << serial.err;
  EXPECT_EQ(serial.out.rfind("SerialOpen NUL 19200 8N2", 0), 0u) << serial.out;
}

TEST_F(ToolOptionOrder, EachStationNeedsAnOptionOfItsOwn) {
  const RunResult result = RunTool({"read", "--station", "01=" + AddressOf(1), "02=" + AddressOf(2), "V2000"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "orndal: error: --station takes one station each time: write --station 02=" + AddressOf(2) +
                            " for another\nTry 'orndal read --help'.\n");
}

}  // namespace
}  // namespace orndal_tool_test
