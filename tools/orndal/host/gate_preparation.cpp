/*
 * Turns a typed gate argument into a TypedGate parsed by the driver. PrepareTypedGate and
 * PrepareWriteGate work out how many values and V words are meant and whether a block is needed,
 * then hand over to ParseTyped. ParseTyped records the text, type and value count, expands the
 * text through the session, refuses an explicitly chosen type on a bit area, and has the session
 * parse the result in short notation, as a single gate or a block.
 */
#include "tools/orndal/host/gate_preparation.h"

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
  // When expansion fails, its exit code is returned as it stands, with the reason already in
  // `report`.
  if (const int refused = session.Expand(typedText, &full, report); refused != kExitOk) return refused;
  const MemoryArea* area = AreaNamedIn(full);
  // Only a type given with --type or in the gate text is refused on a bit area; the default type
  // passes, so plain bit gates still work.
  if (area != nullptr && area->kind == AreaKind::kBit && source != TypeSource::kDefault) {
    const std::string named = (source == TypeSource::kOption ? "--type " : "the type ") + std::string(InfoOf(type).name);
    *report += ErrorLine(full + " is in " + area->letters + ", a bit area: " + named +
                         " is for V words; bits are 0 or 1");
    return kExitUsage;
  }
  // Without a block count the session parses a single gate.
  const std::optional<int32_t> blockCount = block ? std::optional<int32_t>(elements) : std::nullopt;
  return session.Parse(full, std::nullopt, blockCount, &typed->gate, report, "", GateNotation::kShort);
}

}  // namespace

int PrepareTypedGate(Session& session, const GateArgument& gateArgument, std::optional<int32_t> defaultCount,
                     std::optional<ValueType> defaultType, TypedGate* typed, std::string* report) {
  TypeSource source = TypeSource::kDefault;
  const ValueType type = TypeOf(gateArgument, defaultType, &source);
  const std::optional<int32_t> count = gateArgument.count ? gateArgument.count : defaultCount;
  const int words = InfoOf(type).words;
  if (words == 0) {
    // ascii: the count is in words, and the whole gate is one text.
    const int32_t elements = count.value_or(1);
    // The block flag follows whether a count was given: without one, an ascii gate is one word
    // parsed as a single gate.
    return ParseTyped(session, gateArgument.gate, type, source, 1, elements, count.has_value(), typed, report);
  }
  const int32_t values = count.value_or(1);
  // With u32 and a count of 3, values is 3 and elements 6, parsed as a block. With u32 and no
  // count, elements is 2, which still needs a block; with u16 and no count, elements is 1 and the
  // gate is single.
  const int32_t elements = values * words;
  return ParseTyped(session, gateArgument.gate, type, source, values, elements, count.has_value() || elements > 1,
                    typed, report);
}

int PrepareWriteGate(Session& session, const std::string& text, ValueType type, TypeSource source, int32_t values,
                     int32_t words, TypedGate* typed, std::string* report) {
  // An ascii text counts as one value whatever its length; a block is used only for more than one
  // word, so a single u16 value (one word) stays a single gate.
  return ParseTyped(session, text, type, source, InfoOf(type).words == 0 ? 1 : values, words, words > 1, typed,
                    report);
}

}  // namespace orndal::tool
