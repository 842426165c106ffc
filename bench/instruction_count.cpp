/*
 * Measures, with valgrind's callgrind, how many instructions one single-word Read costs inside
 * VpiMain and how many one request costs the server's thread. Each measurement runs a child
 * program twice, with 1000 and with 3000 Reads or requests, under a deadline, and parses each
 * callgrind profile. It then divides the difference of the two totals by the 2000 extra Reads or
 * requests, so the one-time costs cancel out. The per-function differences print as tables.
 * RunInstructionCount drives everything: first `orndal poll` against a simulator in this process,
 * then this program under `--serve-for-count` once for each of the two servers.
 */
#include "bench/instruction_count.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/callgrind_profile.h"
#include "bench/driver_cases.h"
#include "bench/machine.h"
#include "bench/ping_pong.h"
#include "bench/traffic.h"
#include "wire/ccm_wire.h"
#include "sim/simulator.h"

// posix_spawn needs an environment to hand to the child; passing this process's own lets valgrind
// and the programs it runs see the same PATH and settings.
extern char** environ;

namespace orndal::bench {
namespace {

// The runs of the count: their difference is 2000 Reads, and everything
// that happens once (Init, ParseGate, Shutdown) cancels out.
constexpr uint64_t kFewerReads = 1000;
constexpr uint64_t kMoreReads = 3000;
// Passed unchanged as the gate argument of `orndal poll` and shown in the printed command line.
constexpr const char* kGate = "01V01400";
// Valgrind slows the tool down some 50 times; a run of 3000 Reads takes
// seconds. A run still going after this is stopped.
constexpr auto kLongestRun = std::chrono::seconds(300);
// No reply is ever late enough to be retried, however slow the tool runs.
constexpr const char* kDeviceTimeoutMs = "2000";
// Rows of the table: every function with at least this many instructions
// per Read, and no more than this many of them; the rest make one line.
constexpr double kSmallestRow = 1.0;
constexpr size_t kMostRows = 40;
// The server tables are shorter than the Read table; everything past this many rows goes into the
// one "other functions" line.
constexpr size_t kMostServerRows = 12;
// The servers' threads, as callgrind numbers them with --separate-threads:
// the program's main thread is 1, the first thread it starts (the server's) 2.
constexpr const char* kServerThreadSuffix = "-02";

// Scans each colon-separated PATH entry for an executable `program` and returns the first match,
// or "" when there is none. Without PATH it searches "/usr/bin:/bin". An empty entry, as in
// "/usr/bin::/bin", is skipped because end equals start. The loop runs while start <= size so the
// last entry is tried, and start = size + 1 ends it.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= directories.size()) {
    const size_t end = std::min(directories.find(':', start), directories.size());
    const std::string candidate = directories.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Runs `argv` with standard output and error into the given files; the exit
// status, or -1 with `*error` set when it could not run or took too long (it
// is then killed).
int RunBounded(const std::vector<std::string>& arguments, const std::string& outPath, const std::string& errPath,
               std::string* error) {
  // The pointers point into `arguments`, which outlive the posix_spawn call. The const_cast only
  // fits the char* const[] type that posix_spawn takes, and the list must end with nullptr.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null, so a child can never block waiting on the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so arguments[0] must already be a path; FindOnPath supplies
  // valgrind's. posix_spawn returns its error number instead of setting errno, which is why
  // strerror takes `spawned`.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    *error = "cannot run " + arguments[0] + ": " + std::strerror(spawned);
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
  int status = 0;
  // The child is polled with WNOHANG every 20 ms instead of waited on, so the deadline can be
  // checked between polls. EINTR just loops again.
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      *error = std::string("waitpid: ") + std::strerror(errno);
      return -1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      *error = arguments[0] + " ran longer than " + std::to_string(kLongestRun.count()) + " s and was stopped";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child that did not exit normally was ended by a signal. That is reported as a failure and
  // not as an exit status.
  if (!WIFEXITED(status)) {
    *error = arguments[0] + " ended by signal " + std::to_string(WTERMSIG(status)) + " (see " + errPath + ")";
    return -1;
  }
  return WEXITSTATUS(status);
}

// One run of a count: how many Reads or requests it made, and the callgrind profile parsed from
// it.
struct Run {
  uint64_t reads;
  CallgrindProfile profile;
};

// "1,694,171"
std::string Grouped(uint64_t value) {
  // Puts a comma before each digit whose distance from the end is a multiple of 3. For 1694171 (7
  // digits), commas go before index 1 (6 left) and index 4 (3 left), giving "1,694,171".
  const std::string digits = std::to_string(value);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// The rows of the table: each function's cost per unit, largest first.
void PrintRows(const std::vector<CostPerUnit>& rows, double perUnit, const char* unit, size_t mostRows) {
  std::printf("| per %s | share | library | function |\n|---:|---:|---|---|\n", unit);
  size_t shown = 0;
  double rest = 0;
  size_t restCount = 0;
  for (const CostPerUnit& row : rows) {
    // fabs is used because a difference between two runs can be negative. Rows past mostRows, or
    // under one instruction either way, are summed into `rest`, so the table still adds up to
    // perUnit.
    if (shown < mostRows && std::fabs(row.instructions) >= kSmallestRow) {
      std::printf("| %.1f | %.1f %% | %s | %s |\n", row.instructions, 100 * row.instructions / perUnit,
                  row.library.c_str(), row.function.c_str());
      ++shown;
    } else {
      rest += row.instructions;
      ++restCount;
    }
  }
  if (restCount != 0) {
    std::printf("| %.1f | %.1f %% | | %zu other function%s |\n", rest, 100 * rest / perUnit, restCount,
                restCount == 1 ? "" : "s");
  }
  std::printf("| **%.1f** | 100 %% | | **in all** |\n", perUnit);
}

// Instructions per extra unit: the difference of the totals over the difference of the counts.
// With totals 10,000,000 and 14,000,000 for 1000 and 3000 Reads, this is 4,000,000 / 2000 = 2000
// per Read.
double PerUnit(const Run& fewer, const Run& more) {
  return (static_cast<double>(more.profile.total) - static_cast<double>(fewer.profile.total)) /
         static_cast<double>(more.reads - fewer.reads);
}

// Prints the per-function Read table, then the same rows summed per library. Libraries whose
// summed share is under 0.05 instructions either way are left out of that line.
void PrintTable(const Run& fewer, const Run& more) {
  const uint64_t extraReads = more.reads - fewer.reads;
  const double perRead = PerUnit(fewer, more);
  const std::vector<CostPerUnit> rows = DifferencePerUnit(fewer.profile, more.profile, extraReads);

  std::printf("\nwhere the instructions of one Read go (the %llu-Read run minus the %llu-Read run, per Read):\n\n",
              static_cast<unsigned long long>(more.reads), static_cast<unsigned long long>(fewer.reads));
  PrintRows(rows, perRead, "Read", kMostRows);

  std::map<std::string, double> byLibrary;
  for (const CostPerUnit& row : rows) byLibrary[row.library] += row.instructions;
  std::printf("\nby library, per Read:");
  for (const auto& [library, instructions] : byLibrary) {
    if (std::fabs(instructions) >= 0.05) std::printf("  %s %.1f", library.c_str(), instructions);
  }
  std::printf("\n\ninstructions per single-word Read inside VpiMain: %.1f\n", perRead);
}

// One of the two servers whose side of a request CountServer measures.
struct Server {
  const char* name;    // as --serve-for-count takes it
  const char* title;   // as the output shows it
  const char* loop;    // the function its thread runs, to know the thread by
};
// The order matters: RunInstructionCount reads perRequest[0] as the simulator's and perRequest[1]
// as the echo server's.
constexpr Server kServers[] = {{"simulator", "simulator station", "dl205sim::Station::Run"},
                               {"echo", "echo server", "orndal::bench::EchoServer::Run"}};

// Tells whether `function` did any work of its own in this profile. Functions with zero self cost
// are ignored, so a function that only appears in the profile does not count.
bool RanFunction(const CallgrindProfile& profile, const std::string& function) {
  for (const auto& [key, cost] : profile.selfCost) {
    if (cost != 0 && ShortFunctionName(key.second) == function) return true;
  }
  return false;
}

// The servers' side of a request: callgrind around this program serving N
// V word read requests with one of the servers, counting the server's
// thread only. Returns the instructions per request, or a negative number
// with `*error` set.
double CountServer(const Server& server, const std::string& valgrind, const std::string& directory, bool keep,
                   std::string* error) {
  // This same benchmark program, found beside the build's bin/, run again in its --serve-for-count
  // mode.
  const std::string self = ProgramSibling("bin/orndal_bench");
  Run runs[2] = {{kFewerReads, {}}, {kMoreReads, {}}};
  for (Run& run : runs) {
    const std::string requests = std::to_string(run.reads);
    const std::string stem = directory + "/" + server.name + "." + requests;
    const std::string profilePath = stem + ".out";
    const std::string logPath = stem + ".log";
    // --separate-threads makes callgrind write one profile per thread. Only the server's thread
    // (suffix -02) is read below, so the client loop in the main thread stays out of the count.
    const int status =
        RunBounded({valgrind, "--tool=callgrind", "--separate-threads=yes", "--callgrind-out-file=" + profilePath,
                    self, "--serve-for-count", server.name, "--requests", requests},
                   stem + ".txt", logPath, error);
    if (status < 0) return -1;
    if (status != 0) {
      *error = std::string(server.name) + " under valgrind exited with " + std::to_string(status) + " (see " +
               logPath + (keep ? "" : "; keep it with --callgrind-out DIR") + ")";
      return -1;
    }
    // Checking that the server's loop ran in this profile guards against the thread numbering
    // shifting, for example if another thread were started first.
    const std::string threadPath = profilePath + kServerThreadSuffix;
    std::ifstream profileFile(threadPath);
    if (!profileFile) {
      *error = "callgrind wrote no " + threadPath;
      return -1;
    }
    if (!ParseCallgrind(profileFile, &run.profile, error)) {
      *error = threadPath + ": " + *error;
      return -1;
    }
    if (!RanFunction(run.profile, server.loop)) {
      *error = threadPath + " is not the server's thread: " + server.loop + " did not run in it";
      return -1;
    }
  }
  // A shorter total for the longer run would make the per-request figure negative, so the count
  // stops there.
  if (runs[1].profile.total < runs[0].profile.total) {
    *error = std::string(server.name) + ": the longer run counted fewer instructions";
    return -1;
  }
  const double perRequest = PerUnit(runs[0], runs[1]);
  std::printf("\n%s, per request (the %llu-request run minus the %llu-request run):\n\n", server.title,
              static_cast<unsigned long long>(kMoreReads), static_cast<unsigned long long>(kFewerReads));
  PrintRows(DifferencePerUnit(runs[0].profile, runs[1].profile, kMoreReads - kFewerReads), perRequest, "request",
            kMostServerRows);
  return perRequest;
}

}  // namespace

// The simulator is started before anything else, so its station's thread is the first one this
// program starts, which is the thread CountServer reads. The client runs in the main thread.
int ServeForCount(const std::string& server, uint64_t requests) {
  auto fail = [](const std::string& what) {
    std::fprintf(stderr, "orndal_bench: %s\n", what.c_str());
    return 1;
  };
  // The first exchange of the word-read traffic gives the request and reply sizes that each
  // exchange uses.
  const Exchange exchange = TrafficOf(Case::kWordRead).exchanges[0];
  std::string error;
  PingPongClient client;
  if (server == "simulator") {
    dl205sim::Simulator simulator;
    if (!simulator.StartOnFreeAddresses(1, dl205sim::Faults{}, &error)) return fail("simulator: " + error);
    dl205sim::Station& station = simulator.station(0);
    if (!client.Open(Ipv4Endpoint(station.address().octets, station.address().port), &error)) return fail(error);
    uint8_t request[hei::wire::kMaxDatagram];
    for (uint64_t i = 0; i < requests; ++i) {
      // The request is encoded again on each pass with the loop index as its third argument, so
      // successive requests differ in that field.
      EncodeVRead(kWordCcmAddress, 2, static_cast<uint32_t>(i), request);
      if (!client.ExchangeDatagram(request, exchange.request, exchange.reply, &error)) return fail(error);
    }
    // Comparing the station's own count with `requests` shows that every request reached the
    // station and was served exactly once during the counted run.
    if (station.stats().served != requests) return fail("the station served another number of requests");
    return 0;
  }
  if (server == "echo") {
    EchoServer echo;
    if (!echo.Start(&error) || !client.Open(echo.address(), &error)) return fail("echo server: " + error);
    for (uint64_t i = 0; i < requests; ++i) {
      if (!client.Exchange(exchange.request, exchange.reply, &error)) return fail(error);
    }
    // The server is stopped before `answered()` is read, so the count cannot change while it is
    // compared.
    echo.Stop();
    if (echo.answered() != requests) return fail("the echo server answered another number of requests");
    return 0;
  }
  return fail("--serve-for-count wants simulator or echo");
}

// Starts a simulated station in this process and runs `orndal poll` against it under callgrind for
// both Read counts. It checks that the station saw exactly one request per Read and prints the
// per-Read table. It then counts each server's side through CountServer. Every failure returns 1
// with a message on stderr.
int RunInstructionCount(const Options& options) {
  std::printf("%s\n", DescribeMachine().c_str());
  auto fail = [](const std::string& what) {
    std::fprintf(stderr, "orndal_bench: %s\n", what.c_str());
    return 1;
  };
  const std::string valgrind = FindOnPath("valgrind");
  if (valgrind.empty()) return fail("valgrind is not on the PATH (./run bench installs it)");
  const std::string tool = ProgramSibling("bin/orndal");
  // The tool and the driver library are found relative to this program's build tree, unless
  // --driver names another library.
  if (::access(tool.c_str(), X_OK) != 0) return fail("no orndal program at " + tool);
  const std::string driverPath = options.driverPath.empty() ? DefaultDriverPath() : options.driverPath;

  std::string error;
  dl205sim::Simulator simulator;
  if (!simulator.StartOnFreeAddresses(1, dl205sim::Faults{}, &error)) return fail("simulator: " + error);
  dl205sim::Station& station = simulator.station(0);
  // The station holds kWordValue at the word element before any Read, so the Reads of `orndal
  // poll` find that value.
  station.WriteElement(dl205sim::Area::kV, kWordElement, kWordValue);

  std::string directory = options.callgrindDirectory;
  // A directory given with --callgrind-out is kept. Otherwise a fresh temporary directory holds
  // the files and is removed at the end.
  const bool keep = !directory.empty();
  std::error_code failed;
  if (keep) {
    std::filesystem::create_directories(directory, failed);
    if (failed) return fail("cannot make " + directory + ": " + failed.message());
  } else {
    char pattern[] = "/tmp/orndal_bench_callgrind.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return fail(std::string("mkdtemp: ") + std::strerror(errno));
    directory = pattern;
  }
  // Holds a reference to `directory`, which is declared earlier and so is destroyed later. On
  // every return from here on, including each failure, the directory is removed unless it is kept.
  struct RemoveUnlessKept {
    const std::string& path;
    bool keep;
    ~RemoveUnlessKept() {
      std::error_code ignored;
      if (!keep) std::filesystem::remove_all(path, ignored);
    }
  } cleanup{directory, keep};

  std::printf("counting: %s --tool=callgrind --toggle-collect=VpiMain around\n"
              "          %s poll %s --interval 0 --count N, station 1 at %s, N = %llu and %llu\n",
              valgrind.c_str(), tool.c_str(), kGate, station.address().ToString().c_str(),
              static_cast<unsigned long long>(kFewerReads), static_cast<unsigned long long>(kMoreReads));
  // Flushing before the long valgrind runs makes the command line show up at once even when stdout
  // is a pipe.
  std::fflush(stdout);

  Run runs[2] = {{kFewerReads, {}}, {kMoreReads, {}}};
  for (Run& run : runs) {
    const std::string reads = std::to_string(run.reads);
    const std::string profilePath = directory + "/callgrind." + reads + ".out";
    const std::string outPath = directory + "/poll." + reads + ".csv";
    const std::string logPath = directory + "/valgrind." + reads + ".log";
    // The station's counter is read before each run, so each run's requests are known on their
    // own.
    const uint64_t requestsBefore = station.stats().requests;
    const int status = RunBounded({valgrind, "--tool=callgrind", "--toggle-collect=VpiMain",
                                   "--callgrind-out-file=" + profilePath, tool, "poll", kGate, "--interval", "0",
                                   "--count", reads, "--station", "01=" + station.address().HostString(),
                                   "--timeout", kDeviceTimeoutMs, "--format", "csv", "-q", "--driver", driverPath},
                                  outPath, logPath, &error);
    if (status < 0) return fail(error);
    if (status != 0) return fail("orndal poll under valgrind exited with " + std::to_string(status) + " (see " +
                                 logPath + (keep ? "" : "; keep it with --callgrind-out DIR") + ")");
    // One request per Read, or the count holds retries.
    const uint64_t requests = station.stats().requests - requestsBefore;
    if (requests != run.reads) {
      return fail("the station had " + std::to_string(requests) + " requests for " + reads +
                  " Reads: the count would hold retries");
    }
    std::ifstream profileFile(profilePath);
    if (!profileFile) return fail("callgrind wrote no " + profilePath);
    if (!ParseCallgrind(profileFile, &run.profile, &error)) return fail(profilePath + ": " + error);
    std::printf("  %s Reads: %s instructions inside VpiMain\n", reads.c_str(), Grouped(run.profile.total).c_str());
    std::fflush(stdout);
  }
  // The in-process simulator is no longer needed: the server counts below start their own inside
  // the child program.
  simulator.Stop();
  if (runs[1].profile.total < runs[0].profile.total) return fail("the longer run counted fewer instructions");
  PrintTable(runs[0], runs[1]);

  std::printf("\nthe other end of a V word read (16/18 bytes): every instruction of the server's thread,\n"
              "counted by %s --tool=callgrind --separate-threads=yes around this program serving N\n"
              "requests, N = %llu and %llu\n",
              valgrind.c_str(), static_cast<unsigned long long>(kFewerReads),
              static_cast<unsigned long long>(kMoreReads));
  // A negative result from CountServer means failure, and `error` holds the reason.
  double perRequest[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    perRequest[i] = CountServer(kServers[i], valgrind, directory, keep, &error);
    if (perRequest[i] < 0) return fail(error);
  }
  // With 2000 instructions per request for the simulator and 1600 for the echo server, the ratio
  // printed is 1.25.
  std::printf("\ninstructions per request in the server's thread: simulator station %.1f, echo server %.1f"
              " (ratio %.2f)\n",
              perRequest[0], perRequest[1], perRequest[0] / perRequest[1]);
  if (keep) std::printf("callgrind files kept in %s (callgrind_annotate --inclusive=no FILE)\n", directory.c_str());
  return 0;
}

}  // namespace orndal::bench
