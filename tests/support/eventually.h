// Waiting for what another thread or process does a moment later, and
// counting the process's open descriptors, for tests that run servers beside
// the code.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace test_support {

// Polls `condition` every `interval` for up to `limit`; whether it came true.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds interval = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(interval);
  }
  return true;
}

// Polls `condition` for up to two seconds: for counts that a station thread
// updates a moment after the other side has stopped waiting.
template <typename Condition>
bool WaitFor(Condition condition) {
  return WaitUntil(condition, std::chrono::seconds(2), std::chrono::milliseconds(1));
}

inline size_t OpenDescriptorCount() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace test_support
