/*
 * Runs the orndal binary named by ORNDAL_TOOL as a child process and captures what it prints.
 * RunningTool starts it with standard input on /dev/null and with standard output and error going
 * to files in a private TempDir, so a test can read the error text while the tool still runs.
 * Finish waits under a deadline, kills the tool once the deadline passes, and returns the exit
 * code and both texts. Lines, TableRows and ParseFlatJson take that text apart. ToolTest starts
 * simulated stations and writes an ornDAL01.int for them, and its Run appends --dir so the tool
 * reads that file.
 */
#include "tool_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace orndal_tool_test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// mkdtemp replaces the XXXXXX in the buffer in place with a unique suffix and creates the
// directory, so the path is taken back from the same string.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orndal-tool-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  // The stream is a temporary that closes at the end of the statement, so the content is on disk
  // when Write returns; an existing file is overwritten.
  std::ofstream(path_ / name, std::ios::binary) << content;
}

RunningTool::RunningTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  const std::string outPath = (outputs_.path() / "out").string();
  const std::string errPath = (outputs_.path() / "err").string();

  // argv[0] is the tool's path. argv and envp point into words and variables, which must stay
  // alive until posix_spawn returns.
  std::vector<std::string> words = {ORNDAL_TOOL};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The caller's variables are placed ahead of the inherited ones.
  std::vector<std::string> variables = environment;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With standard input on /dev/null, the tool reads end of file at once instead of waiting on a
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, ORNDAL_TOOL, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << ORNDAL_TOOL;
    // Setting done_ keeps Finish and the destructor from waiting on a process that never started.
    done_ = true;
    return;
  }
  pid_ = pid;
}

RunningTool::~RunningTool() {
  // Reaps a tool that a test never finished, killing it after 5 s, so no child outlives the test.
  if (!done_) Finish(5);
}

// Reads the error file as it stands, so a test can watch messages arrive while the tool still
// runs.
std::string RunningTool::ErrorSoFar() const { return ReadFile(outputs_.path() / "err"); }

RunResult RunningTool::Finish(int limitSeconds) {
  RunResult result;
  // A second call returns a default RunResult.
  if (done_) return result;
  done_ = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  for (;;) {
    // WNOHANG polls without blocking, so the deadline is checked about every 2 ms.
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ADD_FAILURE() << "orndal did not end within " << limitSeconds << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A tool ended by a signal gets 128 plus the signal's number, the way a shell reports it: SIGINT
  // gives 130 and SIGKILL gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The files are read only after the process has ended, so they hold everything it printed.
  result.out = ReadFile(outputs_.path() / "out");
  result.err = ReadFile(outputs_.path() / "err");
  return result;
}

RunResult RunTool(const std::vector<std::string>& arguments, int limitSeconds) {
  RunningTool tool(arguments);
  return tool.Finish(limitSeconds);
}

// Splits at newlines: 'a', newline, 'b', newline gives {'a', 'b'}, with no empty last line. A
// final line without a newline is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Cells are split at whitespace, and a row is kept only when its first cell equals firstCell,
// which drops headers and summary lines.
std::vector<std::vector<std::string>> TableRows(const std::string& text, const std::string& firstCell) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(text)) {
    std::istringstream cells(line);
    std::vector<std::string> row;
    for (std::string cell; cells >> cell;) row.push_back(cell);
    if (!row.empty() && row[0] == firstCell) rows.push_back(row);
  }
  return rows;
}

// Reads one single-level JSON object. String values lose their quotes, and after a backslash the
// next character is taken as it is. Other values (numbers, true, false, null) are kept as raw text
// up to the next ',' or '}'. Any fault records a test failure and returns an empty map, so a later
// .at() throws.
std::map<std::string, std::string> ParseFlatJson(const std::string& line) {
  std::map<std::string, std::string> members;
  size_t at = 0;
  auto fail = [&](const char* what) {
    ADD_FAILURE() << what << " at " << at << " in: " << line;
    return std::map<std::string, std::string>{};
  };
  auto skipBlanks = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
  };
  auto readString = [&](std::string* out) {
    if (at >= line.size() || line[at] != '"') return false;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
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
    // A repeated member name is a failure, not an overwrite.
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
  if (at != line.size()) return fail("text after the object");
  return members;
}

// Station numbers follow start order: simulated station 0 is written as 01 and station 1 as 02.
// The file goes into dir_ as ornDAL01.int, the file the driver of instance 1 reads.
void ToolTest::StartStations(size_t stations) {
  std::string error;
  ASSERT_TRUE(simulator_.StartOnFreeAddresses(stations, dl205sim::Faults{}, &error)) << error;
  std::string file;
  for (size_t s = 0; s < stations; ++s) {
    file += "0" + std::to_string(s + 1) + "=" + simulator_.station(s).address().HostString() + "\n";
  }
  dir_.Write("ornDAL01.int", file);
}

RunResult ToolTest::Run(std::vector<std::string> arguments, int limitSeconds) {
  // The arguments are taken by value so that --dir can be appended; it points the tool at dir_ and
  // its station file.
  arguments.push_back("--dir");
  arguments.push_back(dir_.path().string());
  return RunTool(arguments, limitSeconds);
}

}  // namespace orndal_tool_test
