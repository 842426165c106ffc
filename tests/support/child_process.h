// A program run beside the test, as a user runs it (orndal, orndal serve,
// chromedriver), its output kept in files to be read while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  // Starts `program` with `arguments` and the test's environment, with the
  // entries of `environment` ("TMPDIR=/x") in front, so that they win;
  // standard input is /dev/null. started() tells whether it runs.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {});
  // Ends it (SIGKILL, by its process id) when it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // What it has written so far.
  std::string Out() const;
  std::string Err() const;
  // Its first line on standard output, once written; empty after `timeout`
  // or when it ended first.
  std::optional<std::string> FirstLine(std::chrono::milliseconds timeout);

  void Signal(int signal) const;
  // Its exit status (128 + the signal's number when a signal ended it), or
  // empty when it still runs after `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

 private:
  std::filesystem::path outputs_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace test_support
