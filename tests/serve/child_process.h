// A program run beside the test for as long as the test needs it (orndal
// serve, chromedriver), its output kept in files to be read while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace orndal_serve_test {

class ChildProcess {
 public:
  // Starts `program` with `arguments`; standard input is /dev/null.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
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

// Waits for `condition`, looking every 50 ms, for up to `limit`.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace orndal_serve_test
