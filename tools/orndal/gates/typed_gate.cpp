#include "tools/orndal/gates/typed_gate.h"

#include <cstdio>

#include "tools/orndal/exit_codes.h"
#include "tools/orndal/output/output.h"

namespace orndal::tool {
namespace {

int ParseTyped(Session& session, const std::string& typedText, ValueType type, TypeSource source, int32_t values,
               int32_t elements, bool block, TypedGate* typed, std::string* report) {
  typed->typed = typedText;
  typed->type = type;
  typed->values = values;
  std::string full;
  if (const int refused = session.Expand(typedText, &full, report); refused != kExitOk) return refused;
  const MemoryArea* area = AreaNamedIn(full);
  if (area != nullptr && area->kind == AreaKind::kBit && source != TypeSource::kDefault) {
    const std::string named = (source == TypeSource::kOption ? "--type " : "the type ") + std::string(InfoOf(type).name);
    *report += ErrorLine(full + " is in " + area->letters + ", a bit area: " + named +
                         " is for V words; bits are 0 or 1");
    return kExitUsage;
  }
  const std::optional<int32_t> blockCount = block ? std::optional<int32_t>(elements) : std::nullopt;
  return session.Parse(full, std::nullopt, blockCount, &typed->gate, report, "", GateNotation::kShort);
}

}  // namespace

int32_t TypedGate::ElementsPerValue() const {
  if (gate.IsBit()) return 1;
  const int words = InfoOf(type).words;
  return words == 0 ? gate.itemCount : words;
}

std::string TypedGate::ElementOf(int32_t value) const {
  const int32_t per = ElementsPerValue();
  const std::string first = gate.ElementName(value * per);
  return per == 1 ? first : first + "-" + gate.ElementName(value * per + per - 1);
}

std::vector<uint16_t> TypedGate::WordsOf(const std::vector<uint16_t>& words, int32_t value) const {
  const size_t per = static_cast<size_t>(ElementsPerValue());
  const size_t first = static_cast<size_t>(value) * per;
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
  return gateArgument.type.value_or(optionType.value_or(ValueType::kU16));
}

int PrepareTypedGate(Session& session, const GateArgument& gateArgument, std::optional<int32_t> defaultCount,
                     std::optional<ValueType> defaultType, TypedGate* typed, std::string* report) {
  TypeSource source = TypeSource::kDefault;
  const ValueType type = TypeOf(gateArgument, defaultType, &source);
  const std::optional<int32_t> count = gateArgument.count ? gateArgument.count : defaultCount;
  const int words = InfoOf(type).words;
  if (words == 0) {
    // ascii: the count is in words, and the whole gate is one text.
    const int32_t elements = count.value_or(1);
    return ParseTyped(session, gateArgument.gate, type, source, 1, elements, count.has_value(), typed, report);
  }
  const int32_t values = count.value_or(1);
  const int32_t elements = values * words;
  return ParseTyped(session, gateArgument.gate, type, source, values, elements, count.has_value() || elements > 1,
                    typed, report);
}

int PrepareWriteGate(Session& session, const std::string& text, ValueType type, TypeSource source, int32_t values,
                     int32_t words, TypedGate* typed, std::string* report) {
  return ParseTyped(session, text, type, source, InfoOf(type).words == 0 ? 1 : values, words, words > 1, typed,
                    report);
}

}  // namespace orndal::tool
