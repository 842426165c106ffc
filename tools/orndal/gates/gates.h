// Gates as the tool handles them: the text a user types, what the driver
// made of it, element names. What a rejected text probably got wrong is in
// gate_hint.h.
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

// A gate text as a user types it, in its parts: the digits before the
// letters (the station), the letters, and whatever follows them.
struct GateTextParts {
  std::string_view station;
  std::string letters;  // upper case
  std::string_view rest;
};
GateTextParts SplitGateText(std::string_view text);

// The area whose letters are exactly `letters` (upper case); null for none.
const MemoryArea* AreaWithLetters(std::string_view letters);

// The gate type a single gate of the text's area takes: 6 for the bit
// areas, 1 for V (also for texts that name no area: the driver decides).
int32_t DefaultGateType(std::string_view text);

std::string Octal(int64_t value);
std::string Hex16(uint16_t value);  // "0x1234"

}  // namespace orndal::tool
