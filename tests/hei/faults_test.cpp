// The library against stations that lose, delay and duplicate datagrams:
// a request may time out, but a value it returns is never a wrong one.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "hei_fixture.h"

namespace {

using hei_test::HeiTest;

// A reply held back past the time-out of request N arrives while request
// N+1 for the same word waits; N+1 must return its own, newer value.
TEST_F(HeiTest, ReplyDelayedPastItsTimeOutIsNotTakenForTheNextRequest) {
  dl205sim::Faults slow;
  slow.delayShare = 1;
  slow.delayMinMs = slow.delayMaxMs = 200;
  StartStations(1, slow);
  dl205sim::Station& station = simulator_.station(0);
  station.WriteWord(0x0401, 0x0BAD);

  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, station.address(), 40, 0), HEI_OK);
  uint8_t word[2] = {};
  ASSERT_EQ(HEICCMRequest(&device, 0, 0x31, 0x0401, 2, word), HEI_TIMEOUT);

  // The old reply (0x0BAD) is due 200 ms after request N; N+1's (0x600D)
  // 180 ms after N+1, sent at least 40 ms after N: N's reply arrives first.
  station.WriteWord(0x0401, 0x600D);
  slow.delayMinMs = slow.delayMaxMs = 180;
  station.SetFaults(slow);
  ASSERT_EQ(HEIOpenDevice(&transport_, &device, 2, 1000, 0, 0), HEI_OK);
  ASSERT_EQ(HEICCMRequest(&device, 0, 0x31, 0x0401, 2, word), HEI_OK);
  EXPECT_EQ(word[0] | word[1] << 8, 0x600D);
  EXPECT_EQ(station.stats().repliesSent, 2u) << "both replies went out";
  EXPECT_EQ(station.stats().requests, 2u);
}

// Under loss, duplicates and delays around the time-out, a client writes a
// fresh value before every read, so a stale reply would show as a wrong value.
TEST_F(HeiTest, LossyStationNeverYieldsAWrongValue) {
  dl205sim::Faults lossy;
  lossy.dropRequests = 0.1;
  lossy.dropReplies = 0.1;
  lossy.duplicateReplies = 0.3;
  lossy.delayShare = 0.3;
  lossy.delayMinMs = 5;
  lossy.delayMaxMs = 25;
  StartStations(1, lossy, 20);
  dl205sim::Station& station = simulator_.station(0);

  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, station.address(), 15, 3), HEI_OK);
  std::mt19937 random(20);
  int succeeded = 0;
  int timedOut = 0;
  constexpr int kRounds = 160;
  for (int round = 0; round < kRounds; ++round) {
    struct Target {
      uint8_t dataType;
      uint16_t address;
      uint16_t byteCount;
    };
    static constexpr Target kTargets[] = {{0x31, 0x0401, 2}, {0x31, 0x0401, 8}, {0x32, 0x0101, 1},
                                          {0x33, 0x0181, 16}};
    const Target& target = kTargets[round % 4];
    std::vector<uint8_t> value(target.byteCount);
    for (uint8_t& byte : value) {
      byte = static_cast<uint8_t>(random());
    }
    const int wrote = HEICCMRequest(&device, 1, target.dataType, target.address,
                                    target.byteCount, value.data());
    ASSERT_TRUE(wrote == HEI_OK || wrote == HEI_TIMEOUT) << std::hex << wrote;
    std::vector<uint8_t> expected(target.byteCount);
    for (uint16_t i = 0; i < target.byteCount; ++i) {
      // What the PLC holds now, whether the write got there or not.
      expected[i] = target.dataType == 0x31
                        ? static_cast<uint8_t>(station.ReadWord(target.address + i / 2) >>
                                               (i % 2 * 8))
                        : station.ReadByte(target.dataType, target.address + i);
    }
    if (wrote == HEI_OK) {
      ASSERT_EQ(expected, value) << "round " << round << ": write reported done";
    }
    std::vector<uint8_t> read(target.byteCount, 0);
    const int result =
        HEICCMRequest(&device, 0, target.dataType, target.address, target.byteCount, read.data());
    if (result == HEI_OK) {
      ASSERT_EQ(read, expected) << "round " << round;
      ++succeeded;
    } else {
      ASSERT_EQ(result, HEI_TIMEOUT);
      ++timedOut;
    }
  }
  const dl205sim::StationStats stats = station.stats();
  // The faults did happen, and the library still got most requests through.
  EXPECT_GT(stats.duplicated, 15u);
  EXPECT_GT(stats.delayed, 15u);
  EXPECT_GT(stats.droppedRequests + stats.droppedReplies, 15u);
  EXPECT_GT(succeeded, kRounds / 2);
  std::cout << "reads: " << succeeded << " ok, " << timedOut << " timed out; station: "
            << stats.requests << " requests, " << stats.duplicated << " duplicated, "
            << stats.delayed << " delayed\n";
}

}  // namespace
