// The HEI library against simulated stations over loopback: reads and writes,
// refused requests, time-outs and PLC errors.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "hei_fixture.h"

namespace {

using hei_test::HeiTest;

// Time-out in milliseconds for tests that expect answers; the time-out tests pass 20 or 50 instead
// so they fail fast.
constexpr uint16_t kTimeoutMs = 200;

// One case of the parameterised transfer test. StationBytes treats the address as a word address
// for kVMemory and as a byte address for every other type.
struct Block {
  uint8_t dataType;
  uint16_t address;
  uint16_t byteCount;
};

// gtest calls this to name a failing parameter; the type is printed in hex to match how the cases
// are written.
void PrintTo(const Block& block, std::ostream* out) {
  *out << "type " << std::hex << int(block.dataType) << std::dec << " address " << block.address
       << " bytes " << block.byteCount;
}

class TransferTest : public HeiTest, public ::testing::WithParamInterface<Block> {};

// The bytes a station holds for a block, read through its own memory API.
std::vector<uint8_t> StationBytes(dl205sim::Station& station, const Block& block) {
  // Collects the block in wire order, one byte per step, so the result compares directly with the
  // buffer passed to HEICCMRequest.
  std::vector<uint8_t> bytes;
  for (uint16_t i = 0; i < block.byteCount; ++i) {
    if (block.dataType == dl205sim::kVMemory) {
      // Word memory is little-endian on the wire: byte i comes from word address + i/2. For
      // example, byte 3 of a block at word 1025 is the high byte of word 1026.
      const uint16_t word = station.ReadWord(static_cast<uint16_t>(block.address + i / 2));
      bytes.push_back(static_cast<uint8_t>(i % 2 == 0 ? word : word >> 8));
    } else {
      // Other types hold one byte per address.
      bytes.push_back(station.ReadByte(block.dataType, static_cast<uint16_t>(block.address + i)));
    }
  }
  return bytes;
}

TEST_P(TransferTest, WriteLandsInPlcMemoryAndReadsBack) {
  const Block block = GetParam();
  // A single simulated station at index 0.
  StartStations(1);
  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, simulator_.station(0).address(), kTimeoutMs, 3),
            HEI_OK);

  // Seeded from the block, so each case gets its own pattern that repeats run to run. For example,
  // {0x31, 1025, 2} seeds 1025002.
  std::mt19937 random(block.address * 1000u + block.byteCount);
  std::vector<uint8_t> written(block.byteCount);
  for (uint8_t& byte : written) {
    byte = static_cast<uint8_t>(random() | 1u);  // never 0, so an untouched cell shows
  }
  ASSERT_EQ(HEICCMRequest(&device, 1, block.dataType, block.address, block.byteCount,
                          written.data()),
            HEI_OK);
  // Checked against station memory first, so a write that went nowhere cannot pass just because
  // the read echoes the request.
  EXPECT_EQ(StationBytes(simulator_.station(0), block), written);

  // The read buffer starts at zero, and every written byte is odd, so any byte the read fails to
  // fill shows as a mismatch.
  std::vector<uint8_t> read(block.byteCount, 0);
  ASSERT_EQ(HEICCMRequest(&device, 0, block.dataType, block.address, block.byteCount, read.data()),
            HEI_OK);
  EXPECT_EQ(read, written);
}

// Covers each type at address 1, odd counts such as 3 (half a word) and 255, and the largest
// count, 256. The upper ends match the limits PlcErrorsComeBackAsTheirOwnCodes accepts: 0x31 at
// 17056 with 256 bytes ends at word 17183, 0x32 at 416 x256 ends at 671, and 0x33 at 1280 x256
// ends at 1535.
INSTANTIATE_TEST_SUITE_P(
    EveryDataTypeAndBlockSize, TransferTest,
    ::testing::Values(Block{0x31, 1, 2}, Block{0x31, 1025, 2}, Block{0x31, 769, 256},
                      Block{0x31, 17056, 2}, Block{0x31, 17056, 256}, Block{0x31, 100, 3},
                      Block{0x32, 1, 1}, Block{0x32, 258, 1}, Block{0x32, 257, 128},
                      Block{0x32, 416, 256}, Block{0x33, 1, 1}, Block{0x33, 385, 256},
                      Block{0x33, 1280, 256}, Block{0x33, 801, 32}, Block{0x33, 641, 255}));

TEST_F(HeiTest, ReadReturnsWhatThePlcHolds) {
  StartStations(1);
  dl205sim::Station& station = simulator_.station(0);
  // Written through the station's API, so the read below is the only path through the library.
  station.WriteWord(1025, 0x1234);
  station.WriteWord(1026, 0xABCD);
  station.WriteByte(0x33, 259, 0x81);
  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, station.address(), kTimeoutMs, 3), HEI_OK);

  uint8_t words[4] = {};
  ASSERT_EQ(HEICCMRequest(&device, 0, 0x31, 1025, 4, words), HEI_OK);
  // Each word arrives low byte first: 0x1234 becomes 34 12.
  EXPECT_EQ(std::vector<uint8_t>(words, words + 4), (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB}));
  uint8_t bits = 0;
  ASSERT_EQ(HEICCMRequest(&device, 0, 0x33, 259, 1, &bits), HEI_OK);
  EXPECT_EQ(bits, 0x81);
}

TEST_F(HeiTest, InvalidRequestsAreRefusedBeforeTheWire) {
  StartStations(1);
  HeiDevice device;
  // One send, but time for a loaded machine's station thread to answer it.
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, simulator_.station(0).address(), kTimeoutMs, 0),
            HEI_OK);
  // Large enough that the 257-byte case would not overrun if it were sent.
  uint8_t buffer[300] = {};
  struct Case {
    const char* what;
    int32_t write;
    uint8_t dataType;
    uint16_t byteCount;
    uint8_t* buffer;
  };
  // Each case breaks one rule: a data type just outside 0x31..0x33 or zero, a count of 0 or above
  // 256, a null buffer, or a direction other than 0 and 1.
  const Case cases[] = {
      {"data type 0x30", 0, 0x30, 2, buffer},  {"data type 0x34", 1, 0x34, 2, buffer},
      {"data type 0", 0, 0x00, 2, buffer},     {"byte count 0", 0, 0x31, 0, buffer},
      {"byte count 257", 1, 0x32, 257, buffer}, {"null buffer", 0, 0x33, 1, nullptr},
      {"direction 2", 2, 0x31, 2, buffer},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HEICCMRequest(&device, c.write, c.dataType, 1, c.byteCount, c.buffer),
              HEI_INVALID_REQUEST)
        << c.what;
  }
  // A null device is refused with the same code.
  EXPECT_EQ(HEICCMRequest(nullptr, 0, 0x31, 1, 2, buffer), HEI_INVALID_REQUEST);
  // A valid request afterwards is the first and only datagram the station sees.
  ASSERT_EQ(HEICCMRequest(&device, 0, 0x31, 1, 2, buffer), HEI_OK);
  // Exactly one request counted proves that none of the refused calls put a datagram on the wire.
  EXPECT_EQ(simulator_.station(0).stats().requests, 1u);
  EXPECT_EQ(simulator_.station(0).stats().ignored, 0u);
}

TEST_F(HeiTest, DeviceWithoutAnAddressIsNotInitialised) {
  uint8_t buffer[2] = {};
  HeiDevice neverOpened;
  // Gives the record an address without opening it, so only the missing open distinguishes it from
  // a usable device.
  hei_test::PrepareDevice(neverOpened, {127, 0, 10, 2});
  EXPECT_EQ(HEICCMRequest(&neverOpened, 0, 0x31, 1, 2, buffer), HEI_ADDRESS_NOT_INITIALISED);

  HeiDevice zeroAddress;
  hei_test::PrepareDevice(zeroAddress, {0, 0, 0, 0});
  // Open refuses an all-zero address with the code used for a device that was never opened.
  EXPECT_EQ(HEIOpenDevice(&transport_, &zeroAddress, 2, 50, 3, 0), HEI_ADDRESS_NOT_INITIALISED);
  EXPECT_EQ(HEICCMRequest(&zeroAddress, 0, 0x31, 1, 2, buffer), HEI_ADDRESS_NOT_INITIALISED);

  HeiDevice closed;
  // The open succeeds with no station serving the address, so opening needs no answer from the
  // PLC.
  ASSERT_EQ(hei_test::OpenDevice(transport_, closed, dl205sim::Address{{127, 0, 10, 2}}, 50, 3),
            HEI_OK);
  ASSERT_EQ(HEICloseDevice(&closed), HEI_OK);
  // After close, the request is refused locally rather than sent.
  EXPECT_EQ(HEICCMRequest(&closed, 1, 0x31, 1, 2, buffer), HEI_ADDRESS_NOT_INITIALISED);
  // Closing again, or closing a device that never opened, is harmless.
  EXPECT_EQ(HEICloseDevice(&closed), HEI_OK);
  EXPECT_EQ(HEICloseDevice(&zeroAddress), HEI_OK);
}

TEST_F(HeiTest, ClosedAndReopenedDeviceWorksAgain) {
  StartStations(1);
  simulator_.station(0).WriteWord(5, 0x5A5A);
  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, simulator_.station(0).address(), 50, 3), HEI_OK);
  ASSERT_EQ(HEICloseDevice(&device), HEI_OK);
  // Re-opened from the same record, as a warm start does: bytes 0-7 are still there.
  ASSERT_EQ(HEIOpenDevice(&transport_, &device, 2, kTimeoutMs, 3, 0), HEI_OK);
  uint8_t word[2] = {};
  ASSERT_EQ(HEICCMRequest(&device, 0, 0x31, 5, 2, word), HEI_OK);
  // Reassembles the little-endian word.
  EXPECT_EQ(word[0] | word[1] << 8, 0x5A5A);
}

TEST_F(HeiTest, SilentStationTimesOutAfterEverySend) {
  dl205sim::Faults silent;
  silent.silent = true;
  StartStations(1, silent);
  uint64_t before = 0;
  // Each pass opens a fresh device against the same station, whose request counter keeps growing.
  for (const uint16_t retries : {0, 1, 3}) {
    HeiDevice device;
    ASSERT_EQ(hei_test::OpenDevice(transport_, device, simulator_.station(0).address(), 20, retries),
              HEI_OK);
    uint8_t buffer[2] = {0xEE, 0xEE};
    EXPECT_EQ(HEICCMRequest(&device, 0, 0x31, 1, 2, buffer), HEI_TIMEOUT) << retries;
    EXPECT_EQ(buffer[0], 0xEE) << "a failed read leaves the buffer alone";
    // A request makes retries + 1 sends. The counts add up across passes: 1 after retries 0, 1 + 2
    // = 3 after retries 1, and 3 + 4 = 7 after retries 3.
    const uint64_t expected = before + retries + 1u;
    // The station thread can count the last datagram after HEICCMRequest has already returned, so
    // the test waits before the exact check.
    EXPECT_TRUE(hei_test::WaitFor([&] { return simulator_.station(0).stats().requests >= expected; }));
    EXPECT_EQ(simulator_.station(0).stats().requests, expected) << "sends for " << retries << " retries";
    before = expected;
  }
}

TEST_F(HeiTest, StationThatIsNotThereTimesOut) {
  // An address that was free a moment ago and that no test serves: the
  // datagrams vanish and the wait runs out.
  dl205sim::Address nobody;
  {
    // The probe binds a free loopback port and releases it at the end of the block, leaving an
    // address that nobody answers.
    hei_test::LoopbackPeer probe({127, 0, 13, 2});
    ASSERT_TRUE(probe.ok());
    nobody = probe.address();
  }
  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, nobody, 20, 1), HEI_OK);
  uint8_t buffer[2] = {};
  EXPECT_EQ(HEICCMRequest(&device, 0, 0x31, 1, 2, buffer), HEI_TIMEOUT);
}

TEST_F(HeiTest, PlcErrorsComeBackAsTheirOwnCodes) {
  StartStations(1);
  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, simulator_.station(0).address(), kTimeoutMs, 3),
            HEI_OK);
  uint8_t buffer[256] = {};
  struct Case {
    uint8_t dataType;
    uint16_t address;
    uint16_t byteCount;
    int expected;
  };
  // Boundary pairs per type. Word 17183 is the last one accepted, so 4 bytes from 17183 and
  // anything from 17184 overrun. 0x32 ends at byte 671, and 0x33 at 1535, which makes 1281 x256
  // one byte too far. Address 0 is refused, so addresses start at 1.
  const Case cases[] = {
      {0x31, 0, 2, HEI_PLC_ADDRESS_OUT_OF_RANGE},     {0x31, 17183, 2, HEI_OK},
      {0x31, 17183, 4, HEI_PLC_ADDRESS_OUT_OF_RANGE}, {0x31, 17184, 2, HEI_PLC_ADDRESS_OUT_OF_RANGE},
      {0x32, 671, 1, HEI_OK},                         {0x32, 671, 2, HEI_PLC_ADDRESS_OUT_OF_RANGE},
      {0x32, 0, 1, HEI_PLC_ADDRESS_OUT_OF_RANGE},     {0x33, 1535, 1, HEI_OK},
      {0x33, 1280, 256, HEI_OK},                      {0x33, 1281, 256, HEI_PLC_ADDRESS_OUT_OF_RANGE},
      {0x33, 60000, 1, HEI_PLC_ADDRESS_OUT_OF_RANGE},
  };
  for (const Case& c : cases) {
    // A range error gives the same code whether reading or writing.
    for (int32_t write : {0, 1}) {
      EXPECT_EQ(HEICCMRequest(&device, write, c.dataType, c.address, c.byteCount, buffer), c.expected)
          << std::hex << int(c.dataType) << " " << std::dec << c.address << " x" << c.byteCount
          << (write ? " write" : " read");
    }
  }

  dl205sim::Faults refusing;
  // A nonzero status from the station maps to HEI_PLC_ERROR_BASE + status. For example, 0x0123
  // gives base + 291.
  for (const uint16_t status : {0x001, 0x0123, 0x0FFF}) {
    refusing.errorStatus = status;
    // The same Faults object is reused, and only errorStatus changes between passes.
    simulator_.station(0).SetFaults(refusing);
    EXPECT_EQ(HEICCMRequest(&device, 0, 0x31, 1, 2, buffer), HEI_PLC_ERROR_BASE + status);
  }
}

}  // namespace
