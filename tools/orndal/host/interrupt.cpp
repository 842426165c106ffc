/*
 * Keeps one process-wide registry of cleanup and resize work, keyed by ids from a single counter,
 * and connects it to the platform's watch. The constructors of CleanupOnInterrupt and
 * OnTerminalResize add an entry and their destructors remove it, all under the registry's mutex.
 * On an interrupt every cleanup runs, newest first, and the process exits; on a resize every
 * resize entry runs.
 */
#include "tools/orndal/host/interrupt.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "tools/orndal/host/host_platform.h"

namespace orndal::tool {
namespace {

struct Cleanups {
  std::mutex lock;
  // Ids only grow, so map order is the order of registration, and reverse iteration gives newest
  // first.
  std::map<unsigned long, std::function<void()>> work;  // by id, oldest first
  std::map<unsigned long, std::function<void()>> onResize;
  unsigned long next = 0;
};

Cleanups& Registry() {
  // Never destroyed: the watching thread may use it while the program ends.
  static Cleanups* cleanups = new Cleanups;
  return *cleanups;
}

[[noreturn]] void EndOnInterrupt(int signal) {
  Cleanups& cleanups = Registry();
  {
    std::lock_guard<std::mutex> hold(cleanups.lock);
    // The lock stays held while the work runs, so a destructor on another thread waits for it. The
    // work must not register or drop an entry itself, because the mutex is not recursive.
    for (auto entry = cleanups.work.rbegin(); entry != cleanups.work.rend(); ++entry) entry->second();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit skips static destructors and atexit handlers, which is why both streams are flushed
  // first; SIGINT (2) gives 130.
  std::_Exit(128 + signal);
}

void TellOfResize() {
  Cleanups& cleanups = Registry();
  // Held while the work runs, so that none runs after its owner is gone.
  std::lock_guard<std::mutex> hold(cleanups.lock);
  for (auto& entry : cleanups.onResize) entry.second();
}

}  // namespace

void WatchForInterrupt() { StartInterruptWatch(EndOnInterrupt, TellOfResize); }

CleanupOnInterrupt::CleanupOnInterrupt(std::function<void()> work) {
  Cleanups& cleanups = Registry();
  std::lock_guard<std::mutex> hold(cleanups.lock);
  id_ = cleanups.next++;
  cleanups.work.emplace(id_, std::move(work));
}

CleanupOnInterrupt::~CleanupOnInterrupt() {
  Cleanups& cleanups = Registry();
  std::lock_guard<std::mutex> hold(cleanups.lock);
  cleanups.work.erase(id_);
}

}  // namespace orndal::tool

namespace orndal::tool {

OnTerminalResize::OnTerminalResize(std::function<void()> work) {
  Cleanups& cleanups = Registry();
  std::lock_guard<std::mutex> hold(cleanups.lock);
  id_ = cleanups.next++;
  cleanups.onResize.emplace(id_, std::move(work));
}

OnTerminalResize::~OnTerminalResize() {
  Cleanups& cleanups = Registry();
  std::lock_guard<std::mutex> hold(cleanups.lock);
  cleanups.onResize.erase(id_);
}

}  // namespace orndal::tool
