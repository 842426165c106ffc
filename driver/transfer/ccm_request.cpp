#include "driver/transfer/ccm_request.h"

namespace orndal {

uint32_t CcmAddressOf(const MemoryArea& area, int32_t address) {
  // Words: one CCM address each. Bits: eight elements a byte.
  const uint32_t element = static_cast<uint32_t>(address);
  return (area.kind == AreaKind::kWord ? element : element / 8) + area.ccmBase;
}

uint32_t CcmByteCountOf(const MemoryArea& area, int32_t itemCount) {
  // Words: two bytes each, low byte first. Bits: one byte for every started group of eight.
  const uint32_t count = static_cast<uint32_t>(itemCount);
  return area.kind == AreaKind::kWord ? count * 2 : count / 8 + (count % 8 != 0 ? 1 : 0);
}

CcmRequest MapCcmRequest(int32_t area, int32_t address, int32_t itemCount) {
  const MemoryArea& row = *FindAreaByCode(area);
  return {row.ccmType, static_cast<uint16_t>(CcmAddressOf(row, address)),
          static_cast<uint16_t>(CcmByteCountOf(row, itemCount))};
}

}  // namespace orndal
