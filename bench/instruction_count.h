// `orndal_bench --instructions`: the instructions one single-word Read costs
// inside VpiMain, counted by callgrind, and where they go.
#pragma once

#include <cstdint>
#include <string>

#include "bench/options.h"

namespace orndal::bench {

// Runs `orndal poll` under callgrind twice against a simulated station on a
// loopback address of its own, and prints the difference per Read. Returns
// the program's exit code.
int RunInstructionCount(const Options& options);

// The program that RunInstructionCount runs under callgrind to count a
// server's side of a request (--serve-for-count): `server` ("simulator" or
// "echo") answers `requests` V word read requests on a thread of its own,
// the first one the program starts. Returns the program's exit code.
int ServeForCount(const std::string& server, uint64_t requests);

}  // namespace orndal::bench
