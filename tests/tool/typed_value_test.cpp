// The typed-value codec, and numbers as users type them.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/orndal/gates/typed_value.h"

namespace orndal::tool {
namespace {

// Tests the conversion between text a user types and the 16-bit words of a typed value:
// EncodeValue turns text into words, low word first, or fills an error and returns no words;
// DecodeValue turns words back into display text, with a warning and a `number` flag. Each test
// walks a table of cases, and SCOPED_TRACE names the type and the text so a failure points at its
// row. ParseInteger, the integer reader behind the typed forms, is checked on its own.
struct Codec {
  ValueType type;
  const char* typed;
  std::vector<uint16_t> words;  // low word first
  const char* shown;            // as DecodeValue shows the words
};

// Two forms of the same type must give the same words, so "0x1234" and "4660" agree. "0100" gives
// 100 because a leading zero does not mean octal. Wide types split low word first: s32 "-2" is
// 0xFFFFFFFE, stored as {0xFFFE, 0xFFFF}. ASCII packs two characters per word, the first in the
// low byte, and an odd count leaves a zero byte that is shown as \0.
TEST(TypedValue, EncodesAndDecodesEveryType) {
  const Codec cases[] = {
      {ValueType::kU16, "4660", {0x1234}, "4660"},
      {ValueType::kU16, "0x1234", {0x1234}, "4660"},
      {ValueType::kU16, "0100", {100}, "100"},
      {ValueType::kU16, "0b101", {5}, "5"},
      {ValueType::kU16, "65535", {0xFFFF}, "65535"},
      {ValueType::kS16, "-1", {0xFFFF}, "-1"},
      {ValueType::kS16, "-32768", {0x8000}, "-32768"},
      {ValueType::kS16, "32767", {0x7FFF}, "32767"},
      {ValueType::kHex, "0xBEEF", {0xBEEF}, "0xBEEF"},
      {ValueType::kHex, "10", {10}, "0x000A"},
      {ValueType::kBin, "0b1010000000000001", {0xA001}, "0b1010000000000001"},
      {ValueType::kBcd, "1234", {0x1234}, "1234"},
      {ValueType::kBcd, "9999", {0x9999}, "9999"},
      {ValueType::kBcd, "0", {0x0000}, "0"},
      {ValueType::kBcd32, "12345678", {0x5678, 0x1234}, "12345678"},
      {ValueType::kBcd32, "99999999", {0x9999, 0x9999}, "99999999"},
      {ValueType::kU32, "305419896", {0x5678, 0x1234}, "305419896"},
      {ValueType::kU32, "0xFFFFFFFF", {0xFFFF, 0xFFFF}, "4294967295"},
      {ValueType::kS32, "-2", {0xFFFE, 0xFFFF}, "-2"},
      {ValueType::kS32, "-2147483648", {0x0000, 0x8000}, "-2147483648"},
      {ValueType::kF32, "3.25", {0x0000, 0x4050}, "3.25"},
      {ValueType::kF32, "-1.5e3", {0x8000, 0xC4BB}, "-1500"},
      {ValueType::kF32, "0x10", {0x0000, 0x4180}, "16"},
      {ValueType::kF32, "0.1", {0xCCCD, 0x3DCC}, "0.1"},
      {ValueType::kAscii, "HELLO", {0x4548, 0x4C4C, 0x004F}, "HELLO\\0"},
      {ValueType::kAscii, "a\\\\b", {0x5C61, 0x0062}, "a\\\\b\\0"},
      {ValueType::kAscii, "\\x01A", {0x4101}, "\\x01A"},
  };
  for (const Codec& c : cases) {
    SCOPED_TRACE(std::string(InfoOf(c.type).name) + " " + c.typed);
    std::string error;
    EXPECT_EQ(EncodeValue(c.type, c.typed, &error), c.words) << error;
    // Decodes the expected words, not the encoder's result, so the display check still runs when
    // encoding fails.
    const DecodedValue shown = DecodeValue(c.type, c.words);
    EXPECT_EQ(shown.text, c.shown);
    EXPECT_TRUE(shown.warning.empty()) << shown.warning;
  }
}

struct Refused {
  ValueType type;
  const char* typed;
  const char* says;
};

// Each refusal must return no words and an error containing `says`; only a substring is matched,
// so the full message may say more. A negative u16 points the user to --type s16.
TEST(TypedValue, RefusesWhatDoesNotFitItsType) {
  const Refused cases[] = {
      {ValueType::kU16, "65536", "does not fit u16 (0 to 65535)"},
      {ValueType::kU16, "-1", "--type s16"},
      {ValueType::kU16, "0x", "is not a whole number"},
      {ValueType::kU16, "12abc", "is not a whole number"},
      {ValueType::kU16, "0o17", "is not a whole number"},
      {ValueType::kS16, "32768", "does not fit s16 (-32768 to 32767)"},
      {ValueType::kS16, "-32769", "does not fit s16"},
      {ValueType::kHex, "0x10000", "does not fit a 16-bit word"},
      {ValueType::kBcd, "10000", "four BCD digits (0 to 9999)"},
      {ValueType::kBcd, "-1", "four BCD digits"},
      {ValueType::kBcd32, "100000000", "eight BCD digits (0 to 99999999)"},
      {ValueType::kU32, "4294967296", "does not fit u32"},
      {ValueType::kS32, "2147483648", "does not fit s32"},
      {ValueType::kF32, "1e39", "does not fit a 32-bit float"},
      {ValueType::kF32, "3,25", "is not a number"},
      {ValueType::kAscii, "", "at least one character"},
      {ValueType::kAscii, "a\\q", "a backslash"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(std::string(InfoOf(c.type).name) + " " + c.typed);
    std::string error;
    EXPECT_TRUE(EncodeValue(c.type, c.typed, &error).empty());
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(TypedValue, BcdWithADigitAboveNineIsShownInHexWithAWarning) {
  // The nibbles A and B are above nine, so the word is shown in hex and marked as no number.
  const DecodedValue word = DecodeValue(ValueType::kBcd, std::vector<uint16_t>{0x12AB});
  EXPECT_EQ(word.text, "0x12AB");
  EXPECT_FALSE(word.number);
  EXPECT_NE(word.warning.find("not BCD"), std::string::npos);
  // The words come low first, so {0x0001, 0xF000} reads as 0xF0000001.
  const DecodedValue wide = DecodeValue(ValueType::kBcd32, std::vector<uint16_t>{0x0001, 0xF000});
  EXPECT_EQ(wide.text, "0xF0000001");
  EXPECT_NE(wide.warning.find("not BCD"), std::string::npos);
}

TEST(TypedValue, FloatsThatAreNoNumbersAreNoJsonNumbers) {
  // IEEE 754 bit patterns: 0x7FC00000 is NaN and 0xFF800000 is negative infinity, and neither
  // counts as a number.
  EXPECT_FALSE(DecodeValue(ValueType::kF32, std::vector<uint16_t>{0x0000, 0x7FC0}).number);  // NaN
  EXPECT_EQ(DecodeValue(ValueType::kF32, std::vector<uint16_t>{0x0000, 0xFF80}).text, "-inf");
  EXPECT_TRUE(DecodeValue(ValueType::kF32, std::vector<uint16_t>{0x0000, 0x4050}).number);
}

// A number is decimal unless it has a 0x or 0b prefix (either case). A sign may come before the
// prefix. Empty text, a lone sign, a bare prefix, a fraction or a digit outside its base gives
// nullopt. 2^63 overflows, but its negative is INT64_MIN and fits.
TEST(TypedValue, IntegersAreDecimalUnless0xOr0b) {
  const struct {
    const char* typed;
    std::optional<int64_t> value;
  } cases[] = {
      {"0100", 100}, {"010", 10}, {"09", 9}, {"0x1F", 31}, {"0XfF", 255}, {"0b11", 3}, {"-0x10", -16},
      {"+7", 7}, {"", std::nullopt}, {"-", std::nullopt}, {"0x", std::nullopt}, {"1.5", std::nullopt},
      {"0b2", std::nullopt}, {"9223372036854775808", std::nullopt}, {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ParseInteger(c.typed), c.value);
  }
}

}  // namespace
}  // namespace orndal::tool
