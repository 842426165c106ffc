// The benchmark's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/placement.h"

namespace orndal::bench {

struct Options {
  int rounds = 9;           // driver rounds, and as many baseline rounds, per case
  int durationMs = 300;     // of one round
  int warmup = 2000;        // untimed transfers of each case and side before the rounds
  Placement placement = Placement::kShared;
  int clientCpu = -1;       // -1: the first CPU the process may use
  int serverCpu = -1;       // -1: shared: the client's; split: the next allowed CPU
  std::string driverPath;   // "": lib/liborndal32.so next to the program's bin/
  bool perRound = true;     // print every round's figures
  bool help = false;
  // --instructions: count the instructions of a Read with callgrind instead.
  bool instructions = false;
  std::string callgrindDirectory;  // "": a temporary one, removed afterwards
  // --serve-for-count SERVER --requests N: what --instructions runs under
  // callgrind to count a server's side of a request; not for people.
  std::string serveForCount;
  uint64_t requests = 0;
  // --instances: the V word read of this many instances at once, each list
  // entry in turn, instead of the three cases.
  std::vector<int> instances;
};

inline constexpr int kMostInstances = 16;

extern const char kUsage[];

// false with `*error` set on a malformed command line.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// Longest run that the options may ask for, in seconds.
inline constexpr int kLongestRunSeconds = 600;

}  // namespace orndal::bench
