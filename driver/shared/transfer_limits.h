// How much one block moves and how often a transfer is tried: the driver
// enforces these, hosts check and explain them.
#pragma once

#include <cstdint>

namespace orndal {

// ParseBlock's longest blocks: V words, and the elements of a bit area.
inline constexpr int32_t kLongestVBlock = 128;
inline constexpr int32_t kLongestBitBlock = 2048;

// Read and Write try up to 20 times, pausing 100 ms before each retry.
inline constexpr int kTransferAttempts = 20;
inline constexpr uint32_t kRetryPauseMilliseconds = 100;

}  // namespace orndal
