// Where the client and the servers (simulator station, echo server) run.
// Their threads inherit the affinity of the thread that starts them, so the
// main thread pins itself to the servers' CPU, starts them, and then pins
// itself to the client's CPU.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orndal::bench {

enum class Placement {
  kShared,  // client and servers on one CPU (the default)
  kSplit,   // client on one CPU, servers on another
  kFree,    // no pinning: the scheduler decides
};

const char* NameOf(Placement placement);

// The CPUs this process may run on, in increasing order.
std::vector<int> AllowedCpus();

// Pins the calling thread to `cpu`. false with `*error` set when refused.
bool PinThisThread(int cpu, std::string* error);
// Lets the calling thread run on any of `cpus`.
bool AllowThisThread(const std::vector<int>& cpus, std::string* error);

// One line per thread of this process: its name and the CPUs it may run on.
std::vector<std::string> DescribeThreads();

// The id of this process's thread named `name`, or -1.
int FindThread(const std::string& name);

// The CPU time the thread has used so far, in nanoseconds (-1 when unknown).
int64_t ThreadCpuNs(int tid);

// What the scheduler says of a thread so far; -1 where unknown.
struct ThreadStats {
  int64_t runNs = -1;        // running on a CPU
  int64_t runQueueNs = -1;   // ready to run, waiting for its CPU
  int64_t voluntarySwitches = -1;    // gave up its CPU to wait: for a datagram, a lock, ...
  int64_t involuntarySwitches = -1;  // was preempted
};
ThreadStats ReadThreadStats(int tid);

}  // namespace orndal::bench
