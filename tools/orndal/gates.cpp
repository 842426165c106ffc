/*
 * Works on gate texts in the driver's full form, where two station digits come first and the area
 * letters start at the third character. AreaNamedIn finds the area at that spot, and
 * DefaultGateType and RejectionHint build on it. ElementName prints a parsed gate's element in
 * octal. RejectionHint runs its checks in a fixed order: station, area, length, octal digits,
 * highest element, then gate type or block limits. It returns the first message that applies, or
 * an empty string.
 */
#include "tools/orndal/gates.h"

#include <cstdio>
#include <cstdlib>

namespace orndal::tool {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// IsLetter goes through Upper, so both cases pass.
bool IsLetter(char c) { return Upper(c) >= 'A' && Upper(c) <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctal(char c) { return c >= '0' && c <= '7'; }

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string AreaList() {
  std::string list;
  for (const MemoryArea& area : kMemoryAreas) {
    if (!list.empty()) list += ", ";
    list += area.letters;
  }
  return list;
}

// An all-zero element in the driver's form, used as the example in the length hint.
std::string Example(const MemoryArea& area) {
  return "01" + std::string(area.letters) + std::string(static_cast<size_t>(area.digitCount), '0');
}

}  // namespace

// The element is printed in octal from the number the driver returned plus offset: address 1024
// gives V2000, and offset 1 gives V2001.
std::string Gate::ElementName(int offset) const {
  const std::string letters = memoryArea != nullptr ? memoryArea->letters : "?";
  return letters + Octal(static_cast<int64_t>(address) + offset);
}

const MemoryArea* AreaNamedIn(std::string_view text) {
  // Shorter text cannot hold two station digits and a letter.
  if (text.size() < 3) return nullptr;
  const std::string upper = UpperCase(text);
  // Two letters at positions 2 and 3 must match a two-letter area exactly. There is no fallback to
  // a one-letter area, so a letter pair that names none yields null.
  if (upper.size() >= 4 && IsLetter(upper[2]) && IsLetter(upper[3])) {
    for (const MemoryArea& area : kMemoryAreas) {
      if (upper.compare(2, 2, area.letters) == 0) return &area;
    }
    return nullptr;
  }
  // Otherwise only one-letter areas, whose second letter is NUL, are compared with the letter at
  // position 2.
  for (const MemoryArea& area : kMemoryAreas) {
    if (area.letters[1] == '\0' && upper[2] == area.letters[0]) return &area;
  }
  return nullptr;
}

int32_t DefaultGateType(std::string_view text) {
  const MemoryArea* area = AreaNamedIn(text);
  return area != nullptr && area->kind == AreaKind::kBit ? ORNDAL_GATE_TYPE_BIT : kWordGateType;
}

std::string Octal(int64_t value) {
  char text[32];
  // A negative value prints as the octal form of its unsigned 64-bit cast.
  std::snprintf(text, sizeof text, "%llo", static_cast<unsigned long long>(value));
  return text;
}

std::string Hex16(uint16_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::string RejectionHint(std::string_view rawText, int32_t type, int32_t itemCount, bool block) {
  const std::string text = UpperCase(rawText);
  // Each check below assumes the ones above it passed, so the first problem found is the one
  // reported.
  if (text.size() < 2 || !IsDigit(text[0]) || !IsDigit(text[1])) {
    return "a gate starts with a two-digit station number, 01 to 19, as in 01X0017";
  }
  const int station = (text[0] - '0') * 10 + (text[1] - '0');
  if (station >= 20 || station == 0) return "stations are numbered 01 to 19";
  const MemoryArea* area = AreaNamedIn(text);
  if (area == nullptr) {
    return "the letters after the station number name no memory area; the areas are " + AreaList();
  }
  const std::string letters = area->letters;
  // textLength covers the whole driver text, so a gate with one digit short or one too many fails
  // here before its digits are examined.
  if (static_cast<int>(text.size()) != area->textLength) {
    return "a " + letters + " gate has exactly " + std::to_string(area->digitCount) +
           " octal digits after the letters, as in " + Example(*area);
  }
  const size_t firstDigit = static_cast<size_t>(area->textLength - area->digitCount);
  for (size_t i = firstDigit; i < text.size(); ++i) {
    if (!IsOctal(text[i])) return "element numbers are octal: the digits 8 and 9 do not occur";
  }
  // Base 8 applies because the loop above left only the digits 0 to 7.
  const int64_t element = std::strtoll(text.c_str() + firstDigit, nullptr, 8);
  if (area->highestAddress != kNoHighestAddress && element > area->highestAddress) {
    return "the highest " + letters + " element is " + letters + Octal(area->highestAddress);
  }
  // A single gate checks only the gate type: 6 for a bit area, 0 to 2 for a word area.
  if (!block) {
    const bool fits = area->kind == AreaKind::kBit ? type == ORNDAL_GATE_TYPE_BIT : (type >= 0 && type <= 2);
    if (!fits) {
      return "gate type " + std::to_string(type) + " does not fit " + letters +
             (area->kind == AreaKind::kBit ? ", a bit area: it takes type 6" : ", a word area: it takes type 0, 1 or 2");
    }
    return "";
  }
  if (area->kind == AreaKind::kWord) {
    if (itemCount > 128) return "a V block holds at most 128 words";
    return "";
  }
  if (itemCount > 2048) return "a block of a bit area holds at most 2048 bits";
  // Elements are octal numbers, so element % 8 is the last octal digit: a block at X14 gives 4 and
  // fails, while X20 gives 0 and passes.
  if (element % 8 != 0) return "a bit block starts at an element whose octal number ends in 0";
  if (itemCount % 8 != 0) return "a bit block covers a multiple of 8 elements";
  return "";
}

}  // namespace orndal::tool
