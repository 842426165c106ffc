// The demo, the help of every command, and the serial line commands.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orndal/version.h"
#include "tool_harness.h"
#include "tools/orndal/commands/command_table.h"

namespace orndal_tool_test {
namespace {

TEST(ToolDemo, RunsToItsEndWithExitCode0) {
  // A long device time-out: on a busy machine a slow answer would otherwise
  // show as a retry on standard error, which must stay empty.
  const RunResult result = RunTool({"demo", "--timeout", "2000"}, 90);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  // Every step, in order, and the driver's own account of it.
  size_t at = 0;
  for (const char* step : {"== 1. Two simulated PLCs ==", "== 3. The driver (GetDriverInfo) ==", "O R N D A L",
                           "Driver loaded ok. VPI 1", "== 5. Parsing gates", "Illegal type", "== 6. Words",
                           "== 7. Bits", "== 8. Blocks", "== 9. Polling", "sample 3 of 3", "== 10. Shutdown ==",
                           "ORNDAL: VPI 1 shutdown successful", "Done."}) {
    const size_t found = result.out.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << step << "\n" << result.out;
    at = found;
  }
}

TEST(ToolHelp, EveryCommandHasHelpAndTheOverviewListsThemAll) {
  const RunResult overview = RunTool({"--help"});
  ASSERT_EQ(overview.exitCode, 0);
  // Every command of the program's own table.
  ASSERT_FALSE(orndal::tool::AllCommands().empty());
  for (const orndal::tool::ToolCommand* listed : orndal::tool::AllCommands()) {
    const std::string command(listed->name);
    SCOPED_TRACE(command);
    EXPECT_NE(overview.out.find("\n  " + command + " "), std::string::npos) << overview.out;
    const RunResult help = RunTool({command, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind(std::string("Usage: orndal ") + command, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("-q, --quiet"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos) << help.out;
  }
  // The options of the commands that talk to PLCs, and Ctrl-C's promise.
  for (const char* command : {"stations", "read", "write", "poll", "serve"}) {
    SCOPED_TRACE(command);
    const RunResult help = RunTool({command, "--help"});
    EXPECT_NE(help.out.find("--station NN=ADDRESS"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--dir DIR"), std::string::npos) << help.out;
  }
  EXPECT_NE(overview.out.find("ending without Shutdown loses nothing at the PLC"), std::string::npos) << overview.out;
  // The demo makes its own station file: it offers no --dir.
  EXPECT_EQ(RunTool({"demo", "--help"}).out.find("--dir"), std::string::npos);
  EXPECT_EQ(RunTool({"demo", "--dir", "/tmp"}).exitCode, 2);
  const RunResult nothing = RunTool({});
  EXPECT_EQ(nothing.exitCode, 2);
  EXPECT_NE(nothing.err.find("Usage: orndal COMMAND"), std::string::npos);
  const RunResult version = RunTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "orndal " ORNDAL_VERSION "\n");
}

TEST(ToolSerial, OpensTheNullDeviceAndClosesIt) {
  const RunResult result = RunTool({"serial", "open", "NUL", "close"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out;
  EXPECT_EQ(lines[0].rfind("SerialOpen NUL 9600 8N1", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("result 0, port open"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("SerialClose", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("result 0, no port open"), std::string::npos) << lines[1];
}

TEST(ToolSerial, ConfiguresATerminalWithTheLineSettings) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string port = ptsname(master);
  if (port.size() > 11) {
    close(master);
    GTEST_SKIP() << port << " is longer than a port name may be";
  }
  // The slave stays open here too, so that its settings outlive the tool. A
  // pseudo-terminal keeps the speed and the stop bits (not data bits or parity).
  const int slave = open(port.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  const struct {
    const char* baud;
    const char* stop;
    speed_t speed;
    bool twoStopBits;
    const char* shown;
  } cases[] = {
      {"19200", "2", B19200, true, " 19200 8N2"},
      {"4800", "1", B4800, false, " 4800 8N1"},
  };
  for (const auto& line : cases) {
    SCOPED_TRACE(line.shown);
    const RunResult result = RunTool({"serial", "reconfigure", port, "--baud", line.baud, "--stop", line.stop});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("SerialReconfigure " + port + line.shown), std::string::npos) << result.out;
    termios settings{};
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), line.speed);
    EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, line.twoStopBits);
  }
  close(slave);
  close(master);
}

TEST(ToolSerial, APortThatCannotBeOpenedFailsWithExitCode5) {
  const RunResult result = RunTool({"serial", "open", "/nonexist/x"});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_NE(result.out.find("result 2, failed"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace orndal_tool_test
