// The PLC memory areas: how a gate text names them, how far they reach, and
// where their data sits in CCM requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orndal/hei32.h"
#include "orndal/vpi.h"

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
inline constexpr int32_t kAreaV = ORNDAL_AREA_V;

// In code order, which is also the order two-letter codes are tried in.
inline constexpr MemoryArea kMemoryAreas[kAreaCount] = {
    {ORNDAL_AREA_GX, "GX", AreaKind::kBit, 8, 4, 2047, HEI_CCM_INPUT_BITS, 1},
    {ORNDAL_AREA_X, "X", AreaKind::kBit, 7, 4, 1023, HEI_CCM_INPUT_BITS, 257},
    {ORNDAL_AREA_SP, "SP", AreaKind::kBit, 8, 4, 255, HEI_CCM_INPUT_BITS, 385},
    {ORNDAL_AREA_GY, "GY", AreaKind::kBit, 8, 4, 2047, HEI_CCM_OUTPUT_BITS, 1},
    {ORNDAL_AREA_Y, "Y", AreaKind::kBit, 7, 4, 1023, HEI_CCM_OUTPUT_BITS, 257},
    {ORNDAL_AREA_C, "C", AreaKind::kBit, 7, 4, 2047, HEI_CCM_OUTPUT_BITS, 385},
    {ORNDAL_AREA_S, "S", AreaKind::kBit, 7, 4, 1023, HEI_CCM_OUTPUT_BITS, 641},
    {ORNDAL_AREA_T, "T", AreaKind::kBit, 7, 4, kNoHighestAddress, HEI_CCM_OUTPUT_BITS, 769},
    {ORNDAL_AREA_CT, "CT", AreaKind::kBit, 8, 4, 255, HEI_CCM_OUTPUT_BITS, 801},
    {kAreaV, "V", AreaKind::kWord, 8, 5, 17055, HEI_CCM_V_MEMORY, 1},
};

// The codes run 10, 20, ... 100 in table order, so a code finds its row directly.
inline constexpr int32_t kAreaCodeStep = 10;
constexpr bool AreaCodesFollowTableOrder() {
  for (int i = 0; i < kAreaCount; ++i) {
    if (kMemoryAreas[i].code != kAreaCodeStep * (i + 1)) return false;
  }
  return true;
}
static_assert(AreaCodesFollowTableOrder());

// The area with that code, or null.
inline const MemoryArea* FindAreaByCode(int32_t code) {
  if (code < kAreaCodeStep || code > kAreaCodeStep * kAreaCount || code % kAreaCodeStep != 0) return nullptr;
  return &kMemoryAreas[code / kAreaCodeStep - 1];
}

// The area whose letters are exactly `letters` (upper case), or null.
constexpr const MemoryArea* FindAreaByLetters(std::string_view letters) {
  for (const MemoryArea& area : kMemoryAreas) {
    if (letters == area.letters) return &area;
  }
  return nullptr;
}

// The area an upper-case gate text names behind its two station digits, or
// null. Two letters select a two-letter area or nothing: 01CX0001 is never C.
constexpr const MemoryArea* FindAreaNamedIn(std::string_view upperText) {
  constexpr size_t kFirstLetter = 2;
  const auto isLetter = [&](size_t at) { return at < upperText.size() && upperText[at] >= 'A' && upperText[at] <= 'Z'; };
  if (!isLetter(kFirstLetter)) return nullptr;
  const size_t count = isLetter(kFirstLetter + 1) ? 2 : 1;
  return FindAreaByLetters(upperText.substr(kFirstLetter, count));
}

}  // namespace orndal
