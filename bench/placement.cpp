/*
 * Wraps the Linux scheduler interfaces the benchmark needs: placement names, the process's allowed
 * CPUs, pinning of the calling thread, and readings from /proc/self/task, which has one directory
 * per thread of this process. Threads are found by the name in their comm file. The readers return
 * -1 or empty results where a file cannot be read, instead of failing.
 */
#include "bench/placement.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace orndal::bench {

const char* NameOf(Placement placement) {
  switch (placement) {
    case Placement::kShared:
      return "shared";
    case Placement::kSplit:
      return "split";
    case Placement::kFree:
      return "free";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

std::vector<int> AllowedCpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  // On failure the list is empty; otherwise the upward scan yields the CPUs in increasing order.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

bool PinThisThread(int cpu, std::string* error) { return AllowThisThread({cpu}, error); }

bool AllowThisThread(const std::vector<int>& cpus, std::string* error) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) {
    // Checked before CPU_SET, which is undefined outside 0 to CPU_SETSIZE - 1. One bad entry
    // refuses the whole list and leaves the thread's affinity as it was.
    if (cpu < 0 || cpu >= CPU_SETSIZE) {
      *error = "CPU " + std::to_string(cpu) + " is out of range";
      return false;
    }
    CPU_SET(cpu, &set);
  }
  const int rc = pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  // pthread_setaffinity_np returns the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) {
    *error = std::string("cannot set the thread's CPUs: ") + std::strerror(rc);
    return false;
  }
  return true;
}

std::vector<std::string> DescribeThreads() {
  std::vector<std::string> lines;
  std::error_code ignored;
  // Because the error_code overload is used, an unreadable /proc yields no lines rather than an
  // exception.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    std::ifstream status(task.path() / "status");
    std::string line, name, cpus;
    while (std::getline(status, line)) {
      // The offsets 5 and 18 are the lengths of "Name:" and "Cpus_allowed_list:". Each value
      // starts after the spaces or tabs that follow the key.
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("Cpus_allowed_list:", 0) == 0) cpus = line.substr(line.find_first_not_of(" \t", 18));
    }
    lines.push_back("thread " + task.path().filename().string() + " (" + name + ") on CPUs " + cpus);
  }
  return lines;
}

int FindThread(const std::string& name) {
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    // comm holds only the thread's name, so the match is exact, and the task directory's name is
    // the thread id.
    if (std::getline(comm, line) && line == name) return std::stoi(task.path().filename().string());
  }
  return -1;
}

int64_t ThreadCpuNs(int tid) {
  // The first field of schedstat is the time spent running on a CPU.
  std::ifstream schedstat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  long long runNs = -1;
  if (!(schedstat >> runNs)) return -1;
  return runNs;
}

ThreadStats ReadThreadStats(int tid) {
  ThreadStats stats;
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream schedstat(task + "/schedstat");
  long long run = 0, queued = 0;
  // These are the first two fields of schedstat: time spent running and time spent waiting on a
  // run queue. Both stay -1 if they cannot be read.
  if (schedstat >> run >> queued) {
    stats.runNs = run;
    stats.runQueueNs = queued;
  }
  std::ifstream status(task + "/status");
  std::string line;
  while (std::getline(status, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    // Keys are compared whole, so "nonvoluntary_ctxt_switches" never counts as voluntary. stoll
    // skips the whitespace before the number.
    if (key == "voluntary_ctxt_switches") stats.voluntarySwitches = std::stoll(line.substr(colon + 1));
    if (key == "nonvoluntary_ctxt_switches") stats.involuntarySwitches = std::stoll(line.substr(colon + 1));
  }
  return stats;
}

}  // namespace orndal::bench
