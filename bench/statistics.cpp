/*
 * Computes order statistics for the result table, the median of per-round figures and nearest-rank
 * percentiles of latency samples, using nth_element instead of a full sort.
 */
#include "bench/statistics.h"

#include <algorithm>
#include <cmath>

namespace orndal::bench {

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  const double upper = values[middle];
  if (values.size() % 2 != 0) return upper;
  // For an even count, nth_element leaves the lower half before middle, so its largest element is
  // the other middle value: {4, 1, 3, 2} gives 3 and 2, and a median of 2.5.
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper) / 2;
}

double PercentileUs(std::vector<uint32_t>& samplesNs, double fraction) {
  if (samplesNs.empty()) return 0;
  // Nearest rank: the smallest sample with at least `fraction` of them at or below it.
  size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(samplesNs.size())));
  rank = std::clamp<size_t>(rank, 1, samplesNs.size());
  const auto at = samplesNs.begin() + static_cast<std::ptrdiff_t>(rank - 1);
  // Reorders the caller's samples in place. 100 samples at 0.99 give rank 99, the 99th smallest; a
  // fraction of 0 is clamped to rank 1, the minimum.
  std::nth_element(samplesNs.begin(), at, samplesNs.end());
  return *at / 1000.0;
}

}  // namespace orndal::bench
