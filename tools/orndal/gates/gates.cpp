/*
 * Reads the area letters of gate texts and formats element names and numbers. AreaNamedIn reads
 * the driver's full form by position, whereas SplitGateText and AreaWithLetters work on a text as
 * the user typed it.
 */
#include "tools/orndal/gates/gates.h"

#include <cstdio>

namespace orndal::tool {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return Upper(c) >= 'A' && Upper(c) <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

}  // namespace

std::string Gate::ElementName(int offset) const {
  const std::string letters = memoryArea != nullptr ? memoryArea->letters : "?";
  return letters + Octal(static_cast<int64_t>(address) + offset);
}

// Assumes the two station digits of the full form, so the letters start at index 2; texts shorter
// than three characters name nothing.
const MemoryArea* AreaNamedIn(std::string_view text) {
  if (text.size() < 3) return nullptr;
  const std::string upper = UpperCase(text);
  // Two letters must name a two-letter area, with no fallback to the first letter alone: "01CT5"
  // names CT, while an unknown pair gives null.
  if (upper.size() >= 4 && IsLetter(upper[2]) && IsLetter(upper[3])) {
    for (const MemoryArea& area : kMemoryAreas) {
      if (upper.compare(2, 2, area.letters) == 0) return &area;
    }
    return nullptr;
  }
  // One letter followed by a digit, as in "01V02000", matches only a one-letter area.
  for (const MemoryArea& area : kMemoryAreas) {
    if (area.letters[1] == '\0' && upper[2] == area.letters[0]) return &area;
  }
  return nullptr;
}

GateTextParts SplitGateText(std::string_view text) {
  GateTextParts parts;
  size_t at = 0;
  while (at < text.size() && IsDigit(text[at])) ++at;
  parts.station = text.substr(0, at);
  for (; at < text.size() && IsLetter(text[at]); ++at) parts.letters += Upper(text[at]);
  parts.rest = text.substr(at);
  return parts;
}

// The match is exact and case-sensitive, so callers pass the upper-case letters from
// SplitGateText.
const MemoryArea* AreaWithLetters(std::string_view letters) {
  for (const MemoryArea& area : kMemoryAreas) {
    if (letters == area.letters) return &area;
  }
  return nullptr;
}

int32_t DefaultGateType(std::string_view text) {
  const MemoryArea* area = AreaNamedIn(text);
  return area != nullptr && area->kind == AreaKind::kBit ? ORNDAL_GATE_TYPE_BIT : kWordGateType;
}

std::string Octal(int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llo", static_cast<unsigned long long>(value));
  return text;
}

std::string Hex16(uint16_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace orndal::tool
