// The command line as a function: each run parses into objects of its own,
// so that one process can run it again and again (as a test or another front
// end does) and nothing of one run reaches the next.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/orndal/cli.h"
#include "tools/orndal/exit_codes.h"

namespace orndal::tool {
namespace {

struct LineRun {
  int exitCode;
  std::string err;
};

LineRun RunLine(std::vector<std::string> words) {
  words.insert(words.begin(), "orndal");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  testing::internal::CaptureStderr();
  const int exitCode = RunCommandLine(static_cast<int>(argv.size()), argv.data());
  return {exitCode, testing::internal::GetCapturedStderr()};
}

TEST(CommandLine, RunsTwiceInOneProcessWithTheSecondRunsOptionsOnly) {
  const std::string badBlock =
      "orndal: error: --block takes a number from 1 to 2048, not '0'\nTry 'orndal read --help'.\n";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const LineRun refused = RunLine({"read", "--block", "0", "V2000"});
    EXPECT_EQ(refused.exitCode, kExitUsage);
    EXPECT_EQ(refused.err, badBlock);
  }
  // A good --block now, and the earlier runs' bad one is not checked again.
  const LineRun badType = RunLine({"read", "--block", "4", "--type", "nope", "V2000"});
  EXPECT_EQ(badType.exitCode, kExitUsage);
  EXPECT_EQ(badType.err.rfind("orndal: error: --type is one of ", 0), 0u) << badType.err;
  EXPECT_NE(badType.err.find(", not 'nope'\nTry 'orndal read --help'.\n"), std::string::npos) << badType.err;
  // --station texts of one run are not those of the next.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const LineRun twice = RunLine({"read", "--station", "01=127.0.0.2", "--station", "01=127.0.0.3", "V2000"});
    EXPECT_EQ(twice.exitCode, kExitUsage);
    EXPECT_EQ(twice.err, "orndal: error: --station names station 01 twice\nTry 'orndal read --help'.\n");
  }
}

}  // namespace
}  // namespace orndal::tool
