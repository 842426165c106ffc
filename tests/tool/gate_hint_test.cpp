// What a rejected gate text probably got wrong, worded for the mistake.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tools/orndal/gates/gate_hint.h"

namespace orndal::tool {
namespace {

// GateFormHint returns an empty string for a well-formed gate, otherwise a hint for the mistake it
// recognises. The notation decides what counts as well formed: kShort takes V2000 or V0002000,
// kDriver takes only the driver's full text, such as 01V02000. In an octal suggestion the typed
// digits are read with octal place values and rewritten. X18 is 1*8+8 = 16 = X20, and X89 is 8*8+9
// = 73 = X111. X1778 comes to 1024 = X2000, past X1777, so it gets no "try". Timer Tn maps to Vn
// and counter CTn to V1000+n, keeping any station prefix.
TEST(GateHint, EachMistakeGetsAHintThatFitsIt) {
  // Short aliases keep the table rows readable.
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

// RejectionHint words the driver's rejection of a gate. A fault of form is reported first, so
// V20x0 gets the same hint as above. After that the checks are the station range 01 to 19, the
// area's highest element, the gate type against the area, and the block rules. A V block holds at
// most 128 words. A bit block starts at an octal element ending in 0 and covers a multiple of 8. A
// gate that breaks none of these gets "".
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

}  // namespace
}  // namespace orndal::tool
