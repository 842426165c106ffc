// orndal_soak: several driver instances, each on a thread of its own, read and
// write their own words and bits (single gates and blocks) on simulated DL 205
// stations that lose, duplicate and delay datagrams, until a number of
// transfers is reached or the time is up. Every value read is compared with
// what was written and with the PLC's memory; the open descriptors and the
// resident memory are taken before and after. Loopback only.
//
//   orndal_soak [--instances N] [--stations N] [--transfers N] [--seconds S]
//               [--drop PCT] [--duplicate PCT] [--delay-share PCT] [--delay MS-MAX]
//               [--seed N]
//
// The seed (fixed unless given) draws the work and the stations' faults.
//
// Exit status 0 when no value was wrong, no transfer failed, and descriptors
// and memory stayed flat; 1 otherwise; 2 for a bad command line.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver_instance.h"
#include "eventually.h"
#include "orndal/talmex.h"
#include "orndal/vpi.h"
#include "sim/simulator.h"
#include "work_dir.h"

namespace {

using dl205sim::Area;
using Clock = std::chrono::steady_clock;

constexpr int32_t kBitGate = ORNDAL_GATE_TYPE_BIT;
constexpr int32_t kWordGate = 1;
constexpr uint32_t kWords = 16;  // each instance's V words, also one block
constexpr uint32_t kBits = 64;   // each instance's C bits (whole bytes), also one block
// Growth of resident memory over the run that still counts as flat: the
// allocator's and the threads' noise, far below a leak per transfer.
constexpr long kFlatMemoryKb = 512;

// AddressSanitizer keeps freed memory in quarantine, so resident memory grows
// whatever the program does; its leak check at exit stands in for this one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryJudged = false;
#else
constexpr bool kMemoryJudged = true;
#endif

struct Options {
  int instances = 16;
  int stations = 4;
  long transfers = 100000;
  int seconds = 300;
  double drop = 2;           // % of requests, and as many replies
  double duplicate = 10;     // % of replies
  double delayShare = 5;     // % of replies held back ...
  uint32_t delayMinMs = 1;   // ... for a time from this range; beyond the
  uint32_t delayMaxMs = 80;  // 50 ms device time-out for some
  uint32_t seed = 20261212;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "-h" || name == "--help") return false;
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    char* end = nullptr;
    if (name == "--instances") options->instances = static_cast<int>(std::strtol(value, &end, 10));
    else if (name == "--stations") options->stations = static_cast<int>(std::strtol(value, &end, 10));
    else if (name == "--transfers") options->transfers = std::strtol(value, &end, 10);
    else if (name == "--seconds") options->seconds = static_cast<int>(std::strtol(value, &end, 10));
    else if (name == "--drop") options->drop = std::strtod(value, &end);
    else if (name == "--duplicate") options->duplicate = std::strtod(value, &end);
    else if (name == "--delay-share") options->delayShare = std::strtod(value, &end);
    else if (name == "--seed") options->seed = static_cast<uint32_t>(std::strtoul(value, &end, 10));
    else if (name == "--delay") {
      options->delayMinMs = static_cast<uint32_t>(std::strtoul(value, &end, 10));
      options->delayMaxMs = options->delayMinMs;
      if (*end == '-') options->delayMaxMs = static_cast<uint32_t>(std::strtoul(end + 1, &end, 10));
    } else {
      return false;
    }
    if (end == value || *end != '\0') return false;
  }
  return options->instances >= 1 && options->instances <= 64 && options->stations >= 1 &&
         options->stations <= 19 && options->transfers >= 1 && options->seconds >= 1;
}


long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Attempts that failed and were retried, as the driver logs them.
std::atomic<long> retries{0};

void CountRetries(int, const char* text, void*) {
  if (std::strstr(text, " Retry ") != nullptr) ++retries;
}

enum Kind { kWordSingle, kBitSingle, kWordBlock, kBitBlock, kKinds };
const char* const kKindNames[kKinds] = {"V word", "C bit", "16-word V block", "64-bit C block"};

struct Tally {
  long transfers = 0;
  long failed = 0;  // a Read or Write that gave up after its attempts
  long wrong = 0;   // a value that was not the one written, or not the PLC's
};

// One driver instance: its context, its station and its region, the gates
// parsed for it, and what it has counted.
struct Instance {
  test_support::DriverInstance driver;
  dl205sim::Station* station = nullptr;
  int stationNumber = 0;
  uint32_t firstWord = 0, firstBit = 0;
  std::vector<std::string> wordTexts, bitTexts;
  std::vector<GateAddress> wordGates, bitGates;
  GateAddress wordBlock{}, bitBlock{};
  Tally tally[kKinds];

  int32_t Transfer(int32_t command, const std::string& text, const GateAddress& gate,
                   int32_t dataType, int32_t itemCount, uint16_t* values) {
    return driver.Transfer(command, text.c_str(), gate, dataType, itemCount, values);
  }

  bool Parse(const std::string& text, int32_t dataType, int32_t itemCount, GateAddress* gate) {
    return driver.Parse(text.c_str(), dataType, itemCount, gate) == 0;
  }

  // Writes `values` to `count` elements from `first`, reads them back, and
  // checks both against the PLC's memory.
  void WriteAndRead(Kind kind, Area area, uint32_t first, const std::string& text,
                    const GateAddress& gate, int32_t dataType, uint32_t count,
                    std::vector<uint16_t> values) {
    Tally& t = tally[kind];
    const bool single = count == 1;
    std::vector<uint16_t> slots = single ? std::vector<uint16_t>{0xDEAD, values[0]} : values;
    ++t.transfers;
    const bool wrote = Transfer(ORNDAL_CMD_WRITE, text, gate, dataType, static_cast<int32_t>(count), slots.data()) == 0;
    t.failed += !wrote;
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t held = station->ReadElement(area, first + i);
      if (wrote) {
        t.wrong += held != values[i];
      }
      values[i] = held;  // what a read must see now, whether the write got there or not
    }
    std::vector<uint16_t> read(single ? 2 : count, 0x5A5A);
    ++t.transfers;
    if (Transfer(ORNDAL_CMD_READ, text, gate, dataType, static_cast<int32_t>(count), read.data()) != 0) {
      ++t.failed;
      return;
    }
    for (uint32_t i = 0; i < count; ++i) {
      t.wrong += read[single ? 1 : i] != values[i];
    }
    if (single) t.wrong += read[0] != 0x5A5A;  // the first slot is not the single value's
  }

  void Run(long transfersWanted, Clock::time_point deadline, uint32_t seed) {
    std::mt19937 random(seed);
    for (long round = 0; Transfers() < transfersWanted && Clock::now() < deadline; ++round) {
      const uint32_t i = static_cast<uint32_t>(random() % kWords);
      const uint32_t b = static_cast<uint32_t>(random() % kBits);
      switch (static_cast<Kind>(round % kKinds)) {
        case kWordSingle:
          WriteAndRead(kWordSingle, Area::kV, firstWord + i, wordTexts[i], wordGates[i], kWordGate, 1,
                       {static_cast<uint16_t>(random())});
          break;
        case kBitSingle:
          WriteAndRead(kBitSingle, Area::kC, firstBit + b, bitTexts[b], bitGates[b], kBitGate, 1,
                       {static_cast<uint16_t>(random() & 1)});
          break;
        case kWordBlock: {
          std::vector<uint16_t> words(kWords);
          for (uint16_t& word : words) word = static_cast<uint16_t>(random());
          WriteAndRead(kWordBlock, Area::kV, firstWord, wordTexts[0], wordBlock, kWordGate, kWords, words);
          break;
        }
        default: {
          std::vector<uint16_t> bits(kBits);
          for (uint16_t& bit : bits) bit = static_cast<uint16_t>(random() & 1);
          WriteAndRead(kBitBlock, Area::kC, firstBit, bitTexts[0], bitBlock, kBitGate, kBits, bits);
          break;
        }
      }
    }
  }

  long Transfers() const {
    long sum = 0;
    for (const Tally& t : tally) sum += t.transfers;
    return sum;
  }
};

std::string Text(int station, const char* letters, uint32_t element, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%s%0*o", station, letters, digits, element);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: orndal_soak [--instances N] [--stations N] [--transfers N] [--seconds S]\n"
                 "                   [--drop PCT] [--duplicate PCT] [--delay-share PCT] [--delay MS-MAX] [--seed N]\n");
    return 2;
  }
  TalmexSetSink(CountRetries, nullptr);

  dl205sim::Faults faults;
  faults.dropRequests = options.drop / 100;
  faults.dropReplies = options.drop / 100;
  faults.duplicateReplies = options.duplicate / 100;
  faults.delayShare = options.delayShare / 100;
  faults.delayMinMs = options.delayMinMs;
  faults.delayMaxMs = options.delayMaxMs;
  dl205sim::Simulator simulator;
  std::string error;
  if (!simulator.StartOnFreeAddresses(static_cast<size_t>(options.stations), faults, &error,
                                      dl205sim::Address{{127, 0, 40, 2}}, options.seed)) {
    std::fprintf(stderr, "orndal_soak: cannot start the simulator: %s\n", error.c_str());
    return 1;
  }

  // The driver reads station files from the current directory.
  const ScopedWorkDir workDir;
  std::vector<std::string> hosts;
  for (int s = 0; s < options.stations; ++s) {
    hosts.push_back(simulator.station(static_cast<size_t>(s)).address().HostString());
  }

  const size_t descriptorsBefore = test_support::OpenDescriptorCount();
  std::vector<Instance> instances(static_cast<size_t>(options.instances));
  bool ready = true;
  for (int k = 0; k < options.instances; ++k) {
    Instance& in = instances[static_cast<size_t>(k)];
    in.driver = test_support::DriverInstance(1 + k);
    in.stationNumber = 1 + k % options.stations;
    in.station = &simulator.station(static_cast<size_t>(k % options.stations));
    in.firstWord = 0100 + static_cast<uint32_t>(k) * 0100;
    in.firstBit = 0400 + static_cast<uint32_t>(k) * kBits;  // whole bytes of their own
    test_support::WriteStationFile(workDir.path(), in.driver.vpiNumber(), hosts);
    ready = ready && in.driver.Init() == 0;
    // Parsing stays on this thread.
    in.wordTexts.reserve(kWords);
    in.bitTexts.reserve(kBits);
    for (uint32_t i = 0; i < kWords; ++i) {
      in.wordTexts.push_back(Text(in.stationNumber, "V", in.firstWord + i, 5));
      in.wordGates.emplace_back();
      ready = ready && in.Parse(in.wordTexts.back(), kWordGate, 0, &in.wordGates.back());
    }
    for (uint32_t i = 0; i < kBits; ++i) {
      in.bitTexts.push_back(Text(in.stationNumber, "C", in.firstBit + i, 4));
      in.bitGates.emplace_back();
      ready = ready && in.Parse(in.bitTexts.back(), kBitGate, 0, &in.bitGates.back());
    }
    ready = ready && in.Parse(in.wordTexts[0], kWordGate, kWords, &in.wordBlock) &&
            in.Parse(in.bitTexts[0], kBitGate, kBits, &in.bitBlock);
  }
  if (!ready) {
    std::fprintf(stderr, "orndal_soak: Init or parsing failed\n");
    return 1;
  }

  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::seconds(options.seconds);
  const long perInstance = (options.transfers + options.instances - 1) / options.instances;
  // Every instance on a thread of its own until it has made `upTo` transfers.
  const auto runThreads = [&](long upTo, uint32_t phase) {
    std::vector<std::thread> threads;
    for (Instance& in : instances) {
      threads.emplace_back([&in, upTo, deadline, seed = options.seed * 31 + phase * 7919] {
        in.Run(upTo, deadline, seed + static_cast<uint32_t>(in.driver.vpiNumber()));
      });
    }
    for (std::thread& thread : threads) thread.join();
  };
  // A first twentieth warms every path, thread and allocator arena up; the
  // figures after it are the baseline.
  runThreads(std::max<long>(perInstance / 20, kKinds * 2), 1);
  const size_t descriptorsWarm = test_support::OpenDescriptorCount();
  const long residentWarmKb = ResidentKb();
  runThreads(perInstance, 2);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const size_t descriptorsEnd = test_support::OpenDescriptorCount();
  const long residentEndKb = ResidentKb();
  for (Instance& in : instances) in.driver.Shutdown();
  const size_t descriptorsAfter = test_support::OpenDescriptorCount();

  Tally total[kKinds];
  Tally sum;
  for (const Instance& in : instances) {
    for (int k = 0; k < kKinds; ++k) {
      total[k].transfers += in.tally[k].transfers;
      total[k].failed += in.tally[k].failed;
      total[k].wrong += in.tally[k].wrong;
    }
  }
  std::printf("orndal_soak: %d instances on threads, %d stations, faults: %s\n", options.instances,
              options.stations, faults.Describe().c_str());
  std::printf("%-18s %10s %8s %8s\n", "write + read of", "transfers", "failed", "wrong");
  for (int k = 0; k < kKinds; ++k) {
    std::printf("%-18s %10ld %8ld %8ld\n", kKindNames[k], total[k].transfers, total[k].failed, total[k].wrong);
    sum.transfers += total[k].transfers;
    sum.failed += total[k].failed;
    sum.wrong += total[k].wrong;
  }
  std::printf("%-18s %10ld %8ld %8ld\n", "all", sum.transfers, sum.failed, sum.wrong);
  std::printf("time %.1f s, %.0f transfers/s; driver attempts retried %ld (the library re-sends first)\n", seconds, sum.transfers / seconds,
              retries.load());
  long requests = 0, dropped = 0, duplicated = 0, delayed = 0;
  for (size_t s = 0; s < simulator.size(); ++s) {
    const dl205sim::StationStats stats = simulator.station(s).stats();
    requests += static_cast<long>(stats.requests);
    dropped += static_cast<long>(stats.droppedRequests + stats.droppedReplies);
    duplicated += static_cast<long>(stats.duplicated);
    delayed += static_cast<long>(stats.delayed);
  }
  std::printf("stations: %ld requests, %ld dropped (requests and replies), %ld replies duplicated, %ld delayed\n",
              requests, dropped, duplicated, delayed);
  std::printf("open descriptors: %zu before Init, %zu after warm-up, %zu at the end, %zu after Shutdown\n",
              descriptorsBefore, descriptorsWarm, descriptorsEnd, descriptorsAfter);
  std::printf("resident memory: %ld kB after warm-up, %ld kB at the end (%+ld kB)%s\n", residentWarmKb,
              residentEndKb, residentEndKb - residentWarmKb,
              kMemoryJudged ? "" : "; not judged under AddressSanitizer, whose quarantine keeps freed memory");

  const bool reached = sum.transfers >= options.transfers;
  const bool flat = descriptorsEnd == descriptorsWarm && descriptorsAfter == descriptorsBefore &&
                    (!kMemoryJudged || residentEndKb - residentWarmKb <= kFlatMemoryKb);
  const bool passed = sum.wrong == 0 && sum.failed == 0 && flat;
  std::printf("%s: %ld of %ld transfers%s, %ld wrong values, %ld failed, %s %s\n", passed ? "PASS" : "FAIL",
              sum.transfers, options.transfers, reached ? "" : " (the time ran out)", sum.wrong, sum.failed,
              kMemoryJudged ? "descriptors and memory" : "descriptors", flat ? "flat" : "NOT flat");
  return passed ? 0 : 1;
}
