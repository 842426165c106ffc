// A typed gate made ready by a session: the text expanded, the type checked
// against the area, and the driver's parse of it, as read, write and poll
// hand it to the driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/orndal/gates/gate_text.h"
#include "tools/orndal/gates/typed_gate.h"
#include "tools/orndal/gates/typed_value.h"
#include "tools/orndal/host/session.h"

namespace orndal::tool {

// Expands the gate text, checks that the type fits the area, and has the
// driver parse it: a single gate, or a block of the values' elements when
// there are several or a value takes two words. `gateArgument`'s own count and type
// win over the defaults. 0, or an exit code with the reason in `report`.
int PrepareTypedGate(Session& session, const GateArgument& gateArgument, std::optional<int32_t> defaultCount,
                     std::optional<ValueType> defaultType, TypedGate* typed, std::string* report);

// A gate for writing `words` (the encoded values, `values` of them): a
// single gate for one value of one word, else a block.
int PrepareWriteGate(Session& session, const std::string& text, ValueType type, TypeSource source, int32_t values,
                     int32_t words, TypedGate* typed, std::string* report);

}  // namespace orndal::tool
