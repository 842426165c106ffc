/*
 * Expands the short gate forms a user types into the driver's full text, and splits the :N and
 * :TYPE suffixes off a gate argument. ExpandGate reads leading station digits, then area letters
 * (uppercased), then a digit-only element number. Text that does not fit that shape, names no
 * known area, or is already in full form comes back unchanged with an empty error, and the driver
 * judges it. Otherwise the result is either an error with empty text, or two station digits, the
 * letters and the element padded to the area's digit count. ParseGateArgument works on its own and
 * expands nothing.
 */
#include "tools/orndal/gate_text.h"

#include <cstdio>

#include "driver/address/memory_area.h"

namespace orndal::tool {
namespace {

// ASCII-only tests, independent of the C locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

const MemoryArea* AreaWithLetters(const std::string& letters) {
  for (const MemoryArea& area : kMemoryAreas) {
    if (letters == area.letters) return &area;
  }
  return nullptr;
}

}  // namespace

ExpandedGate ExpandGate(std::string_view text, int defaultStation) {
  size_t at = 0;
  while (at < text.size() && IsDigit(text[at])) ++at;
  const std::string_view stationDigits = text.substr(0, at);
  std::string letters;
  for (; at < text.size() && IsLetter(text[at]); ++at) letters += Upper(text[at]);
  std::string_view elementDigits = text.substr(at);
  // shaped needs letters and a non-empty, all-digit tail: V20.1 or a bare V fail it and pass
  // through unchanged.
  const bool shaped = !letters.empty() && !elementDigits.empty() &&
                      elementDigits.find_first_not_of("0123456789") == std::string_view::npos;
  const MemoryArea* area = shaped ? AreaWithLetters(letters) : nullptr;
  if (area == nullptr) return {std::string(text), ""};

  // Full form means exactly two station digits and exactly the area's digit count. It is returned
  // before the octal check, so such text reaches the driver even with an 8 or 9 in it.
  const bool full = stationDigits.size() == 2 && static_cast<int>(elementDigits.size()) == area->digitCount;
  if (full) return {std::string(text), ""};  // the driver's own form: sent as typed

  const std::string typed(text);
  if (stationDigits.size() > 2) {
    return {"", "a station number has one or two digits, not '" + std::string(stationDigits) + "' as in " + typed};
  }
  if (elementDigits.find_first_of("89") != std::string_view::npos) {
    return {"", "element numbers are octal, as the PLC counts them: " + typed + " has the digit 8 or 9"};
  }
  // Leading zeros are stripped only while the number is too long: for an area of five digits,
  // V002000 loses one zero and then needs no padding.
  while (static_cast<int>(elementDigits.size()) > area->digitCount && elementDigits[0] == '0') {
    elementDigits.remove_prefix(1);
  }
  if (static_cast<int>(elementDigits.size()) > area->digitCount) {
    return {"", "a " + letters + " element number has at most " + std::to_string(area->digitCount) +
                    " octal digits: " + typed};
  }
  int station = 0;
  if (stationDigits.empty()) {
    // A defaultStation of 0 means there is no station to fall back on.
    if (defaultStation == 0) {
      return {"", typed + " names no station, and the station file lists several without 01: put the station "
                          "first, as in 02" + typed};
    }
    station = defaultStation;
  } else {
    for (char c : stationDigits) station = station * 10 + (c - '0');
  }
  char number[4];
  // Four bytes hold two digits and the NUL; the modulo keeps a larger default station to two
  // digits.
  std::snprintf(number, sizeof number, "%02d", station % 100);
  // Pads the element with zeros to the area's digit count: for an area of four digits, 3C5 becomes
  // 03C0005.
  return {number + letters + std::string(static_cast<size_t>(area->digitCount) - elementDigits.size(), '0') +
              std::string(elementDigits),
          ""};
}

// The gate is everything before the first colon. Each later part is a type if it names one and no
// type was seen yet. Failing that, it is a plain decimal count if neither a count nor a type came
// before. Anything else is an error, so V2000:4:s16 parses while V2000:s16:4 and V2000:4:4 are
// refused.
std::optional<GateArgument> ParseGateArgument(std::string_view text, std::string* error) {
  GateArgument gateArgument;
  const size_t colon = text.find(':');
  gateArgument.gate = std::string(text.substr(0, colon));
  if (colon == std::string_view::npos) return gateArgument;
  std::string_view rest = text.substr(colon + 1);
  while (true) {
    const size_t next = rest.find(':');
    const std::string_view part = rest.substr(0, next);
    if (const std::optional<ValueType> type = FindValueType(part); type && !gateArgument.type) {
      gateArgument.type = type;
    } else if (const std::optional<int64_t> count = ParseInteger(part);
               count && !gateArgument.count && !gateArgument.type && part.find_first_not_of("0123456789") == std::string_view::npos) {
      // A digit-only count outside the range, such as V2000:0, fails here with the range message
      // rather than the generic one.
      if (*count < 1 || *count > 2048) {
        *error = "the count in " + std::string(text) + " is 1 to 2048";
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
