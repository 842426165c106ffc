// The PLC memory areas: how a gate text names them, how far they reach, and
// where their data sits in CCM requests.
#pragma once

#include <cstdint>

namespace orndal {

enum class AreaKind { kBit, kWord };

inline constexpr int32_t kNoHighestAddress = -1;

struct MemoryArea {
  int32_t code;            // the area code in GateAddress and TransferBlock
  const char* letters;     // one or two letters in the gate text
  AreaKind kind;
  int textLength;          // the whole gate text: station, letters, digits
  int digitCount;          // octal digits at the end of the text
  int32_t highestAddress;  // inclusive, or kNoHighestAddress
  uint8_t ccmType;         // CCM data type
  uint16_t ccmBase;        // CCM address of element 0
};

inline constexpr int kAreaCount = 10;
inline constexpr int32_t kAreaV = 100;

// In code order, which is also the order two-letter codes are tried in.
inline constexpr MemoryArea kMemoryAreas[kAreaCount] = {
    {10, "GX", AreaKind::kBit, 8, 4, 2047, 0x32, 1},
    {20, "X", AreaKind::kBit, 7, 4, 1023, 0x32, 257},
    {30, "SP", AreaKind::kBit, 8, 4, 255, 0x32, 385},
    {40, "GY", AreaKind::kBit, 8, 4, 2047, 0x33, 1},
    {50, "Y", AreaKind::kBit, 7, 4, 1023, 0x33, 257},
    {60, "C", AreaKind::kBit, 7, 4, 2047, 0x33, 385},
    {70, "S", AreaKind::kBit, 7, 4, 1023, 0x33, 641},
    {80, "T", AreaKind::kBit, 7, 4, kNoHighestAddress, 0x33, 769},
    {90, "CT", AreaKind::kBit, 8, 4, 255, 0x33, 801},
    {kAreaV, "V", AreaKind::kWord, 8, 5, 17055, 0x31, 1},
};

// The area with that code, or null.
inline const MemoryArea* FindAreaByCode(int32_t code) {
  for (const MemoryArea& area : kMemoryAreas) {
    if (area.code == code) return &area;
  }
  return nullptr;
}

}  // namespace orndal
