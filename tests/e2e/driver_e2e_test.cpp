// Every command of the driver for real: liborndal32, libhei32_2 and simulated
// DL 205 stations over loopback. Values are checked in the PLC's memory.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "e2e_fixture.h"

namespace {

using dl205sim::Area;
using e2e::E2eTest;
using e2e::Instance;

constexpr int32_t kBit = 6;
constexpr int32_t kWord = 1;

class DriverE2e : public E2eTest {
 protected:
  void SetUp() override {
    StartStations(2);
    WriteStationFile(1, Served());
    ASSERT_EQ(driver_.Init(), 0);
    ASSERT_EQ(messages_.count("open successfully"), 2u);
  }
  void TearDown() override { EXPECT_EQ(driver_.Shutdown(), 0); }

  dl205sim::Station& station(size_t index) { return simulator_.station(index); }

  Instance driver_{1};
};

struct Gate {
  const char* text;
  Area area;
  uint32_t element;
};

// One element of each of the ten areas, at the edges of their ranges.
const Gate kGates[] = {
    {"01GX3777", Area::kGX, 03777}, {"01X0017", Area::kX, 017},   {"01SP0377", Area::kSP, 0377},
    {"01GY0007", Area::kGY, 07},    {"01Y1777", Area::kY, 01777}, {"01C3777", Area::kC, 03777},
    {"01S0100", Area::kS, 0100},    {"01T7777", Area::kT, 07777}, {"01CT0377", Area::kCT, 0377},
    {"01V41237", Area::kV, 041237},
};

TEST_F(DriverE2e, SingleElementOfEveryAreaIsWrittenAndReadInPlcMemory) {
  for (const Gate& g : kGates) {
    SCOPED_TRACE(g.text);
    const bool word = g.area == Area::kV;
    orndal::GateAddress gate;
    ASSERT_EQ(driver_.Parse(g.text, word ? kWord : kBit, 0, &gate), 0);
    EXPECT_EQ(gate.station, 1);

    const uint16_t value = word ? 0xA55A : 1;
    uint16_t values[2] = {0x7777, value};
    ASSERT_EQ(driver_.Transfer(ORNDAL_CMD_WRITE, g.text, gate, word ? kWord : kBit, 1, values), 0);
    EXPECT_EQ(station(0).ReadElement(g.area, g.element), value);
    EXPECT_EQ(station(1).ReadElement(g.area, g.element), 0) << "station 2 untouched";
    if (!word) {
      // The other seven bits of the byte stayed 0.
      const dl205sim::Location at = dl205sim::Locate(g.area, g.element);
      EXPECT_EQ(station(0).ReadByte(at.dataType, at.address), 1u << at.bit);
    }

    for (const uint16_t inPlc : {uint16_t{0}, word ? uint16_t{0x1234} : uint16_t{1}}) {
      station(0).WriteElement(g.area, g.element, inPlc);
      uint16_t read[2] = {0x7777, 0x7777};
      ASSERT_EQ(driver_.Transfer(ORNDAL_CMD_READ, g.text, gate, word ? kWord : kBit, 1, read), 0);
      EXPECT_EQ(read[1], inPlc);
      EXPECT_EQ(read[0], 0x7777) << "a single value travels in the second slot";
    }
  }
}

TEST_F(DriverE2e, SingleBitWriteKeepsTheOtherSevenBits) {
  orndal::GateAddress gate;
  // Y 13 (octal) is bit 3 of the byte holding Y 10 to Y 17.
  ASSERT_EQ(driver_.Parse("02Y0013", kBit, 0, &gate), 0);
  const dl205sim::Location at = dl205sim::Locate(Area::kY, 013);
  struct Case {
    uint8_t before;
    uint16_t value;
    uint8_t after;
  };
  const Case cases[] = {{0xF0, 1, 0xF8}, {0xFF, 0, 0xF7}, {0x00, 5, 0x08}, {0x08, 0, 0x00},
                        {0xA5, 1, 0xAD}};
  for (const Case& c : cases) {
    station(1).WriteByte(at.dataType, at.address, c.before);
    uint16_t values[2] = {0, c.value};
    ASSERT_EQ(driver_.Transfer(ORNDAL_CMD_WRITE_ALT, "02Y0013", gate, kBit, 1, values), 0);
    EXPECT_EQ(station(1).ReadByte(at.dataType, at.address), c.after)
        << std::hex << int(c.before) << " with " << c.value;
  }
}

TEST_F(DriverE2e, VBlockOf128WordsTravelsBothWays) {
  orndal::GateAddress gate;
  ASSERT_EQ(driver_.Parse("01V01400", kWord, 128, &gate), 0);
  std::vector<uint16_t> values(128);
  std::iota(values.begin(), values.end(), uint16_t{0x0100});
  values[127] = 0xFFFF;
  ASSERT_EQ(driver_.Transfer(ORNDAL_CMD_WRITE, "01V01400", gate, kWord, 128, values.data()), 0);
  for (uint32_t i = 0; i < 128; ++i) {
    ASSERT_EQ(station(0).ReadElement(Area::kV, 01400 + i), values[i]) << i;
  }
  EXPECT_EQ(station(0).ReadElement(Area::kV, 01400 + 128), 0) << "nothing past the block";

  for (uint32_t i = 0; i < 128; ++i) {
    station(0).WriteElement(Area::kV, 01400 + i, static_cast<uint16_t>(0xC000 + i * 3));
  }
  std::vector<uint16_t> read(128, 0);
  ASSERT_EQ(driver_.Transfer(ORNDAL_CMD_READ_ALT, "01V01400", gate, kWord, 128, read.data()), 0);
  for (uint32_t i = 0; i < 128; ++i) {
    ASSERT_EQ(read[i], 0xC000 + i * 3) << i;
  }
}

TEST_F(DriverE2e, BitBlockOf2048TravelsBothWays) {
  std::mt19937 random(2048);
  for (const Gate& g : {Gate{"02C0000", Area::kC, 0}, Gate{"02X1770", Area::kX, 01770}}) {
    SCOPED_TRACE(g.text);
    orndal::GateAddress gate;
    ASSERT_EQ(driver_.Parse(g.text, kBit, 2048, &gate), 0);
    std::vector<uint16_t> values(2048);
    for (uint16_t& v : values) {
      v = static_cast<uint16_t>(random() % 3);  // 0, 1 or 2: any nonzero value sets the bit
    }
    ASSERT_EQ(driver_.Transfer(ORNDAL_CMD_WRITE, g.text, gate, kBit, 2048, values.data()), 0);
    for (uint32_t i = 0; i < 2048; ++i) {
      ASSERT_EQ(station(1).ReadElement(g.area, g.element + i), values[i] != 0) << i;
    }
    for (uint32_t i = 0; i < 2048; i += 7) {
      station(1).WriteElement(g.area, g.element + i, values[i] == 0);
    }
    std::vector<uint16_t> read(2048, 0x7777);
    ASSERT_EQ(driver_.Transfer(ORNDAL_CMD_READ, g.text, gate, kBit, 2048, read.data()), 0);
    for (uint32_t i = 0; i < 2048; ++i) {
      ASSERT_EQ(read[i], station(1).ReadElement(g.area, g.element + i)) << i;
    }
  }
}

// A bit block that does not start and end on a byte boundary (which ParseBlock
// never admits, so only a host that skips it sends one) would share its edge
// bytes with bits outside it. Read and Write refuse it before any request, so
// the PLC keeps every bit and no value of another element reaches the host.
TEST_F(DriverE2e, UnalignedBitBlocksAreRefusedAndTheirNeighboursKept) {
  struct Case {
    const char* text;
    int32_t address, itemCount;
    const char* reason;
  };
  const Case cases[] = {
      {"01Y0011", 011, 12, "bit block address 9 is not a multiple of 8"},     // Y11 to Y24
      {"01Y0007", 07, 2, "bit block address 7 is not a multiple of 8"},      // Y7 and Y10, two bytes
      {"01Y0013", 013, 2, "bit block address 11 is not a multiple of 8"},    // inside one byte
      {"01Y0010", 010, 4, "bit block item count 4 is not a multiple of 8"},  // short: Y10 to Y13
      {"01Y0000", 0, 12, "bit block item count 12 is not a multiple of 8"},  // Y0 to Y13
  };
  const dl205sim::Location y0 = dl205sim::Locate(Area::kY, 0);
  for (const uint8_t plc : {uint8_t{0xFF}, uint8_t{0x00}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      for (uint16_t byte = 0; byte < 4; ++byte) station(0).WriteByte(y0.dataType, y0.address + byte, plc);
      orndal::GateAddress gate{};
      gate.station = 1;
      gate.area = ORNDAL_AREA_Y;
      gate.address = c.address;
      const uint64_t requestsBefore = station(0).stats().requests;
      messages_.clear();

      std::vector<uint16_t> values(static_cast<size_t>(c.itemCount), plc == 0 ? 1 : 0);
      EXPECT_EQ(driver_.Transfer(ORNDAL_CMD_WRITE, c.text, gate, kBit, c.itemCount, values.data()), 1);
      std::vector<uint16_t> read(static_cast<size_t>(c.itemCount), 0x7777);
      EXPECT_EQ(driver_.Transfer(ORNDAL_CMD_READ, c.text, gate, kBit, c.itemCount, read.data()), 1);

      for (uint16_t byte = 0; byte < 4; ++byte) {
        EXPECT_EQ(station(0).ReadByte(y0.dataType, y0.address + byte), plc) << "Y" << byte << "0";
      }
      EXPECT_EQ(read, std::vector<uint16_t>(read.size(), 0x7777));
      EXPECT_EQ(station(0).stats().requests, requestsBefore) << "refused before any request";
      EXPECT_EQ(messages_.texts(),
                (std::vector<std::string>{std::string("ORNDAL: Write refused. VPI 1, Gate ") + c.text + ": " + c.reason,
                                          std::string("ORNDAL: Read refused. VPI 1, Gate ") + c.text + ": " + c.reason}));
    }
  }

  // The aligned block around the example, Y10 to Y27, replaces its two
  // bytes and nothing else.
  for (uint16_t byte = 0; byte < 4; ++byte) station(0).WriteByte(y0.dataType, y0.address + byte, 0xFF);
  orndal::GateAddress gate;
  ASSERT_EQ(driver_.Parse("01Y0010", kBit, 16, &gate), 0);
  std::vector<uint16_t> zeros(16, 0);
  ASSERT_EQ(driver_.Transfer(ORNDAL_CMD_WRITE, "01Y0010", gate, kBit, 16, zeros.data()), 0);
  EXPECT_EQ(station(0).ReadByte(y0.dataType, y0.address), 0xFF);
  EXPECT_EQ(station(0).ReadByte(y0.dataType, y0.address + 1), 0x00);
  EXPECT_EQ(station(0).ReadByte(y0.dataType, y0.address + 2), 0x00);
  EXPECT_EQ(station(0).ReadByte(y0.dataType, y0.address + 3), 0xFF);
}

TEST_F(DriverE2e, WarmStartReopensTheStation) {
  station(0).WriteElement(Area::kV, 0, 0x4242);
  ASSERT_EQ(driver_.WarmStart(1), 0);
  EXPECT_EQ(messages_.count("reconnected successfully"), 1u);
  orndal::GateAddress gate;
  ASSERT_EQ(driver_.Parse("01V00000", kWord, 0, &gate), 0);
  uint16_t values[2] = {};
  ASSERT_EQ(driver_.Transfer(ORNDAL_CMD_READ, "01V00000", gate, kWord, 1, values), 0);
  EXPECT_EQ(values[1], 0x4242);
}

TEST_F(DriverE2e, PlcRefusalIsReportedWithItsCode) {
  dl205sim::Faults refusing;
  refusing.errorStatus = 0x0042;
  station(0).SetFaults(refusing);
  // A device time-out no slow moment of a busy machine reaches, so that no
  // re-send joins the one request of each attempt.
  ASSERT_EQ(driver_.Init(1000), 0);
  orndal::GateAddress gate;
  ASSERT_EQ(driver_.Parse("01V02000", kWord, 0, &gate), 0);
  uint16_t values[2] = {};
  // Every attempt is refused at once; only the 19 pauses take time.
  EXPECT_EQ(driver_.Transfer(ORNDAL_CMD_READ, "01V02000", gate, kWord, 1, values), 1);
  EXPECT_EQ(messages_.count("rc = 9042H"), 20u);
  EXPECT_EQ(station(0).stats().requests, 20u);
}

// Init opens one transport socket; Shutdown closes it; re-Inits in between
// (records zeroed, nothing closed) keep the count where it was.
TEST_F(E2eTest, ReInitsAndShutdownLeaveNoDescriptorBehind) {
  StartStations(2);
  WriteStationFile(3, Served());
  Instance driver(3);
  const size_t before = e2e::OpenDescriptorCount();
  ASSERT_EQ(driver.Init(), 0);
  const size_t open = e2e::OpenDescriptorCount();
  EXPECT_EQ(open, before + 1);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(driver.Init(), 0);
  }
  EXPECT_EQ(e2e::OpenDescriptorCount(), open);
  orndal::GateAddress gate;
  ASSERT_EQ(driver.Parse("02V00007", kWord, 0, &gate), 0);
  uint16_t values[2] = {0, 0x0707};
  ASSERT_EQ(driver.Transfer(ORNDAL_CMD_WRITE, "02V00007", gate, kWord, 1, values), 0);
  EXPECT_EQ(simulator_.station(1).ReadElement(Area::kV, 7), 0x0707);
  ASSERT_EQ(driver.Shutdown(), 0);
  EXPECT_EQ(e2e::OpenDescriptorCount(), before);
}

// Station 2's module is down: every attempt times out, and Read gives up
// after 20 attempts with 2.
TEST_F(E2eTest, StationThatIsDownFailsAfterTwentyAttempts) {
  StartStations(1);
  WriteStationFile(2, {simulator_.station(0).address(), e2e::UnservedAddress()});
  Instance driver(2);
  ASSERT_EQ(driver.Init(), 0);
  orndal::GateAddress gate;
  ASSERT_EQ(driver.Parse("02V00000", kWord, 0, &gate), 0);
  uint16_t values[2] = {0x1111, 0x2222};
  EXPECT_EQ(driver.Transfer(ORNDAL_CMD_READ, "02V00000", gate, kWord, 1, values), 2);
  EXPECT_EQ(messages_.count("Read Request Failed. Timeout error. VPI 2, Station 2"), 20u);
  EXPECT_EQ(messages_.count("Read Retry"), 19u);
  EXPECT_EQ(messages_.count("Read Failed. VPI 2, Gate 02V00000 rc=2"), 1u);
  EXPECT_EQ(values[1], 0x2222) << "a failed read leaves the values alone";
  // Station 1 still answers.
  simulator_.station(0).WriteElement(Area::kV, 0, 0x0101);
  ASSERT_EQ(driver.Parse("01V00000", kWord, 0, &gate), 0);
  ASSERT_EQ(driver.Transfer(ORNDAL_CMD_READ, "01V00000", gate, kWord, 1, values), 0);
  EXPECT_EQ(values[1], 0x0101);
  EXPECT_EQ(driver.Shutdown(), 0);
}

}  // namespace
