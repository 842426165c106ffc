#include "driver/transfer/ccm_request.h"

#include "driver/shared/memory_area.h"

namespace orndal {

CcmRequest MapCcmRequest(int32_t area, int32_t address, int32_t itemCount) {
  const MemoryArea& row = *FindAreaByCode(area);
  if (row.kind == AreaKind::kWord) {
    // Words: one CCM address each, two bytes each, low byte first.
    return {row.ccmType, static_cast<uint16_t>(address + row.ccmBase), static_cast<uint16_t>(itemCount * 2)};
  }
  // Bits: eight elements a byte, one byte for every started group of eight.
  return {row.ccmType, static_cast<uint16_t>(address / 8 + row.ccmBase),
          static_cast<uint16_t>(itemCount / 8 + (itemCount % 8 != 0 ? 1 : 0))};
}

}  // namespace orndal
