/*
 * Runs the orndal program at ORNDAL_TOOL as a child process and collects its exit code, standard
 * output and error, with helpers to split what it prints. RunningTool starts the program in its
 * constructor. Finish waits for it and kills it after the limit, and done_ makes Finish act once,
 * so the destructor only finishes a run nobody finished. ToolTest starts simulated stations and
 * writes their station file into its own temporary directory, and Run points the program at that
 * directory with --dir.
 */
#include "tool_harness.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace orndal_tool_test {

RunningTool::RunningTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    : child_(ORNDAL_TOOL, arguments, environment) {
  if (!child_.started()) {
    // With done_ set, Finish returns a default result: exitCode -1 and empty outputs.
    ADD_FAILURE() << "cannot start " << ORNDAL_TOOL;
    done_ = true;
  }
}

RunningTool::~RunningTool() {
  // A run left unfinished gets 5 seconds before it is killed.
  if (!done_) Finish(5);
}

RunResult RunningTool::Finish(int limitSeconds) {
  RunResult result;
  // A second call returns a fresh default result, not the first call's result.
  if (done_) return result;
  done_ = true;
  std::optional<int> status = child_.WaitForExit(std::chrono::seconds(limitSeconds));
  if (!status) {
    // After the limit, the child is killed and given up to 10 s to be reaped; a kill by SIGKILL
    // reads as 137, and no status at all reads as -1.
    child_.Signal(SIGKILL);
    status = child_.WaitForExit(std::chrono::seconds(10));
    ADD_FAILURE() << "orndal did not end within " << limitSeconds << " s";
  }
  result.exitCode = status.value_or(-1);
  // The output files are read here, before the child's destructor removes their directory.
  result.out = child_.Out();
  result.err = child_.Err();
  return result;
}

RunResult RunTool(const std::vector<std::string>& arguments, int limitSeconds) {
  RunningTool tool(arguments);
  return tool.Finish(limitSeconds);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each '\n' and still counts a last line that has none: "a\n\nb" gives {"a", "",
  // "b"}, and "" gives no lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::vector<std::string>> TableRows(const std::string& text, const std::string& firstCell) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(text)) {
    std::istringstream cells(line);
    std::vector<std::string> row;
    // operator>> splits at any run of whitespace, tabs included; a blank line gives an empty row,
    // which is skipped.
    for (std::string cell; cells >> cell;) row.push_back(cell);
    if (!row.empty() && row[0] == firstCell) rows.push_back(row);
  }
  return rows;
}

std::map<std::string, std::string> ParseFlatJson(const std::string& line) {
  std::map<std::string, std::string> members;
  size_t at = 0;
  // Every failure records a test failure and makes the whole result an empty map.
  auto fail = [&](const char* what) {
    ADD_FAILURE() << what << " at " << at << " in: " << line;
    return std::map<std::string, std::string>{};
  };
  // Only spaces count as blanks here; a tab ends the skipping.
  auto skipBlanks = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
  };
  auto readString = [&](std::string* out) {
    if (at >= line.size() || line[at] != '"') return false;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      // The character after a backslash is taken as it stands: \" gives a quote, and \n gives the
      // letter n.
      if (line[at] == '\\' && at + 1 < line.size()) ++at;
      *out += line[at];
    }
    if (at >= line.size()) return false;
    ++at;
    return true;
  };
  skipBlanks();
  if (at >= line.size() || line[at++] != '{') return fail("no '{'");
  for (;;) {
    skipBlanks();
    std::string name, value;
    if (!readString(&name)) return fail("no member name");
    skipBlanks();
    if (at >= line.size() || line[at++] != ':') return fail("no ':'");
    skipBlanks();
    if (at < line.size() && line[at] == '"') {
      if (!readString(&value)) return fail("unterminated string");
    } else {
      while (at < line.size() && line[at] != ',' && line[at] != '}') value += line[at++];
      if (value.empty()) return fail("no value");
    }
    if (!members.emplace(name, value).second) return fail("member twice");
    skipBlanks();
    if (at < line.size() && line[at] == ',') {
      ++at;
      continue;
    }
    if (at < line.size() && line[at] == '}') {
      ++at;
      break;
    }
    return fail("no ',' or '}'");
  }
  skipBlanks();
  // Only spaces may follow the closing brace.
  if (at != line.size()) return fail("text after the object");
  return members;
}

void ToolTest::StartStations(size_t stations) {
  std::string error;
  ASSERT_TRUE(simulator_.StartOnFreeAddresses(stations, dl205sim::Faults{}, &error)) << error;
  std::string file;
  for (size_t s = 0; s < stations; ++s) {
    // Station n gets the number "0" followed by n, at the n-th simulated station's address.
    file += "0" + std::to_string(s + 1) + "=" + simulator_.station(s).address().HostString() + "\n";
  }
  dir_.Write("ornDAL01.int", file);
}

RunResult ToolTest::Run(std::vector<std::string> arguments, int limitSeconds) {
  // --dir and the directory go after the caller's own arguments.
  arguments.push_back("--dir");
  arguments.push_back(dir_.path().string());
  return RunTool(arguments, limitSeconds);
}

}  // namespace orndal_tool_test
