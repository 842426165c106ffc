/*
 * Maps the words a typed gate reads or writes onto its values. ElementsPerValue sets how many
 * elements one value spans. WordsOf cuts that many words for value n, and Decode and RawHex show
 * them as the number and as hex. TypeOf picks the type from the gate argument, the option or u16.
 */
#include "tools/orndal/gates/typed_gate.h"

#include <cstdio>

namespace orndal::tool {

int32_t TypedGate::ElementsPerValue() const {
  if (gate.IsBit()) return 1;
  const int words = InfoOf(type).words;
  // Ascii has no fixed width, so one ascii value takes every element of the gate.
  return words == 0 ? gate.itemCount : words;
}

std::string TypedGate::ElementOf(int32_t value) const {
  const int32_t per = ElementsPerValue();
  const std::string first = gate.ElementName(value * per);
  // A u32 gate at V2000 shows value 1 as "V2002-V2003", because per is 2 and offsets 2 and 3 go
  // through octal.
  return per == 1 ? first : first + "-" + gate.ElementName(value * per + per - 1);
}

std::vector<uint16_t> TypedGate::WordsOf(const std::vector<uint16_t>& words, int32_t value) const {
  const size_t per = static_cast<size_t>(ElementsPerValue());
  const size_t first = static_cast<size_t>(value) * per;
  // Empty when the words do not reach the whole value, so a short reply shows "-" and no partial
  // value.
  if (first + per > words.size()) return {};
  return std::vector<uint16_t>(words.begin() + static_cast<std::ptrdiff_t>(first),
                               words.begin() + static_cast<std::ptrdiff_t>(first + per));
}

DecodedValue TypedGate::Decode(const std::vector<uint16_t>& words, int32_t value) const {
  const std::vector<uint16_t> own = WordsOf(words, value);
  if (gate.IsBit()) return own.empty() ? DecodedValue{"-", false, ""} : DecodedValue{std::to_string(own[0]), true, ""};
  return DecodeValue(type, own);
}

std::string TypedGate::RawHex(const std::vector<uint16_t>& words, int32_t value) const {
  if (gate.IsBit()) return "";
  const std::vector<uint16_t> own = WordsOf(words, value);
  // A 32-bit value shows as one number, high word first: words {0x5678, 0x1234} give "0x12345678".
  if (own.size() == 2 && InfoOf(type).words == 2) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X%04X", own[1], own[0]);
    return text;
  }
  std::string text;
  for (uint16_t word : own) text += (text.empty() ? "" : ",") + Hex16(word);
  return text;
}

ValueType TypeOf(const GateArgument& gateArgument, std::optional<ValueType> optionType, TypeSource* source) {
  *source = gateArgument.type ? TypeSource::kGate : optionType ? TypeSource::kOption : TypeSource::kDefault;
  // The gate's own type wins over the option, and the option wins over u16; `source` records which
  // one was used.
  return gateArgument.type.value_or(optionType.value_or(ValueType::kU16));
}

}  // namespace orndal::tool
