// Runs the built orndal program as a child process, as a user would, next to
// DL 205 stations simulated in the test process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_dir.h"
#include "sim/simulator.h"

namespace orndal_tool_test {

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

using test_support::TempDir;

// The tool running as a child process, its output going to files.
class RunningTool {
 public:
  // `environment` entries ("TMPDIR=/x") are added to the test's own.
  explicit RunningTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
  ~RunningTool();
  int pid() const { return child_.pid(); }
  // Standard error so far.
  std::string ErrorSoFar() const { return child_.Err(); }
  // Waits for the end; stops the tool (by its process id) after `limitSeconds`.
  RunResult Finish(int limitSeconds = 60);

 private:
  test_support::ChildProcess child_;
  bool done_ = false;
};

// Runs the tool with `arguments`; stops it (by its process id) after
// `limitSeconds`.
RunResult RunTool(const std::vector<std::string>& arguments, int limitSeconds = 60);

// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

// The rows of a table that the tool printed: cells split at runs of blanks,
// the heading row left out. Only lines that start with `firstCell` count.
std::vector<std::vector<std::string>> TableRows(const std::string& text, const std::string& firstCell);

// One flat JSON object: member name to its value's text (strings without
// their quotes). Fails the test on anything else.
std::map<std::string, std::string> ParseFlatJson(const std::string& line);

// Stations simulated in the test process, with a station file for them.
class ToolTest : public ::testing::Test {
 protected:
  // Starts `stations` simulated stations on free loopback addresses and
  // writes ornDAL01.int with station n at the n-th of them.
  void StartStations(size_t stations);
  void SetUp() override { StartStations(2); }
  void TearDown() override { simulator_.Stop(); }

  // Runs the tool with --dir of the station file's directory added.
  RunResult Run(std::vector<std::string> arguments, int limitSeconds = 60);

  dl205sim::Station& station(int number) { return simulator_.station(static_cast<size_t>(number - 1)); }
  std::string AddressOf(int number) { return station(number).address().HostString(); }

  dl205sim::Simulator simulator_;
  TempDir dir_;
};

}  // namespace orndal_tool_test
