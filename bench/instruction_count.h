// `orndal_bench --instructions`: the instructions one single-word Read costs
// inside VpiMain, counted by callgrind, and where they go.
#pragma once

#include "bench/options.h"

namespace orndal::bench {

// Runs `orndal poll` under callgrind twice against a simulated station on a
// loopback address of its own, and prints the difference per Read. Returns
// the program's exit code.
int RunInstructionCount(const Options& options);

}  // namespace orndal::bench
