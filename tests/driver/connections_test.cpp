/*
 * Exercises the driver's connection life cycle through CallVpi against the HEI double. Init opens
 * the library, then the transport, then one device record per configured station; Shutdown closes
 * them in the same order; WarmStart closes and reopens one station. Tests queue failing results on
 * the double, then check the recorded call sequence, the arguments and record bytes the driver
 * passed, the log lines, and context fields such as the marker at ctx::kCommsOpenMarker. The
 * double is reset between phases so each sequence check sees only the calls of the step under
 * test.
 */
#include "driver_fixture.h"

using hei_double::Call;

namespace {

// Reduces the recorded calls to their kinds so a whole sequence can be compared in one
// expectation.
std::vector<Call> CallSequence() {
  std::vector<Call> calls;
  for (const auto& entry : hei_double::Calls()) calls.push_back(entry.call);
  return calls;
}

// Drops the first log line, which Init writes before any connection work (the version line), so
// expectations list only connection messages; the vector must not be empty.
std::vector<LogLine> AfterVersionLine(const std::vector<LogLine>& lines) {
  return std::vector<LogLine>(lines.begin() + 1, lines.end());
}

}  // namespace

class ConnectionsTest : public DriverTest {
 protected:
  // The warm-start record is 4 bytes holding only the station number, as a 32-bit integer at
  // offset 0.
  int WarmStart(int32_t station) {
    RawRecord<4> params;
    params.PutI32(0, station);
    return CallVpi(context.data(), cmd::kWarmStart, 7, params.data());
  }
  // Shutdown reads no parameter record, so null is passed.
  int Shutdown() { return CallVpi(context.data(), cmd::kShutdown, 7, nullptr); }
};

TEST_F(ConnectionsTest, InitOpensLibraryTransportAndEachConfiguredStationInOrder) {
  // Stations open in ascending station number, not file order: 07 comes first in the file, yet
  // station 3's record and address are the first device open and the first log line below.
  ASSERT_EQ(InitWith("07=10.0.0.7\n03=192.168.0.10\n", 7, 500), 0);

  EXPECT_EQ(CallSequence(), (std::vector<Call>{Call::kOpen, Call::kOpenTransport, Call::kOpenDevice,
                                               Call::kOpenDevice}));
  const auto& calls = hei_double::Calls();
  EXPECT_EQ(calls[0].args, std::vector<int32_t>{2});
  EXPECT_EQ(calls[1].record, TransportRecord());
  EXPECT_EQ(calls[1].args, (std::vector<int32_t>{2, 0}));
  // Only the first four bytes of the transport record carry values; bytes 4 to 71 must be zero, so
  // the driver clears the whole record before filling it.
  const std::vector<uint8_t> transportStart(calls[1].recordBytes.begin(), calls[1].recordBytes.begin() + 4);
  EXPECT_EQ(transportStart, (std::vector<uint8_t>{4, 0, 3, 0}));
  for (size_t i = 4; i < 72; ++i) EXPECT_EQ(calls[1].recordBytes[i], 0) << i;

  // The device open receives the transport record's address cut to 32 bits, so the expected
  // argument is built from TransportRecord() the same way.
  const auto transport = static_cast<int32_t>(reinterpret_cast<uintptr_t>(TransportRecord()));
  EXPECT_EQ(calls[2].record, DeviceRecord(3));
  // The third argument is the device timeout given to Init (500 here) and the fourth the station
  // number, 3.
  EXPECT_EQ(calls[2].args, (std::vector<int32_t>{transport, 2, 500, 3, 0}));
  const std::vector<uint8_t> station3(calls[2].recordBytes.begin(), calls[2].recordBytes.begin() + 8);
  EXPECT_EQ(station3, (std::vector<uint8_t>{0x02, 0x00, 0x70, 0x70, 0xC0, 0xA8, 0x00, 0x0A}));
  // Bytes 8 to 77 of the 78-byte device record must be zero, the same clearing rule as for the
  // transport record.
  for (size_t i = 8; i < 78; ++i) EXPECT_EQ(calls[2].recordBytes[i], 0) << i;
  EXPECT_EQ(calls[3].record, DeviceRecord(7));

  EXPECT_EQ(AfterVersionLine(log.lines()),
            Lines({{kEvent, "ORNDAL: VPI 7. Address 192.168.0.10 open successfully"},
                   {kEvent, "ORNDAL: VPI 7. Address 10.0.0.7 open successfully"},
                   {kEvent, "ORNDAL: Koyo DL 205 TCP/IP Driver loaded ok. VPI 7"}}));
  // The fixture fills the context with 0xCD, so 10000 at the marker can only have been written by
  // a successful Init.
  EXPECT_EQ(context.I32(ctx::kCommsOpenMarker), 10000);
  EXPECT_EQ(context.I32(ctx::kCommsEnabled), 1);
}

// Timeouts below 50 are raised to 50 and larger ones pass through: 0 and 49 become 50, 51 stays
// 51, and 65535 is kept; the value goes both to the device open and into ctx::kDeviceTimeout.
TEST_F(ConnectionsTest, DeviceTimeoutIsRaisedTo50) {
  for (const auto& [given, used] : std::vector<std::pair<uint16_t, int32_t>>{
           {0, 50}, {49, 50}, {50, 50}, {51, 51}, {1000, 1000}, {65535, 65535}}) {
    // Resetting per case makes CallsOf(kOpenDevice).at(0) the open of this round.
    hei_double::Reset();
    ASSERT_EQ(InitWith("01=1.2.3.4\n", 7, given), 0);
    EXPECT_EQ(hei_double::CallsOf(Call::kOpenDevice).at(0).args[2], used) << given;
    EXPECT_EQ(context.U16(ctx::kDeviceTimeout), used);
  }
}

TEST_F(ConnectionsTest, InitWithoutCommunicationsTouchesNoConnectionField) {
  // The station file exists, so an empty call list below comes from the communications flag being
  // 0, not from a missing file.
  dir.Write("ornDAL07.int", "01=1.2.3.4\n");
  const RawContext before = context;
  ASSERT_EQ(Init(7, 0), 0);
  EXPECT_TRUE(hei_double::Calls().empty());
  EXPECT_EQ(context.I32(ctx::kCommsEnabled), 0);
  // The first and last byte of the 20 device records of 78 bytes each, and the other connection
  // fields, must keep their earlier bytes.
  for (size_t i : {ctx::kDeviceTimeout, ctx::kTransport, ctx::kDevices, ctx::kDevices + 20 * 78 - 1,
                   ctx::kCommsOpenMarker, ctx::kSerialHandle}) {
    EXPECT_EQ(context.bytes[i], before.bytes[i]) << i;
  }
  EXPECT_EQ(log.lines().size(), 1u);  // the version line alone
}

TEST_F(ConnectionsTest, LibraryOrTransportFailureStillReturnsZero) {
  // A nonzero library-open result stops Init before the transport is opened, yet Init still
  // returns 0; only the log and the unset marker show the failure.
  hei_double::QueueResults(Call::kOpen, {1});
  ASSERT_EQ(InitWith("01=1.2.3.4\n"), 0);
  EXPECT_EQ(CallSequence(), std::vector<Call>{Call::kOpen});
  EXPECT_EQ(AfterVersionLine(log.lines()),
            Lines({{kDetail, "ORNDAL: Failed to initialize Toolkit VPI 7"},
                   {kEvent, "ORNDAL: Koyo DL 205 TCP/IP Failed to Initialize comms."}}));
  EXPECT_NE(context.I32(ctx::kCommsOpenMarker), 10000);

  hei_double::Reset();
  log.clear();
  hei_double::QueueResults(Call::kOpenTransport, {5});
  // The station file written by InitWith is still in the directory, so Init alone reuses it.
  ASSERT_EQ(Init(7, 1), 0);
  EXPECT_EQ(CallSequence(), (std::vector<Call>{Call::kOpen, Call::kOpenTransport}));
  EXPECT_EQ(AfterVersionLine(log.lines()),
            Lines({{kDetail, "ORNDAL: Failed to Open Socket. VPI 7"},
                   {kEvent, "ORNDAL: Koyo DL 205 TCP/IP Failed to Initialize comms."}}));
  EXPECT_NE(context.I32(ctx::kCommsOpenMarker), 10000);
  // Shutdown then closes nothing.
  hei_double::Reset();
  // The marker was never set to 10000, so Shutdown makes no close call, not even for the library
  // that did open.
  EXPECT_EQ(Shutdown(), 0);
  EXPECT_TRUE(hei_double::Calls().empty());
}

TEST_F(ConnectionsTest, AFailedDeviceDoesNotFailInitAndIsStillClosedAtShutdown) {
  // Only the first device open fails; the log shows rc=8006 for the result 0x18006, so the message
  // drops the high part of the code.
  hei_double::QueueResults(Call::kOpenDevice, {0x18006});
  ASSERT_EQ(InitWith("02=10.0.0.2\n05=10.0.0.5\n"), 0);
  EXPECT_EQ(AfterVersionLine(log.lines()),
            Lines({{kEvent, "ORNDAL: Failed to open IP 10.0.0.2. VPI 7, rc=8006"},
                   {kEvent, "ORNDAL: VPI 7. Address 10.0.0.5 open successfully"},
                   {kEvent, "ORNDAL: Koyo DL 205 TCP/IP Driver loaded ok. VPI 7"}}));

  hei_double::Reset();
  log.clear();
  hei_double::QueueResults(Call::kCloseDevice, {0x55});
  // A failed open still counts at shutdown: station 2 is closed first, and when that close fails
  // Shutdown returns 1 and makes no further close call, leaving the marker at 10000.
  EXPECT_EQ(Shutdown(), 1);
  EXPECT_EQ(CallSequence(), std::vector<Call>{Call::kCloseDevice});
  EXPECT_EQ(hei_double::Calls()[0].record, DeviceRecord(2));
  EXPECT_EQ(log.lines(), Lines({{kEvent, "ORNDAL: Failed to Close device 2. VPI 7"}}));
  EXPECT_EQ(context.I32(ctx::kCommsOpenMarker), 10000);
}

TEST_F(ConnectionsTest, ShutdownClosesStationsInOrderThenTransportAndLibraryEveryTime) {
  ASSERT_EQ(InitWith("07=10.0.0.7\n03=10.0.0.3\n"), 0);
  // Two rounds without Init between them show Shutdown keeps the marker and records, so repeating
  // it closes everything again with the same result.
  for (int round = 0; round < 2; ++round) {
    hei_double::Reset();
    log.clear();
    EXPECT_EQ(Shutdown(), 0);
    EXPECT_EQ(CallSequence(), (std::vector<Call>{Call::kCloseDevice, Call::kCloseDevice, Call::kCloseTransport,
                                                 Call::kClose}));
    EXPECT_EQ(hei_double::Calls()[0].record, DeviceRecord(3));
    EXPECT_EQ(hei_double::Calls()[1].record, DeviceRecord(7));
    EXPECT_EQ(hei_double::Calls()[2].record, TransportRecord());
    EXPECT_EQ(log.lines(), Lines({{kDetail, "ORNDAL: VPI 7, connection to IP 10.0.0.3 closed successfully"},
                                  {kDetail, "ORNDAL: VPI 7, connection to IP 10.0.0.7 closed successfully"},
                                  {kEvent, "ORNDAL: VPI 7 shutdown successful"}}));
    EXPECT_EQ(context.I32(ctx::kCommsOpenMarker), 10000);
  }
}

TEST_F(ConnectionsTest, NoConfiguredStationStillOpensAndClosesTheTransport) {
  // Station 99 lies outside the table of stations 0 to 19 and is skipped, yet the transport and
  // library are still opened and later closed.
  ASSERT_EQ(InitWith("99=1.2.3.4\n"), 0);
  EXPECT_EQ(CallSequence(), (std::vector<Call>{Call::kOpen, Call::kOpenTransport}));
  EXPECT_EQ(log.lines().back(), (LogLine{kEvent, "ORNDAL: Koyo DL 205 TCP/IP Driver loaded ok. VPI 7"}));
  hei_double::Reset();
  EXPECT_EQ(Shutdown(), 0);
  EXPECT_EQ(CallSequence(), (std::vector<Call>{Call::kCloseTransport, Call::kClose}));
}

TEST_F(ConnectionsTest, WarmStartReopensOneDeviceWithTimeout25) {
  // Station 4's record is copied first so the end of the test can show that reopening station 3
  // writes only station 3's record.
  ASSERT_EQ(InitWith("03=10.0.0.3\n04=10.0.0.4\n", 7, 900), 0);
  const std::vector<uint8_t> station4Before(context.bytes.begin() + ctx::kDevices + 4 * 78,
                                            context.bytes.begin() + ctx::kDevices + 5 * 78);
  hei_double::Reset();
  log.clear();
  EXPECT_EQ(WarmStart(3), 0);
  EXPECT_EQ(CallSequence(), (std::vector<Call>{Call::kCloseDevice, Call::kOpenDevice}));
  EXPECT_EQ(hei_double::Calls()[1].record, DeviceRecord(3));
  // The reopen uses a timeout of 25 whatever Init stored, 900 here.
  EXPECT_EQ(hei_double::Calls()[1].args[2], 25);
  EXPECT_EQ(log.lines(), Lines({{kEvent, "ORNDAL: Warm Start. VPI 7 Station 3"},
                                {kDetail, "ORNDAL: VPI 7, connection to IP 10.0.0.3 closed successfully"},
                                {kEvent, "ORNDAL: VPI 7. Address 10.0.0.3 reconnected successfully"}}));
  const std::vector<uint8_t> station4After(context.bytes.begin() + ctx::kDevices + 4 * 78,
                                           context.bytes.begin() + ctx::kDevices + 5 * 78);
  EXPECT_EQ(station4After, station4Before);
  EXPECT_EQ(context.I32(ctx::kCommsOpenMarker), 10000);
}

TEST_F(ConnectionsTest, WarmStartFailures) {
  ASSERT_EQ(InitWith("03=10.0.0.3\n"), 0);
  hei_double::Reset();
  log.clear();
  // A failed close ends the warm start with 1 before any reopen is tried.
  hei_double::QueueResults(Call::kCloseDevice, {1});
  EXPECT_EQ(WarmStart(3), 1);
  EXPECT_EQ(CallSequence(), std::vector<Call>{Call::kCloseDevice});
  EXPECT_EQ(log.lines(), Lines({{kEvent, "ORNDAL: Warm Start. VPI 7 Station 3"},
                                {kEvent, "ORNDAL: Failed to Close device 3. VPI 7"}}));

  log.clear();
  // The queued close failure was used up above, so this round closes station 3 and fails only at
  // the reopen.
  hei_double::QueueResults(Call::kOpenDevice, {0x8006});
  EXPECT_EQ(WarmStart(3), 1);
  EXPECT_EQ(log.lines().back(), (LogLine{kEvent, "ORNDAL: Failed to open Address 10.0.0.3. VPI 7"}));

  // A station number outside the table reaches nothing.
  for (int32_t station : {-1, 20, 1000}) {
    hei_double::Reset();
    log.clear();
    // Each value is refused before any HEI call, and the message names the allowed range 0..19.
    EXPECT_EQ(WarmStart(station), 1);
    EXPECT_TRUE(hei_double::Calls().empty());
    EXPECT_EQ(log.lines(), Lines({{kEvent, "ORNDAL: Warm Start refused. VPI 7 Station " + std::to_string(station) +
                                               " is not a station number (0..19)"}}));
  }
}

TEST_F(ConnectionsTest, ReInitClearsTheOpenRecordsAndOpensAgain) {
  ASSERT_EQ(InitWith("01=10.0.0.1\n"), 0);
  // Puts a byte into station 1's record as the library might leave it, so the reopen can show Init
  // clears each record before opening it.
  context.bytes[ctx::kDevices + 78 + 40] = 0x99;  // what the library keeps in the record
  hei_double::Reset();
  ASSERT_EQ(Init(7, 1), 0);
  EXPECT_EQ(CallSequence(), (std::vector<Call>{Call::kOpen, Call::kOpenTransport, Call::kOpenDevice}));
  EXPECT_EQ(hei_double::Calls()[2].recordBytes[40], 0);
}

TEST_F(ConnectionsTest, ShutdownBeforeInitOnlyReports) {
  // The message takes the VPI stored in the context at ctx::kVpiNumber, 9 here, not the 7 passed
  // to CallVpi.
  context.PutI32(ctx::kVpiNumber, 9);
  EXPECT_EQ(Shutdown(), 0);
  EXPECT_TRUE(hei_double::Calls().empty());
  EXPECT_EQ(log.lines(), Lines({{kEvent, "ORNDAL: VPI 9 shutdown successful"}}));
}
