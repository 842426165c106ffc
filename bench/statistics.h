// One timed round of transfers, and the figures drawn from rounds.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orndal::bench {

using Clock = std::chrono::steady_clock;

struct RoundResult {
  uint64_t transfers = 0;
  double seconds = 0;
  double rate = 0;   // transfers per second
  double p50Us = 0;  // latency of one transfer, microseconds
  double p99Us = 0;
  double clientCpuUs = 0;  // CPU time of one transfer on the client's thread
  double serverCpuUs = 0;  // and on the server's (simulator station or echo server)
  std::string failure;  // empty when every transfer succeeded
};

// The most samples a round of `durationMs` keeps: 2 million transfers per
// second, more than loopback ever carries.
inline size_t SamplesOfRound(int durationMs) { return size_t{2000} * static_cast<size_t>(durationMs); }

// The median of the values (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> values);

// The latency below which `fraction` of the samples lie (nearest rank), in
// microseconds. Reorders the samples.
double PercentileUs(std::vector<uint32_t>& samplesNs, double fraction);

// Runs `transfer` back to back until `duration` has passed or `maxTransfers`
// are done, timing each one, and stops at the first failure. Each latency is
// the time from the end of one transfer to the end of the next, so one clock
// reading serves two samples. `samples` is storage reused from round to round.
template <typename Transfer>
RoundResult MeasureRound(Transfer&& transfer, std::chrono::nanoseconds duration, size_t maxTransfers,
                         std::vector<uint32_t>& samples) {
  samples.clear();
  RoundResult result;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + duration;
  Clock::time_point last = start;
  while (samples.size() < maxTransfers) {
    std::string failure;
    const bool ok = transfer(&failure);
    const Clock::time_point now = Clock::now();
    if (!ok) {
      result.failure = failure.empty() ? "a transfer failed" : failure;
      break;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
    samples.push_back(ns > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ns));
    last = now;
    if (now >= end) break;
  }
  result.transfers = samples.size();
  result.seconds = std::chrono::duration<double>(last - start).count();
  result.rate = result.seconds > 0 ? static_cast<double>(result.transfers) / result.seconds : 0;
  result.p50Us = PercentileUs(samples, 0.50);
  result.p99Us = PercentileUs(samples, 0.99);
  return result;
}

}  // namespace orndal::bench
