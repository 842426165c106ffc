// ParseGate (3) and ParseBlock (4): checking and decoding gate address texts.
#pragma once

#include "driver/records/host_records.h"

namespace orndal {

inline constexpr int32_t kLongestVBlock = 128;
inline constexpr int32_t kLongestBitBlock = 2048;

int32_t ParseGate(VpiRequest* request);
int32_t ParseBlock(VpiRequest* request);

}  // namespace orndal
