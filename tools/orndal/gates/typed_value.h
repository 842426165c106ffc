// Values as engineers read them: a V word, or two V words, shown and typed as
// one of the types below. The PLC stores words only; the type is the tool's
// view of them. 32-bit types span two consecutive V words, the low word at the
// lower address, as the DL 205's double-word instructions keep them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orndal::tool {

enum class ValueType { kU16, kS16, kHex, kBin, kBcd, kU32, kS32, kBcd32, kF32, kAscii };

struct ValueTypeInfo {
  ValueType type;
  std::string_view name;  // as typed after --type or GATE:
  int words;              // V words of one value; 0: as many as the gate has (ascii)
  std::string_view help;
};

std::span<const ValueTypeInfo> AllValueTypes();
const ValueTypeInfo& InfoOf(ValueType type);
std::optional<ValueType> FindValueType(std::string_view name);
// "u16, s16, hex, ..."
std::string ValueTypeNames();

// A whole number as a user types it: decimal unless it starts with 0x
// (hexadecimal) or 0b (binary), after an optional sign. A leading zero does
// not make it octal: 0100 is a hundred. Empty when it is not such a number or
// does not fit 64 bits.
std::optional<int64_t> ParseInteger(std::string_view text);

// The words that one typed value becomes, low word first; an empty result
// with `*error` saying why (range, notation).
std::vector<uint16_t> EncodeValue(ValueType type, std::string_view text, std::string* error);

struct DecodedValue {
  std::string text;     // as the tool shows it
  bool number = false;  // `text` is a JSON number as it stands
  std::string warning;  // not empty when the words do not hold a value of the type
};

// The value that `words` hold (as many as InfoOf(type).words says; any number
// for ascii).
DecodedValue DecodeValue(ValueType type, std::span<const uint16_t> words);

}  // namespace orndal::tool
