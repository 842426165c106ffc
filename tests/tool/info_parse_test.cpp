// info, stations and parse: what the driver says about itself, its station
// file and gate texts, as the tool shows it.
#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tool_harness.h"

namespace orndal_tool_test {
namespace {

// The code page 437 bytes of the banner and the characters they stand for.
const std::map<unsigned char, std::string> kBannerGlyphs = {
    {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"}, {0xD9, "┘"}, {0xC4, "─"},
    {0xB3, "│"}, {0xDB, "█"}, {0xB2, "▓"}, {0xB1, "▒"}, {0xB0, "░"},
};

// info shows the driver's name, its context size per instance and its banner. The banner is
// converted from the bytes kBannerGlyphs lists into UTF-8 characters.
TEST(ToolInfo, ShowsNameContextSizeAndTheBannerInUtf8) {
  const RunResult shown = RunTool({"info"});
  const RunResult raw = RunTool({"info", "--raw"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_NE(shown.out.find("Name:     Koyo TCP/IP\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Context:  2027 bytes per instance\n"), std::string::npos) << shown.out;

  // The raw banner, each byte above 0x7F turned into its character, is what
  // the tool shows; the raw output holds no byte the table lacks.
  std::string converted;
  // ASCII bytes pass through unchanged. Any byte above 0x7F that the table lacks fails the test at
  // once.
  for (char c : raw.out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      converted += c;
      continue;
    }
    const auto glyph = kBannerGlyphs.find(byte);
    ASSERT_NE(glyph, kBannerGlyphs.end()) << "unexpected banner byte " << int(byte);
    converted += glyph->second;
  }
  // Both outputs are compared from the newline after the "Banner:" heading to their end, so only
  // the banner lines must match.
  const size_t headerEnd = converted.find("Banner:");
  ASSERT_NE(headerEnd, std::string::npos);
  const size_t rawBanner = converted.find('\n', headerEnd);
  const size_t shownBanner = shown.out.find('\n', shown.out.find("Banner:"));
  EXPECT_EQ(shown.out.substr(shownBanner), converted.substr(rawBanner));

  // The frame is a corner, 60 horizontal lines and a corner: 62 characters, the width the next
  // test checks on the raw maker line.
  std::string top = "┌", bottom = "└";
  for (int i = 0; i < 60; ++i) top += "─", bottom += "─";
  top += "┐", bottom += "┘";
  const auto lines = Lines(shown.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), top), lines.end()) << shown.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), bottom), lines.end()) << shown.out;
  EXPECT_NE(shown.out.find("░ O R N D A L ░"), std::string::npos);
}

TEST(ToolInfo, BannerMakerLineShowsTheVersionThatVersionOptionPrints) {
  const RunResult version = RunTool({"--version"});
  const RunResult raw = RunTool({"info", "--raw"});
  ASSERT_EQ(version.exitCode, 0) << version.err;
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  const auto versionLines = Lines(version.out);
  ASSERT_EQ(versionLines.size(), 1u) << version.out;
  // The number is whatever follows the first blank. The assertion then checks that the whole line
  // is exactly "orndal " and that number.
  const std::string number = versionLines[0].substr(versionLines[0].find(' ') + 1);
  ASSERT_EQ(versionLines[0], "orndal " + number);

  // After the heading line the banner's empty first line, then its six; the
  // fifth names maker and version.
  const auto lines = Lines(raw.out);
  const auto heading =
      std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Banner:", 0) == 0; });
  // From the heading come the empty line and then six banner lines, so at least 8 lines must
  // remain from the heading on.
  ASSERT_GE(lines.end() - heading, 8) << raw.out;
  // heading + 1 is the empty line, + 2 the first banner line, so + 6 is the fifth, which names
  // maker and version.
  const std::string maker = *(heading + 6);
  // In raw output each character is one byte: a side bar byte at 0 and at 61, and 60 bytes between
  // them.
  ASSERT_EQ(maker.size(), 62u) << maker;
  const std::string bar = "\xB3";
  ASSERT_EQ(maker.substr(0, 1), bar);
  ASSERT_EQ(maker.substr(61), bar);
  // Trims the blanks between the bars: the first non-blank from index 1, the last at or before
  // index 60.
  const size_t first = maker.find_first_not_of(' ', 1);
  const std::string text = maker.substr(first, maker.find_last_not_of(' ', 60) + 1 - first);
  const std::string suffix = " version " + number;
  // The text must end in " version N" and hold something before it, the maker's name.
  EXPECT_TRUE(text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
      << "maker line '" << text << "' does not end in '" << suffix << "'";
}

class ToolStations : public ToolTest {};

TEST_F(ToolStations, PrintsTheTableAndTheDriversMessagesAboutBadLines) {
  dir_.Write("ornDAL03.int", "01=" + AddressOf(1) + "\n" + "25=10.0.0.1\n" + "04=300.1.1.1\n" + "17 = 127.0.9.9\n");
  const RunResult result = Run({"stations", "--vpi", "3"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto rows = TableRows(result.out, "01");
  ASSERT_EQ(rows.size(), 1u) << result.out;
  EXPECT_EQ(rows[0][1], AddressOf(1));
  // Blanks are dropped: "17 = 127..." reads as station 17.
  const auto seventeen = TableRows(result.out, "17");
  ASSERT_EQ(seventeen.size(), 1u) << result.out;
  EXPECT_EQ(seventeen[0][1], "127.0.9.9");
  EXPECT_TRUE(TableRows(result.out, "04").empty()) << result.out;
  EXPECT_NE(result.out.find("2 stations configured."), std::string::npos) << result.out;
  EXPECT_NE(result.out.find((dir_.path() / "ornDAL03.int").string()), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("[32] OrnDAL: Illegat Plc Address in ornDAL03.int file"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("[32] ORNDAL: Illegal IP Address (300.1.1.1) In Init File ornDAL03.int"),
            std::string::npos)
      << result.err;
}

class ToolParse : public ToolTest {};

// The expected cells of one accepted gate's row: station, area letters, the area code the driver
// gives, bit or word kind, octal element and item count.
struct GoodGate {
  const char* text;
  const char* extra;  // an option, or ""
  int station;
  const char* letters;
  int code;
  const char* kind;
  const char* octal;
  int items;
};

// Each accepted gate gives exactly one row. The decimal column is derived from the octal one by
// stoi in base 8, so 41237 gives 17055 and 17 gives 15.
TEST_F(ToolParse, AcceptedGatesShowStationAreaAndAddressInOctalAndDecimal) {
  const GoodGate cases[] = {
      {"01X0017", "", 1, "X", 20, "bit", "17", 1},
      {"01x0017", "", 1, "X", 20, "bit", "17", 1},
      {"02V41237", "", 2, "V", 100, "word", "41237", 1},
      {"02GX3777", "", 2, "GX", 10, "bit", "3777", 1},
      {"01CT0377", "", 1, "CT", 90, "bit", "377", 1},
      {"01C0377", "", 1, "C", 60, "bit", "377", 1},
      {"01T7777", "", 1, "T", 80, "bit", "7777", 1},
      {"02Y0020", "--block=16", 2, "Y", 50, "bit", "20", 16},
      {"01V00001", "--block=128", 1, "V", 100, "word", "1", 128},
  };
  for (const GoodGate& gate : cases) {
    SCOPED_TRACE(gate.text);
    std::vector<std::string> arguments = {"parse", gate.text};
    // Only rows with an option, such as --block=16, pass one.
    if (*gate.extra != '\0') arguments.push_back(gate.extra);
    const RunResult result = Run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto rows = TableRows(result.out, gate.text);
    ASSERT_EQ(rows.size(), 1u) << result.out;
    const std::vector<std::string> expected = {gate.text,
                                               std::to_string(gate.station),
                                               AddressOf(gate.station),
                                               gate.letters,
                                               std::to_string(gate.code),
                                               gate.kind,
                                               gate.octal,
                                               std::to_string(std::stoi(gate.octal, nullptr, 8)),
                                               std::to_string(gate.items)};
    EXPECT_EQ(rows[0], expected);
  }
}

// One rejected gate: its text, an optional option, part of the driver's message ("(no message)"
// when the driver says nothing) and part of the tool's hint.
struct BadGate {
  const char* text;
  const char* extra;
  const char* driverSays;  // part of the driver's message, or "(no message)"
  const char* hint;        // part of the hint
};

// A rejection prints "GATE: rejected", the driver's message and the tool's hint on standard
// output, and the command exits with 3.
TEST_F(ToolParse, RejectedGatesShowTheDriversMessagesAndExitWith3) {
  const BadGate cases[] = {
      {"01Z0001", "", "Parse failed. Illegal type", "the areas are GX, X, SP"},
      {"05X0001", "", "Gate 05X0001, Parse failed. Illegal PLC Address", "station 05 has no address"},
      {"01GX4000", "", "Gate 01GX4000 Parse failed. Illegal address", "highest GX element is GX3777"},
      {"1X00017", "", "Illegal PLC Address in Gate 1X00017 .", "two-digit station"},
      {"01X0018", "", "(no message)", "octal"},
      {"01V2000", "", "(no message)", "exactly 5 octal digits"},
      {"25X0001", "", "(no message)", "01 to 19"},
      {"01V02000", "--type=6", "(no message)", "gate type 6 does not fit V"},
      {"01X0011", "--block=16", "ORNDA: gate 01X0011, Block Parse failed. Illegal address", "ends in 0"},
      {"01X0010", "--block=12", "ORNDA: gate 01X0010, Block Parse failed", "multiple of 8"},
  };
  for (const BadGate& gate : cases) {
    SCOPED_TRACE(gate.text);
    std::vector<std::string> arguments = {"parse", gate.text};
    if (*gate.extra != '\0') arguments.push_back(gate.extra);
    const RunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_NE(result.out.find(std::string(gate.text) + ": rejected"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(gate.driverSays), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(gate.hint), std::string::npos) << result.out;
  }
}

// Accepted gates keep their table rows, the rejections are printed after the table, and a single
// rejection still makes the exit code 3.
TEST_F(ToolParse, SeveralGatesGiveOneRowEachAndTheRejectionsAfterThem) {
  const RunResult result = Run({"parse", "01X0017", "01Q0001", "02V00010"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(TableRows(result.out, "01X0017").size(), 1u) << result.out;
  EXPECT_EQ(TableRows(result.out, "02V00010").size(), 1u) << result.out;
  const size_t table = result.out.find("02V00010");
  const size_t rejection = result.out.find("01Q0001: rejected");
  ASSERT_NE(rejection, std::string::npos) << result.out;
  EXPECT_LT(table, rejection);
}

}  // namespace
}  // namespace orndal_tool_test
