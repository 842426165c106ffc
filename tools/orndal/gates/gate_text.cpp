#include "tools/orndal/gates/gate_text.h"

#include <cstdio>

#include "driver/address/memory_area.h"
#include "tools/orndal/gates/gate_hint.h"
#include "tools/orndal/gates/gates.h"

namespace orndal::tool {

ExpandedGate ExpandGate(std::string_view text, int defaultStation) {
  const GateTextParts parts = SplitGateText(text);
  std::string_view elementDigits = parts.rest;
  const bool shaped = !parts.letters.empty() && !elementDigits.empty() &&
                      elementDigits.find_first_not_of("0123456789") == std::string_view::npos;
  const MemoryArea* area = shaped ? AreaWithLetters(parts.letters) : nullptr;
  if (area == nullptr) return {std::string(text), ""};

  const bool full = parts.station.size() == 2 && static_cast<int>(elementDigits.size()) == area->digitCount;
  if (full) return {std::string(text), ""};  // the driver's own form: sent as typed

  if (std::string hint = GateFormHint(text, GateNotation::kShort); !hint.empty()) return {"", hint};
  while (static_cast<int>(elementDigits.size()) > area->digitCount && elementDigits[0] == '0') {
    elementDigits.remove_prefix(1);
  }
  int station = 0;
  if (parts.station.empty()) {
    if (defaultStation == 0) return {"", NoDefaultStationHint(text)};
    station = defaultStation;
  } else {
    for (char c : parts.station) station = station * 10 + (c - '0');
  }
  char number[4];
  std::snprintf(number, sizeof number, "%02d", station % 100);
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
  while (true) {
    const size_t next = rest.find(':');
    const std::string_view part = rest.substr(0, next);
    if (const std::optional<ValueType> type = FindValueType(part); type && !gateArgument.type) {
      gateArgument.type = type;
    } else if (const std::optional<int64_t> count = ParseInteger(part);
               count && !gateArgument.count && !gateArgument.type && part.find_first_not_of("0123456789") == std::string_view::npos) {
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
