/*
 * Turns gate texts as users type them into the driver's full form, and reads the count and type
 * that may follow a gate after colons. SplitGateText cuts a text into station digits, upper-case
 * letters and the rest. ExpandGate uses that split and the memory-area table to pad the element
 * digits to the area's digit count and to put a two-digit station in front. It leaves texts it
 * cannot read as they are and refuses short texts that GateFormHint finds fault with.
 * ParseGateArgument splits GATE from :N and :TYPE before the gate is expanded.
 */
#include "tools/orndal/gates/gate_text.h"

#include <cstdio>

#include "driver/shared/memory_area.h"
#include "driver/shared/transfer_limits.h"
#include "tools/orndal/gates/gate_hint.h"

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

// With no area from the driver the letters are "?"; the offset is added before formatting, so
// address 0o1770 with offset 7 gives "Y1777".
std::string Gate::ElementName(int offset) const {
  const std::string letters = memoryArea != nullptr ? memoryArea->letters : "?";
  return letters + Octal(static_cast<int64_t>(address) + offset);
}

const MemoryArea* AreaNamedIn(std::string_view text) { return FindAreaNamedIn(UpperCase(text)); }

// The station and rest are views into `text`, so `text` must outlive the parts. "3c5" gives
// station "3", letters "C" and rest "5"; a text that starts with a letter has an empty station.
GateTextParts SplitGateText(std::string_view text) {
  GateTextParts parts;
  size_t at = 0;
  while (at < text.size() && IsDigit(text[at])) ++at;
  parts.station = text.substr(0, at);
  for (; at < text.size() && IsLetter(text[at]); ++at) parts.letters += Upper(text[at]);
  parts.rest = text.substr(at);
  return parts;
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

ExpandedGate ExpandGate(std::string_view text, int defaultStation) {
  const GateTextParts parts = SplitGateText(text);
  std::string_view elementDigits = parts.rest;
  // Only [digits]letters digits with at least one letter and one digit counts as shaped; anything
  // else, such as "V2000x" or "12", is sent as typed for the driver to judge.
  const bool shaped = !parts.letters.empty() && !elementDigits.empty() &&
                      elementDigits.find_first_not_of("0123456789") == std::string_view::npos;
  const MemoryArea* area = shaped ? FindAreaByLetters(parts.letters) : nullptr;
  if (area == nullptr) return {std::string(text), ""};

  // Exactly two station digits and exactly the area's digit count is the driver's form, so
  // "01V02000" is not rewritten.
  const bool full = parts.station.size() == 2 && static_cast<int>(elementDigits.size()) == area->digitCount;
  if (full) return {std::string(text), ""};  // the driver's own form: sent as typed

  if (std::string hint = GateFormHint(text, GateNotation::kShort); !hint.empty()) return {"", hint};
  // Leading zeros are dropped only while the digits are longer than the area takes: with a
  // five-digit V, "V002000" becomes "02000".
  while (static_cast<int>(elementDigits.size()) > area->digitCount && elementDigits[0] == '0') {
    elementDigits.remove_prefix(1);
  }
  int station = 0;
  if (parts.station.empty()) {
    if (defaultStation == 0) return {"", NoDefaultStationHint(text)};
    station = defaultStation;
  } else {
    // Station digits are read in decimal.
    for (char c : parts.station) station = station * 10 + (c - '0');
  }
  char number[4];
  // station % 100 keeps at most two digits, so "%02d" plus the NUL fits in four bytes; station 3
  // gives "03".
  std::snprintf(number, sizeof number, "%02d", station % 100);
  // "V2000" with default station 1 and five-digit V gives "01" + "V" + "0" + "2000" = "01V02000".
  return {number + parts.letters + std::string(static_cast<size_t>(area->digitCount) - elementDigits.size(), '0') +
              std::string(elementDigits),
          ""};
}

std::optional<GateArgument> ParseGateArgument(std::string_view text, std::string* error) {
  GateArgument gateArgument;
  const size_t colon = text.find(':');
  gateArgument.gate = std::string(text.substr(0, colon));
  if (colon == std::string_view::npos) return gateArgument;
  std::string_view rest = text.substr(colon + 1);
  // Each part after a colon is taken as the first type name, else as a plain decimal count that
  // must come before any type. "V2000:2:u32" gives count 2 and type u32, while "V2000:u32:2", a
  // second count, an empty part, "0x4" or "-1" all end in the error.
  while (true) {
    const size_t next = rest.find(':');
    const std::string_view part = rest.substr(0, next);
    if (const std::optional<ValueType> type = FindValueType(part); type && !gateArgument.type) {
      gateArgument.type = type;
    } else if (const std::optional<int64_t> count = ParseInteger(part);
               count && !gateArgument.count && !gateArgument.type && part.find_first_not_of("0123456789") == std::string_view::npos) {
      // The count is checked against the longest bit block, whatever the gate's area.
      if (*count < 1 || *count > kLongestBitBlock) {
        *error = "the count in " + std::string(text) + " is 1 to " + std::to_string(kLongestBitBlock);
        return std::nullopt;
      }
      gateArgument.count = static_cast<int32_t>(*count);
    } else {
      *error = "'" + std::string(part) + "' in " + std::string(text) +
               " is neither a count nor a type: write GATE[:N][:TYPE], as in V2000:4:s16 (types: " +
               ValueTypeNames() + ")";
      return std::nullopt;
    }
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return gateArgument;
}

}  // namespace orndal::tool
