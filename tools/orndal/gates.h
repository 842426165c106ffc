// Gates as the tool handles them: the text a user types, what the driver
// made of it, element names, the values a user types, and what a rejected
// text probably got wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/address/memory_area.h"

namespace orndal::tool {

inline constexpr int32_t kWordGateType = 1;

struct Gate {
  std::string text;
  int32_t dataType = 0;
  int32_t itemCount = 1;   // the block length for a block gate
  bool block = false;      // parsed with ParseBlock
  // What the driver returned.
  int32_t station = 0;
  int32_t area = 0;
  int32_t address = 0;
  const MemoryArea* memoryArea = nullptr;

  bool IsBit() const { return memoryArea != nullptr && memoryArea->kind == AreaKind::kBit; }
  // "X17", "V2000": the area letters and the element number in octal.
  std::string ElementName(int offset = 0) const;
};

// The area that the letters after the station digits name, read as the
// driver reads them (two letters first); null when they name none.
const MemoryArea* AreaNamedIn(std::string_view text);

// The gate type a single gate of the text's area takes: 6 for the bit
// areas, 1 for V (also for texts that name no area: the driver decides).
int32_t DefaultGateType(std::string_view text);

std::string Octal(int64_t value);
std::string Hex16(uint16_t value);  // "0x1234"

// What the text probably got wrong, for a text the driver rejected. `type`
// is the gate type sent with a single gate, `itemCount` the block length
// (0 for a single gate). Empty when nothing is found.
std::string RejectionHint(std::string_view text, int32_t type, int32_t itemCount, bool block);

}  // namespace orndal::tool
