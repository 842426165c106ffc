/*
 * Turns the benchmark's command line into an Options value with CLI11 and holds the help text.
 * ParseOptions ties each option to a field of the caller's Options, so the defaults already in
 * that struct stay wherever an option is absent. Numbers and lists are checked in their own
 * callbacks. After the parse come the checks that span several options: --instructions against
 * --instances, --callgrind-out without --instructions, --cpu or --server-cpu with --instances, and
 * the run's total length. Any failure leaves a message in *error and returns false, and fields set
 * before the failure keep their new values.
 */
#include "bench/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace orndal::bench {

// The ranges it states are those given to AddNumber in ParseOptions, and the defaults are those of
// Options.
const char kUsage[] =
    "Usage: orndal_bench [options]\n"
    "\n"
    "Measures the driver over loopback against the built-in DL 205 simulator:\n"
    "transfers per second and p50/p99 latency of a single V word Read, a 128-word\n"
    "V block Read and a single-bit Write (a read and a write request), next to a\n"
    "bare UDP ping-pong of the same datagram lengths as the baseline. Driver and\n"
    "baseline rounds alternate; the table shows the medians over the rounds and the\n"
    "ratios driver/baseline. A bare client then sends the V word read's request to\n"
    "the simulator and to the echo server in turn: the other end alone. The goals\n"
    "are checked, and the last line is `single-word read ratio R`.\n"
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
    "Several instances at once:\n"
    "  --instances N[,N...]  in place of the three cases: the V word read of N driver\n"
    "                     instances on N threads, each with its own station, against\n"
    "                     N ping-pong pairs, for each N given (1 to 16; 1,2,4,8 for\n"
    "                     the usual set). Pair i runs on the i-th allowed CPU, round\n"
    "                     robin; --placement applies to each pair; restrict the CPUs\n"
    "                     with taskset. A run takes about rounds x 2 x duration per N.\n"
    "\n"
    "Instruction count (needs valgrind):\n"
    "  --instructions     in place of the timed cases: the instructions of one\n"
    "                     single-word Read inside VpiMain, counted by callgrind\n"
    "                     around `orndal poll` of 1000 and of 3000 Reads against a\n"
    "                     simulated station, and the functions they go to; then\n"
    "                     the instructions per request of the simulator station's\n"
    "                     thread and of the echo server's\n"
    "  --callgrind-out DIR  keep the callgrind files there (default: removed)\n"
    "\n"
    "Everything runs on 127.0.0.0/8. A run takes about rounds x 8 x duration.\n";

namespace {

// A whole number from `low` to `high`; on anything else the error names the range.
void AddNumber(CLI::App& app, const std::string& name, int low, int high, int* target) {
  // The value is taken as text and parsed here rather than as an int, so any malformed or
  // out-of-range value gets this one message naming the range.
  app.add_option_function<std::string>(name, [name, low, high, target](const std::string& text) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // The empty check is needed because strtol on an empty string leaves end at the terminator and
    // returns 0, which would pass for --warmup. Requiring *end to be the terminator refuses
    // trailing text such as "300ms". Values beyond long come back clamped by strtol and fail the
    // range test, so the cast below never narrows.
    if (text.empty() || *end != '\0' || parsed < low || parsed > high) {
      throw CLI::ValidationError(name + " wants a number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    *target = static_cast<int>(parsed);
  });
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  CLI::App app("orndal_bench", "orndal_bench");
  // Called with no name, this removes the built-in help flag, so -h and --help only set
  // options->help and leave printing kUsage to the caller instead of the parser throwing for help.
  app.set_help_flag();
  app.add_flag("-h,--help", options->help);
  // A flag callback, because --quiet clears perRound rather than setting a bool to true.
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
    // The ValidationError thrown here is a ParseError, so it reaches the second catch below with
    // this message.
    if (found == placements.end()) throw CLI::ValidationError("--placement wants shared, split or free");
    options->placement = found->second;
  });
  app.add_option("--driver", options->driverPath);
  app.add_flag("--instructions", options->instructions);
  app.add_option("--callgrind-out", options->callgrindDirectory);
  // Hidden: the group "" keeps them out of any help text.
  app.add_option("--serve-for-count", options->serveForCount)->group("");
  app.add_option("--requests", options->requests)->group("");
  app.add_option_function<std::string>("--instances", [options](const std::string& text) {
    // Cleared first, so each run of the callback replaces the list rather than adding to it.
    options->instances.clear();
    size_t start = 0;
    // The loop runs once past the last comma, so an empty entry anywhere fails. "1,2" yields 1 and
    // then 2, with start going 0, 2, then 4, past the size of 3. "1," reaches start 2, equal to
    // the size, reads an empty item and fails. An empty string fails at once.
    while (start <= text.size()) {
      // find returns npos after the last comma, and min turns that into the end of the text.
      const size_t end = std::min(text.find(',', start), text.size());
      const std::string item = text.substr(start, end - start);
      char* last = nullptr;
      const long count = std::strtol(item.c_str(), &last, 10);
      if (item.empty() || *last != '\0' || count < 1 || count > kMostInstances) {
        throw CLI::ValidationError("--instances wants numbers from 1 to " + std::to_string(kMostInstances) +
                                   ", separated by commas");
      }
      options->instances.push_back(static_cast<int>(count));
      start = end + 1;
    }
  });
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
  if (options->instructions && !options->instances.empty()) {
    *error = "--instructions and --instances are separate runs";
    return false;
  }
  if (!options->callgrindDirectory.empty() && !options->instructions) {
    *error = "--callgrind-out goes with --instructions";
    return false;
  }
  // clientCpu and serverCpu stay -1 unless --cpu or --server-cpu was given, so either one is
  // refused with --instances.
  if (!options->instances.empty() && (options->clientCpu >= 0 || options->serverCpu >= 0)) {
    *error = "--instances spreads the pairs over every allowed CPU; choose them with taskset, not --cpu";
    return false;
  }
  // Widened to long before multiplying; warmup is not counted in the estimate. With the defaults,
  // 9 x 300 ms = 2700 ms per case. The three-case run comes to 2700 x 8 / 1000 = 21 s, the
  // fraction truncated, and --instances 1,2,4,8 comes to 2700 x 2 x 4 / 1000 = 21 s. The largest
  // values, 50 x 10000 x 8 / 1000, give 4000 s and are refused.
  const long roundsMs = static_cast<long>(options->rounds) * options->durationMs;
  const long longest =
      (options->instances.empty() ? roundsMs * 8 : roundsMs * 2 * static_cast<long>(options->instances.size())) / 1000;
  if (longest > kLongestRunSeconds) {
    *error = std::string(options->instances.empty() ? "rounds x 8 x duration"
                                                    : "rounds x 2 x duration x instance counts") +
             " comes to " + std::to_string(longest) + " s; the limit is " + std::to_string(kLongestRunSeconds) + " s";
    return false;
  }
  return true;
}

}  // namespace orndal::bench
