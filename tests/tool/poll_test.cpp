// poll: records for files and pipes, read back as a program would, and the
// live table on a terminal of a given size.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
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
  // The PLC changes the word once the first read has been served, before
  // its reply leaves: the station tells its log of every request there.
  std::atomic<dl205sim::Station*> plc{nullptr};
  std::atomic<bool> changed{false};
  simulator_.Stop();
  simulator_.SetLog([&](const std::string&) {
    dl205sim::Station* station = plc.load();
    if (station != nullptr && !changed.exchange(true)) station->WriteElement(Area::kV, 1, 8);
  });
  StartStations(2);
  station(1).WriteElement(Area::kV, 1, 7);
  plc = &station(1);
  const RunResult result = Run({"poll", "01V00001", "--count", "3", "--interval", "100", "--format", "json"});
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

// The tool on a pseudo-terminal of its own, as in a terminal window: the
// terminal is its controlling one, so that a new size reaches it (SIGWINCH).
class ToolOnTerminal {
 public:
  // A size of 0 x 0 is a terminal that cannot tell its size.
  ToolOnTerminal(std::vector<std::string> arguments, unsigned short columns, unsigned short lines) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = lines;
    int terminal = -1;
    if (openpty(&master_, &terminal, nullptr, nullptr, &size) != 0) return;
    arguments.insert(arguments.begin(), ORNDAL_TOOL);
    std::vector<char*> argv;
    for (std::string& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that are safe between fork and exec in a program with threads.
      setsid();
      ioctl(terminal, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(terminal, fd);
      if (terminal > 2) close(terminal);
      close(master_);
      execv(ORNDAL_TOOL, argv.data());
      _exit(127);
    }
    close(terminal);
  }
  ~ToolOnTerminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  ToolOnTerminal(const ToolOnTerminal&) = delete;
  ToolOnTerminal& operator=(const ToolOnTerminal&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& output() const { return output_; }

  // The window takes a new size; the kernel tells the terminal's foreground process.
  void Resize(unsigned short columns, unsigned short lines) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = lines;
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  // Reads what the tool writes until `done(output)` holds; false when the
  // tool ended first or after `limit`, a bound for a stuck tool only.
  bool ReadUntil(const std::function<bool(const std::string&)>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done(output_)) {
      if (std::chrono::steady_clock::now() > until || !ReadSome()) return false;
    }
    return true;
  }

  // Ctrl-C, then the rest of the output; the exit status.
  int Interrupt() {
    kill(pid_, SIGINT);
    while (ReadSome()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  // False once the tool has closed its end.
  bool ReadSome() {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) return true;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

// One screen of a live table as the terminal got it: from the cursor's
// home, each line cleared to its end, to the clearing of the screen's rest.
struct Screen {
  size_t at;  // where it starts in the output
  std::vector<std::string> lines;
};

// The whole screens of `output`. Fails the test on anything between two
// screens, or on a line feed, escape or line end that does not belong.
std::vector<Screen> Screens(const std::string& output) {
  const std::string home = "\x1b[H", lineEnd = "\x1b[K", screenEnd = "\x1b[J";
  std::vector<Screen> screens;
  size_t at = output.find(home);
  while (at != std::string::npos) {
    const size_t end = output.find(screenEnd, at);
    if (end == std::string::npos) break;
    Screen screen{at, {}};
    std::stringstream lines(output.substr(at + home.size(), end - at - home.size()));
    for (std::string line; std::getline(lines, line, '\n');) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      EXPECT_EQ(line.size() >= lineEnd.size() ? line.substr(line.size() - lineEnd.size()) : line, lineEnd) << line;
      line.resize(line.size() >= lineEnd.size() ? line.size() - lineEnd.size() : 0);
      EXPECT_EQ(line.find_first_of("\x1b\r"), std::string::npos) << line;
      screen.lines.push_back(line);
    }
    screens.push_back(screen);
    at = end + screenEnd.size();
    const size_t next = output.find(home, at);
    if (next == std::string::npos) break;
    EXPECT_EQ(next, at) << "between two screens: " << output.substr(at, next - at);
    at = next;
  }
  return screens;
}

// Checks what comes before the first screen: the driver's messages of
// Init, the cursor hidden, and a line feed per line of the window, which
// moves what it showed into its history.
void ExpectRoomMadeFor(const std::string& output, const std::vector<Screen>& screens, size_t lines) {
  ASSERT_FALSE(screens.empty());
  const std::string before = output.substr(0, screens.front().at);
  std::string feeds;
  for (size_t n = 0; n < lines; ++n) feeds += "\r\n";
  const size_t hidden = before.find("\x1b[?25l");
  ASSERT_NE(hidden, std::string::npos) << before;
  EXPECT_EQ(before.substr(hidden), "\x1b[?25l" + feeds);
  EXPECT_EQ(before.find("Polling"), std::string::npos);
}

// Checks that `screen` fits `columns` x `lines`, with its heading on top and nowhere else.
void ExpectFits(const Screen& screen, size_t columns, size_t lines) {
  SCOPED_TRACE("the screen at " + std::to_string(screen.at) + ", for " + std::to_string(columns) + "x" +
               std::to_string(lines));
  ASSERT_FALSE(screen.lines.empty());
  EXPECT_LE(screen.lines.size(), lines);
  EXPECT_EQ(screen.lines[0].rfind("Polling 30 gates every 100 ms: sample ", 0), 0u) << screen.lines[0];
  for (size_t n = 0; n < screen.lines.size(); ++n) {
    EXPECT_LT(screen.lines[n].size(), columns) << screen.lines[n];
    if (n > 0) {
      EXPECT_EQ(screen.lines[n].find("Polling"), std::string::npos) << screen.lines[n];
    }
  }
}

TEST_F(ToolPoll, LiveTableKeepsToTheTerminalsSizeAndRedrawsInPlaceWhenItChanges) {
  std::vector<std::string> arguments = {"poll", "--interval", "100", "--dir", dir_.path().string()};
  for (int n = 0; n < 30; ++n) {
    char gate[16];
    std::snprintf(gate, sizeof gate, "01V%05o", 02000 + n);
    arguments.push_back(gate);
  }
  ToolOnTerminal tool(arguments, 80, 24);
  ASSERT_TRUE(tool.started());
  auto showing = [](const std::string& part) {
    return [part](const std::string& output) {
      const std::vector<Screen> screens = Screens(output);
      return !screens.empty() && screens.back().lines.back() == part;
    };
  };
  // 24 lines: the heading, the table's heading, 21 rows and a count of the other 9.
  ASSERT_TRUE(tool.ReadUntil(showing("... and 9 more rows"))) << tool.output();
  const size_t resized = tool.output().size();
  tool.Resize(40, 10);
  ASSERT_TRUE(tool.ReadUntil(showing("... and 23 more rows"))) << tool.output().substr(resized);
  EXPECT_EQ(tool.Interrupt(), 130);

  const std::vector<Screen> screens = Screens(tool.output());
  // Every screen fits the size it was drawn for: 80 x 24 until the first
  // screen drawn after the window became 40 x 10, which is one of 10 lines.
  const auto firstSmall = std::find_if(screens.begin(), screens.end(),
                                       [](const Screen& screen) { return screen.lines.size() <= 10; });
  ExpectRoomMadeFor(tool.output(), screens, 24);
  ASSERT_NE(firstSmall, screens.end());
  EXPECT_GE(firstSmall->at, resized);
  for (auto screen = screens.begin(); screen != screens.end(); ++screen) {
    if (screen < firstSmall) {
      ExpectFits(*screen, 80, 24);
    } else {
      ExpectFits(*screen, 40, 10);
    }
  }
  // The heading is written once per screen and so never scrolls into the window's history.
  size_t headings = 0;
  for (size_t at = 0; (at = tool.output().find("Polling", at)) != std::string::npos; ++at) ++headings;
  EXPECT_EQ(headings, screens.size());
  // The cursor is back and the prompt starts a line of its own.
  const std::string end = "\x1b[?25h\r\n";
  EXPECT_EQ(tool.output().substr(tool.output().size() - std::min(tool.output().size(), end.size())), end);
}

TEST_F(ToolPoll, CtrlCEndsALiveTableAndLeavesTheTerminalClean) {
  // A terminal that cannot tell its size is taken for 80 x 24.
  ToolOnTerminal tool({"poll", "01V00001", "--interval", "50", "--dir", dir_.path().string()}, 0, 0);
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.ReadUntil([](const std::string& output) {
    const std::vector<Screen> screens = Screens(output);
    return !screens.empty() && screens.back().lines[0].find("sample 3") != std::string::npos;
  })) << tool.output();
  EXPECT_EQ(tool.Interrupt(), 130);
  const std::vector<Screen> screens = Screens(tool.output());
  ASSERT_GE(screens.size(), 3u);
  EXPECT_EQ(screens.back().lines.size(), 3u);
  ExpectRoomMadeFor(tool.output(), screens, 24);
  // The cursor is back and the prompt starts a line of its own.
  const std::string end = "\x1b[?25h\r\n";
  ASSERT_GE(tool.output().size(), end.size());
  EXPECT_EQ(tool.output().substr(tool.output().size() - end.size()), end)
      << tool.output().substr(tool.output().size() > 200 ? tool.output().size() - 200 : 0);
}

}  // namespace
}  // namespace orndal_tool_test
