// Gates as the tool handles them: the text a user types, what the driver made
// of it, element names. Gates as engineers write them: the station number may
// be left out (then the default station) and so may the zero padding, as in
// V2000, X17, 3C5 or 01V2000. The driver takes only the full text (01V02000),
// which is what the tool sends and shows. A poll or read gate may also carry a
// count and a type: V2000:4, V2000:f32, V2000:2:u32. What a rejected text
// probably got wrong is in gate_hint.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/shared/memory_area.h"
#include "tools/orndal/gates/typed_value.h"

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

// The gate type a single gate of the text's area takes: 6 for the bit
// areas, 1 for V (also for texts that name no area: the driver decides).
int32_t DefaultGateType(std::string_view text);

std::string Octal(int64_t value);
std::string Hex16(uint16_t value);  // "0x1234"

struct ExpandedGate {
  std::string text;   // the full text to send: as typed when it is not in the short form
  std::string error;  // not empty: refused, with what to write instead
};

// The full text of a gate. `defaultStation` (1 to 19) stands in for a missing
// station number; 0 when there is none to take, and then a text without
// station digits is refused. Texts that do not have the form
// [digits]letters digits are left as they are, for the driver to judge.
ExpandedGate ExpandGate(std::string_view text, int defaultStation);

// The station a text without station digits talks to: the one configured
// station, or station 01 when it is configured or nothing is; 0 (none) when
// several are configured and 01 is not among them. `configured(n)` tells
// whether station n (1 to 19) has an address.
template <typename Configured>
int DefaultStation(Configured configured) {
  int count = 0, only = 0;
  for (int station = 1; station <= 19; ++station) {
    if (configured(station)) ++count, only = station;
  }
  if (count == 1) return only;
  if (count == 0 || configured(1)) return 1;
  return 0;
}

// "GATE[:N][:TYPE]" as typed for read and poll.
struct GateArgument {
  std::string gate;                // as typed, before expansion
  std::optional<int32_t> count;    // values of the type from GATE on
  std::optional<ValueType> type;
};

// Empty with `*error` set when a part after a colon is neither a count nor a
// type name.
std::optional<GateArgument> ParseGateArgument(std::string_view text, std::string* error);

}  // namespace orndal::tool
