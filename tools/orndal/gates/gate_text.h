// Gates as engineers write them: the station number may be left out (then the
// default station) and so may the zero padding, as in V2000, X17, 3C5 or
// 01V2000. The driver takes only the full text (01V02000), which is what the
// tool sends and shows. A poll or read gate may also carry a count and a type:
// V2000:4, V2000:f32, V2000:2:u32.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/orndal/gates/typed_value.h"

namespace orndal::tool {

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
