/*
 * Gathers what the benchmark reports about the machine: CPU model, online CPUs, kernel release and
 * load average, read from /proc and uname. It also locates sibling files in the build tree through
 * /proc/self/exe. MessageLog is a mutex-guarded count and last text of the driver's log messages,
 * installed as the sink of TalmexSetSink.
 */
#include "bench/machine.h"

#include <pthread.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "orndal/talmex.h"

namespace orndal::bench {
namespace {

// Returns what follows the first colon of the first line that starts with `key`, with leading
// spaces and tabs skipped. The whole line is returned when it has no colon, and "?" when no line
// starts with `key`.
std::string FirstLineWith(const char* path, const std::string& key) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(key, 0) == 0) {
      const size_t colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  return "?";
}

}  // namespace

// The first three fields of /proc/loadavg: the 1, 5 and 15 minute load averages.
std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string DescribeMachine() {
  utsname system{};
  uname(&system);
  return "machine: " + FirstLineWith("/proc/cpuinfo", "model name") + ", " +
         std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs online, Linux " + system.release +
         ", load average " + LoadAverage();
}

// Resolves /proc/self/exe and goes up two levels. For /build/bin/orndal_bench,
// ProgramSibling("lib/x.so") returns /build/lib/x.so.
std::string ProgramSibling(const std::string& relativePath) {
  std::error_code ignored;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
  return (program.parent_path().parent_path() / relativePath).string();
}

// Threads started afterwards by this thread carry this name, which is how FindThread later finds
// the server threads.
void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// Passes `this` as the sink's user pointer, so the log must stay alive as long as the driver may
// log.
void MessageLog::Install() { TalmexSetSink(Keep, this); }

uint64_t MessageLog::count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

std::string MessageLog::last() const {
  std::lock_guard<std::mutex> guard(lock_);
  return last_;
}

// A static trampoline: the user pointer is the installed MessageLog. Each message bumps the count
// and replaces the last text under the lock, since the driver may log from any thread.
void MessageLog::Keep(int /*level*/, const char* text, void* user) {
  auto* log = static_cast<MessageLog*>(user);
  std::lock_guard<std::mutex> guard(log->lock_);
  ++log->count_;
  log->last_ = text;
}

}  // namespace orndal::bench
