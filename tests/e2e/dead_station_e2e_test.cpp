// Bad news fast: a Read or Write of a station that does not answer ends
// within 20 x (device time-out + 100 ms) + 20 %. The driver makes its 20
// attempts; the HEI library sends the first one's request 1 + 3 times and,
// the station having gone quiet, every later one once.
#include <chrono>

#include "e2e_fixture.h"

namespace {

using e2e::E2eTest;
using e2e::Instance;

struct DeadStationCase {
  const char* what;
  int32_t command;
  const char* gate;
  int32_t dataType;
  const char* failedLine;
};

void PrintTo(const DeadStationCase& c, std::ostream* out) { *out << c.what; }

class DeadStationTest : public E2eTest, public ::testing::WithParamInterface<DeadStationCase> {};

TEST_P(DeadStationTest, EndsWithinTwentyTimeOutsAndPauses) {
  const DeadStationCase& c = GetParam();
  dl205sim::Faults silent;
  silent.silent = true;
  StartStations(1, silent);
  WriteStationFile(4, Served());
  Instance driver(4);
  constexpr uint16_t kTimeoutMs = 50;
  ASSERT_EQ(driver.Init(kTimeoutMs), 0);
  orndal::GateAddress gate;
  ASSERT_EQ(driver.Parse(c.gate, c.dataType, 0, &gate), 0);

  uint16_t values[2] = {0, 1};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(driver.Transfer(c.command, c.gate, gate, c.dataType, 1, values), 2);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const double bound = 20 * (kTimeoutMs + 100) / 1000.0 * 1.2;
  EXPECT_LT(seconds, bound) << c.what;
  EXPECT_EQ(messages_.count("Timeout error"), 20u);
  EXPECT_EQ(messages_.count(c.failedLine), 1u);
  // 4 sends for the first attempt (the driver's retries argument is 3), then 1 for each of 19.
  dl205sim::Station& station = simulator_.station(0);
  EXPECT_TRUE(test_support::WaitFor([&] { return station.stats().requests >= 23; }));
  EXPECT_EQ(station.stats().requests, 23u);
  std::cout << c.what << ": " << seconds << " s (bound " << bound << " s), " << station.stats().requests
            << " datagrams\n";
  EXPECT_EQ(driver.Shutdown(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ReadAndWrite, DeadStationTest,
    ::testing::Values(DeadStationCase{"read of a V word", ORNDAL_CMD_READ, "01V02000", 1,
                                      "Read Failed. VPI 4, Gate 01V02000 rc=2"},
                      DeadStationCase{"write of a bit (its pre-read)", ORNDAL_CMD_WRITE, "01C0005", 6,
                                      "Write Failed. VPI 4, Gate 01C0005 rc=2"}));

}  // namespace
