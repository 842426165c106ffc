#include "bench/options.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <map>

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

// A whole number from `low` to `high`; on anything else the error names the range.
void AddNumber(CLI::App& app, const std::string& name, int low, int high, int* target) {
  app.add_option_function<std::string>(name, [name, low, high, target](const std::string& text) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < low || parsed > high) {
      throw CLI::ValidationError(name + " wants a number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    *target = static_cast<int>(parsed);
  });
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  CLI::App app("orndal_bench", "orndal_bench");
  app.set_help_flag();
  app.add_flag("-h,--help", options->help);
  app.add_flag_callback("--quiet", [options] { options->perRound = false; });
  AddNumber(app, "--rounds", 3, 50, &options->rounds);
  AddNumber(app, "--duration", 50, 10000, &options->durationMs);
  AddNumber(app, "--warmup", 0, 1000000, &options->warmup);
  AddNumber(app, "--cpu", 0, 1023, &options->clientCpu);
  AddNumber(app, "--server-cpu", 0, 1023, &options->serverCpu);
  const std::map<std::string, Placement> placements = {
      {"shared", Placement::kShared}, {"split", Placement::kSplit}, {"free", Placement::kFree}};
  app.add_option_function<std::string>("--placement", [options, placements](const std::string& text) {
    const auto found = placements.find(text);
    if (found == placements.end()) throw CLI::ValidationError("--placement wants shared, split or free");
    options->placement = found->second;
  });
  app.add_option("--driver", options->driverPath);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ExtrasError&) {
    const std::vector<std::string> extras = app.remaining();
    *error = "unknown option " + (extras.empty() ? std::string("?") : extras.front()) + " (see --help)";
    return false;
  } catch (const CLI::ParseError& failure) {
    *error = failure.what();
    return false;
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
