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

#include "orndal/version.h"
#include "sim/simulator.h"

namespace {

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
    "  --seed N                  random seed of the faults (default: from the clock)\n"
    "\n"
    "General:\n"
    "  --duration SECONDS        stop after SECONDS\n"
    "  -v, --verbose             print a line for every request\n"
    "  -h, --help                print this text\n"
    "      --version             print the version\n";

std::atomic<bool> interrupted{false};

void OnSignal(int) { interrupted = true; }

bool ParseNumber(const char* text, double low, double high, double* value) {
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(parsed >= low && parsed <= high)) {
    return false;
  }
  *value = parsed;
  return true;
}

bool ParseUnsigned(const char* text, unsigned long high, unsigned long* value) {
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || parsed > high || text[0] == '-') {
    return false;
  }
  *value = parsed;
  return true;
}

struct Group {
  size_t first;
  size_t count;
  bool delayShareGiven = false;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "dl205sim: %s\n(see dl205sim --help)\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  dl205sim::StationOptions defaults;
  bool defaultShareGiven = false;
  std::vector<dl205sim::StationOptions> stations;
  std::vector<Group> groups;
  double durationSeconds = 0;
  bool verbose = false;

  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    auto value = [&](const char** out) {
      if (i + 1 >= argc) {
        return false;
      }
      *out = argv[++i];
      return true;
    };
    const char* text = nullptr;
    // The options of a station group change its stations; before any group
    // they change the defaults that later groups start from.
    const bool inGroup = !groups.empty();
    auto forEach = [&](auto change) {
      if (!inGroup) {
        change(defaults);
        return;
      }
      for (size_t s = groups.back().first; s < groups.back().first + groups.back().count; ++s) {
        change(stations[s]);
      }
    };
    double number = 0;
    unsigned long whole = 0;
    if (option == "-h" || option == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (option == "--version") {
      std::printf("dl205sim %s\n", ORNDAL_VERSION);
      return 0;
    } else if (option == "-v" || option == "--verbose") {
      verbose = true;
    } else if (option == "--station") {
      if (!value(&text)) {
        return Fail("--station needs an address");
      }
      const auto address = dl205sim::Address::Parse(text);
      if (!address) {
        return Fail(std::string("not an IPv4 address: ") + text);
      }
      groups.push_back(Group{stations.size(), 1});
      stations.push_back(defaults);
      stations.back().address = *address;
    } else if (option == "--stations") {
      if (!value(&text) || !ParseUnsigned(text, 253, &whole) || whole == 0) {
        return Fail("--stations needs a count from 1 to 253");
      }
      groups.push_back(Group{stations.size(), whole});
      for (unsigned long s = 0; s < whole; ++s) {
        stations.push_back(defaults);
        stations.back().address.octets = {127, 0, 0, static_cast<uint8_t>(2 + s)};
      }
    } else if (option == "--image") {
      if (!value(&text) || !inGroup) {
        return Fail("--image needs a file name and follows --station");
      }
      const std::string pattern = text;
      if (groups.back().count > 1 && pattern.find("%a") == std::string::npos) {
        return Fail("--image after --stations needs %a in the file name");
      }
      forEach([&](dl205sim::StationOptions& s) {
        std::string path = pattern;
        for (size_t at; (at = path.find("%a")) != std::string::npos;) {
          path.replace(at, 2, s.address.HostString());
        }
        s.imagePath = path;
      });
    } else if (option == "--drop-requests" || option == "--drop-replies" ||
               option == "--duplicate" || option == "--delay-share") {
      if (!value(&text) || !ParseNumber(text, 0, 100, &number)) {
        return Fail(option + " needs a percentage from 0 to 100");
      }
      const double share = number / 100;
      forEach([&](dl205sim::StationOptions& s) {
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
      if (option == "--delay-share") {
        (inGroup ? groups.back().delayShareGiven : defaultShareGiven) = true;
      }
    } else if (option == "--delay") {
      unsigned long low = 0, high = 0;
      std::string range = value(&text) ? text : "";
      const size_t dash = range.find('-');
      const std::string lowText = range.substr(0, dash);
      const std::string highText = dash == std::string::npos ? lowText : range.substr(dash + 1);
      if (range.empty() || !ParseUnsigned(lowText.c_str(), 600000, &low) ||
          !ParseUnsigned(highText.c_str(), 600000, &high) || high < low) {
        return Fail("--delay needs milliseconds: MS or MIN-MAX");
      }
      const bool shareGiven = inGroup ? groups.back().delayShareGiven : defaultShareGiven;
      forEach([&](dl205sim::StationOptions& s) {
        s.faults.delayMinMs = static_cast<uint32_t>(low);
        s.faults.delayMaxMs = static_cast<uint32_t>(high);
        if (!shareGiven) {
          s.faults.delayShare = 1;
        }
      });
    } else if (option == "--error") {
      if (!value(&text) || !ParseUnsigned(text, 0xFFF, &whole) || whole == 0) {
        return Fail("--error needs a status from 1 to 0xfff");
      }
      forEach([&](dl205sim::StationOptions& s) { s.faults.errorStatus = static_cast<uint16_t>(whole); });
    } else if (option == "--silent") {
      forEach([&](dl205sim::StationOptions& s) { s.faults.silent = true; });
    } else if (option == "--seed") {
      if (!value(&text) || !ParseUnsigned(text, 0xFFFFFFFFul, &whole)) {
        return Fail("--seed needs a number");
      }
      forEach([&](dl205sim::StationOptions& s) { s.seed = static_cast<uint32_t>(whole); });
    } else if (option == "--duration") {
      if (!value(&text) || !ParseNumber(text, 0.001, 1e7, &durationSeconds)) {
        return Fail("--duration needs a number of seconds");
      }
    } else {
      return Fail("unknown option " + option);
    }
  }
  if (stations.empty()) {
    return Fail("no station given (--station ADDRESS or --stations N)");
  }

  dl205sim::Simulator simulator;
  if (verbose) {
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
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  for (size_t s = 0; s < simulator.size(); ++s) {
    const dl205sim::StationOptions& options = stations[s];
    std::printf("dl205sim: serving %s  V 0001-%04x  0x32 0001-%04x  0x33 0001-%04x  faults: %s%s%s\n",
                simulator.station(s).address().ToString().c_str(), dl205sim::kLastVWord,
                dl205sim::kLastInputByte, dl205sim::kLastOutputByte,
                options.faults.Describe().c_str(), options.imagePath.empty() ? "" : "  image: ",
                options.imagePath.c_str());
  }
  std::fflush(stdout);

  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long long>(durationSeconds * 1000));
  while (!interrupted && (durationSeconds == 0 || std::chrono::steady_clock::now() < end)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::vector<dl205sim::StationStats> totals;
  std::vector<std::string> names;
  for (size_t s = 0; s < simulator.size(); ++s) {
    totals.push_back(simulator.station(s).stats());
    names.push_back(simulator.station(s).address().ToString());
  }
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
