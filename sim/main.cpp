// dl205sim: serves simulated DL 205 PLC Ethernet modules on loopback addresses,
// in this project's HEI wire protocol.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "orndal/version.h"
#include "sim/simulator.h"

namespace {

// This text is the whole help. The formatter set in main returns it in place of CLI11's generated
// help, and main prints it for -h or --help.
constexpr char kUsage[] =
    "Usage: dl205sim [options] --station ADDRESS [station options] [--station ...]\n"
    "\n"
    "Serves DL 205 PLCs with their Ethernet modules over UDP on loopback addresses,\n"
    "each with its own memory, until interrupted (Ctrl-C) or --duration ends. They\n"
    "speak this project's HEI wire protocol, which no real module speaks.\n"
    "\n"
    "Stations:\n"
    "  --station ADDRESS[:PORT]  serve a module at ADDRESS (within 127.0.0.0/8),\n"
    "                            on port 28784 unless PORT is given\n"
    "  --stations N              serve N modules at 127.0.0.2, 127.0.0.3, ...\n"
    "\n"
    "Station options apply to the --station or --stations just before them; given\n"
    "before any station, they apply to every station:\n"
    "  --image FILE              load memory from FILE at start (when it exists) and\n"
    "                            save it there at exit; %a in FILE stands for the\n"
    "                            station's address (needed when it names several)\n"
    "  --drop-requests PCT       ignore PCT % of the requests\n"
    "  --drop-replies PCT        serve PCT % of the requests but send no reply\n"
    "  --duplicate PCT           send PCT % of the replies twice\n"
    "  --delay MS[-MAX]          hold replies back MS ms, or a random time from MS to MAX\n"
    "  --delay-share PCT         share of the replies held back (100 unless given)\n"
    "  --error CODE              refuse every request with status CODE (1 to 0xfff)\n"
    "  --silent                  answer nothing\n"
    "  --silent-for N            answer none of the first N requests\n"
    "  --seed N                  random seed of the faults (default: from the clock)\n"
    "\n"
    "General:\n"
    "  --duration SECONDS        stop after SECONDS\n"
    "  -v, --verbose             print a line for every request\n"
    "  -h, --help                print this text\n"
    "      --version             print the version\n";

// OnSignal sets this on SIGINT or SIGTERM, and main's wait loop reads it every 20 ms. Being
// atomic, the store made in the handler is seen by the loop.
std::atomic<bool> interrupted{false};

void OnSignal(int) { interrupted = true; }

// The whole text must be a number, because end has to reach the terminator, and it must lie in
// [low, high]. The negated range test also refuses NaN, since any comparison with NaN is false.
// For example, "50" gives 50, "50%" stops at '%', and "" leaves end at the start.
bool ParseNumber(const std::string& text, double low, double high, double* value) {
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(parsed >= low && parsed <= high)) {
    return false;
  }
  *value = parsed;
  return true;
}

// Base 0 accepts decimal, 0x hex and leading-zero octal, so "0xfff" gives 4095 and "010" gives 8.
// strtoul would negate "-1" into a huge value, so a leading '-' is refused. The earlier end test
// fails on empty text, so text[0] is only read when the text is not empty.
bool ParseUnsigned(const std::string& text, unsigned long high, unsigned long* value) {
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || parsed > high || text[0] == '-') {
    return false;
  }
  *value = parsed;
  return true;
}

// A run of stations created by one --station (count 1) or --stations N, starting at index first in
// stations. delayShareGiven records whether --delay-share followed it.
struct Group {
  size_t first;
  size_t count;
  bool delayShareGiven = false;
};

// Usage errors exit with status 2, which keeps them apart from start and save failures, which exit
// with 1.
int Fail(const std::string& message) {
  std::fprintf(stderr, "dl205sim: %s\n(see dl205sim --help)\n", message.c_str());
  return 2;
}

// A refused value: CLI11 hands it on from the option's callback.
[[noreturn]] void Refuse(const std::string& message) { throw CLI::ValidationError(message); }

// The command line as CLI11 reads it. Station options act in the order they
// are given (trigger_on_parse): on the stations of the --station or
// --stations just before them, or, before any, on the defaults.
struct CommandLine {
  // These are the options given before any station. Each station created afterwards starts as a
  // copy of them.
  dl205sim::StationOptions defaults;
  // Records whether --delay-share was given before any station. A later --delay read on the
  // defaults then keeps that share instead of setting it to 1.
  bool defaultShareGiven = false;
  std::vector<dl205sim::StationOptions> stations;
  std::vector<Group> groups;
  double durationSeconds = 0;
  bool verbose = false;

  // With no station yet, the change goes to defaults. Otherwise it goes to each station of the
  // last group only. For example, "--stations 3 --seed 7" sets the seed on indexes first to
  // first+2, while earlier groups keep theirs.
  template <typename Change>
  void ForEach(Change change) {
    if (groups.empty()) {
      change(defaults);
      return;
    }
    for (size_t s = groups.back().first; s < groups.back().first + groups.back().count; ++s) change(stations[s]);
  }

  void Declare(CLI::App& app) {
    // Each such option takes exactly one value, and its callback runs as CLI11 meets it
    // (trigger_on_parse). Options therefore act in command-line order, and ForEach sees the groups
    // as they stand at that point. A repeated option acts again each time.
    auto inOrder = [&app](const std::string& name, std::function<void(const std::string&)> act) {
      app.add_option_function<std::string>(name, std::move(act))->trigger_on_parse()->expected(1);
    };
    // A new group of one station starts as a copy of the current defaults and then gets the parsed
    // address. Options given after it change only this station.
    inOrder("--station", [this](const std::string& text) {
      const auto address = dl205sim::Address::Parse(text);
      if (!address) Refuse("not an IPv4 address: " + text);
      groups.push_back(Group{stations.size(), 1});
      stations.push_back(defaults);
      stations.back().address = *address;
    });
    inOrder("--stations", [this](const std::string& text) {
      unsigned long count = 0;
      if (!ParseUnsigned(text, 253, &count) || count == 0) Refuse("--stations needs a count from 1 to 253");
      groups.push_back(Group{stations.size(), count});
      for (unsigned long s = 0; s < count; ++s) {
        stations.push_back(defaults);
        stations.back().address.octets = {127, 0, 0, static_cast<uint8_t>(2 + s)};
      }
    });
    // Refused before any station. A group of several stations needs %a, or all of them would load
    // and save one file.
    inOrder("--image", [this](const std::string& pattern) {
      if (groups.empty()) Refuse("--image needs a file name and follows --station");
      if (groups.back().count > 1 && pattern.find("%a") == std::string::npos) {
        Refuse("--image after --stations needs %a in the file name");
      }
      ForEach([&](dl205sim::StationOptions& s) {
        std::string path = pattern;
        // Every %a is replaced by the station's HostString, so one pattern gives each station of a
        // group its own path.
        for (size_t at; (at = path.find("%a")) != std::string::npos;) path.replace(at, 2, s.address.HostString());
        s.imagePath = path;
      });
    });
    // Four percentage options share one callback. The option name is captured by value and
    // compared inside ForEach, and the percentage becomes a fraction, so "25" is stored as 0.25.
    for (const char* name : {"--drop-requests", "--drop-replies", "--duplicate", "--delay-share"}) {
      const std::string option = name;
      inOrder(option, [this, option](const std::string& text) {
        double number = 0;
        if (!ParseNumber(text, 0, 100, &number)) Refuse(option + " needs a percentage from 0 to 100");
        const double share = number / 100;
        ForEach([&](dl205sim::StationOptions& s) {
          if (option == "--drop-requests") {
            s.faults.dropRequests = share;
          } else if (option == "--drop-replies") {
            s.faults.dropReplies = share;
          } else if (option == "--duplicate") {
            s.faults.duplicateReplies = share;
          } else {
            s.faults.delayShare = share;
          }
        });
        // Marks the defaults, or the last group, as having an explicit share, which the --delay
        // callback reads.
        if (option == "--delay-share") (groups.empty() ? defaultShareGiven : groups.back().delayShareGiven) = true;
      });
    }
    // "MS" gives low = high = MS. "MIN-MAX" splits at the first dash, so "50-200" gives 50 and
    // 200. Each bound is at most 600000 ms and high must not be below low. "-5" and "5-" are
    // refused because one part is empty.
    inOrder("--delay", [this](const std::string& range) {
      unsigned long low = 0, high = 0;
      const size_t dash = range.find('-');
      const std::string lowText = range.substr(0, dash);
      const std::string highText = dash == std::string::npos ? lowText : range.substr(dash + 1);
      if (range.empty() || !ParseUnsigned(lowText, 600000, &low) || !ParseUnsigned(highText, 600000, &high) ||
          high < low) {
        Refuse("--delay needs milliseconds: MS or MIN-MAX");
      }
      // Without an explicit --delay-share for these stations, every reply is delayed (share 1). A
      // share given earlier is kept, and one given later overwrites the share, so either order
      // ends with the given share.
      const bool shareGiven = groups.empty() ? defaultShareGiven : groups.back().delayShareGiven;
      ForEach([&](dl205sim::StationOptions& s) {
        s.faults.delayMinMs = static_cast<uint32_t>(low);
        s.faults.delayMaxMs = static_cast<uint32_t>(high);
        if (!shareGiven) s.faults.delayShare = 1;
      });
    });
    // Zero and anything above 0xfff are refused, so the status fits in 12 bits and the uint16_t
    // cast loses nothing.
    inOrder("--error", [this](const std::string& text) {
      unsigned long status = 0;
      if (!ParseUnsigned(text, 0xFFF, &status) || status == 0) Refuse("--error needs a status from 1 to 0xfff");
      ForEach([&](dl205sim::StationOptions& s) { s.faults.errorStatus = static_cast<uint16_t>(status); });
    });
    // A flag without a value, but in order like the others, so it marks only the last group or,
    // before any station, the defaults.
    app.add_flag_callback("--silent", [this] { ForEach([](dl205sim::StationOptions& s) { s.faults.silent = true; }); })
        ->trigger_on_parse();
    inOrder("--silent-for", [this](const std::string& text) {
      unsigned long requests = 0;
      // The cap of 0xFFFFFFFF keeps the count within uint32_t before the cast. Zero is accepted.
      if (!ParseUnsigned(text, 0xFFFFFFFFul, &requests)) Refuse("--silent-for needs a number of requests");
      ForEach([&](dl205sim::StationOptions& s) { s.faults.silentRequests = static_cast<uint32_t>(requests); });
    });
    inOrder("--seed", [this](const std::string& text) {
      unsigned long seed = 0;
      if (!ParseUnsigned(text, 0xFFFFFFFFul, &seed)) Refuse("--seed needs a number");
      ForEach([&](dl205sim::StationOptions& s) { s.seed = static_cast<uint32_t>(seed); });
    });
    // The duration applies to the whole run, not to a station, and ranges from 1 ms to 1e7 s. When
    // it is not given it stays 0, and the run lasts until interrupted.
    inOrder("--duration", [this](const std::string& text) {
      if (!ParseNumber(text, 0.001, 1e7, &durationSeconds)) Refuse("--duration needs a number of seconds");
    });
    app.add_flag("-v,--verbose", verbose);
  }
};

// What an option needs when its value is missing.
std::string NeedsValue(const std::string& option) {
  // Only --station and --image have their own wording. Any other option gets the generic message.
  if (option == "--station") return "--station needs an address";
  if (option == "--image") return "--image needs a file name and follows --station";
  return option + " needs a value (see the list of options)";
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  CLI::App app("dl205sim", "dl205sim");
  // The formatter ignores what CLI11 passes it and always returns kUsage.
  app.formatter_fn([](const CLI::App*, std::string, CLI::AppFormatMode) { return std::string(kUsage); });
  app.set_help_flag("-h,--help");
  app.set_version_flag("--version", std::string("dl205sim ") + ORNDAL_VERSION);
  line.Declare(app);
  try {
    // The option callbacks run inside parse. Refuse's ValidationError is a CLI::ParseError and
    // ends in the last catch. Help and version are ParseError subclasses too, so their catches
    // must come before it.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(kUsage, stdout);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return 0;
  } catch (const CLI::ExtrasError&) {
    const std::vector<std::string> extras = app.remaining();
    return Fail("unknown option " + (extras.empty() ? std::string("?") : extras.front()));
  } catch (const CLI::ArgumentMismatch& error) {
    const std::string what = error.what();
    // The text of the error up to its first colon is taken as the option name for NeedsValue.
    return Fail(NeedsValue(what.substr(0, what.find(':'))));
  } catch (const CLI::ParseError& error) {
    return Fail(error.what());
  }
  std::vector<dl205sim::StationOptions>& stations = line.stations;
  const double durationSeconds = line.durationSeconds;
  const bool verbose = line.verbose;
  // Options without any --station or --stations leave this list empty, and that is a usage error.
  if (stations.empty()) {
    return Fail("no station given (--station ADDRESS or --stations N)");
  }

  dl205sim::Simulator simulator;
  if (verbose) {
    // A log is installed only with -v. Each line is flushed so that a pipe or file sees it at
    // once.
    simulator.SetLog([](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    });
  }
  std::string error;
  if (!simulator.Start(stations, &error)) {
    std::fprintf(stderr, "dl205sim: %s\n", error.c_str());
    return 1;
  }
  // Handlers are installed only after Start succeeds. An interrupt during Start gets the default
  // action.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  for (size_t s = 0; s < simulator.size(); ++s) {
    const dl205sim::StationOptions& options = stations[s];
    // Each station's line shows its address, the V-memory and the 0x32 and 0x33 ranges in hex, its
    // faults and, when set, its image path.
    std::printf("dl205sim: serving %s  V 0001-%04x  0x32 0001-%04x  0x33 0001-%04x  faults: %s%s%s\n",
                simulator.station(s).address().ToString().c_str(), dl205sim::kLastVWord,
                dl205sim::kLastInputByte, dl205sim::kLastOutputByte,
                options.faults.Describe().c_str(), options.imagePath.empty() ? "" : "  image: ",
                options.imagePath.c_str());
  }
  std::fflush(stdout);

  // For example, 2.5 s becomes 2500 ms. With a duration of 0 the deadline is computed but the loop
  // never checks it.
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long long>(durationSeconds * 1000));
  // Polling every 20 ms means the program stops within about 20 ms of a signal or the deadline.
  while (!interrupted && (durationSeconds == 0 || std::chrono::steady_clock::now() < end)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // Counts and names are copied before Stop, and the summary is printed from these copies.
  std::vector<dl205sim::StationStats> totals;
  std::vector<std::string> names;
  for (size_t s = 0; s < simulator.size(); ++s) {
    totals.push_back(simulator.station(s).stats());
    names.push_back(simulator.station(s).address().ToString());
  }
  // Stop's result is kept until the summary has been printed, so the counts appear even when Stop
  // fails. The program then exits with 1.
  const bool saved = simulator.Stop(&error);
  for (size_t s = 0; s < totals.size(); ++s) {
    const dl205sim::StationStats& t = totals[s];
    std::printf("dl205sim: %s  requests %llu  served %llu  refused %llu  dropped %llu+%llu  "
                "replies %llu\n",
                names[s].c_str(), static_cast<unsigned long long>(t.requests),
                static_cast<unsigned long long>(t.served), static_cast<unsigned long long>(t.refused),
                static_cast<unsigned long long>(t.droppedRequests),
                static_cast<unsigned long long>(t.droppedReplies),
                static_cast<unsigned long long>(t.repliesSent));
  }
  if (!saved) {
    std::fprintf(stderr, "dl205sim: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
