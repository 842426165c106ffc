/*
 * Measures N driver instances running at once against a baseline of plain ping-pong exchanges with
 * an echo server. Each Pair owns a simulated station, an echo server, a ping-pong client and a
 * DriverClient, with CPUs chosen by the placement. RunCount starts all pairs and warms both sides
 * up. It then alternates a driver round and a baseline round; RunRound runs one client thread per
 * pair through MeasureRound and reads scheduler counters of the client and server threads before
 * and after. The round figures are reduced to medians and ratios, and the station's request count
 * is checked against the driver transfers sent. RunInstances does this for each N and prints the
 * tables.
 */
#include "bench/instances.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/driver_cases.h"
#include "bench/machine.h"
#include "bench/ping_pong.h"
#include "bench/placement.h"
#include "bench/statistics.h"
#include "sim/simulator.h"

namespace orndal::bench {
namespace {

// One driver instance (VPI index + 1) with its own station, and one baseline
// pair, with the CPUs they run on (-1: not pinned).
struct Pair {
  // Zero-based. The VPI instance number and the names shown are index + 1, and RunRound uses the
  // index as the pair's slot in its result vector.
  int index = 0;
  int clientCpu = -1;
  int serverCpu = -1;
  dl205sim::Simulator simulator;
  EchoServer echo;
  PingPongClient pingPong;
  std::unique_ptr<DriverClient> driver;
  // -1 until StartPairs finds the thread, and passed as is to ReadThreadStats.
  int stationTid = -1;
  int echoTid = -1;
  // Counts every driver transfer tried, warm-up included, so that it can be compared with the
  // station's request count at the end.
  uint64_t driverRequests = 0;
  // Reserved once in RunCount; its capacity is the limit passed to MeasureRound.
  std::vector<uint32_t> samples;

  bool DriverTransfer(std::string* failure) {
    ++driverRequests;
    return driver->Transfer(Case::kWordRead, failure);
  }
  bool BaselineTransfer(std::string* failure) {
    // The baseline sends the request and expects the reply of the word read's first exchange, so
    // both sides move the same bytes.
    const Exchange exchange = TrafficOf(Case::kWordRead).exchanges[0];
    return pingPong.Exchange(exchange.request, exchange.reply, failure);
  }
};

// A round of all pairs at once, one side (driver or baseline).
struct GroupRound {
  double rate = 0;          // the pairs' rates added up
  double p50Us = 0;         // median of the pairs' p50
  double p99Us = 0;         // median of the pairs' p99
  // Per transfer, over all pairs:
  double clientCpuUs = 0;   // running time of the client threads
  double serverCpuUs = 0;   // of the stations' or echo servers' threads
  double runQueueUs = 0;    // client and server threads ready to run, waiting for their CPU
  double clientSleeps = 0;  // voluntary context switches of the client threads
  double serverSleeps = 0;
  double preemptions = 0;   // involuntary context switches, clients and servers
  // The first failing instance's message; the figures are still added up.
  std::string failure;
};

// What the scheduler did with a set of threads between two readings.
struct StatsDelta {
  double runNs = 0, runQueueNs = 0, voluntary = 0, involuntary = 0;
  // Each after reading must be later than its before reading, since the counters are subtracted
  // unsigned before the conversion.
  void Add(const ThreadStats& before, const ThreadStats& after) {
    runNs += static_cast<double>(after.runNs - before.runNs);
    runQueueNs += static_cast<double>(after.runQueueNs - before.runQueueNs);
    voluntary += static_cast<double>(after.voluntarySwitches - before.voluntarySwitches);
    involuntary += static_cast<double>(after.involuntarySwitches - before.involuntarySwitches);
  }
};

// The CPUs of pair i: round robin over the allowed CPUs, the servers on the
// client's CPU (shared) or the next one (split).
bool PlacePairs(Placement placement, std::vector<std::unique_ptr<Pair>>& pairs, std::string* error) {
  // Free placement leaves every CPU at -1.
  if (placement == Placement::kFree) return true;
  const std::vector<int> cpus = AllowedCpus();
  if (cpus.empty()) {
    *error = "cannot read the process's CPU affinity";
    return false;
  }
  if (placement == Placement::kSplit && cpus.size() < 2) {
    *error = "split placement needs two CPUs";
    return false;
  }
  // With allowed CPUs {0, 2, 4} and split placement, pair 0 gets client 0 and server 2, and pair 2
  // gets client 4 and server 0, wrapping around.
  for (auto& pair : pairs) {
    const size_t at = static_cast<size_t>(pair->index);
    pair->clientCpu = cpus[at % cpus.size()];
    pair->serverCpu = placement == Placement::kShared ? pair->clientCpu : cpus[(at + 1) % cpus.size()];
  }
  return true;
}

// Starts each pair's station and echo server from this thread, pinned
// meanwhile to the pair's server CPU and named after the pair, so that their
// threads take both; then opens the driver instances, one Init at a time.
bool StartPairs(std::vector<std::unique_ptr<Pair>>& pairs, const std::string& driverPath, std::string* error) {
  // The affinity is read before any pinning, so that it can be restored afterwards.
  const std::vector<int> everyCpu = AllowedCpus();
  for (auto& pair : pairs) {
    const std::string number = std::to_string(pair->index + 1);
    if (pair->serverCpu >= 0 && !PinThisThread(pair->serverCpu, error)) return false;
    NameThisThread(("station-" + number).c_str());
    if (!pair->simulator.StartOnFreeAddresses(1, dl205sim::Faults{}, error)) {
      *error = "simulator: " + *error;
      return false;
    }
    if (!pair->echo.Start(error, ("echo-" + number).c_str())) return false;
    NameThisThread("orndal_bench");  // or it would be found as the station
    // Found by name only after this thread has been renamed, so only the new thread carries the
    // name.
    pair->stationTid = FindThread("station-" + number);
    pair->echoTid = FindThread("echo-" + number);
    if (!pair->pingPong.Open(pair->echo.address(), error)) return false;
    // The station must hold kWordValue at V1400 before the driver reads it, or every checked read
    // fails.
    pair->simulator.station(0).WriteElement(dl205sim::Area::kV, kWordElement, kWordValue);
  }
  // The driver instances are opened after the affinity is restored, so that they do not inherit
  // the last pair's server CPU.
  if (!AllowThisThread(everyCpu, error)) return false;
  for (auto& pair : pairs) {
    pair->driver = DriverClient::Open(driverPath, pair->index + 1, pair->simulator.station(0).address().HostString(),
                                      kWordValue, {}, error);
    if (pair->driver == nullptr) return false;
  }
  return true;
}

// Runs `body(pair)` on one thread per pair, pinned to the pair's client CPU;
// every thread starts its body once all are ready.
template <typename Body>
void OnClientThreads(std::vector<std::unique_ptr<Pair>>& pairs, Body body) {
  // Each thread pins and names itself before arriving, so all bodies start together after the
  // setup.
  std::latch ready(static_cast<std::ptrdiff_t>(pairs.size()));
  std::vector<std::thread> threads;
  for (auto& pair : pairs) {
    threads.emplace_back([&ready, &body, &pair] {
      std::string ignored;  // an unpinned client only blurs the placement
      if (pair->clientCpu >= 0) PinThisThread(pair->clientCpu, &ignored);
      NameThisThread(("client-" + std::to_string(pair->index + 1)).c_str());
      ready.arrive_and_wait();
      body(*pair);
    });
  }
  // All threads are joined before returning, so the references to body and the pairs stay valid
  // throughout.
  for (std::thread& thread : threads) thread.join();
}

GroupRound RunRound(std::vector<std::unique_ptr<Pair>>& pairs, bool driver, int durationMs) {
  struct ClientRound {
    RoundResult result;
    ThreadStats before, after;
  };
  std::vector<ClientRound> clients(pairs.size());
  std::vector<ThreadStats> serversBefore;
  // The server counters are read before any client thread starts.
  for (auto& pair : pairs) serversBefore.push_back(ReadThreadStats(driver ? pair->stationTid : pair->echoTid));
  OnClientThreads(pairs, [&](Pair& pair) {
    ClientRound& client = clients[static_cast<size_t>(pair.index)];
    // The client thread's own id, read inside the thread.
    const int tid = static_cast<int>(gettid());
    client.before = ReadThreadStats(tid);
    auto transfer = [&pair, driver](std::string* failure) {
      return driver ? pair.DriverTransfer(failure) : pair.BaselineTransfer(failure);
    };
    client.result =
        MeasureRound(transfer, std::chrono::milliseconds(durationMs), pair.samples.capacity(), pair.samples);
    client.after = ReadThreadStats(tid);
  });
  GroupRound round;
  StatsDelta clientStats, serverStats;
  std::vector<double> p50s, p99s;
  double transfers = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const ClientRound& client = clients[i];
    // Only the first failure is kept; later ones are dropped.
    if (!client.result.failure.empty() && round.failure.empty()) {
      round.failure = "instance " + std::to_string(i + 1) + ": " + client.result.failure;
    }
    round.rate += client.result.rate;
    p50s.push_back(client.result.p50Us);
    p99s.push_back(client.result.p99Us);
    transfers += static_cast<double>(client.result.transfers);
    clientStats.Add(client.before, client.after);
    // The servers' after readings are taken once every client has joined.
    serverStats.Add(serversBefore[i], ReadThreadStats(driver ? pairs[i]->stationTid : pairs[i]->echoTid));
  }
  round.p50Us = Median(p50s);
  round.p99Us = Median(p99s);
  // Per transfer over all pairs. For example, 2,000,000 ns of client run time over 1000 transfers
  // gives 2 us. With no transfers the figures stay 0.
  if (transfers > 0) {
    round.clientCpuUs = clientStats.runNs / 1000 / transfers;
    round.serverCpuUs = serverStats.runNs / 1000 / transfers;
    round.runQueueUs = (clientStats.runQueueNs + serverStats.runQueueNs) / 1000 / transfers;
    round.clientSleeps = clientStats.voluntary / transfers;
    round.serverSleeps = serverStats.voluntary / transfers;
    round.preemptions = (clientStats.involuntary + serverStats.involuntary) / transfers;
  }
  return round;
}

// The figures of one N: medians over the rounds, and ratios of each driver
// round to the baseline round right after it.
struct CountResult {
  int instances = 0;
  std::string cpus;
  GroupRound driver, baseline;
  double rateRatio = 0, p50Ratio = 0;
};

// Each field's median is taken on its own, so the result need not match any single round, and
// failure is not carried over.
GroupRound MedianOf(const std::vector<GroupRound>& rounds) {
  auto median = [&rounds](double GroupRound::*field) {
    std::vector<double> values;
    for (const GroupRound& round : rounds) values.push_back(round.*field);
    return Median(values);
  };
  GroupRound result;
  for (double GroupRound::*field :
       {&GroupRound::rate, &GroupRound::p50Us, &GroupRound::p99Us, &GroupRound::clientCpuUs,
        &GroupRound::serverCpuUs, &GroupRound::runQueueUs, &GroupRound::clientSleeps, &GroupRound::serverSleeps,
        &GroupRound::preemptions}) {
    result.*field = median(field);
  }
  return result;
}

// The distinct pinned CPUs in ascending order. Pairs (0,1) and (1,2) give "0,1,2"; "free" means
// nothing is pinned.
std::string DescribeCpus(const std::vector<std::unique_ptr<Pair>>& pairs) {
  std::vector<int> used;
  for (const auto& pair : pairs) {
    for (int cpu : {pair->clientCpu, pair->serverCpu}) {
      if (cpu >= 0 && std::find(used.begin(), used.end(), cpu) == used.end()) used.push_back(cpu);
    }
  }
  if (used.empty()) return "free";
  std::sort(used.begin(), used.end());
  std::string text;
  for (int cpu : used) {
    if (!text.empty()) text += ',';
    text += std::to_string(cpu);
  }
  return text;
}

bool RunCount(const Options& options, int count, const std::string& driverPath, const MessageLog& messages,
              CountResult* result, std::string* error) {
  std::vector<std::unique_ptr<Pair>> pairs;
  for (int i = 0; i < count; ++i) {
    // Held by unique_ptr, so each Pair keeps its address while the vector grows.
    pairs.push_back(std::make_unique<Pair>());
    pairs.back()->index = i;
    pairs.back()->samples.reserve(SamplesOfRound(options.durationMs));
  }
  if (!PlacePairs(options.placement, pairs, error) || !StartPairs(pairs, driverPath, error)) return false;
  result->instances = count;
  result->cpus = DescribeCpus(pairs);
  std::printf("\n%d instance%s:\n", count, count == 1 ? "" : "s");
  for (const auto& pair : pairs) {
    auto cpu = [](int number) { return number < 0 ? std::string("any CPU") : "CPU " + std::to_string(number); };
    std::printf("  instance %d (VPI %d): client on %s; station %s and echo server 127.0.0.1:%u on %s\n",
                pair->index + 1, pair->index + 1, cpu(pair->clientCpu).c_str(),
                pair->simulator.station(0).address().ToString().c_str(), ntohs(pair->echo.address().sin_port),
                cpu(pair->serverCpu).c_str());
  }
  std::fflush(stdout);

  // Warm-up runs on the client threads with both sides. A later failure overwrites an earlier one
  // under the lock.
  std::string warmupFailure;
  std::mutex failureLock;
  OnClientThreads(pairs, [&](Pair& pair) {
    std::string failure;
    for (int i = 0; i < options.warmup; ++i) {
      if (!pair.DriverTransfer(&failure) || !pair.BaselineTransfer(&failure)) {
        std::lock_guard<std::mutex> guard(failureLock);
        warmupFailure = "warm-up of instance " + std::to_string(pair.index + 1) + ": " + failure;
        return;
      }
    }
  });
  if (!warmupFailure.empty()) {
    *error = warmupFailure;
    return false;
  }
  // The driver messages are counted from here, so only messages written during the rounds are
  // reported.
  const uint64_t messagesBefore = messages.count();

  std::vector<GroupRound> driverRounds, baselineRounds;
  std::vector<double> rateRatios, p50Ratios;
  for (int round = 1; round <= options.rounds; ++round) {
    // Each driver round is followed directly by its baseline round, and the ratios below pair the
    // two.
    const GroupRound driver = RunRound(pairs, true, options.durationMs);
    const GroupRound baseline = RunRound(pairs, false, options.durationMs);
    for (const GroupRound* side : {&driver, &baseline}) {
      if (!side->failure.empty()) {
        *error = (side == &driver ? "driver, " : "baseline, ") + side->failure;
        return false;
      }
    }
    driverRounds.push_back(driver);
    baselineRounds.push_back(baseline);
    // A zero baseline gives no ratio for that round rather than a division by zero.
    if (baseline.rate > 0) rateRatios.push_back(driver.rate / baseline.rate);
    if (baseline.p50Us > 0) p50Ratios.push_back(driver.p50Us / baseline.p50Us);
    if (options.perRound) {
      std::printf("round %d/%d  %d instances  driver %8.0f/s p50 %6.2f us | baseline %8.0f/s p50 %6.2f us"
                  " | rate ratio %.2f\n",
                  round, options.rounds, count, driver.rate, driver.p50Us, baseline.rate, baseline.p50Us,
                  baseline.rate > 0 ? driver.rate / baseline.rate : 0.0);
      std::fflush(stdout);
    }
  }
  result->driver = MedianOf(driverRounds);
  result->baseline = MedianOf(baselineRounds);
  // These are medians of the per-round ratios, not ratios of the medians.
  result->rateRatio = Median(rateRatios);
  result->p50Ratio = Median(p50Ratios);

  const uint64_t messagesDuring = messages.count() - messagesBefore;
  // The drivers are destroyed first, so their Shutdown runs while the stations are still up.
  for (auto& pair : pairs) pair->driver.reset();
  for (auto& pair : pairs) {
    pair->echo.Stop();
    // Read before Stop. The counts must match exactly, warm-up included, or the run fails.
    const uint64_t requests = pair->simulator.station(0).stats().requests;
    pair->simulator.Stop();
    if (requests != pair->driverRequests) {
      *error = "station of instance " + std::to_string(pair->index + 1) + " had " + std::to_string(requests) +
               " requests for " + std::to_string(pair->driverRequests) + " sent by the driver";
      return false;
    }
  }
  if (messagesDuring != 0) {
    std::printf("driver messages during the rounds: %llu (last: %s)\n",
                static_cast<unsigned long long>(messagesDuring), messages.last().c_str());
  }
  return true;
}

void PrintSummary(const Options& options, const std::vector<CountResult>& results) {
  std::printf("\nV word read, N instances at once: medians of %d rounds of %d ms, driver and baseline alternating;"
              " rates added up over the instances, latency in microseconds (median of the instances' p50)\n",
              options.rounds, options.durationMs);
  std::printf("%9s %-7s | %-33s | %-21s | %-17s\n", "", "", "driver", "baseline", "driver/baseline");
  std::printf("%9s %-7s | %12s %11s %8s | %12s %8s | %8s %8s\n", "instances", "CPUs", "transfers/s", "each",
              "p50", "transfers/s", "p50", "rate", "p50");
  // The rule spans the header's column widths: 9+1+7+3+33+3+21+3+17 = 97 characters.
  std::printf("%s\n", std::string(9 + 1 + 7 + 3 + 33 + 3 + 21 + 3 + 17, '-').c_str());
  for (const CountResult& r : results) {
    // "each" is the added-up driver rate divided by the number of instances.
    std::printf("%9d %-7s | %12.0f %11.0f %8.2f | %12.0f %8.2f | %8.2f %8.2f\n", r.instances, r.cpus.c_str(),
                r.driver.rate, r.driver.rate / r.instances, r.driver.p50Us, r.baseline.rate, r.baseline.p50Us,
                r.rateRatio, r.p50Ratio);
  }
  std::printf("\nper transfer (medians over the rounds), in microseconds: CPU time of the client threads and of the\n"
              "servers' threads, and their wait for a CPU; in counts: voluntary context switches (sleeps, for a\n"
              "datagram or a lock) of the clients and of the servers, and preemptions of either\n");
  const std::string rule(9 + 3 + 54 + 3 + 54, '-');
  std::printf("%9s | %-54s | %-54s\n", "", "driver", "baseline");
  std::printf("%9s |", "instances");
  for (int side = 0; side < 2; ++side) {
    std::printf(" %8s %8s %8s %8s %8s %8s |", "client", "server", "wait", "c.sleeps", "s.sleeps", "preempt");
  }
  std::printf("\n%s\n", rule.c_str());
  for (const CountResult& r : results) {
    std::printf("%9d |", r.instances);
    for (const GroupRound* side : {&r.driver, &r.baseline}) {
      std::printf(" %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f |", side->clientCpuUs, side->serverCpuUs, side->runQueueUs,
                  side->clientSleeps, side->serverSleeps, side->preemptions);
    }
    std::printf("\n");
  }
  std::printf("\naggregate rate ratio by instances:");
  for (const CountResult& r : results) std::printf(" %d: %.2f", r.instances, r.rateRatio);
  std::printf("\n");
}

}  // namespace

int RunInstances(const Options& options) {
  std::printf("%s\n", DescribeMachine().c_str());
  std::printf("placement of each pair: %s; pair i on the i-th allowed CPU (%zu allowed), round robin\n",
              NameOf(options.placement), AllowedCpus().size());
  MessageLog messages;
  // Installed before any driver is loaded, so the driver's messages are counted and the last one
  // is kept.
  messages.Install();
  const std::string driverPath = options.driverPath.empty() ? DefaultDriverPath() : options.driverPath;
  std::vector<CountResult> results;
  for (int count : options.instances) {
    CountResult result;
    std::string error;
    // The first failing N ends the run with status 1; no summary is printed for the counts already
    // done.
    if (!RunCount(options, count, driverPath, messages, &result, &error)) {
      std::fprintf(stderr, "orndal_bench: %s%s%s\n", error.c_str(), messages.last().empty() ? "" : "; driver said: ",
                   messages.last().c_str());
      return 1;
    }
    results.push_back(result);
  }
  PrintSummary(options, results);
  std::printf("load average after the run: %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace orndal::bench
