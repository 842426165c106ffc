// A gate with the type its words are shown in: what read, write and poll
// hand to the driver (the full text, and a block of words where a value takes
// two, or where several are asked for) and how the words come back as values.
// A session makes one ready (host/gate_preparation.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/orndal/gates/gate_text.h"
#include "tools/orndal/gates/typed_value.h"

namespace orndal::tool {

struct TypedGate {
  std::string typed;  // as the user wrote it
  Gate gate;          // as the driver parsed it: the full text, itemCount in elements
  ValueType type = ValueType::kU16;
  int32_t values = 1;  // values of the type in the gate

  // Elements of one value: 1 for bits and 16-bit types, 2 for 32-bit ones,
  // every word for ascii.
  int32_t ElementsPerValue() const;
  // "V2000", and for a 32-bit value "V2000-V2001".
  std::string ElementOf(int32_t value) const;
  // The words of value `value` among the gate's words.
  std::vector<uint16_t> WordsOf(const std::vector<uint16_t>& words, int32_t value) const;
  // The value as shown: bits as 0 or 1, words in the type.
  DecodedValue Decode(const std::vector<uint16_t>& words, int32_t value) const;
  // The raw words of a value in hexadecimal (empty for bits).
  std::string RawHex(const std::vector<uint16_t>& words, int32_t value) const;
};

// Where a gate's type came from: a type the user names for a bit gate is
// refused, since bits are 0 or 1 whatever the type.
enum class TypeSource {
  kDefault,  // nobody named one: u16
  kOption,   // --type T
  kGate,     // GATE:TYPE
};

// The type a gate argument is read or written as: its own, else the
// option's, else u16; and where that came from.
ValueType TypeOf(const GateArgument& gateArgument, std::optional<ValueType> optionType, TypeSource* source);

}  // namespace orndal::tool
