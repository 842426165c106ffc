// orndal_bench: the driver's transfers over loopback against the simulator,
// next to a bare UDP ping-pong of the same datagrams, in one run.
#include <arpa/inet.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/driver_cases.h"
#include "bench/instances.h"
#include "bench/instruction_count.h"
#include "bench/machine.h"
#include "bench/options.h"
#include "bench/ping_pong.h"
#include "bench/placement.h"
#include "bench/statistics.h"
#include "bench/traffic.h"
#include "sim/simulator.h"

namespace orndal::bench {
namespace {

// The goals, against the baseline: each case's rate ratio at least this,
// the V word read's p50 ratio at most kGoalWordP50Ratio, and the simulator's
// half of a round trip at most kGoalServerCost of the echo server's.
constexpr double kGoalRateRatio[kCaseCount] = {0.95, 0.92, 0.93};
// The V word read also has a latency goal: the median of its per-round p50 ratios must not exceed
// this.
constexpr double kGoalWordP50Ratio = 1.05;
// Applied to ServerCostRatio of the bare-client rounds, so 1.05 allows the simulator's half of a
// round trip to be 5 % more than the echo server's.
constexpr double kGoalServerCost = 1.05;


// The results of one side, one entry per round, in the order measured.
struct Side {
  std::vector<RoundResult> rounds;
};

// driver.rounds[i] and baseline.rounds[i] are measured back to back in the same round, and Ratios
// pairs them by that index.
struct CaseResults {
  Side driver;
  Side baseline;
};

struct Summary {
  double rate, p50, p99, clientCpu, serverCpu;
};

// Each field is the median of its own column, so the rate, p50 and CPU times of a Summary may come
// from different rounds.
Summary Summarise(const Side& side) {
  std::vector<double> rates, p50s, p99s, clientCpus, serverCpus;
  for (const RoundResult& round : side.rounds) {
    rates.push_back(round.rate);
    p50s.push_back(round.p50Us);
    p99s.push_back(round.p99Us);
    clientCpus.push_back(round.clientCpuUs);
    serverCpus.push_back(round.serverCpuUs);
  }
  return {Median(rates), Median(p50s), Median(p99s), Median(clientCpus), Median(serverCpus)};
}

struct Ratio {
  double rate, p50, clientCpu, serverCpu;
};

// Medians over the round pairs of driver/baseline: each driver round against
// the baseline round right after it.
Ratio Ratios(const CaseResults& results) {
  std::vector<double> rates, p50s, clientCpus, serverCpus;
  // Only rounds present on both sides are paired. A ratio whose baseline value is zero is left out
  // rather than counted as infinite.
  for (size_t i = 0; i < results.driver.rounds.size() && i < results.baseline.rounds.size(); ++i) {
    const RoundResult& a = results.driver.rounds[i];
    const RoundResult& b = results.baseline.rounds[i];
    if (b.rate > 0) rates.push_back(a.rate / b.rate);
    if (b.p50Us > 0) p50s.push_back(a.p50Us / b.p50Us);
    if (b.clientCpuUs > 0) clientCpus.push_back(a.clientCpuUs / b.clientCpuUs);
    if (b.serverCpuUs > 0) serverCpus.push_back(a.serverCpuUs / b.serverCpuUs);
  }
  return {Median(rates), Median(p50s), Median(clientCpus), Median(serverCpus)};
}

void PrintRound(int round, int rounds, Case c, const RoundResult& driver, const RoundResult& baseline) {
  std::printf("round %d/%d  %-17s driver %8.0f/s p50 %6.2f p99 %7.2f us | baseline %8.0f/s p50 %6.2f p99 %7.2f us"
              " | rate ratio %.2f\n",
              round, rounds, NameOf(c), driver.rate, driver.p50Us, driver.p99Us, baseline.rate, baseline.p50Us,
              baseline.p99Us, baseline.rate > 0 ? driver.rate / baseline.rate : 0.0);
  std::fflush(stdout);
}

// The server's half of a round trip against the echo server's, from the
// rate ratio r of the same client against each: 1 + 2 (1/r - 1).
double ServerCostRatio(double rateRatio) { return rateRatio > 0 ? 1 + 2 * (1 / rateRatio - 1) : 0; }

// Runs the main comparison. Servers are started on the chosen CPUs and a driver instance is opened
// against the simulated station. Each round alternates driver and bare ping-pong transfers for
// each case, followed by four half rounds of a bare client against each server. The results print
// as tables and as goal verdicts. Run must be called once, from the thread that will act as the
// client.
class Bench {
 public:
  explicit Bench(const Options& options) : options_(options) {}
  int Run();

 private:
  bool ChooseCpus(std::string* error);
  bool StartServers(std::string* error);
  bool DriverTransfer(Case c, std::string* failure);
  bool BaselineTransfer(Case c, std::string* failure);
  bool CheckStation(Case c, std::string* failure);
  template <typename Transfer>
  RoundResult Timed(Transfer&& transfer, int serverTid, std::vector<uint32_t>& samples, int durationMs);
  void PrintTable(const std::array<CaseResults, kCaseCount>& results) const;
  void PrintServersAlone(const CaseResults& results) const;

  // Held by reference, so the Options passed in must outlive the Bench.
  const Options& options_;
  // Both CPUs stay -1 in the free placement, and then no thread is pinned.
  int clientCpu_ = -1;
  int serverCpu_ = -1;
  MessageLog messages_;
  dl205sim::Simulator simulator_;
  EchoServer echo_;
  PingPongClient pingPong_;
  // A bare client like pingPong_, against the simulator station: the other
  // end of a request alone, without the driver.
  PingPongClient stationClient_;
  // Encoded once in StartServers and sent unchanged by every bare request to the station.
  uint8_t stationRequest_[hei::wire::kMaxDatagram] = {};
  // These request counters are tallied on the sending side and printed next to what each server
  // reports handling at the end of Run.
  uint64_t bareStationRequests_ = 0;
  std::unique_ptr<DriverClient> driver_;
  // Kernel thread ids, used to read each thread's CPU time around a round.
  int clientTid_ = -1;
  int stationTid_ = -1;
  int echoTid_ = -1;
  uint64_t driverRequests_ = 0;
  uint64_t baselineRequests_ = 0;
};

bool Bench::ChooseCpus(std::string* error) {
  if (options_.placement == Placement::kFree) return true;
  const std::vector<int> allowed = AllowedCpus();
  if (allowed.empty()) {
    *error = "cannot read the process's CPU affinity";
    return false;
  }
  // Without --cpu, the client takes the first CPU the process may use.
  clientCpu_ = options_.clientCpu >= 0 ? options_.clientCpu : allowed[0];
  if (options_.serverCpu >= 0) {
    serverCpu_ = options_.serverCpu;
  } else if (options_.placement == Placement::kShared) {
    serverCpu_ = clientCpu_;
  } else {
    // For the split placement without --server-cpu, the server takes the first allowed CPU other
    // than the client's. With a single allowed CPU, none is found.
    for (int cpu : allowed) {
      if (cpu != clientCpu_) {
        serverCpu_ = cpu;
        break;
      }
    }
    if (serverCpu_ < 0) {
      *error = "split placement needs two CPUs; this process may use only CPU " + std::to_string(clientCpu_);
      return false;
    }
  }
  if (options_.placement == Placement::kShared && serverCpu_ != clientCpu_) {
    *error = "shared placement puts client and servers on one CPU; --server-cpu differs from --cpu";
    return false;
  }
  if (options_.placement == Placement::kSplit && serverCpu_ == clientCpu_) {
    *error = "split placement wants two different CPUs";
    return false;
  }
  return true;
}

// The servers' threads take the affinity and name of the thread that starts
// them: this one, pinned to the servers' CPU meanwhile.
bool Bench::StartServers(std::string* error) {
  // This thread is pinned to the servers' CPU and named "dl205sim" before the simulator starts, so
  // the simulator's thread starts pinned and carries that name. Only after both servers run is the
  // thread renamed and moved to the client's CPU.
  if (serverCpu_ >= 0 && !PinThisThread(serverCpu_, error)) return false;
  NameThisThread("dl205sim");
  if (!simulator_.StartOnFreeAddresses(1, dl205sim::Faults{}, error)) {
    *error = "simulator: " + *error;
    return false;
  }
  if (!echo_.Start(error)) return false;
  NameThisThread("bench-client");
  if (clientCpu_ >= 0 && !PinThisThread(clientCpu_, error)) return false;
  // Taken after the client pinning, from the thread that will run every transfer, so the client
  // CPU times below belong to it.
  clientTid_ = static_cast<int>(gettid());
  stationTid_ = FindThread("dl205sim");
  echoTid_ = FindThread("bench-echo");
  const dl205sim::Address& station = simulator_.station(0).address();
  EncodeVRead(kWordCcmAddress, 2, 0, stationRequest_);
  return pingPong_.Open(echo_.address(), error) &&
         stationClient_.Open(Ipv4Endpoint(station.octets, station.port), error);
}

bool Bench::DriverTransfer(Case c, std::string* failure) {
  // The count is added before the transfer, so a transfer that fails still counts all of its
  // requests.
  driverRequests_ += static_cast<uint64_t>(TrafficOf(c).count);
  return driver_->Transfer(c, failure);
}

bool Bench::BaselineTransfer(Case c, std::string* failure) {
  const Traffic traffic = TrafficOf(c);
  for (int i = 0; i < traffic.count; ++i) {
    ++baselineRequests_;
    // Each request is counted as it is sent, before the exchange's outcome is known.
    if (!pingPong_.Exchange(traffic.exchanges[i].request, traffic.exchanges[i].reply, failure)) return false;
  }
  return true;
}

// One round, with the CPU time that the client's and the server's threads
// spent on each transfer.
template <typename Transfer>
RoundResult Bench::Timed(Transfer&& transfer, int serverTid, std::vector<uint32_t>& samples, int durationMs) {
  const int64_t client = ThreadCpuNs(clientTid_);
  const int64_t server = ThreadCpuNs(serverTid);
  // samples.capacity() caps how many latency samples a round keeps. Run reserves it once, so every
  // round gets the same cap.
  RoundResult result = MeasureRound(transfer, std::chrono::milliseconds(durationMs), samples.capacity(), samples);
  // Per-transfer CPU time is the thread's CPU time across the round divided by the transfers. With
  // 2,000,000 µs over 100,000 transfers that is 20 µs. When a starting reading is negative or
  // there were no transfers, the CPU fields stay as MeasureRound left them.
  if (result.transfers != 0 && client >= 0 && server >= 0) {
    const double transfers = static_cast<double>(result.transfers);
    result.clientCpuUs = static_cast<double>(ThreadCpuNs(clientTid_) - client) / 1000.0 / transfers;
    result.serverCpuUs = static_cast<double>(ThreadCpuNs(serverTid) - server) / 1000.0 / transfers;
  }
  return result;
}

// After a round of bit writes, the station holds the last value written.
bool Bench::CheckStation(Case c, std::string* failure) {
  // Only bit writes are checked: their last written value can be compared with the station's C
  // element.
  if (c != Case::kBitWrite) return true;
  const uint16_t held = simulator_.station(0).ReadElement(dl205sim::Area::kC, kBitElement);
  if (held != driver_->lastBit()) {
    *failure = "the station's C5 is " + std::to_string(held) + " after writing " +
               std::to_string(driver_->lastBit());
    return false;
  }
  return true;
}

void Bench::PrintTable(const std::array<CaseResults, kCaseCount>& results) const {
  std::printf("\nmedians of %d rounds of %d ms each, driver and baseline alternating; latency in microseconds\n",
              options_.rounds, options_.durationMs);
  std::printf("%-17s %-12s | %-28s | %-28s | %-17s\n", "", "", "driver", "baseline", "driver/baseline");
  std::printf("%-17s %-12s | %10s %8s %8s | %10s %8s %8s | %8s %8s\n", "case", "bytes", "transfers/s", "p50",
              "p99", "transfers/s", "p50", "p99", "rate", "p50");
  // The rule is as wide as the header's columns and separators together: 17 + 1 + 12 + 3 + 28 + 3
  // + 28 + 3 + 17.
  std::printf("%s\n", std::string(17 + 1 + 12 + 3 + 28 + 3 + 28 + 3 + 17, '-').c_str());
  for (int i = 0; i < kCaseCount; ++i) {
    const Case c = kCases[i];
    const Summary driver = Summarise(results[i].driver);
    const Summary baseline = Summarise(results[i].baseline);
    const auto ratios = Ratios(results[i]);
    std::printf("%-17s %-12s | %10.0f %8.2f %8.2f | %10.0f %8.2f %8.2f | %8.2f %8.2f\n", NameOf(c),
                DescribeTraffic(TrafficOf(c)).c_str(), driver.rate, driver.p50, driver.p99, baseline.rate,
                baseline.p50, baseline.p99, ratios.rate, ratios.p50);
  }
  std::printf("\nCPU time of one transfer in microseconds (medians): the client's thread, and the server's\n");
  std::printf("%-17s | %-21s | %-21s | %-17s\n", "", "driver", "baseline", "driver/baseline");
  std::printf("%-17s | %10s %10s | %10s %10s | %8s %8s\n", "case", "client", "simulator", "client", "echo",
              "client", "server");
  std::printf("%s\n", std::string(17 + 3 + 21 + 3 + 21 + 3 + 17, '-').c_str());
  for (int i = 0; i < kCaseCount; ++i) {
    const Summary driver = Summarise(results[i].driver);
    const Summary baseline = Summarise(results[i].baseline);
    const Ratio ratios = Ratios(results[i]);
    std::printf("%-17s | %10.2f %10.2f | %10.2f %10.2f | %8.2f %8.2f\n", NameOf(kCases[i]), driver.clientCpu,
                driver.serverCpu, baseline.clientCpu, baseline.serverCpu, ratios.clientCpu, ratios.serverCpu);
  }
}

// Both servers behind the same bare client: whatever differs between the two
// rounds is the server's. The time a request takes in the shared placement
// is the client's half and the server's half, so the simulator's extra time
// per request, set against half of the echo server's round trip, is its cost
// against the echo server's.
void Bench::PrintServersAlone(const CaseResults& results) const {
  const Summary station = Summarise(results.driver);
  const Summary echo = Summarise(results.baseline);
  const Ratio ratios = Ratios(results);
  // 1e6 / echo.rate is one echo round trip in µs, and (1/r - 1) is the simulator's share on top of
  // it. With 50,000 requests/s (20 µs) and r = 0.8, this is 20 × 0.25 = 5 µs.
  const double extraUs = ratios.rate > 0 && echo.rate > 0 ? 1e6 / echo.rate * (1 / ratios.rate - 1) : 0;
  std::printf("\nthe other end alone: one bare UDP client against the simulator station and against the echo\n"
              "server, V word read (16/18), medians of %d half rounds each\n",
              2 * options_.rounds);
  std::printf("%-17s | %10s %8s %8s | %10s %10s\n", "", "requests/s", "p50", "p99", "client CPU", "server CPU");
  std::printf("%-17s | %10.0f %8.2f %8.2f | %10.2f %10.2f\n", "simulator", station.rate, station.p50, station.p99,
              station.clientCpu, station.serverCpu);
  std::printf("%-17s | %10.0f %8.2f %8.2f | %10.2f %10.2f\n", "echo server", echo.rate, echo.p50, echo.p99,
              echo.clientCpu, echo.serverCpu);
  std::printf("%-17s | %10.3f %8.3f %8s | %10.3f %10.3f\n", "simulator/echo", ratios.rate, ratios.p50, "",
              ratios.clientCpu, ratios.serverCpu);
  std::printf("the simulator's extra time per request: %.2f us; its half of a round trip against the echo "
              "server's: %.3f\n",
              extraUs, ServerCostRatio(ratios.rate));
}

int Bench::Run() {
  std::string error;
  // The log is installed before the driver is opened, so messages from opening and from warm-up
  // are kept too.
  messages_.Install();

  std::printf("%s\n", DescribeMachine().c_str());

  // The CPUs must be chosen before StartServers, which pins the server threads to them.
  if (!ChooseCpus(&error) || !StartServers(&error)) {
    std::fprintf(stderr, "orndal_bench: %s\n", error.c_str());
    return 1;
  }
  if (options_.placement == Placement::kFree) {
    std::printf("placement: free (client and servers unpinned)\n");
  } else {
    std::printf("placement: %s (client on CPU %d, simulator and echo server on CPU %d)\n",
                NameOf(options_.placement), clientCpu_, serverCpu_);
  }
  for (const std::string& line : DescribeThreads()) std::printf("  %s\n", line.c_str());

  dl205sim::Station& station = simulator_.station(0);
  std::vector<uint16_t> block(kBlockWords);
  for (int32_t i = 0; i < kBlockWords; ++i) {
    // Each of the kBlockWords words gets a different value, (0x0101 × (i + 1)) XOR 0x5A00, since *
    // binds tighter than ^. For i = 0 that is 0x0101 ^ 0x5A00 = 0x5B01. The same values go to the
    // station and to the driver client.
    block[static_cast<size_t>(i)] = static_cast<uint16_t>(0x0101 * (i + 1) ^ 0x5A00);
    station.WriteElement(dl205sim::Area::kV, static_cast<uint32_t>(kBlockElement + i), block[static_cast<size_t>(i)]);
  }
  // The word element is written after the block, so it holds kWordValue even if it lies inside the
  // block's range.
  station.WriteElement(dl205sim::Area::kV, kWordElement, kWordValue);

  const std::string driverPath = options_.driverPath.empty() ? DefaultDriverPath() : options_.driverPath;
  driver_ = DriverClient::Open(driverPath, 1, station.address().HostString(), kWordValue, block, &error);
  if (driver_ == nullptr) {
    std::fprintf(stderr, "orndal_bench: %s%s%s\n", error.c_str(), messages_.last().empty() ? "" : "; driver said: ",
                 messages_.last().c_str());
    return 1;
  }
  std::printf("driver: %s; station 1 at %s\n", driverPath.c_str(), station.address().ToString().c_str());
  std::printf("baseline: bare UDP ping-pong with 127.0.0.1:%u\n", ntohs(echo_.address().sin_port));
  std::printf("%d rounds x (%d cases x (driver + baseline) + bare client x (simulator + echo server)) x %d ms:"
              " about %.0f s\n\n",
              options_.rounds, kCaseCount, options_.durationMs,
              options_.rounds * (kCaseCount + 1) * 2 * options_.durationMs / 1000.0);
  std::fflush(stdout);

  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "orndal_bench: %s%s%s\n", what.c_str(), messages_.last().empty() ? "" : "; driver said: ",
                 messages_.last().c_str());
    return 1;
  };

  // Warm-up runs each case's driver and baseline transfers `warmup` times before any measurement.
  // Their messages fall before messagesBefore is taken.
  for (Case c : kCases) {
    for (int i = 0; i < options_.warmup; ++i) {
      if (!DriverTransfer(c, &error) || !BaselineTransfer(c, &error)) return fail("warm-up: " + error);
    }
  }
  const uint64_t messagesBefore = messages_.count();

  std::vector<uint32_t> samples;
  // One buffer is reserved for a full round and reused by every Timed call, so rounds do not
  // allocate while they are measured.
  samples.reserve(SamplesOfRound(options_.durationMs));
  std::array<CaseResults, kCaseCount> results;
  CaseResults serversAlone;  // "driver": the simulator, "baseline": the echo server
  // The bare-client rounds send the V word read's sizes to both servers.
  const Exchange kWordRead = TrafficOf(Case::kWordRead).exchanges[0];
  for (int round = 1; round <= options_.rounds; ++round) {
    for (int i = 0; i < kCaseCount; ++i) {
      const Case c = kCases[i];
      // A driver round reads the station's thread's CPU time and the baseline round reads the echo
      // server's, so each CPU column is the server that side talks to.
      const RoundResult driver =
          Timed([&](std::string* failure) { return DriverTransfer(c, failure); }, stationTid_, samples,
                options_.durationMs);
      if (!driver.failure.empty()) return fail(std::string(NameOf(c)) + ", driver: " + driver.failure);
      if (!CheckStation(c, &error)) return fail(error);
      const RoundResult baseline =
          Timed([&](std::string* failure) { return BaselineTransfer(c, failure); }, echoTid_, samples,
                options_.durationMs);
      if (!baseline.failure.empty()) return fail(std::string(NameOf(c)) + ", baseline: " + baseline.failure);
      results[static_cast<size_t>(i)].driver.rounds.push_back(driver);
      results[static_cast<size_t>(i)].baseline.rounds.push_back(baseline);
      if (options_.perRound) PrintRound(round, options_.rounds, c, driver, baseline);
    }
    // Simulator, echo server, echo server, simulator, each for half a round:
    // a machine that slows down or speeds up during the round weighs on both
    // pairs alike.
    const auto bareStation = [&](std::string* failure) {
      ++bareStationRequests_;
      return stationClient_.ExchangeDatagram(stationRequest_, kWordRead.request, kWordRead.reply, failure);
    };
    const auto bareEcho = [&](std::string* failure) {
      ++baselineRequests_;
      return pingPong_.Exchange(kWordRead.request, kWordRead.reply, failure);
    };
    // Each half of the bare-client round gets half the duration; an odd duration loses a
    // millisecond to integer division.
    const int half = options_.durationMs / 2;
    RoundResult station[2], echo[2];
    station[0] = Timed(bareStation, stationTid_, samples, half);
    echo[0] = Timed(bareEcho, echoTid_, samples, half);
    echo[1] = Timed(bareEcho, echoTid_, samples, half);
    station[1] = Timed(bareStation, stationTid_, samples, half);
    // Each half-round result is stored as its own round. The station and echo halves are paired by
    // index, so serversAlone holds 2 × rounds pairs for Ratios.
    for (int i = 0; i < 2; ++i) {
      if (!station[i].failure.empty()) return fail("bare client, simulator: " + station[i].failure);
      if (!echo[i].failure.empty()) return fail("bare client, echo server: " + echo[i].failure);
      serversAlone.driver.rounds.push_back(station[i]);
      serversAlone.baseline.rounds.push_back(echo[i]);
      if (options_.perRound) {
        std::printf("round %d/%d  %-17s simulator %8.0f/s p50 %6.2f us | echo server %8.0f/s p50 %6.2f us\n",
                    round, options_.rounds, "bare client", station[i].rate, station[i].p50Us, echo[i].rate,
                    echo[i].p50Us);
      }
    }
  }

  PrintTable(results);
  PrintServersAlone(serversAlone);

  // Only messages logged after warm-up are counted, so any count here comes from the measured
  // rounds.
  const uint64_t messagesDuring = messages_.count() - messagesBefore;
  const std::string lastMessage = messages_.last();
  // The driver is closed and the echo server stopped before their counts are read, so no request
  // is still in flight when they are printed.
  driver_.reset();
  echo_.Stop();
  const dl205sim::StationStats stats = station.stats();
  std::printf("\nsimulator: %llu requests for %llu sent by the driver and %llu by the bare client;"
              " echo server: %llu for %llu\n",
              static_cast<unsigned long long>(stats.requests), static_cast<unsigned long long>(driverRequests_),
              static_cast<unsigned long long>(bareStationRequests_),
              static_cast<unsigned long long>(echo_.answered()), static_cast<unsigned long long>(baselineRequests_));
  if (messagesDuring != 0) {
    std::printf("driver messages during the rounds: %llu (last: %s)\n",
                static_cast<unsigned long long>(messagesDuring), lastMessage.c_str());
  }
  std::printf("load average after the run: %s\n", LoadAverage().c_str());

  auto verdict = [](bool met) { return met ? "met" : "missed"; };
  std::printf("goals (medians of the rounds' ratios):\n");
  for (int i = 0; i < kCaseCount; ++i) {
    const Ratio ratios = Ratios(results[static_cast<size_t>(i)]);
    // The V word read must meet both its rate and its p50 goal. The other cases are judged by rate
    // alone.
    if (kCases[i] == Case::kWordRead) {
      std::printf("  %-17s rate ratio >= %.2f and p50 ratio <= %.2f: %s (%.2f, %.2f)\n", NameOf(kCases[i]),
                  kGoalRateRatio[i], kGoalWordP50Ratio,
                  verdict(ratios.rate >= kGoalRateRatio[i] && ratios.p50 <= kGoalWordP50Ratio), ratios.rate,
                  ratios.p50);
    } else {
      std::printf("  %-17s rate ratio >= %.2f: %s (%.2f)\n", NameOf(kCases[i]), kGoalRateRatio[i],
                  verdict(ratios.rate >= kGoalRateRatio[i]), ratios.rate);
    }
  }
  // The ratio of the first case in kCases, printed as the single-word read ratio.
  const Ratio word = Ratios(results[0]);
  const double serverCost = ServerCostRatio(Ratios(serversAlone).rate);
  std::printf("  the simulator's half of a round trip against the echo server's: <= %.2f: %s (%.3f)\n",
              kGoalServerCost, verdict(serverCost <= kGoalServerCost), serverCost);
  std::printf("single-word read ratio %.2f\n", word.rate);
  simulator_.Stop();
  return 0;
}

}  // namespace
}  // namespace orndal::bench

int main(int argc, char** argv) {
  using namespace orndal::bench;
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "orndal_bench: %s\n", error.c_str());
    // An option error exits with 2, apart from the 1 that the runs return when they fail.
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Only one mode runs, in this order: --serve-for-count, --instructions, --instances, else the
  // driver-against-baseline comparison.
  if (!options.serveForCount.empty()) return ServeForCount(options.serveForCount, options.requests);
  if (options.instructions) return RunInstructionCount(options);
  if (!options.instances.empty()) return RunInstances(options);
  Bench bench(options);
  return bench.Run();
}
