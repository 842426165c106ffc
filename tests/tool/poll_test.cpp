// poll: records for files and pipes, read back as a program would.
#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tool_harness.h"

namespace orndal_tool_test {
namespace {

using dl205sim::Area;

class ToolPoll : public ToolTest {};

TEST_F(ToolPoll, JsonGivesOneRecordPerReadWithTheValuesAndCounts) {
  station(1).WriteElement(Area::kV, 02000, 0x1234);
  station(2).WriteElement(Area::kX, 017, 1);
  const RunResult result = Run({"poll", "01V02000", "02X0017", "--count", "3", "--interval", "20", "--format", "json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 6u) << result.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const auto record = ParseFlatJson(lines[i]);
    const int sample = static_cast<int>(i / 2) + 1;
    const bool word = i % 2 == 0;
    EXPECT_EQ(record.at("sample"), std::to_string(sample));
    EXPECT_EQ(record.at("gate"), word ? "01V02000" : "02X0017");
    EXPECT_EQ(record.at("element"), word ? "V2000" : "X17");
    EXPECT_EQ(record.at("station"), word ? "1" : "2");
    EXPECT_EQ(record.at("area"), word ? "V" : "X");
    EXPECT_EQ(record.at("address"), word ? "1024" : "15");
    EXPECT_EQ(record.at("ok"), "true");
    EXPECT_EQ(record.at("result"), "0");
    EXPECT_EQ(record.at("value"), word ? "4660" : "1");
    EXPECT_EQ(record.at("good"), std::to_string(sample));
    EXPECT_EQ(record.at("bad"), "0");
    EXPECT_EQ(record.at("changed"), sample == 1 ? "true" : "false");
    EXPECT_GE(std::stod(record.at("ms")), 0.0);
    EXPECT_EQ(record.at("time").size(), std::string("2024-05-17T14:03:07.412").size());
  }
}

TEST_F(ToolPoll, JsonRecordsFollowAValueThatChangesBetweenSamples) {
  station(1).WriteElement(Area::kV, 1, 7);
  // Once the first sample has read the word, the PLC changes it.
  auto poll = std::async(std::launch::async, [&] {
    return Run({"poll", "01V00001", "--count", "3", "--interval", "500", "--format", "json"});
  });
  for (int waited = 0; station(1).stats().served == 0 && waited < 20000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  station(1).WriteElement(Area::kV, 1, 8);
  const RunResult result = poll.get();
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 3u) << result.out;
  const auto first = ParseFlatJson(lines[0]), second = ParseFlatJson(lines[1]), third = ParseFlatJson(lines[2]);
  EXPECT_EQ(first.at("value"), "7");
  EXPECT_EQ(second.at("value"), "8");
  EXPECT_EQ(second.at("changed"), "true");
  EXPECT_EQ(third.at("value"), "8");
  EXPECT_EQ(third.at("changed"), "false");
}

TEST_F(ToolPoll, CsvHasAHeaderAndOneLinePerRead) {
  station(2).WriteElement(Area::kV, 3, 99);
  const RunResult result = Run({"poll", "02V00003", "--count=2", "--interval=10", "--format=csv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 3u) << result.out;
  auto split = [](const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    return cells;
  };
  const auto header = split(lines[0]);
  ASSERT_EQ(header.size(), 14u) << lines[0];
  for (int row = 1; row <= 2; ++row) {
    const auto cells = split(lines[row]);
    ASSERT_EQ(cells.size(), header.size()) << lines[row];
    std::map<std::string, std::string> record;
    for (size_t c = 0; c < header.size(); ++c) record[header[c]] = cells[c];
    EXPECT_EQ(record["sample"], std::to_string(row));
    EXPECT_EQ(record["gate"], "02V00003");
    EXPECT_EQ(record["value"], "99");
    EXPECT_EQ(record["ok"], "true");
  }
}

TEST_F(ToolPoll, TableToAPipeIsPrintedAfterEverySample) {
  station(1).WriteElement(Area::kY, 5, 1);
  const RunResult result = Run({"poll", "01Y0005", "--count", "2", "--interval", "10"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "no cursor movement into a pipe";
  const auto rows = TableRows(result.out, "01Y0005");
  ASSERT_EQ(rows.size(), 2u) << result.out;
  EXPECT_EQ(rows[0][2], "1");
  EXPECT_EQ(rows[1][3], rows[0][3]) << "the value has not changed since the first read";
  EXPECT_NE(result.out.find("sample 2 of 2"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace orndal_tool_test
