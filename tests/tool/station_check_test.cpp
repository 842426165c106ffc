// The station file check, line by line, against what an engineer meant.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/orndal/host/station_check.h"

namespace orndal::tool {
namespace {

// The lines of each finding, and whether the check counts them as faults.
std::vector<int> FaultLines(const StationFileCheck& check) {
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
  const StationFileCheck check = CheckStationLines("01=192.168.1.20\r\n 02 = 192.168.1.21\n19=10.0.0.1\n\n\n");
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
