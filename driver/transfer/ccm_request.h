// How a gate's area, address and item count become one CCM request.
#pragma once

#include <cstdint>

#include "driver/address/memory_area.h"

namespace orndal {

struct CcmRequest {
  uint8_t ccmType;
  uint16_t ccmAddress;
  uint16_t byteCount;
};

// The CCM address of element `address` and the bytes of `itemCount` elements,
// unsigned and 32 bits wide, so that a caller can hold them against the CCM's
// limits before they become a request. For non-negative numbers only: 32 bits
// hold every result (a count of 2^31 - 1 words is 2^32 - 2 bytes).
uint32_t CcmAddressOf(const MemoryArea& area, int32_t address);
uint32_t CcmByteCountOf(const MemoryArea& area, int32_t itemCount);

// For the ten area codes only; the caller has checked the code.
CcmRequest MapCcmRequest(int32_t area, int32_t address, int32_t itemCount);

}  // namespace orndal
