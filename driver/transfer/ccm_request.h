// How a gate's area, address and item count become one CCM request.
#pragma once

#include <cstdint>

#include "driver/shared/memory_area.h"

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
inline uint32_t CcmAddressOf(const MemoryArea& area, int32_t address) {
  // Words: one CCM address each. Bits: eight elements a byte.
  const uint32_t element = static_cast<uint32_t>(address);
  return (area.kind == AreaKind::kWord ? element : element / 8) + area.ccmBase;
}
inline uint32_t CcmByteCountOf(const MemoryArea& area, int32_t itemCount) {
  // Words: two bytes each, low byte first. Bits: one byte for every started group of eight.
  const uint32_t count = static_cast<uint32_t>(itemCount);
  return area.kind == AreaKind::kWord ? count * 2 : count / 8 + (count % 8 != 0 ? 1 : 0);
}

// The request of a block whose address and count are within the CCM's limits.
inline CcmRequest CcmRequestOf(const MemoryArea& area, int32_t address, int32_t itemCount) {
  return {area.ccmType, static_cast<uint16_t>(CcmAddressOf(area, address)),
          static_cast<uint16_t>(CcmByteCountOf(area, itemCount))};
}

// For the ten area codes only; the caller has checked the code.
inline CcmRequest MapCcmRequest(int32_t area, int32_t address, int32_t itemCount) {
  return CcmRequestOf(*FindAreaByCode(area), address, itemCount);
}

}  // namespace orndal
