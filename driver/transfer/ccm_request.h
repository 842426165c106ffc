// How a gate's area, address and item count become one CCM request.
#pragma once

#include <cstdint>

namespace orndal {

struct CcmRequest {
  uint8_t ccmType;
  uint16_t ccmAddress;
  uint16_t byteCount;
};

// For the ten area codes only; the caller has checked the code.
CcmRequest MapCcmRequest(int32_t area, int32_t address, int32_t itemCount);

}  // namespace orndal
