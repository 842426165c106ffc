// Short gates and their full text, the default station, GATE:N:TYPE.
#include <string>

#include <gtest/gtest.h>

#include "tools/orndal/gates/gate_text.h"

namespace orndal::tool {
namespace {

// ExpandGate pads a short gate to the driver's text: a two-digit station, the default one when
// none is typed, upper-case letters, and 5 element digits for V or 4 for other areas. Text already
// in full form, or not recognised at all, passes unchanged (01x0017, 01Q0001, hello), so the
// driver judges it. Non-octal digits, a three-digit station, a six-digit V element, or a default
// station of 0 with none typed are refused here.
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
    // An empty expected text marks a refused row, judged only by a non-empty error.
    if (*c.full == '\0') {
      EXPECT_FALSE(expanded.error.empty()) << expanded.text;
    } else {
      EXPECT_EQ(expanded.text, c.full);
      EXPECT_TRUE(expanded.error.empty()) << expanded.error;
    }
  }
}

// DefaultStation is given a test for whether station n is configured. It returns 1 when no station
// or station 01 is configured, the single station when there is just one, and 0 when several exist
// without 01.
TEST(GateText, TheDefaultStationIsTheOnlyOneOr01) {
  auto only = [](std::vector<int> stations) {
    return DefaultStation([&](int n) { return std::find(stations.begin(), stations.end(), n) != stations.end(); });
  };
  EXPECT_EQ(only({}), 1);
  EXPECT_EQ(only({5}), 5);
  EXPECT_EQ(only({1, 2}), 1);
  EXPECT_EQ(only({2, 3}), 0) << "ambiguous: several stations, none of them 01";
}

// ParseGateArgument splits GATE[:N][:TYPE]. The count, at least 1, must come before the type. An
// unknown type, a zero count, the wrong order, a repeated count or an empty part gives no result
// and sets the error text.
TEST(GateText, GateArgumentsCarryACountAndAType) {
  std::string error;
  const std::optional<GateArgument> both = ParseGateArgument("V2000:4:f32", &error);
  ASSERT_TRUE(both) << error;
  EXPECT_EQ(both->gate, "V2000");
  EXPECT_EQ(both->count, 4);
  EXPECT_EQ(both->type, ValueType::kF32);
  const std::optional<GateArgument> typeOnly = ParseGateArgument("01V02000:bcd", &error);
  ASSERT_TRUE(typeOnly) << error;
  EXPECT_FALSE(typeOnly->count);
  EXPECT_EQ(typeOnly->type, ValueType::kBcd);
  for (const char* bad : {"V2000:float", "V2000:0", "V2000:f32:4", "V2000:4:4", "V2000:"}) {
    SCOPED_TRACE(bad);
    error.clear();
    EXPECT_FALSE(ParseGateArgument(bad, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace orndal::tool
