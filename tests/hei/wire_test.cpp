// The CCM datagram codec shared by the library and the simulator.
#include <gtest/gtest.h>

#include <vector>

#include "wire/ccm_wire.h"

namespace {

namespace wire = hei::wire;

// The read request of the protocol document's example: V 2000 (CCM address
// 0x0401), one word, sequence 0x01020304.
TEST(Wire, ReadRequestBytesFollowTheDocumentedLayout) {
  wire::Header header;
  header.function = wire::kReadRequest;
  header.sequence = 0x01020304;
  header.dataType = 0x31;
  header.address = 0x0401;
  header.byteCount = 2;
  uint8_t bytes[wire::kMaxDatagram];
  // A read request carries no data, so the datagram is just the 16-byte header.
  ASSERT_EQ(wire::Encode(header, nullptr, 0, bytes), 16u);
  // Multi-byte fields go low byte first: sequence 0x01020304 appears as 04 03 02 01, address
  // 0x0401 as 01 04, and byte count 2 as 02 00.
  const std::vector<uint8_t> expected = {0x48, 0x43, 0x01, 0x00, 0x04, 0x03, 0x02, 0x01,
                                         0x31, 0x00, 0x01, 0x04, 0x02, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), expected);
}

TEST(Wire, HeaderAndDataSurviveARoundTrip) {
  const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
  // Both functions carry data, so the data must come back after the header too.
  for (const uint8_t function : {wire::kWriteRequest, wire::kReadReply}) {
    wire::Header header;
    header.function = function;
    header.sequence = 0xFEDCBA98;
    header.dataType = 0x33;
    // 0xFFFF checks that the full 16-bit address survives.
    header.address = 0xFFFF;
    header.byteCount = 3;
    uint8_t bytes[wire::kMaxDatagram];
    const size_t size = wire::Encode(header, data, wire::DataSizeOf(header), bytes);
    ASSERT_EQ(size, wire::kHeaderSize + 3);
    wire::Header decoded;
    ASSERT_TRUE(wire::DecodeHeader(bytes, size, &decoded));
    EXPECT_EQ(decoded.function, function);
    EXPECT_EQ(decoded.sequence, header.sequence);
    EXPECT_EQ(decoded.dataType, header.dataType);
    EXPECT_EQ(decoded.address, header.address);
    EXPECT_EQ(decoded.byteCount, header.byteCount);
    // The status was never set, so it is encoded and decoded as its default of 0.
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes + 16, bytes + size), std::vector<uint8_t>(data, data + 3));
  }
}

TEST(Wire, DataFollowsOnlyWriteRequestsAndSuccessfulReadReplies) {
  struct Case {
    uint8_t function;
    uint16_t status;
    size_t dataSize;
  };
  const Case cases[] = {{wire::kReadRequest, 0, 0},  {wire::kWriteRequest, 0, 7},
                        {wire::kReadReply, 0, 7},    {wire::kReadReply, 1, 0},
                        {wire::kWriteReply, 0, 0},   {wire::kWriteReply, 3, 0}};
  for (const Case& c : cases) {
    wire::Header header;
    header.function = c.function;
    header.status = c.status;
    // The byte count is fixed at 7. The data size equals it only for write requests and for read
    // replies with status 0; every other case carries none.
    header.byteCount = 7;
    EXPECT_EQ(wire::DataSizeOf(header), c.dataSize) << int(c.function) << " " << c.status;
  }
}

TEST(Wire, ForeignDatagramsAreNotDecoded) {
  wire::Header header;
  uint8_t bytes[wire::kMaxDatagram];
  // A default header is enough, since only the length and the first three bytes are under test.
  wire::Encode(header, nullptr, 0, bytes);
  wire::Header decoded;
  EXPECT_TRUE(wire::DecodeHeader(bytes, 16, &decoded));
  // One byte short of a full header is rejected.
  EXPECT_FALSE(wire::DecodeHeader(bytes, 15, &decoded));
  // Flipping one bit in any of the first three bytes makes DecodeHeader refuse the datagram.
  for (const int at : {0, 1, 2}) {
    uint8_t changed[16];
    std::copy(bytes, bytes + 16, changed);
    changed[at] ^= 0x01;
    EXPECT_FALSE(wire::DecodeHeader(changed, 16, &decoded)) << at;
  }
}

}  // namespace
