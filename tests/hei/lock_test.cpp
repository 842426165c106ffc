// The library's own mutex, under contention: threads that find it held must
// sleep and be woken, and none may enter while another holds it. Under the
// tsan preset a lock that let two threads in would also show as a race on
// the plain counters.
#include "stand_ins/hei/library/lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(Lock, ContendedThreadsTakeTurnsAndNoneIsLeftAsleep) {
  hei::Lock lock;
  long counter = 0;
  int inside = 0;
  int mostInside = 0;
  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<hei::Lock> guard(lock);
        mostInside = std::max(mostInside, ++inside);
        ++counter;
        // Every few rounds the holder gives up its CPU while holding the
        // lock, so that the others really wait in it.
        if (i % 64 == 0) std::this_thread::yield();
        --inside;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  EXPECT_EQ(mostInside, 1);
}

}  // namespace
