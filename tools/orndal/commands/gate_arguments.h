// The gates of read, write, poll and serve as typed (GATE[:N][:TYPE]), and
// their --type, read once for all of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/orndal/gates/gate_text.h"
#include "tools/orndal/gates/typed_value.h"

namespace orndal::tool {

// 0, or kExitUsage after saying why, with the way to `command`'s help.
int ParseGateArguments(std::string_view command, const std::vector<std::string>& gates,
                       const std::optional<std::string>& typeName, std::vector<GateArgument>* gateArguments,
                       std::optional<ValueType>* type);

}  // namespace orndal::tool
