// `orndal_bench --instances N`: N driver instances on N threads, each with its
// own context and its own simulated station, against N bare ping-pong pairs,
// with the aggregate rates and what each transfer costs the scheduler.
#pragma once

#include "bench/options.h"

namespace orndal::bench {

// Runs every count of `options.instances` in turn. Returns the program's exit code.
int RunInstances(const Options& options);

}  // namespace orndal::bench
