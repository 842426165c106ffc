// The simulated PLC's memory: its map, its limits and how requests use it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "sim_fixture.h"

namespace {

using dl205sim::Area;
using sim_test::SimTest;
namespace wire = hei::wire;

TEST(MemoryMap, ElementsLandWhereTheCcmMappingPutsThem) {
  struct Case {
    Area area;
    uint32_t element;
    uint8_t dataType;
    uint16_t address;
    int bit;
  };
  // Element numbers in octal, as a PLC address text writes them.
  const Case cases[] = {
      {Area::kGX, 0, 0x32, 1, 0},       {Area::kGX, 03777, 0x32, 256, 7},
      {Area::kX, 017, 0x32, 258, 7},    {Area::kX, 01777, 0x32, 384, 7},
      {Area::kSP, 0377, 0x32, 416, 7},  {Area::kGY, 7, 0x33, 1, 7},
      {Area::kY, 020, 0x33, 259, 0},    {Area::kC, 0, 0x33, 385, 0},
      {Area::kC, 03777, 0x33, 640, 7},  {Area::kS, 01777, 0x33, 768, 7},
      {Area::kT, 0, 0x33, 769, 0},      {Area::kT, 07777, 0x33, 1280, 7},
      {Area::kCT, 0377, 0x33, 832, 7},  {Area::kV, 0, 0x31, 1, -1},
      {Area::kV, 02000, 0x31, 1025, -1}, {Area::kV, 041237, 0x31, 17056, -1},
  };
  for (const Case& c : cases) {
    const dl205sim::Location at = dl205sim::Locate(c.area, c.element);
    EXPECT_EQ(at.dataType, c.dataType) << dl205sim::AreaLetters(c.area) << " " << std::oct << c.element;
    EXPECT_EQ(at.address, c.address) << dl205sim::AreaLetters(c.area) << " " << std::oct << c.element;
    EXPECT_EQ(at.bit, c.bit) << dl205sim::AreaLetters(c.area) << " " << std::oct << c.element;
  }
}

TEST(MemoryMap, MemoryCoversAWholeBlockAfterTheHighestGate) {
  // A 256-byte block may start at the highest address of any area.
  EXPECT_NO_THROW(dl205sim::Locate(Area::kV, 041237 + 127));
  EXPECT_THROW(dl205sim::Locate(Area::kV, 041237 + 128), std::out_of_range);
  // Bit areas extend 256 bytes past their highest gate: SP reaches byte 416 + 255 = 671, and T
  // reaches 1535.
  EXPECT_NO_THROW(dl205sim::Locate(Area::kSP, 0377 + 255 * 8));
  EXPECT_THROW(dl205sim::Locate(Area::kSP, 0377 + 256 * 8), std::out_of_range);
  EXPECT_NO_THROW(dl205sim::Locate(Area::kT, 07777 + 255 * 8));
  EXPECT_THROW(dl205sim::Locate(Area::kT, 07777 + 256 * 8), std::out_of_range);
}

TEST(MemoryMap, AreaLettersParseInEitherCase) {
  for (const Area area : {Area::kGX, Area::kX, Area::kSP, Area::kGY, Area::kY, Area::kC, Area::kS,
                          Area::kT, Area::kCT, Area::kV}) {
    const std::string letters(dl205sim::AreaLetters(area));
    EXPECT_EQ(dl205sim::ParseArea(letters), area);
    std::string lower = letters;
    for (char& c : lower) {
      c = static_cast<char>(std::tolower(c));
    }
    EXPECT_EQ(dl205sim::ParseArea(lower), area);
  }
  EXPECT_EQ(dl205sim::ParseArea("Z"), std::nullopt);
  // "CX" is refused even though both of its letters occur in area names.
  EXPECT_EQ(dl205sim::ParseArea("CX"), std::nullopt);
}

TEST_F(SimTest, ElementsAndRawCellsAreOneMemory) {
  StartStations(1);
  dl205sim::Station& station = simulator_.station(0);
  station.WriteElement(Area::kX, 017, 1);
  // X 017 is bit 7 and X 010 is bit 0 of byte 258, which together give 0x81.
  station.WriteElement(Area::kX, 010, 5);  // any nonzero value sets the bit
  EXPECT_EQ(station.ReadByte(0x32, 258), 0x81);
  station.WriteElement(Area::kX, 017, 0);
  EXPECT_EQ(station.ReadByte(0x32, 258), 0x01);
  station.WriteElement(Area::kV, 02000, 0xBEEF);
  EXPECT_EQ(station.ReadWord(1025), 0xBEEF);
  // CT starts at byte 801, so 0x80 sets only CT element 7.
  station.WriteByte(0x33, 801, 0x80);
  EXPECT_EQ(station.ReadElement(Area::kCT, 7), 1);
  EXPECT_EQ(station.ReadElement(Area::kCT, 6), 0);
  // GX and GY share CCM addresses but not memory.
  station.WriteElement(Area::kGX, 0, 1);
  EXPECT_EQ(station.ReadElement(Area::kGY, 0), 0);
  // Word 0 lies outside V memory, and byte access to type 0x31 is refused.
  EXPECT_THROW(station.ReadWord(0), std::out_of_range);
  EXPECT_THROW(station.WriteByte(0x32, dl205sim::kLastInputByte + 1, 1), std::out_of_range);
  EXPECT_THROW(station.ReadByte(0x31, 1), std::out_of_range);
  station.ClearMemory();
  EXPECT_EQ(station.ReadWord(1025), 0);
}

TEST_F(SimTest, ReadAndWriteRequestsUseTheMemory) {
  StartStations(1);
  dl205sim::Station& station = simulator_.station(0);
  station.WriteWord(10, 0x1234);
  station.WriteWord(11, 0xABCD);
  sim_test::Reply read = client_.Exchange(At(0), wire::kReadRequest, 0x31, 10, 4);
  EXPECT_EQ(read.header.status, 0);
  // Words go on the wire low byte first: 0x1234 becomes 34 12.
  EXPECT_EQ(read.data, (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB}));

  // An odd count ends on the low byte of the last word.
  sim_test::Reply written = client_.Exchange(At(0), wire::kWriteRequest, 0x31, 10, 3, {1, 2, 3});
  EXPECT_EQ(written.header.status, 0);
  EXPECT_TRUE(written.data.empty());
  EXPECT_EQ(station.ReadWord(10), 0x0201);
  // Only the low byte of word 11 changes; its high byte 0xAB is kept.
  EXPECT_EQ(station.ReadWord(11), 0xAB03);

  std::vector<uint8_t> block(256);
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  // A 256-byte block starting at 1280 reaches exactly 1535, the last byte of that memory.
  EXPECT_EQ(client_.Exchange(At(0), wire::kWriteRequest, 0x33, 1280, 256, block).header.status, 0);
  EXPECT_EQ(station.ReadByte(0x33, 1280), block[0]);
  EXPECT_EQ(station.ReadByte(0x33, 1535), block[255]);
  EXPECT_EQ(client_.Exchange(At(0), wire::kReadRequest, 0x33, 1280, 256).data, block);
  // Input memory ends before 1280, even though output memory reaches that address.
  EXPECT_EQ(client_.Exchange(At(0), wire::kReadRequest, 0x32, 1280, 1).header.status,
            wire::kAddressOutOfRange)
      << "input bits are a memory of their own";

  const dl205sim::StationStats stats = station.stats();
  EXPECT_EQ(stats.requests, 5u);
  EXPECT_EQ(stats.served, 4u);
  EXPECT_EQ(stats.refused, 1u);
  // The refused read still gets a reply, so five requests produce five replies.
  EXPECT_EQ(stats.repliesSent, 5u);
}

TEST_F(SimTest, RequestsOutsideMemoryOrMalformedAreRefused) {
  StartStations(1);
  struct Case {
    const char* what;
    uint8_t function;
    uint8_t dataType;
    uint16_t address;
    uint16_t byteCount;
    size_t dataBytes;
    uint16_t status;
  };
  const Case cases[] = {
      {"V address 0", 0x00, 0x31, 0, 2, 0, wire::kAddressOutOfRange},
      {"last V word", 0x00, 0x31, dl205sim::kLastVWord, 2, 0, wire::kOk},
      {"past the last V word", 0x01, 0x31, dl205sim::kLastVWord, 4, 4, wire::kAddressOutOfRange},
      {"last input byte", 0x00, 0x32, dl205sim::kLastInputByte, 1, 0, wire::kOk},
      {"past the last input byte", 0x00, 0x32, dl205sim::kLastInputByte, 2, 0,
       wire::kAddressOutOfRange},
      {"output address 0", 0x01, 0x33, 0, 1, 1, wire::kAddressOutOfRange},
      {"far outside", 0x00, 0x33, 0xFFFF, 256, 0, wire::kAddressOutOfRange},
      {"data type 0x34", 0x00, 0x34, 1, 1, 0, wire::kUnknownDataType},
      {"byte count 0", 0x00, 0x31, 1, 0, 0, wire::kBadByteCount},
      {"byte count 257", 0x00, 0x31, 1, 257, 0, wire::kBadByteCount},
      {"write without its data", 0x01, 0x31, 1, 2, 1, wire::kBadLength},
      {"read with data", 0x00, 0x31, 1, 2, 2, wire::kBadLength},
  };
  for (const Case& c : cases) {
    const sim_test::Reply reply = client_.Exchange(At(0), c.function, c.dataType, c.address,
                                                   c.byteCount, std::vector<uint8_t>(c.dataBytes, 9));
    EXPECT_EQ(reply.header.status, c.status) << c.what;
    // Only successful reads return data, and exactly byteCount bytes of it.
    const size_t expectedData = c.status == 0 && c.function == 0x00 ? c.byteCount : 0;
    EXPECT_EQ(reply.data.size(), expectedData) << c.what;
  }
  EXPECT_EQ(simulator_.station(0).ReadWord(dl205sim::kLastVWord), 0)
      << "a refused write changes nothing";
}

TEST_F(SimTest, DatagramsOfOtherProtocolsAreIgnored) {
  StartStations(1);
  std::vector<uint8_t> reply(16);
  wire::Header header;
  header.function = wire::kReadReply;  // a reply is not a request
  wire::Encode(header, nullptr, 0, reply.data());
  const std::vector<std::vector<uint8_t>> foreign = {
      {}, {0x48, 0x43, 0x01}, std::vector<uint8_t>(16, 0), reply, std::vector<uint8_t>(600, 0x48)};
  for (const auto& bytes : foreign) {
    client_.SendRaw(bytes, At(0));
  }
  // A real request after them is answered, and is the only answer.
  EXPECT_EQ(client_.Exchange(At(0), wire::kReadRequest, 0x31, 1, 2).header.status, 0);
  EXPECT_EQ(client_.Receive(30), std::nullopt);
  EXPECT_EQ(simulator_.station(0).stats().ignored, foreign.size());
  EXPECT_EQ(simulator_.station(0).stats().requests, 1u);
}

TEST_F(SimTest, StationsKeepTheirOwnMemory) {
  StartStations(3);
  for (size_t s = 0; s < 3; ++s) {
    // Each station gets a different value, s+1, so any shared memory would show up in the reads.
    client_.Exchange(At(s), wire::kWriteRequest, 0x31, 1, 2, {static_cast<uint8_t>(s + 1), 0});
  }
  for (size_t s = 0; s < 3; ++s) {
    EXPECT_EQ(simulator_.station(s).ReadWord(1), s + 1);
    EXPECT_EQ(client_.Exchange(At(s), wire::kReadRequest, 0x31, 1, 2).data,
              (std::vector<uint8_t>{static_cast<uint8_t>(s + 1), 0}));
  }
}

}  // namespace
