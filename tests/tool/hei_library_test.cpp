// Which HEI library the driver talks through, as the tool tells it: 'orndal
// info' names the file and, for ours, the version of the wire protocol it
// speaks; a station that let every attempt time out gets a hint that fits the
// library loaded (with ours: failure_test.cpp, the station that does not answer).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "wire/ccm_wire.h"
#include "tool_harness.h"

namespace orndal_tool_test {
namespace {

namespace fs = std::filesystem;

// What follows "HEI:" and its blanks on the line that starts with it.
std::string HeiFile(const std::string& out) {
  for (const std::string& line : Lines(out)) {
    if (line.rfind("HEI:", 0) == 0) return line.substr(line.find_first_not_of(' ', 4));
  }
  return "";
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code failure;
  return fs::equivalent(a, b, failure) && !failure;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ToolHeiLibrary, InfoNamesOurLibraryAndItsWireProtocolVersion) {
  const RunResult result = RunTool({"info"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(SameFile(HeiFile(result.out), ORNDAL_HEI_LIBRARY)) << result.out;
  EXPECT_TRUE(Has(result.out, "this project's HEI library, wire protocol version " +
                                  std::to_string(hei::wire::kVersion) + " "))
      << result.out;
}

class ToolTimeoutHint : public ToolTest {};

TEST_F(ToolTimeoutHint, IsNotGivenWhenTheStationAnsweredAtAll) {
  // The first attempt times out (its four sends go unanswered), the others
  // end in the refusal.
  dl205sim::Faults silentThenRefusing;
  silentThenRefusing.errorStatus = 1;
  silentThenRefusing.silentRequests = 4;
  station(2).SetFaults(silentThenRefusing);
  const RunResult result = Run({"read", "02V00000", "--timeout", "50", "-v"});
  EXPECT_EQ(result.exitCode, 1);
  ASSERT_TRUE(Has(result.err, "Read Request Failed. Timeout error. VPI 1, Station 2")) << result.err;
  ASSERT_TRUE(Has(result.err, "Read Request Failed. VPI 1, Station 2 rc = 9001H")) << result.err;
  EXPECT_FALSE(Has(result.err, "hint: every attempt timed out")) << result.err;
}

// A copy of the driver beside another HEI library, which it loads in place of
// ours: the seven functions, no HEIWireProtocolVersion, and no request answered.
class ToolWithOtherHeiLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(ORNDAL_DRIVER, driver_);
    fs::copy_file(ORNDAL_OTHER_HEI_LIBRARY, hei_);
  }

  TempDir dir_;
  const std::string driver_ = (dir_.path() / fs::path(ORNDAL_DRIVER).filename()).string();
  const std::string hei_ = (dir_.path() / fs::path(ORNDAL_HEI_LIBRARY).filename()).string();
};

TEST_F(ToolWithOtherHeiLibrary, InfoSaysItIsNotOurs) {
  const RunResult result = RunTool({"info", "--driver", driver_});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(SameFile(HeiFile(result.out), hei_)) << result.out;
  EXPECT_TRUE(Has(result.out, "not this project's HEI library")) << result.out;
  EXPECT_TRUE(Has(result.out, "exports all seven functions the driver imports")) << result.out;
  EXPECT_FALSE(Has(result.out, "wire protocol version")) << result.out;
}

TEST_F(ToolWithOtherHeiLibrary, TimeoutHintNamesOnlyTheUnreachableModule) {
  dir_.Write("ornDAL01.int", "01=127.0.0.2\n");
  const RunResult result = RunTool({"read", "01V00000", "--driver", driver_, "--dir", dir_.path().string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(Has(result.err, "hint: every attempt timed out: nothing answers at 127.0.0.2:")) << result.err;
  EXPECT_TRUE(Has(result.err, "The HEI library loaded: " + hei_)) << result.err;
  EXPECT_FALSE(Has(result.err, "real module")) << result.err;
}

}  // namespace
}  // namespace orndal_tool_test
