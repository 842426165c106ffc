// Waiting for what another thread does a moment later, and counting the
// process's open descriptors, for tests that run servers beside the code.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace test_support {

// Polls `condition` for up to two seconds: for counts that a station thread
// updates a moment after the other side has stopped waiting.
template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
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
