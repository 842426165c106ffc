#include "bench/options.h"

#include <cstdlib>
#include <cstring>

namespace orndal::bench {

const char kUsage[] =
    "Usage: orndal_bench [options]\n"
    "\n"
    "Measures the driver over loopback against the built-in DL 205 simulator:\n"
    "transfers per second and p50/p99 latency of a single V word Read, a 128-word\n"
    "V block Read and a single-bit Write (a read and a write request), next to a\n"
    "bare UDP ping-pong of the same datagram lengths as the baseline. Driver and\n"
    "baseline rounds alternate; the table shows the medians over the rounds and the\n"
    "ratios driver/baseline, and the last line is `single-word read ratio R`.\n"
    "\n"
    "Options:\n"
    "  --rounds N         rounds of each case, for the driver and for the baseline\n"
    "                     alike (default 9, at least 3, at most 50)\n"
    "  --duration MS      length of one round in milliseconds (default 300, 50 to 10000)\n"
    "  --warmup N         untimed transfers of each case before the rounds (default 2000)\n"
    "  --placement P      shared: client and servers pinned to one CPU (default)\n"
    "                     split: client on one CPU, servers on another\n"
    "                     free: no pinning, the scheduler decides\n"
    "  --cpu N            the client's CPU (default: the first the process may use)\n"
    "  --server-cpu N     the simulator's and the echo server's CPU (default: the\n"
    "                     client's when shared, the next allowed CPU when split)\n"
    "  --driver PATH      the driver library (default: ../lib/liborndal32.so beside\n"
    "                     this program)\n"
    "  --quiet            print only the table, not every round\n"
    "  --help             show this text\n"
    "\n"
    "Everything runs on 127.0.0.0/8. A run takes about rounds x 6 x duration.\n";

namespace {

bool ParseInt(const char* text, int low, int high, int* value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (*end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<int>(parsed);
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto number = [&](int low, int high, int* out) {
      if (!ParseInt(value, low, high, out)) {
        *error = option + " wants a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
      }
      ++i;
      return true;
    };
    if (option == "--help" || option == "-h") {
      options->help = true;
    } else if (option == "--quiet") {
      options->perRound = false;
    } else if (option == "--rounds") {
      if (!number(3, 50, &options->rounds)) return false;
    } else if (option == "--duration") {
      if (!number(50, 10000, &options->durationMs)) return false;
    } else if (option == "--warmup") {
      if (!number(0, 1000000, &options->warmup)) return false;
    } else if (option == "--cpu") {
      if (!number(0, 1023, &options->clientCpu)) return false;
    } else if (option == "--server-cpu") {
      if (!number(0, 1023, &options->serverCpu)) return false;
    } else if (option == "--placement") {
      const std::string placement = value != nullptr ? value : "";
      if (placement == "shared") {
        options->placement = Placement::kShared;
      } else if (placement == "split") {
        options->placement = Placement::kSplit;
      } else if (placement == "free") {
        options->placement = Placement::kFree;
      } else {
        *error = "--placement wants shared, split or free";
        return false;
      }
      ++i;
    } else if (option == "--driver") {
      if (value == nullptr) {
        *error = "--driver wants a path";
        return false;
      }
      options->driverPath = value;
      ++i;
    } else {
      *error = "unknown option " + option + " (see --help)";
      return false;
    }
  }
  const long longest = static_cast<long>(options->rounds) * 6 * options->durationMs / 1000;
  if (longest > kLongestRunSeconds) {
    *error = "rounds x 6 x duration comes to " + std::to_string(longest) + " s; the limit is " +
             std::to_string(kLongestRunSeconds) + " s";
    return false;
  }
  return true;
}

}  // namespace orndal::bench
