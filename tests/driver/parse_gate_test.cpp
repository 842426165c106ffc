/*
 * Drives ParseGate and ParseBlock on raw gate records after an Init without communications, so
 * stations 1, 2, 3 and 5 are configured and no HEI call happens. Each case checks the result, plus
 * the station, area and address written back into the gate at offsets 16 to 24. It also checks the
 * upper-cased copy of the text in the context and the log line if any. Messages are kept as
 * formats with one %s for the gate text.
 */
#include <atomic>
#include <thread>

#include "driver_fixture.h"

namespace {

const std::string kStationDigits = "ORNDAL: Illegal PLC Address in Gate %s .";
const std::string kUnconfigured = "ORNDAL: Gate %s, Parse failed. Illegal PLC Address";
const std::string kIllegalType = "ORNDAL: Gate %s, Parse failed. Illegal type";
const std::string kIllegalAddress = "ORNDAL: Gate %s Parse failed. Illegal address";
const std::string kBlockFailed = "ORNDAL: Gate %s, Block Parse failed. ";
// The two "ORNDA:" formats are spelled as the driver logs them and show the host's text in its own
// case.
const std::string kBlockStart = "ORNDA: gate %s, Block Parse failed. Illegal address";
const std::string kBlockLength = "ORNDA: gate %s, Block Parse failed";
// The value RawGate puts into station, area and address; finding it afterwards means the parser
// did not write that field.
constexpr int32_t kBefore = -7;

std::string Expand(const std::string& format, const std::string& text) {
  std::string out = format;
  // Only the first %s is replaced, and the text goes in literally.
  out.replace(out.find("%s"), 2, text);
  return out;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    // Only ASCII letters change; every other byte passes through as it is.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

class ParseTest : public DriverTest {
 protected:
  void SetUp() override {
    dir.Write("ornDAL07.int", "01=1.1.1.1\n02=2.2.2.2\n03=3.3.3.3\n05=5.5.5.5\n");
    // Communications are off, so Init takes the station table but opens nothing on the double.
    ASSERT_EQ(Init(7, 0), 0);
    log.clear();
  }
  int Parse(int32_t command, RawGate& gate) { return CallVpi(context.data(), command, 7, gate.data()); }
};

TEST_F(ParseTest, ParseGateDecodesAndRejectsTexts) {
  struct Case {
    const char* text;
    int32_t dataType;
    int result, station, area, address;
    std::string message;  // a format with the upper-cased text for %s, or empty
  };
  // Addresses are octal digits after the area letters: X0017 is 15, GX3777 is 2047, and V41237 is
  // 4·4096+1·512+2·64+3·8+7 = 17055, one below the rejected V41240. V takes five digits and the
  // other areas four, so 02V2000 and 01X00017 fail; wrong digit counts and a non-octal digit such
  // as the 8 in 01X0018 fail silently with the address left at -7.
  const Case cases[] = {
      {"01X0017", 6, 0, 1, 20, 15, ""},
      {"01x0017", 6, 0, 1, 20, 15, ""},
      {"05GX3777", 6, 0, 5, 10, 2047, ""},
      {"05GX4000", 6, 1, 5, 0, 2048, kIllegalAddress},
      {"02V41237", 1, 0, 2, 100, 17055, ""},
      {"02V41240", 1, 1, 2, 0, 17056, kIllegalAddress},
      {"02V02000", 6, 1, 2, 100, 1024, ""},
      {"02V02000", 0, 0, 2, 100, 1024, ""},
      {"02V02000", 2, 0, 2, 100, 1024, ""},
      {"02V02000", 3, 1, 2, 100, 1024, ""},
      {"02V2000", 1, 1, 2, 0, kBefore, ""},
      {"03T7777", 6, 0, 3, 80, 4095, ""},
      {"03CT0377", 6, 0, 3, 90, 255, ""},
      {"03CT0400", 6, 1, 3, 0, 256, kIllegalAddress},
      {"03C0377", 6, 0, 3, 60, 255, ""},
      {"01SP0377", 6, 0, 1, 30, 255, ""},
      {"01SP0400", 6, 1, 1, 0, 256, kIllegalAddress},
      {"01GY3777", 6, 0, 1, 40, 2047, ""},
      {"01Y1777", 6, 0, 1, 50, 1023, ""},
      {"01S1777", 6, 0, 1, 70, 1023, ""},
      {"01X2000", 6, 1, 1, 0, 1024, kIllegalAddress},
      {"01C3777", 6, 0, 1, 60, 2047, ""},
      {"01X0017", 0, 1, 1, 20, 15, ""},
      {"01X0018", 6, 1, 1, 0, kBefore, ""},
      {"01X0017 ", 6, 1, 1, 0, kBefore, ""},
      {"01X00017", 6, 1, 1, 0, kBefore, ""},
      {"25X0001", 6, 1, 25, 0, kBefore, ""},
      {"99X0001", 6, 1, 99, 0, kBefore, ""},
      {"00X0001", 6, 1, 0, 0, kBefore, kUnconfigured},
      {"04X0001", 6, 1, 4, 0, kBefore, kUnconfigured},
      {"1X00017", 6, 1, 0, 0, kBefore, kStationDigits},
      {" 01X0017", 6, 1, 0, 0, kBefore, kStationDigits},
      {"", 6, 1, 0, 0, kBefore, kStationDigits},
      {"01CX0001", 6, 1, 1, 0, kBefore, kIllegalType},
      {"01Z0001", 6, 1, 1, 0, kBefore, kIllegalType},
      {"01", 6, 1, 1, 0, kBefore, kIllegalType},
      {"012", 6, 1, 1, 0, kBefore, kIllegalType},
      {"01X", 6, 1, 1, 0, kBefore, ""},
      {"01\xC9" "0001", 6, 1, 1, 0, kBefore, kIllegalType},
      {"0\xB1X0001", 6, 1, 0, 0, kBefore, kStationDigits},
      {"01X00\xB7" "7", 6, 1, 1, 0, kBefore, ""},
  };
  // A data-type mismatch fails after station, area and address are stored, as 02V02000 with type 6
  // shows; a station in range without an entry (00, 04) logs the unconfigured message, while 25
  // and 99 fail without one.
  for (const Case& c : cases) {
    log.clear();
    RawGate gate(c.text, c.dataType);
    EXPECT_EQ(Parse(cmd::kParseGate, gate), c.result) << c.text;
    EXPECT_EQ(gate.station(), c.station) << c.text;
    EXPECT_EQ(gate.area(), c.area) << c.text;
    EXPECT_EQ(gate.address(), c.address) << c.text;
    // Offsets 28 and 32 get 255 and 16 on every case, success or failure.
    EXPECT_EQ(gate.I32(28), 255);
    EXPECT_EQ(gate.I32(32), 16);
    // The context copy is upper-cased even when the text is rejected.
    EXPECT_STREQ(context.Text(ctx::kAddressText), Upper(c.text).c_str());
    if (c.message.empty()) {
      EXPECT_TRUE(log.lines().empty()) << c.text << ": " << log.lines().at(0).text;
    } else {
      EXPECT_EQ(log.lines(), Lines({{kEvent, Expand(c.message, Upper(c.text))}})) << c.text;
    }
  }
}

TEST_F(ParseTest, HostTextKeepsItsCase) {
  char text[] = "01x0017";
  RawGate gate(text, 6);
  EXPECT_EQ(Parse(cmd::kParseGate, gate), 0);
  // Upper-casing works on the context copy; the host's buffer keeps its lower-case x.
  EXPECT_STREQ(text, "01x0017");
}

TEST_F(ParseTest, TextsLongerThan32CharactersAreRefusedWithinTheField) {
  const std::string text = "01X0017" + std::string(40, 'a');
  RawGate gate(text.c_str(), 6);
  // The address field at offset 32 holds 33 bytes, 32 characters and a terminator, so offset 65 is
  // the first byte past it and must survive a 47-character text.
  context.bytes[ctx::kVpiNumber] = 0x3C;  // the byte behind the 33-byte field
  EXPECT_EQ(Parse(cmd::kParseGate, gate), 1);
  EXPECT_EQ(context.bytes[ctx::kVpiNumber], 0x3C);
  const std::string kept = Upper(text.substr(0, 32));
  EXPECT_STREQ(context.Text(ctx::kAddressText), kept.c_str());
  EXPECT_EQ(log.lines(),
            Lines({{kEvent, "ORNDAL: Gate " + kept + ", Parse failed. Address text missing or longer than 32 characters"}}));

  log.clear();
  // ParseBlock runs the same text check first and then adds its own failure line.
  EXPECT_EQ(Parse(cmd::kParseBlock, gate), 1);
  EXPECT_EQ(log.lines().back(), (LogLine{kEvent, Expand(kBlockFailed, kept)}));

  log.clear();
  const std::string text32 = "01X0017" + std::string(25, ' ');
  RawGate exactly32(text32.c_str(), 6);
  // Thirty-two characters fit in the field, so no length message is logged; the trailing blanks
  // make a wrong-length address that is refused silently.
  EXPECT_EQ(Parse(cmd::kParseGate, exactly32), 1);
  EXPECT_TRUE(log.lines().empty());  // 32 characters fit: a wrong length, rejected silently

  log.clear();
  RawGate missing(nullptr, 6);
  EXPECT_EQ(Parse(cmd::kParseGate, missing), 1);
  EXPECT_EQ(log.lines(),
            Lines({{kEvent, "ORNDAL: Gate , Parse failed. Address text missing or longer than 32 characters"}}));
}

TEST_F(ParseTest, ParseBlockAppliesTheBlockRules) {
  struct Case {
    const char* text;
    int32_t dataType, itemCount;
    int result;
    std::vector<std::string> messages;  // formats; %s filled as the rule says
  };
  // For V, counts up to 128 pass and 129 fails silently. Bit areas need a start and a count that
  // are multiples of 8, the count at most 2048: start 9 (01X0011) logs kBlockStart and count 12
  // logs kBlockLength. A count above 2048 fails silently before the start is checked, since
  // 01X0011 with 2049 logs nothing.
  const Case cases[] = {
      {"01V00001", 1, 128, 0, {}},
      {"01V00001", 1, 129, 1, {}},
      {"01V00003", 6, 5, 0, {}},  // any start, any gate type
      {"01X0010", 0, 16, 0, {}},
      {"01X0011", 6, 16, 1, {kBlockStart}},
      {"01X0010", 6, 12, 1, {kBlockLength}},
      {"01X0011", 6, 12, 1, {kBlockStart}},
      {"01X0000", 6, 2048, 0, {}},
      {"01X0000", 6, 2056, 1, {}},
      {"01X0011", 6, 2049, 1, {}},
      {"01X1770", 6, 2048, 0, {}},
      {"01C0000", 6, 0, 0, {}},
      {"01V00000", 1, 0, 0, {}},
      {"01X00010", 6, 8, 1, {kBlockFailed}},
      {"01Z0010", 6, 8, 1, {kIllegalType, kBlockFailed}},
      {"01x0011", 6, 16, 1, {kBlockStart}},
      {"01x0018", 6, 16, 1, {kBlockFailed}},
      // Transfers refuse negative counts, so blocks do too.
      {"01V00001", 1, -1, 1, {"ORNDAL: Gate %s, Block Parse failed. Negative item count -1"}},
      {"01X0010", 6, -8, 1, {"ORNDAL: Gate %s, Block Parse failed. Negative item count -8"}},
  };
  for (const Case& c : cases) {
    log.clear();
    RawGate gate(c.text, c.dataType, c.itemCount);
    EXPECT_EQ(Parse(cmd::kParseBlock, gate), c.result) << c.text << " " << c.itemCount;
    std::vector<LogLine> expected;
    for (const std::string& format : c.messages) {
      // The two "ORNDA: " messages show the host's own text; the others the upper-cased copy.
      const bool hostText = format.rfind("ORNDA: ", 0) == 0;
      expected.push_back({kEvent, Expand(format, hostText ? c.text : Upper(c.text))});
    }
    EXPECT_EQ(log.lines(), expected) << c.text << " " << c.itemCount;
  }
}

TEST_F(ParseTest, GateTypeRuleIsLiftedOnlyInsideParseBlock) {
  RawGate block("01V00001", 6, 4);
  // ParseBlock lifts the gate-type rule for its own parse, so a V gate with type 6 passes here and
  // fails again in ParseGate right after.
  EXPECT_EQ(Parse(cmd::kParseBlock, block), 0);
  RawGate single("01V00001", 6);
  EXPECT_EQ(Parse(cmd::kParseGate, single), 1);  // the flag is down again
}

TEST_F(ParseTest, ABlockParseOnOneThreadDoesNotLiftTheRuleOnAnother) {
  // A V gate with the bit gate type: only the gate-type rule rejects it.
  RawContext otherContext = context;
  std::atomic<bool> stop{false};
  // The other thread parses a valid bit block over and over on its own context copy, so the lifted
  // rule is in effect there while this thread parses.
  std::thread blocks([&] {
    RawGate gate("01X0010", 6, 16);
    while (!stop) CallVpi(otherContext.data(), cmd::kParseBlock, 7, gate.data());
  });
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    RawGate gate("01V00001", 6);
    accepted += Parse(cmd::kParseGate, gate) == 0;
  }
  stop = true;
  blocks.join();
  // None of the 20000 single parses may pass, which shows a lift on one thread is not seen by
  // another.
  EXPECT_EQ(accepted, 0);
}
