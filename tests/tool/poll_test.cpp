// poll: records for files and pipes, read back as a program would.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tool_harness.h"

extern char** environ;

namespace orndal_tool_test {
namespace {

using dl205sim::Area;

class ToolPoll : public ToolTest {};

TEST_F(ToolPoll, JsonGivesOneRecordPerReadWithTheValuesAndCounts) {
  station(1).WriteElement(Area::kV, 02000, 0x1234);
  station(2).WriteElement(Area::kX, 017, 1);
  const RunResult result = Run({"poll", "01V02000", "02X0017", "--count", "3", "--interval", "100", "--format", "json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  // Each station reads on its own thread: the records of one gate come in
  // order, those of two stations in any order.
  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 6u) << result.out;
  const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  std::map<std::string, int> seen;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const auto record = ParseFlatJson(line);
    const bool word = record.at("gate") == "01V02000";
    const int sample = ++seen[record.at("gate")];
    EXPECT_EQ(record.at("sample"), std::to_string(sample));
    EXPECT_EQ(record.at("gate"), word ? "01V02000" : "02X0017");
    EXPECT_EQ(record.at("element"), word ? "V2000" : "X17");
    EXPECT_EQ(record.at("station"), word ? "1" : "2");
    EXPECT_EQ(record.at("area"), word ? "V" : "X");
    EXPECT_EQ(record.at("address"), word ? "1024" : "15");
    EXPECT_EQ(record.at("type"), word ? "u16" : "bit");
    EXPECT_EQ(record.at("ok"), "true");
    EXPECT_EQ(record.at("result"), "0");
    EXPECT_EQ(record.at("value"), word ? "4660" : "1");
    EXPECT_EQ(record.at("good"), std::to_string(sample));
    EXPECT_EQ(record.at("bad"), "0");
    EXPECT_EQ(record.at("changed"), sample == 1 ? "true" : "false");
    EXPECT_GE(std::stod(record.at("ms")), 0.0);
    EXPECT_TRUE(std::regex_match(record.at("time"), isoTime)) << record.at("time");
  }
  EXPECT_EQ(seen["01V02000"], 3);
  EXPECT_EQ(seen["02X0017"], 3);
}

TEST_F(ToolPoll, RecordsCarryTheTypedValueOfBlocksAndTypedGates) {
  // f32 3.25 at V2000-V2001, s16 -2 at V2002, BCD 1234 at V2003.
  station(1).WriteElement(Area::kV, 02000, 0x0000);
  station(1).WriteElement(Area::kV, 02001, 0x4050);
  station(1).WriteElement(Area::kV, 02002, 0xFFFE);
  station(1).WriteElement(Area::kV, 02003, 0x1234);
  const RunResult result =
      Run({"poll", "V2000:f32", "V2002:2:s16", "V2003:bcd", "--count", "1", "--format", "json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  const auto f32 = ParseFlatJson(lines[0]), s16 = ParseFlatJson(lines[1]), next = ParseFlatJson(lines[2]),
             bcd = ParseFlatJson(lines[3]);
  EXPECT_EQ(f32.at("gate"), "01V02000");
  EXPECT_EQ(f32.at("element"), "V2000-V2001");
  EXPECT_EQ(f32.at("type"), "f32");
  EXPECT_EQ(f32.at("value"), "3.25");
  EXPECT_EQ(f32.at("hex"), "0x40500000");
  EXPECT_EQ(s16.at("element"), "V2002");
  EXPECT_EQ(s16.at("value"), "-2");
  EXPECT_EQ(next.at("element"), "V2003");
  EXPECT_EQ(next.at("value"), "4660") << "the second value of the s16 block";
  EXPECT_EQ(bcd.at("value"), "1234");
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
  const RunResult result = Run({"poll", "02V00003", "--count=2", "--interval=100", "--format=csv"});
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
  ASSERT_EQ(header.size(), 16u) << lines[0];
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
  const RunResult result = Run({"poll", "01Y0005", "--count", "2", "--interval", "100"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "no cursor movement into a pipe";
  const auto rows = TableRows(result.out, "01Y0005");
  ASSERT_EQ(rows.size(), 2u) << result.out;
  EXPECT_EQ(rows[0][2], "1");
  EXPECT_EQ(rows[1][3], rows[0][3]) << "the value has not changed since the first read";
  EXPECT_NE(result.out.find("sample 2 of 2"), std::string::npos) << result.out;
}

TEST_F(ToolPoll, CtrlCEndsALiveTableAndLeavesTheTerminalClean) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  std::vector<std::string> words = {ORNDAL_TOOL, "poll", "01V00001", "--interval", "50", "--dir", dir_.path().string()};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, terminal.c_str(), O_RDWR, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, ORNDAL_TOOL, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  std::string screen;
  auto readAvailable = [&](int waitMs) {
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < until) {
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(master, &ready);
      timeval tick{0, 10000};
      if (select(master + 1, &ready, nullptr, nullptr, &tick) <= 0) continue;
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) return;
      screen.append(buffer, static_cast<size_t>(got));
    }
  };
  for (int tries = 0; tries < 100 && screen.find("sample 3") == std::string::npos; ++tries) readAvailable(100);
  ASSERT_NE(screen.find("sample 3"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\x1b[?25l"), std::string::npos) << "the live table hides the cursor";
  EXPECT_NE(screen.find("\x1b[3A\x1b[J"), std::string::npos) << "and redraws in place";
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  readAvailable(300);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // The cursor is back and the prompt starts a line of its own.
  const std::string end = "\x1b[?25h\r\n";
  ASSERT_GE(screen.size(), end.size());
  EXPECT_EQ(screen.substr(screen.size() - end.size()), end) << screen.substr(screen.size() > 200 ? screen.size() - 200 : 0);
}

}  // namespace
}  // namespace orndal_tool_test
