// The live poll table within a terminal of any size: the screen's lines as
// a function of the rows, the width and the height.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/orndal/output/text_table.h"
#include "tools/orndal/poll/poll_view.h"

namespace orndal::tool {
namespace {

const std::vector<std::string> kHeadings = {"GATE",  "ELEMENT", "VALUE",     "HEX",  "LAST CHANGE",
                                            "GOOD",  "BAD",     "LAST READ", "TOOK", "STATE"};

PollCells Row(int n, const std::string& state = "ok") {
  char gate[16];
  char element[16];
  std::snprintf(gate, sizeof gate, "01V%05o", 02000 + n);
  std::snprintf(element, sizeof element, "V%o", 02000 + n);
  return {gate, element, std::to_string(100 * n), "0x0064", "06:01:23.919", "412", "0", "06:08:15.120", "0.52 ms",
          state};
}

LiveScreen Screen(int rows, int messages = 0) {
  LiveScreen screen;
  screen.heading = "Polling " + std::to_string(rows) + " gates on 2 stations every 1000 ms";
  screen.sample = "sample 12 of 100";
  screen.hint = "  (Ctrl-C stops)";
  for (int n = 0; n < rows; ++n) screen.rows.push_back(Row(n));
  for (int m = 0; m < messages; ++m) {
    screen.messages.push_back("06:08:1" + std::to_string(m) + ".000 [8] ORNDAL: Read Retry " + std::to_string(m + 1));
  }
  return screen;
}

// The headings of the table's heading line, the second line of the screen.
std::set<std::string> HeadingsShown(const std::vector<std::string>& lines) {
  std::set<std::string> shown;
  if (lines.size() < 2) return shown;
  for (const std::string& heading : kHeadings) {
    if (lines[1].find(heading) != std::string::npos) shown.insert(heading);
  }
  return shown;
}

std::string Show(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const std::string& line : lines) out << "|" << line << "|\n";
  return out.str();
}

struct SizeCase {
  int width;
  int height;
  int rows;
  int messages;
  size_t rowsShown;              // table rows on the screen
  int more;                      // the count in "... and N more rows"; 0: no such line
  std::set<std::string> absent;  // headings left out
};

TEST(PollScreen, FitsEveryTerminalSize) {
  const std::set<std::string> none;
  const SizeCase cases[] = {
      // A wide and tall window shows everything, the driver's messages too.
      {200, 60, 30, 3, 30, 0, none},
      // PuTTY's default: the time of the last read goes first.
      {80, 24, 3, 0, 3, 0, {"LAST READ"}},
      {80, 24, 30, 0, 21, 9, {"LAST READ"}},
      // The rows take the lines before the driver's messages do.
      {80, 24, 21, 4, 21, 0, {"LAST READ"}},
      {80, 20, 30, 0, 17, 13, {"LAST READ"}},
      {40, 10, 30, 0, 7, 23, {"LAST READ", "HEX", "TOOK", "LAST CHANGE", "GOOD"}},
      {30, 8, 4, 0, 4, 0, {"LAST READ", "HEX", "TOOK", "LAST CHANGE", "GOOD", "BAD", "ELEMENT"}},
      {20, 3, 30, 0, 0, 30, {"LAST READ", "HEX", "TOOK", "LAST CHANGE", "GOOD", "BAD", "ELEMENT"}},
      {20, 2, 30, 0, 0, 0, {"LAST READ", "HEX", "TOOK", "LAST CHANGE", "GOOD", "BAD", "ELEMENT"}},
      {12, 1, 30, 0, 0, 0, {}},
      {2, 5, 3, 0, 0, 0, {}},  // one column: every line is a cut
      {1, 24, 3, 0, 0, 0, {}},
      {80, 0, 3, 0, 0, 0, {}},
  };
  for (const SizeCase& c : cases) {
    const std::vector<std::string> lines = LayOutLiveScreen(Screen(c.rows, c.messages), c.width, c.height);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.rows) +
                 " rows\n" + Show(lines));
    ASSERT_LE(lines.size(), static_cast<size_t>(std::max(c.height, 0)));
    for (const std::string& line : lines) {
      // The last column stays free: some consoles wrap as soon as it is written.
      EXPECT_LT(TextWidth(line), static_cast<size_t>(c.width));
    }
    if (c.width < 2 || c.height < 1) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    // The heading is the first line, and the only one.
    if (c.width > 8) {
      EXPECT_EQ(lines[0].rfind("Polling", 0), 0u);
    }
    for (size_t n = 1; n < lines.size(); ++n) EXPECT_EQ(lines[n].find("Polling"), std::string::npos);
    size_t rowsShown = 0;
    for (const std::string& line : lines) rowsShown += line.rfind("01V0", 0) == 0;
    EXPECT_EQ(rowsShown, c.rowsShown);
    const std::string more = "... and " + std::to_string(c.more) + " more rows";
    if (c.more > 0) {
      EXPECT_EQ(lines.back(), CutToWidth(more, static_cast<size_t>(c.width - 1)));
      EXPECT_EQ(lines.size(), static_cast<size_t>(c.height)) << "every line is used";
    } else {
      EXPECT_EQ(lines.back().find("more row"), std::string::npos);
    }
    if (c.width >= 20 && c.height >= 2) {
      std::set<std::string> absent;
      for (const std::string& heading : kHeadings) {
        if (HeadingsShown(lines).count(heading) == 0) absent.insert(heading);
      }
      EXPECT_EQ(absent, c.absent);
    }
  }
}

TEST(PollScreen, ColumnsGiveWayInOrderAndGateAndValueStay) {
  // Narrowing the terminal a column at a time: the order the headings go in.
  const LiveScreen screen = Screen(3);
  std::vector<std::string> gone;
  for (int width = 140; width >= 16; --width) {
    const std::set<std::string> shown = HeadingsShown(LayOutLiveScreen(screen, width, 24));
    ASSERT_TRUE(shown.count("GATE") == 1 && shown.count("VALUE") == 1) << width;
    for (const std::string& heading : kHeadings) {
      if (shown.count(heading) == 0 && std::find(gone.begin(), gone.end(), heading) == gone.end()) {
        gone.push_back(heading);
      }
    }
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"LAST READ", "HEX", "TOOK", "LAST CHANGE", "GOOD", "BAD", "ELEMENT",
                                            "STATE"}));
}

TEST(PollScreen, ALongStateIsCutToTheRoomLeftAndTheHeadingKeepsItsSample) {
  LiveScreen screen = Screen(2);
  screen.rows[1] = Row(1, "failed: station 01 (127.0.0.2) not answering, attempt 3 of 20");
  const std::vector<std::string> lines = LayOutLiveScreen(screen, 80, 24);
  SCOPED_TRACE(Show(lines));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Polling 2 gates on 2 stations every 1000 ms: sample 12 of 100  (Ctrl-C stops)");
  // For 16 characters of the state at least, HEX goes too; the rest of the
  // line is the state's, cut.
  EXPECT_EQ(HeadingsShown(lines), (std::set<std::string>{"GATE", "ELEMENT", "VALUE", "LAST CHANGE", "GOOD", "BAD",
                                                         "TOOK", "STATE"}));
  EXPECT_EQ(lines[3].find("failed: station 01"), lines[1].find("STATE"));
  EXPECT_EQ(lines[3].back(), '~') << "the state is cut, and says so";
  EXPECT_EQ(TextWidth(lines[3]), 79u);

  // Narrower, the hint goes first, then the heading is cut and its sample kept.
  EXPECT_EQ(LayOutLiveScreen(screen, 70, 5)[0], "Polling 2 gates on 2 stations every 1000 ms: sample 12 of 100");
  EXPECT_EQ(LayOutLiveScreen(screen, 30, 5)[0], "Polling 2 ~: sample 12 of 100");
  EXPECT_EQ(LayOutLiveScreen(screen, 20, 5)[0], "Polling 2 gates on~");
}

TEST(PollScreen, TheLatestDriverMessagesTakeTheLinesLeft) {
  // 3 rows: 5 lines; of the 3 left, the heading of the messages and the 2 latest.
  const std::vector<std::string> lines = LayOutLiveScreen(Screen(3, 5), 80, 8);
  SCOPED_TRACE(Show(lines));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[5], "Driver messages:");
  EXPECT_NE(lines[6].find("Read Retry 4"), std::string::npos);
  EXPECT_NE(lines[7].find("Read Retry 5"), std::string::npos);
  // A single line left holds no messages.
  const std::vector<std::string> full = LayOutLiveScreen(Screen(3, 5), 80, 6);
  EXPECT_EQ(full.size(), 5u) << Show(full);
}

TEST(TextTable, FitCutsMarkedCellsFromTheRightAndKeepsRenderAsItWas) {
  TextTable table({"NAME", ">N", "NOTE"});
  table.Add({"alpha", "1", "a long note that does not fit"});
  table.Add({"β", "22", "short"});
  EXPECT_EQ(table.Render(), "NAME    N  NOTE\nalpha   1  a long note that does not fit\nβ      22  short\n");
  const std::vector<ColumnFit> fits = {{0, 0}, {1, 0}, {0, 6}};
  // Cutting NOTE to 14 characters is enough for 25.
  EXPECT_EQ(table.Fit(25, fits),
            (std::vector<std::string>{"NAME    N  NOTE", "alpha   1  a long note t~", "β      22  short"}));
  // For 15, N goes, and NOTE is cut to 8 (no shorter than its 6).
  EXPECT_EQ(table.Fit(15, fits), (std::vector<std::string>{"NAME   NOTE", "alpha  a long ~", "β      short"}));
  // Nothing else may go: the lines themselves are cut.
  EXPECT_EQ(table.Fit(8, fits), (std::vector<std::string>{"NAME   ~", "alpha  ~", "β      ~"}));
}

}  // namespace
}  // namespace orndal::tool
