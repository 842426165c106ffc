// The library's mutex. Every request takes two locks (the channel table's and
// its channel's), almost always free: on Linux taking and releasing a free
// lock is one atomic instruction each, where the C library's mutex costs about
// 75 instructions a pair. A thread that finds the lock held sleeps in
// std::atomic::wait, a futex, until the holder lets go. Windows keeps the C++
// library's mutex: its std::atomic::wait is built on a condition variable
// instead, and nobody has measured the Windows build.
#pragma once

#ifdef _WIN32
#include <mutex>
#else
#include <atomic>
#endif

namespace hei {

#ifdef _WIN32
using Lock = std::mutex;
#else
class Lock {
 public:
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void lock() {
    int state = kFree;
    if (!state_.compare_exchange_strong(state, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      LockContended();
    }
  }

  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) state_.notify_one();
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kHeld = 1;
  static constexpr int kHeldWithWaiters = 2;

  // Whoever takes the lock from here on marks it as having waiters, so that
  // its unlock wakes the next one; at worst that costs one needless wake-up.
  void LockContended() {
    while (state_.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree) {
      state_.wait(kHeldWithWaiters, std::memory_order_relaxed);
    }
  }

  std::atomic<int> state_{kFree};
};
#endif

}  // namespace hei
