/*
 * Converts between the tool's value types and the 16-bit words of a gate. kTypes gives each type's
 * name, its words per value and its description. EncodeValue parses typed text into words, and
 * DecodeValue turns words back into shown text. Multi-word values keep the low word first in both
 * directions, and ascii packs the first character into the low byte. ParseInteger is the shared
 * integer reader for 0x, 0b and decimal text.
 */
#include "tools/orndal/gates/typed_value.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orndal::tool {
namespace {

// The order here is the order ValueTypeNames lists. u16 comes first because InfoOf falls back to
// it, and a words value of 0 marks ascii as any length.
constexpr ValueTypeInfo kTypes[] = {
    {ValueType::kU16, "u16", 1, "unsigned 16-bit, 0 to 65535 (the default)"},
    {ValueType::kS16, "s16", 1, "signed 16-bit, -32768 to 32767"},
    {ValueType::kHex, "hex", 1, "a word in hexadecimal, 0x0000 to 0xFFFF"},
    {ValueType::kBin, "bin", 1, "a word in binary, 16 digits"},
    {ValueType::kBcd, "bcd", 1, "four BCD digits, 0 to 9999 (timer and counter values)"},
    {ValueType::kU32, "u32", 2, "unsigned 32-bit over two words, low word first"},
    {ValueType::kS32, "s32", 2, "signed 32-bit over two words, low word first"},
    {ValueType::kBcd32, "bcd32", 2, "eight BCD digits over two words, 0 to 99999999, low word first"},
    {ValueType::kF32, "f32", 2, "IEEE 754 single-precision float over two words, low word first"},
    {ValueType::kAscii, "ascii", 0, "text, two characters a word, the first in the low byte"},
};

constexpr int kBcdDigitsPerWord = 4;
constexpr int64_t kBcdWordLimit = 9999;
constexpr int64_t kBcd32Limit = 99999999;

std::string Range(int64_t low, int64_t high) { return std::to_string(low) + " to " + std::to_string(high); }

// Decimal BCD digits of a word; empty when a nibble is above 9.
std::optional<int64_t> FromBcd(uint16_t word) {
  int64_t value = 0;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int digit = (word >> shift) & 0xF;
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Keeps only the four lowest decimal digits, low digit in the low nibble, so 1234 gives 0x1234;
// callers range-check first.
uint16_t ToBcd(int64_t value) {
  uint16_t word = 0;
  for (int i = 0; i < kBcdDigitsPerWord; ++i) {
    word = static_cast<uint16_t>(word | ((value % 10) << (4 * i)));
    value /= 10;
  }
  return word;
}

std::string HexWord(uint16_t word) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", word);
  return text;
}

std::string BinWord(uint16_t word) {
  std::string text = "0b";
  for (int bit = 15; bit >= 0; --bit) text += ((word >> bit) & 1) ? '1' : '0';
  return text;
}

// Needs at least two words; {0x5678, 0x1234} gives 0x12345678.
uint32_t Join(std::span<const uint16_t> words) { return words[0] | (static_cast<uint32_t>(words[1]) << 16); }

std::vector<uint16_t> Split(uint32_t value) {
  return {static_cast<uint16_t>(value & 0xFFFF), static_cast<uint16_t>(value >> 16)};
}

std::string FloatText(float value) {
  if (std::isnan(value)) return "nan";
  // NaN and infinities get fixed names, and finite values use to_chars' shortest text that reads
  // back to the same float.
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::optional<float> ParseFloat(std::string_view text, std::string* error) {
  // Whole numbers in 0x or 0b notation are numbers too.
  const std::string_view unsigned_ = !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
  // The sign is skipped only for this check, so "-0x10" goes to ParseInteger whole and becomes
  // -16.0f; large whole numbers round to the nearest float.
  if (unsigned_.size() > 1 && unsigned_[0] == '0' && (unsigned_[1] == 'x' || unsigned_[1] == 'X' ||
                                                      unsigned_[1] == 'b' || unsigned_[1] == 'B')) {
    const std::optional<int64_t> whole = ParseInteger(text);
    if (!whole) {
      *error = "'" + std::string(text) + "' is not a number";
      return std::nullopt;
    }
    return static_cast<float>(*whole);
  }
  // from_chars takes no leading '+'.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  float value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text and trailing characters, as in "1.5kg".
  if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != text.data() + text.size()) {
    *error = "'" + std::string(text) + "' is not a number (as in 3.25, -1.5e3 or 0x10)";
    return std::nullopt;
  }
  // Values too large for a float, such as "1e39", are refused instead of becoming infinity.
  if (result.ec == std::errc::result_out_of_range) {
    *error = "'" + std::string(text) + "' does not fit a 32-bit float";
    return std::nullopt;
  }
  return value;
}

// Text with each byte from 0x20 to 0x7E as it is, a backslash as \\, NUL as
// \0 and every other byte as \xNN.
std::string Escaped(std::span<const uint16_t> words) {
  std::string text;
  for (uint16_t word : words) {
    // The low byte comes first, matching how EncodeValue packs text, so the NUL padding of an
    // odd-length text shows as a final \0.
    for (const uint8_t byte : {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)}) {
      if (byte == '\\') {
        text += "\\\\";
      } else if (byte == 0) {
        text += "\\0";
      } else if (byte >= 0x20 && byte <= 0x7E) {
        text += static_cast<char>(byte);
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        text += escaped;
      }
    }
  }
  return text;
}

// The bytes of a typed text, with the escapes Escaped writes; empty with
// `*error` on a bad escape or a byte outside printable ASCII.
std::optional<std::string> Unescaped(std::string_view text, std::string* error) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
        *error = "ascii text takes printable ASCII characters; write other bytes as \\xNN";
        return std::nullopt;
      }
      bytes += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == '0') {
      bytes += '\0';
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      *error = "a backslash in ascii text starts \\\\, \\0 or \\xNN";
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace

std::span<const ValueTypeInfo> AllValueTypes() { return kTypes; }

// An unknown type gets the u16 entry, never a missing one.
const ValueTypeInfo& InfoOf(ValueType type) {
  for (const ValueTypeInfo& info : kTypes) {
    if (info.type == type) return info;
  }
  return kTypes[0];
}

// Names match exactly and case-sensitively: "U16" is no type.
std::optional<ValueType> FindValueType(std::string_view name) {
  for (const ValueTypeInfo& info : kTypes) {
    if (info.name == name) return info.type;
  }
  return std::nullopt;
}

std::string ValueTypeNames() {
  std::string names;
  for (const ValueTypeInfo& info : kTypes) names += (names.empty() ? "" : ", ") + std::string(info.name);
  return names;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The size check of more than 2 keeps a bare "0x" or "0b" in decimal, where it then fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
    base = 2;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // The magnitude may reach 2^63 only when negative, so INT64_MIN parses; subtracting from 0 in
  // unsigned yields its bit pattern.
  if (magnitude > kLargest + (negative ? 1 : 0)) return std::nullopt;
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

std::vector<uint16_t> EncodeValue(ValueType type, std::string_view text, std::string* error) {
  // f32 and ascii have their own parsers; every other type is a whole number checked against its
  // range below.
  if (type == ValueType::kF32) {
    const std::optional<float> value = ParseFloat(text, error);
    if (!value) return {};
    return Split(std::bit_cast<uint32_t>(*value));
  }
  if (type == ValueType::kAscii) {
    const std::optional<std::string> bytes = Unescaped(text, error);
    if (!bytes) return {};
    if (bytes->empty()) {
      *error = "ascii text needs at least one character";
      return {};
    }
    std::vector<uint16_t> words;
    for (size_t i = 0; i < bytes->size(); i += 2) {
      const uint8_t low = static_cast<uint8_t>((*bytes)[i]);
      // An odd last byte is padded with 0, so "ABC" gives {0x4241, 0x0043}.
      const uint8_t high = i + 1 < bytes->size() ? static_cast<uint8_t>((*bytes)[i + 1]) : 0;
      words.push_back(static_cast<uint16_t>(low | (high << 8)));
    }
    return words;
  }

  const std::optional<int64_t> number = ParseInteger(text);
  if (!number) {
    *error = "'" + std::string(text) + "' is not a whole number (decimal, 0x hexadecimal or 0b binary)";
    return {};
  }
  const int64_t value = *number;
  auto outside = [&](int64_t low, int64_t high, const std::string& what) {
    if (value >= low && value <= high) return false;
    *error = "the value " + std::string(text) + " does not fit " + what + " (" + Range(low, high) + ")";
    return true;
  };
  switch (type) {
    case ValueType::kU16:
      // Negatives in s16 range get a hint toward s16; lower values fall through to the plain range
      // error.
      if (value < 0 && value >= -32768) {
        *error = "the value " + std::string(text) + " is negative: u16 takes 0 to 65535 (--type s16 takes -32768 to 32767)";
        return {};
      }
      if (outside(0, 0xFFFF, "u16")) return {};
      return {static_cast<uint16_t>(value)};
    case ValueType::kHex:
    case ValueType::kBin:
      if (outside(0, 0xFFFF, "a 16-bit word")) return {};
      return {static_cast<uint16_t>(value)};
    case ValueType::kS16:
      if (outside(-32768, 32767, "s16")) return {};
      // Masking keeps the two's-complement bits: -1 gives 0xFFFF.
      return {static_cast<uint16_t>(value & 0xFFFF)};
    case ValueType::kBcd:
      if (outside(0, kBcdWordLimit, "four BCD digits")) return {};
      return {ToBcd(value)};
    case ValueType::kBcd32:
      if (outside(0, kBcd32Limit, "eight BCD digits")) return {};
      // Low four digits first: 12345678 gives {0x5678, 0x1234}.
      return {ToBcd(value % 10000), ToBcd(value / 10000)};
    case ValueType::kU32:
      if (outside(0, 0xFFFFFFFFll, "u32")) return {};
      return Split(static_cast<uint32_t>(value));
    case ValueType::kS32:
      if (outside(INT32_MIN, INT32_MAX, "s32")) return {};
      return Split(static_cast<uint32_t>(value & 0xFFFFFFFF));
    case ValueType::kF32:
    case ValueType::kAscii:
      break;
  }
  return {};
}

DecodedValue DecodeValue(ValueType type, std::span<const uint16_t> words) {
  const size_t needed = static_cast<size_t>(InfoOf(type).words);
  // Ascii needs 0 words, so the empty check is what refuses it with no words; other types need
  // their full word count.
  if (words.empty() || words.size() < needed) return {"-", false, "no words to show"};
  DecodedValue shown;
  switch (type) {
    case ValueType::kU16:
      return {std::to_string(words[0]), true, ""};
    case ValueType::kS16:
      return {std::to_string(static_cast<int16_t>(words[0])), true, ""};
    case ValueType::kHex:
      return {HexWord(words[0]), false, ""};
    case ValueType::kBin:
      return {BinWord(words[0]), false, ""};
    case ValueType::kBcd:
      if (const std::optional<int64_t> value = FromBcd(words[0])) return {std::to_string(*value), true, ""};
      return {HexWord(words[0]), false, HexWord(words[0]) + ", not BCD: a digit is above 9"};
    case ValueType::kBcd32: {
      const std::optional<int64_t> low = FromBcd(words[0]);
      const std::optional<int64_t> high = FromBcd(words[1]);
      // The high word holds the upper four digits: {0x5678, 0x1234} shows 12345678.
      if (low && high) return {std::to_string(*high * 10000 + *low), true, ""};
      char raw[16];
      // A value with a nibble above 9 is shown raw with the high word first, the same layout as
      // RawHex.
      std::snprintf(raw, sizeof raw, "0x%08X", Join(words));
      return {raw, false, std::string(raw) + ", not BCD: a digit is above 9"};
    }
    case ValueType::kU32:
      return {std::to_string(Join(words)), true, ""};
    case ValueType::kS32:
      return {std::to_string(static_cast<int32_t>(Join(words))), true, ""};
    case ValueType::kF32: {
      // The two words are taken as the float's IEEE bits; the second field is true only for finite
      // results.
      const float value = std::bit_cast<float>(Join(words));
      return {FloatText(value), std::isfinite(value), ""};
    }
    case ValueType::kAscii:
      return {Escaped(words), false, ""};
  }
  return shown;
}

}  // namespace orndal::tool
