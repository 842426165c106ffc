// The tool's parts on their own: the typed-value codec, numbers as users type
// them, short gates, GATE:N:TYPE, and the station file check.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/orndal/gates/gate_hint.h"
#include "tools/orndal/gates/gate_text.h"
#include "tools/orndal/host/station_check.h"
#include "tools/orndal/host/station_source.h"
#include "tools/orndal/host/transfer_messages.h"
#include "tools/orndal/gates/typed_value.h"

namespace orndal::tool {
namespace {

struct Codec {
  ValueType type;
  const char* typed;
  std::vector<uint16_t> words;  // low word first
  const char* shown;            // as DecodeValue shows the words
};

// Each case is checked in both directions. EncodeValue must turn the typed text into the table's
// words, and DecodeValue must turn the table's words (not the encoded result) back into the
// expected text. The decode check therefore still runs when encoding fails, and the shown text may
// differ from the typed one, as "0100" comes back as "100".
TEST(TypedValue, EncodesAndDecodesEveryType) {
  // Worked rows: hex always shows four digits, so "10" comes back as 0x000A. BCD puts one decimal
  // digit per nibble, so "1234" is 0x1234. f32 3.25 has the IEEE bits 0x40500000, split into low
  // word 0x0000 and high word 0x4050. ascii packs two characters per word with the first in the
  // low byte ("HE" is 0x4548), and an odd length is padded with a zero byte that decodes as \0.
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
    // One loop covers every case, so the trace labels a failure with the type's name and the typed
    // text.
    SCOPED_TRACE(std::string(InfoOf(c.type).name) + " " + c.typed);
    std::string error;
    // The error text is streamed only when the comparison fails, to show why encoding was refused.
    EXPECT_EQ(EncodeValue(c.type, c.typed, &error), c.words) << error;
    const DecodedValue shown = DecodeValue(c.type, c.words);
    EXPECT_EQ(shown.text, c.shown);
    // A value that round-trips must decode without a warning. Warnings are for words the type
    // cannot show, as the BCD test below checks.
    EXPECT_TRUE(shown.warning.empty()) << shown.warning;
  }
}

// A text EncodeValue must refuse for a type, and a part of the message it must give. Matching only
// a part leaves the rest of the wording free.
struct Refused {
  ValueType type;
  const char* typed;
  const char* says;
};

// Refusals cover each type's range, malformed numbers (no "0o" prefix, no decimal comma), an empty
// ascii text and an unknown backslash escape. A negative u16 gets pointed to --type s16.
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
    // A refusal is an empty word vector; the message below must still name the reason.
    EXPECT_TRUE(EncodeValue(c.type, c.typed, &error).empty());
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// A nibble above 9 cannot be a BCD digit, so the words are shown in hex instead. In 0x12AB the
// digits A and B are not BCD. For bcd32, the words {0x0001, 0xF000} join high word first into
// 0xF0000001.
TEST(TypedValue, BcdWithADigitAboveNineIsShownInHexWithAWarning) {
  const DecodedValue word = DecodeValue(ValueType::kBcd, std::vector<uint16_t>{0x12AB});
  EXPECT_EQ(word.text, "0x12AB");
  // Shown as hex, the word is not reported as a number.
  EXPECT_FALSE(word.number);
  EXPECT_NE(word.warning.find("not BCD"), std::string::npos);
  const DecodedValue wide = DecodeValue(ValueType::kBcd32, std::vector<uint16_t>{0x0001, 0xF000});
  EXPECT_EQ(wide.text, "0xF0000001");
  EXPECT_NE(wide.warning.find("not BCD"), std::string::npos);
}

// number decides whether the text may stand as a JSON number. NaN (high word 0x7FC0) may not.
// 0xFF80 in the high word is negative infinity, shown as "-inf", and 3.25 stays a number.
TEST(TypedValue, FloatsThatAreNoNumbersAreNoJsonNumbers) {
  EXPECT_FALSE(DecodeValue(ValueType::kF32, std::vector<uint16_t>{0x0000, 0x7FC0}).number);  // NaN
  EXPECT_EQ(DecodeValue(ValueType::kF32, std::vector<uint16_t>{0x0000, 0xFF80}).text, "-inf");
  EXPECT_TRUE(DecodeValue(ValueType::kF32, std::vector<uint16_t>{0x0000, 0x4050}).number);
}

// A leading zero does not mean octal: "0100" is 100 and "09" is 9. Only 0x, 0X and 0b change the
// base, and a sign may stand before the prefix ("-0x10" is -16). The range is int64, so INT64_MIN
// parses but 9223372036854775808, one past INT64_MAX, does not.
TEST(TypedValue, IntegersAreDecimalUnless0xOr0b) {
  const struct {
    const char* typed;
    // nullopt marks a text that must be refused.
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

// A short gate gains the default station, and its element number is zero-padded to the area's
// width. V2000 with station 3 becomes 03V02000 (five digits for V), and X17 becomes 01X0017 (four
// for X). Letters are upper-cased and extra leading zeros dropped. A text that already has a
// two-digit station, or is no gate at all, passes as it is, even "01X0018" or "hello". A short
// gate with default station 0 is refused.
TEST(GateText, ShortGatesExpandToTheFullText) {
  const struct {
    const char* typed;
    int defaultStation;
    const char* full;  // "" when refused
  } cases[] = {
      {"V2000", 1, "01V02000"},     {"V2000", 3, "03V02000"},     {"01V2000", 5, "01V02000"},
      {"3C5", 1, "03C0005"},        {"X17", 1, "01X0017"},        {"x17", 1, "01X0017"},
      {"ct377", 2, "02CT0377"},     {"sp7", 1, "01SP0007"},       {"GY0", 1, "01GY0000"},
      {"V0002000", 1, "01V02000"},  {"12T7777", 1, "12T7777"},    {"01X0017", 1, "01X0017"},
      {"01x0017", 1, "01x0017"},    {"01X0018", 1, "01X0018"},    {"01Q0001", 1, "01Q0001"},
      {"hello", 1, "hello"},        {"X18", 1, ""},               {"123V1", 1, ""},
      {"V123456", 1, ""},           {"V2000", 0, ""},             {"02V2000", 0, "02V02000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const ExpandedGate expanded = ExpandGate(c.typed, c.defaultStation);
    // An empty expected text marks a refusal. Then only a non-empty error is required, and the
    // text is printed to help tell what came out.
    if (*c.full == '\0') {
      EXPECT_FALSE(expanded.error.empty()) << expanded.text;
    } else {
      EXPECT_EQ(expanded.text, c.full);
      EXPECT_TRUE(expanded.error.empty()) << expanded.error;
    }
  }
}

// DefaultStation asks a predicate whether each station number is configured. With none configured
// it gives 1, with exactly one it gives that one, and with several it gives 1 if 1 is among them
// and 0 otherwise. ExpandGate refuses a gate without a station when the default is 0, as tested
// above.
TEST(GateText, TheDefaultStationIsTheOnlyOneOr01) {
  auto only = [](std::vector<int> stations) {
    return DefaultStation([&](int n) { return std::find(stations.begin(), stations.end(), n) != stations.end(); });
  };
  EXPECT_EQ(only({}), 1);
  EXPECT_EQ(only({5}), 5);
  EXPECT_EQ(only({1, 2}), 1);
  EXPECT_EQ(only({2, 3}), 0) << "ambiguous: several stations, none of them 01";
}

// The count is optional and comes before the type. "V2000:4:f32" gives count 4 and type f32, and
// "01V02000:bcd" gives only a type. A reversed order, a count of 0, an unknown type name, two
// counts and a trailing colon are refused.
TEST(GateText, GateArgumentsCarryACountAndAType) {
  std::string error;
  const std::optional<GateArgument> both = ParseGateArgument("V2000:4:f32", &error);
  ASSERT_TRUE(both) << error;
  EXPECT_EQ(both->gate, "V2000");
  EXPECT_EQ(both->count, 4);
  EXPECT_EQ(both->type, ValueType::kF32);
  const std::optional<GateArgument> typeOnly = ParseGateArgument("01V02000:bcd", &error);
  ASSERT_TRUE(typeOnly) << error;
  // count is empty when the argument gives none.
  EXPECT_FALSE(typeOnly->count);
  EXPECT_EQ(typeOnly->type, ValueType::kBcd);
  for (const char* bad : {"V2000:float", "V2000:0", "V2000:f32:4", "V2000:4:4", "V2000:"}) {
    SCOPED_TRACE(bad);
    // The previous bad case left its message in error, so it is cleared for the check below to see
    // this case's own message.
    error.clear();
    EXPECT_FALSE(ParseGateArgument(bad, &error));
    EXPECT_FALSE(error.empty());
  }
}

// GateFormHint gives the reason a text is not a gate, or "" when it is one. Short notation allows
// the station to be left out. Driver notation, used by parse, needs the two-digit station and full
// width. Octal fixes are worked out: X18 read with 8 as a digit is 16, which is octal 20. X89 is
// 73, octal 111. X1778 gets no suggestion.
TEST(GateHint, EachMistakeGetsAHintThatFitsIt) {
  constexpr GateNotation kShort = GateNotation::kShort, kDriver = GateNotation::kDriver;
  const std::string areas = "the areas are GX, X, SP, GY, Y, C, S, T, CT, V";
  const std::string noBitOfWord = "the DL 205 has no gate for one bit of a word: read V2000 and look at bit 3 of its "
                                  "value, or keep the bit in a bit area (X, Y, C, ...)";
  const std::string octal = "element numbers are octal, as the PLC counts them: ";
  const struct {
    const char* typed;
    GateNotation notation;
    std::string hint;  // "" for a gate without fault
  } cases[] = {
      {"V2000", kShort, ""},
      {"V0002000", kShort, ""},
      {"01V02000", kDriver, ""},
      {"V20x0", kShort, "an element number has only the octal digits 0 to 7: 'x' in V20x0 is not one"},
      {"V", kShort, "V needs an element number after the letters: V0 to V41237"},
      {"T", kShort, "T needs an element number after the letters: T0 and up"},
      {"Y 20", kShort, "a gate has no blanks in it: try Y20"},
      {"V2000.3", kShort, noBitOfWord},
      {"B2000.3", kShort, "B2000.3 is bit 3 of V2000: " + noBitOfWord},
      {"X17.3", kShort, "X17 is a single bit already (X is a bit area): leave out .3"},
      {"TA0", kShort, "TA0 is the current value of timer T0, which the DL 205 keeps in V memory: try V0"},
      {"ta17", kShort, "ta17 is the current value of timer T17, which the DL 205 keeps in V memory: try V17"},
      {"CTA0", kShort, "CTA0 is the current value of counter CT0, which the DL 205 keeps in V memory: try V1000"},
      {"2CTA17", kShort, "2CTA17 is the current value of counter CT17, which the DL 205 keeps in V memory: try 2V1017"},
      {"K100", kShort, "K marks a constant in ladder logic, not memory; " + areas},
      {"Q5", kShort, "Q names no memory area; " + areas},
      {"2000", kShort, "2000 names no memory area: the area's letters go before the element number, as in V2000; " +
                           areas},
      {"#V2000", kShort, "'#' does not belong in a gate: it is a memory area's letters and an octal element number, "
                         "as in V2000"},
      {"X18", kShort, octal + "8 is not an octal digit; try X20"},
      {"3V2009", kShort, octal + "9 is not an octal digit; try 3V2011"},
      {"X89", kShort, octal + "8 and 9 are not octal digits; try X111"},
      {"X1778", kShort, octal + "8 is not an octal digit"},  // X2000 would be past X1777
      {"123V1", kShort, "a station number has one or two digits, not '123' as in 123V1"},
      {"V123456", kShort, "a V element number has at most 5 octal digits: V123456"},
      // parse sends texts as they are: the driver's form is the only one.
      {"01X0018", kDriver, octal + "8 is not an octal digit; try 01X0020"},
      {"01TA0000", kDriver, "01TA0000 is the current value of timer T0, which the DL 205 keeps in V memory: try 01V00000"},
      {"V2000", kDriver, "a gate starts with a two-digit station number, 01 to 19, as in 01X0017"},
      {"1X00017", kDriver, "a gate starts with a two-digit station number, 01 to 19, as in 01X0017"},
      {"01V2000", kDriver, "a V gate has exactly 5 octal digits after the letters, as in 01V00000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(GateFormHint(c.typed, c.notation), c.hint);
  }
}

// For a text of good form that was still refused, the hint comes from the station range, the
// area's highest element, whether the gate type fits the area, and the block rules. A V block
// holds at most 128 words, and a bit block starts at an octal element ending in 0 and covers a
// multiple of 8 elements. A case that breaks none of these gets "". The first case shows a form
// fault reported ahead of the rest.
TEST(GateHint, ARejectedGateOfGoodFormIsJudgedByStationRangeTypeAndBlock) {
  const struct {
    const char* text;
    GateNotation notation;
    int32_t type;
    int32_t items;
    bool block;
    const char* hint;
  } cases[] = {
      {"V20x0", GateNotation::kShort, 1, 1, false, "an element number has only the octal digits 0 to 7: 'x' in V20x0 is not one"},
      {"25X0001", GateNotation::kShort, 6, 1, false, "stations are numbered 01 to 19"},
      {"01X2000", GateNotation::kShort, 6, 1, false, "the highest X element is X1777"},
      {"01V02000", GateNotation::kDriver, 6, 1, false, "gate type 6 does not fit V, a word area: it takes type 0, 1 or 2"},
      {"01V02000", GateNotation::kDriver, 1, 129, true, "a V block holds at most 128 words"},
      {"01X0011", GateNotation::kDriver, 6, 16, true, "a bit block starts at an element whose octal number ends in 0"},
      {"01X0010", GateNotation::kDriver, 6, 12, true, "a bit block covers a multiple of 8 elements"},
      {"01X0010", GateNotation::kDriver, 6, 16, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RejectionHint(c.text, c.notation, c.type, c.items, c.block), c.hint);
  }
}

// The station must be 01 to 19, written with one or two digits. The address must be four
// dot-separated fields, each 0 to 255 and unsigned, so "-10", "256", three fields and five fields
// are all refused, as are a missing '=' and an empty address.
TEST(StationOption, TakesAStationAndAPlainAddress) {
  std::string error;
  const std::optional<StationEntry> entry = ParseStationOption("3=127.0.0.2", &error);
  ASSERT_TRUE(entry) << error;
  EXPECT_EQ(entry->station, 3);
  EXPECT_EQ(entry->address, "127.0.0.2");
  for (const char* bad : {"00=127.0.0.2", "20=127.0.0.2", "127.0.0.2", "01=127.0.0", "01=127.0.0.-10",
                          "01=127.0.0.256", "01=127.0.0.2.5", "01=", "001=127.0.0.2"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseStationOption(bad, &error));
  }
}

// A timeout line yields its station and the timeout flag. A refused request yields the station and
// the rc code read as hex (9001H is 0x9001), which DescribeFailure puts into words. ParseRetry
// reads the attempt number of a retry line and gives nothing for other lines. ResultCodeWords
// names status 0x123 for code 0x9123.
TEST(TransferMessages, ReadTheDriversAttemptsAndCodes) {
  const std::optional<AttemptFailure> timeout =
      ParseAttemptFailure("ORNDAL: Read Request Failed. Timeout error. VPI 1, Station 3");
  ASSERT_TRUE(timeout);
  EXPECT_EQ(timeout->station, 3);
  EXPECT_TRUE(timeout->timeout);
  const std::optional<AttemptFailure> refused = ParseAttemptFailure("ORNDAL: Write Request Failed. VPI 2, Station 12 rc = 9001H");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->station, 12);
  EXPECT_EQ(refused->code, 0x9001u);
  EXPECT_NE(DescribeFailure(*refused).find("address out of range"), std::string::npos);
  EXPECT_EQ(ParseRetry("ORNDAL: Write Retry 7"), 7);
  EXPECT_FALSE(ParseRetry("ORNDAL: Read Failed. VPI 1, Gate 01V00000 rc=2"));
  EXPECT_NE(ResultCodeWords(0x9123).find("status 0x123"), std::string::npos);
}

// The lines of each finding, and whether the check counts them as faults.
std::vector<int> FaultLines(const StationFileCheck& check) {
  // Findings that are not faults are dropped. The fault lines keep the order of the findings, so
  // the test can compare them with an exact list.
  std::vector<int> lines;
  for (const StationFinding& finding : check.findings) {
    if (finding.fault) lines.push_back(finding.line);
  }
  return lines;
}

TEST(StationCheck, NamesEveryLineTheDriverSkipsOrMisreads) {
  const std::string file =
      "01=127.0.0.2\n"        // 1 fine
      "02=127.0.0.-10\n"      // 2 negative: the driver talks to 127.0.0.246
      "03=127.0.0\n"          // 3 three fields
      "# spare line\n"        // 4 a comment
      "25=127.0.0.9\n"        // 5 station outside 01 to 19
      "04=127.0.0.300\n"      // 6 refused by the driver
      "01=127.0.0.5\n"        // 7 station 01 again
      "0:=127.0.0.7\n"        // 8 station digits that read as 10
      "05 127.0.0.8\n"        // 9 no separator
      "06=1.2.3.4.5\n"        // 10 five fields
      "\n"                    // 11 an empty line that ends the list
      "07=127.0.0.4\n";       // 12 never read
  const StationFileCheck check = CheckStationLines(file);
  EXPECT_EQ(FaultLines(check), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  auto findingOf = [&](int line) {
    std::string text;
    for (const StationFinding& finding : check.findings) {
      if (finding.line == line) text += finding.text + "\n";
    }
    return text;
  };
  EXPECT_NE(findingOf(2).find("127.0.0.246"), std::string::npos) << findingOf(2);
  EXPECT_NE(findingOf(3).find("127.0.0.0"), std::string::npos) << findingOf(3);
  EXPECT_NE(findingOf(4).find("comment"), std::string::npos) << findingOf(4);
  EXPECT_NE(findingOf(7).find("first on line 1"), std::string::npos) << findingOf(7);
  EXPECT_NE(findingOf(8).find("station 10"), std::string::npos) << findingOf(8);
  EXPECT_NE(findingOf(9).find("address 27.0.0.8"), std::string::npos) << findingOf(9);
  EXPECT_NE(findingOf(11).find("never reads line 12"), std::string::npos) << findingOf(11);
  // What the driver loads: the later 01, the misread 02, 03, 06 and 10.
  std::vector<std::string> loaded;
  for (const StationEntry& entry : check.stations) loaded.push_back(std::to_string(entry.station) + "=" + entry.address);
  EXPECT_EQ(loaded, (std::vector<std::string>{"1=127.0.0.5", "2=127.0.0.-10", "3=127.0.0", "5=27.0.0.8", "6=1.2.3.4.5",
                                              "10=127.0.0.7"}));
}

TEST(StationCheck, AGoodFileHasNoFindings) {
  // Carriage returns, blanks around the station and '=', and trailing empty lines are all
  // accepted.
  const StationFileCheck check = CheckStationLines("01=192.168.1.20\r\n 02 = 192.168.1.21\n19=10.0.0.1\n\n\n");
  // The streamed message is evaluated only when the expectation fails, which is exactly when
  // findings is not empty, so front() has an element.
  EXPECT_TRUE(check.findings.empty()) << check.findings.front().text;
  EXPECT_EQ(check.stations.size(), 3u);
}

TEST(StationCheck, AFileThatListsNoStationIsAFault) {
  for (const char* content : {"", "\n", "\n01=127.0.0.2\n", "25=127.0.0.2\n"}) {
    SCOPED_TRACE(testing::PrintToString(content));
    const StationFileCheck check = CheckStationLines(content);
    ASSERT_FALSE(check.findings.empty());
    EXPECT_EQ(check.findings.back().line, 0);
    EXPECT_NE(check.findings.back().text.find("no station"), std::string::npos) << check.findings.back().text;
    EXPECT_TRUE(check.stations.empty());
  }
}

TEST(StationCheck, AShortLastLineWithoutLineFeedIsDropped) {
  const StationFileCheck check = CheckStationLines("01=127.0.0.2\n05=1.2.3");
  EXPECT_EQ(FaultLines(check), (std::vector<int>{2}));
  EXPECT_EQ(check.stations.size(), 1u);
}

}  // namespace
}  // namespace orndal::tool
