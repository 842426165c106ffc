// What the driver's messages say about a transfer: attempts, retries, codes.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tools/orndal/host/transfer_messages.h"

namespace orndal::tool {
namespace {

// Each driver message is parsed into a station and either a time-out flag or a result code. 'rc =
// 9001H' is hexadecimal and gives 0x9001.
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
  // A failure report that carries a gate is not a retry line, so ParseRetry gives nothing.
  EXPECT_FALSE(ParseRetry("ORNDAL: Read Failed. VPI 1, Gate 01V00000 rc=2"));
  // For 0x9123 the words name status 0x123, the code without its leading 9.
  EXPECT_NE(ResultCodeWords(0x9123).find("status 0x123"), std::string::npos);
}

}  // namespace
}  // namespace orndal::tool
