/*
 * Tests the transfer path. MapCcmRequest turns an area, an element address and an item count into
 * a request type, a byte address and a byte count, and CallVpi with the read or write commands
 * moves values between the host's uint16_t array and a station through the test double for the HEI
 * library. The double records each request (direction, type, address, byte count, data), serves
 * bytes put in with SetMemory and returns queued result codes, while pause_recorder keeps the
 * pauses between attempts. Together they check the packing of words and bits, the read before a
 * single-bit write, the retry loop of up to 20 attempts and the checks that refuse a block before
 * any request.
 */
#include "driver_fixture.h"
#include "driver/transfer/ccm_request.h"

using hei_double::Call;

TEST(CcmMapping, EveryAreaMapsToItsTypeAddressAndLength) {
  struct Case {
    int32_t area, address, itemCount;
    int type, ccmAddress, byteCount;
  };
  // Worked rows: V words use byte address address + 1 and 2 bytes each, so element 1024 gives 1025
  // and 128 words give 256 bytes. Bit areas address whole bytes at eight elements to a byte, so
  // area 20 elements 7 and 15 land in 257 and 258. Nine elements from element 8 of area 10 span
  // bytes 2 and 3, giving 2 bytes. A count of 0 gives 0 bytes.
  const Case cases[] = {
      {20, 15, 1, 0x32, 258, 1},     {40, 7, 1, 0x33, 1, 1},         {50, 16, 16, 0x33, 259, 2},
      {60, 0, 2048, 0x33, 385, 256}, {100, 1024, 1, 0x31, 1025, 2},  {100, 768, 128, 0x31, 769, 256},
      {10, 8, 9, 0x32, 2, 2},        {30, 255, 1, 0x32, 416, 1},     {70, 0, 8, 0x33, 641, 1},
      {80, 4095, 1, 0x33, 1280, 1},  {90, 0, 0, 0x33, 801, 0},       {100, 0, 0, 0x31, 1, 0},
      {20, 7, 1, 0x32, 257, 1},      {100, 17055, 1, 0x31, 17056, 2}, {10, 0, 2048, 0x32, 1, 256},
  };
  for (const Case& c : cases) {
    const orndal::CcmRequest ccm = orndal::MapCcmRequest(c.area, c.address, c.itemCount);
    EXPECT_EQ(ccm.ccmType, c.type) << c.area << " " << c.address;
    EXPECT_EQ(ccm.ccmAddress, c.ccmAddress) << c.area << " " << c.address;
    EXPECT_EQ(ccm.byteCount, c.byteCount) << c.area << " " << c.address;
  }
}

class TransferTest : public DriverTest {
 protected:
  void SetUp() override {
    // Loads stations 01 and 04, then clears the double and the log, so each test sees only the
    // requests and lines of its own transfers.
    ASSERT_EQ(InitWith("01=10.0.0.1\n04=10.0.0.4\n"), 0);
    hei_double::Reset();
    log.clear();
  }
  // Every transfer runs as VPI 7, the number that appears in each expected message.
  int Transfer(int32_t command, RawTransfer& block) { return CallVpi(context.data(), command, 7, block.data()); }
  static std::vector<uint16_t> Values(const uint16_t* values, size_t n) { return {values, values + n}; }
};

TEST_F(TransferTest, ReadUnpacksSingleGatesAndBlocks) {
  hei_double::SetMemory(0x32, 257, {0x20});           // X 0..7: X5 set
  hei_double::SetMemory(0x31, 1025, {0x34, 0x12});    // V 2000
  hei_double::SetMemory(0x31, 1, {1, 0, 2, 0, 3, 0});  // V 0..2
  hei_double::SetMemory(0x33, 385, {0x01, 0x80});     // C 0..17

  uint16_t bit[2] = {0xAAAA, 9};
  // RawTransfer takes the gate text, station, area, element address, data type, item count and
  // value array, in that order. A single gate fills only values[1], and values[0] keeps 0xAAAA; X5
  // reads bit 5 of 0x20, which is set.
  RawTransfer x5("01X0005", 1, 20, 5, 6, 1, bit);
  EXPECT_EQ(Transfer(cmd::kRead, x5), 0);
  EXPECT_EQ(Values(bit, 2), (std::vector<uint16_t>{0xAAAA, 1}));
  RawTransfer x4("01X0004", 1, 20, 4, 6, 1, bit);
  EXPECT_EQ(Transfer(cmd::kRead, x4), 0);
  EXPECT_EQ(bit[1], 0);

  uint16_t word[2] = {0xAAAA, 0};
  RawTransfer v2000("01V02000", 1, 100, 1024, 1, 1, word);
  EXPECT_EQ(Transfer(cmd::kRead, v2000), 0);
  // The bytes 0x34, 0x12 make 0x1234, so the low byte comes first.
  EXPECT_EQ(Values(word, 2), (std::vector<uint16_t>{0xAAAA, 0x1234}));

  uint16_t words[4] = {9, 9, 9, 9};
  RawTransfer vBlock("01V00000", 1, 100, 0, 1, 3, words);
  EXPECT_EQ(Transfer(cmd::kRead, vBlock), 0);
  // A block of three fills values[0..2] from the start and leaves the fourth word alone.
  EXPECT_EQ(Values(words, 4), (std::vector<uint16_t>{1, 2, 3, 9}));

  uint16_t bits[16];
  std::fill(std::begin(bits), std::end(bits), 7);
  RawTransfer cBlock("01C0000", 1, 60, 0, 6, 16, bits);
  EXPECT_EQ(Transfer(cmd::kRead, cBlock), 0);
  // Bits are taken lowest first: bit 0 of 0x01 is element 0, and bit 7 of the second byte 0x80 is
  // element 15.
  EXPECT_EQ(Values(bits, 16), (std::vector<uint16_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

  // A V block of length 1 travels in the second slot, like a single gate.
  uint16_t one[2] = {0xAAAA, 0};
  RawTransfer vOne("01V02000", 1, 100, 1024, 0, 1, one);
  EXPECT_EQ(Transfer(cmd::kRead, vOne), 0);
  EXPECT_EQ(Values(one, 2), (std::vector<uint16_t>{0xAAAA, 0x1234}));

  // Six reads in the order x5, x4, v2000, vBlock, cBlock, vOne. reads[3] is the V block: direction
  // 0 for a read, type 0x31, byte address 1 and 3 words = 6 bytes.
  const auto reads = hei_double::CallsOf(Call::kCcmRequest);
  ASSERT_EQ(reads.size(), 6u);
  EXPECT_EQ(reads[0].record, DeviceRecord(1));
  EXPECT_EQ(reads[0].args, (std::vector<int32_t>{0, 0x32, 257, 1}));
  EXPECT_EQ(reads[3].args, (std::vector<int32_t>{0, 0x31, 1, 6}));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(TransferTest, ReadRetriesEveryFailureUpTo20AttemptsWithPauses) {
  struct Case {
    int code;
    int result;
    std::string attemptMessage;
  };
  // Only the timeout code and the uninitialized-address code give result 2; every other code gives
  // 1. A code without its own text is printed in lower-case hex, padded to two places with a
  // blank, as "rc =  5H" shows.
  const Case cases[] = {
      {0x8006, 2, "ORNDAL: Read Request Failed. Timeout error. VPI 7, Station 4"},
      {0x8008, 2, "ORNDAL: Read Request Failed. IP Addr not initialized. VPI 7, Station 4"},
      {0x8010, 1, "ORNDAL: Read Request Failed. Invlid request. VPI 7, Station 4"},
      {0x800A, 1, "ORNDAL: Read Request Failed. VPI 7, Station 4 rc = 800aH"},
      {0x5, 1, "ORNDAL: Read Request Failed. VPI 7, Station 4 rc =  5H"},
  };
  for (const Case& c : cases) {
    hei_double::Reset();
    pause_recorder::Pauses().clear();
    log.clear();
    hei_double::QueueResults(Call::kCcmRequest, std::vector<int>(20, c.code));
    uint16_t values[2] = {5, 6};
    // The gate text has a lower-case v, yet the final message shows 04V02000, so the text is
    // reported in upper case.
    RawTransfer block("04v02000", 4, 100, 1024, 1, 1, values);
    EXPECT_EQ(Transfer(cmd::kRead, block), c.result);

    std::vector<LogLine> expected;
    // Expected log: the failure of attempt 1, then for n = 1..19 a retry line followed by that
    // attempt's failure, then one event carrying the result, making 39 detail lines and 1 event.
    for (int n = 0; n < 20; ++n) {
      if (n != 0) expected.push_back({kDetail, "ORNDAL: Read Retry " + std::to_string(n)});
      expected.push_back({kDetail, c.attemptMessage});
    }
    expected.push_back({kEvent, "ORNDAL: Read Failed. VPI 7, Gate 04V02000 rc=" + std::to_string(c.result)});
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(hei_double::CallsOf(Call::kCcmRequest).size(), 20u);
    // One pause of 100 between each pair of attempts and none after the last: 19 pauses for 20
    // attempts.
    EXPECT_EQ(pause_recorder::Pauses(), std::vector<uint32_t>(19, 100));
    EXPECT_EQ(Values(values, 2), (std::vector<uint16_t>{5, 6}));
  }
}

TEST_F(TransferTest, ReadSucceedsAfterAFailureWithTheLaterData) {
  hei_double::SetMemory(0x31, 1025, {0x34, 0x12});
  // Only one failure is queued, so the second attempt gets the double's normal answer and the
  // memory set above.
  hei_double::QueueResults(Call::kCcmRequest, {0x8006});
  uint16_t values[2] = {};
  RawTransfer block("01V02000", 1, 100, 1024, 1, 1, values);
  EXPECT_EQ(Transfer(cmd::kRead, block), 0);
  EXPECT_EQ(values[1], 0x1234);
  EXPECT_EQ(log.lines(), Lines({{kDetail, "ORNDAL: Read Request Failed. Timeout error. VPI 7, Station 1"},
                                {kDetail, "ORNDAL: Read Retry 1"}}));
  EXPECT_EQ(pause_recorder::Pauses(), std::vector<uint32_t>{100});
}

TEST_F(TransferTest, WriteSingleBitChangesOnlyItsBit) {
  struct Case {
    int32_t area, address;
    uint16_t value;
    uint8_t plcByte, written;
  };
  // Worked rows: area 50 element 3 with value 1 sets bit 3 of 0xF0, giving 0xF8. Element 4 with
  // value 0 clears bit 4, giving 0xE0. Any nonzero value, such as 5, sets the bit. Area 20 element
  // 15 is bit 7 of byte 258, so 0xFF becomes 0x7F.
  const Case cases[] = {
      {50, 3, 1, 0xF0, 0xF8}, {50, 4, 0, 0xF0, 0xE0}, {60, 3, 5, 0x00, 0x08},
      {20, 7, 1, 0x00, 0x80}, {20, 15, 0, 0xFF, 0x7F}, {90, 0, 1, 0x00, 0x01},
  };
  for (const Case& c : cases) {
    hei_double::Reset();
    const orndal::CcmRequest ccm = orndal::MapCcmRequest(c.area, c.address, 1);
    hei_double::SetMemory(ccm.ccmType, ccm.ccmAddress, {c.plcByte});
    // values[0] is 0xFFFF to show that a single-bit write takes only values[1].
    uint16_t values[2] = {0xFFFF, c.value};
    RawTransfer block("01Y0003", 1, c.area, c.address, 6, 1, values);
    EXPECT_EQ(Transfer(cmd::kWrite, block), 0);
    const auto calls = hei_double::CallsOf(Call::kCcmRequest);
    ASSERT_EQ(calls.size(), 2u);
    // The first request reads the byte (direction 0), and the second writes it back (direction 1)
    // with only the gate's bit changed, so the other seven bits keep the PLC's values.
    EXPECT_EQ(calls[0].args, (std::vector<int32_t>{0, ccm.ccmType, ccm.ccmAddress, 1}));
    EXPECT_EQ(calls[1].args, (std::vector<int32_t>{1, ccm.ccmType, ccm.ccmAddress, 1}));
    EXPECT_EQ(calls[1].data, std::vector<uint8_t>{c.written}) << c.area << " " << c.address;
  }
}

TEST_F(TransferTest, WritePacksWordsAndBitBlocks) {
  uint16_t word[2] = {0xFFFF, 0x1234};
  RawTransfer single("01V02000", 1, 100, 1024, 1, 1, word);
  EXPECT_EQ(Transfer(cmd::kWrite, single), 0);
  uint16_t words[2] = {0x1234, 0xABCD};
  RawTransfer vBlock("01V00000", 1, 100, 0, 1, 2, words);
  EXPECT_EQ(Transfer(cmd::kWriteAlias, vBlock), 0);
  uint16_t bits[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  RawTransfer yBlock("01Y0020", 1, 50, 16, 6, 16, bits);
  EXPECT_EQ(Transfer(cmd::kWrite, yBlock), 0);
  uint16_t one[2] = {0xFFFF, 0xBEEF};
  RawTransfer vOne("01V00000", 1, 100, 0, 0, 1, one);
  EXPECT_EQ(Transfer(cmd::kWrite, vOne), 0);

  const auto calls = hei_double::CallsOf(Call::kCcmRequest);
  ASSERT_EQ(calls.size(), 4u);  // no pre-read for words and blocks
  EXPECT_EQ(calls[0].args, (std::vector<int32_t>{1, 0x31, 1025, 2}));
  EXPECT_EQ(calls[0].data, (std::vector<uint8_t>{0x34, 0x12}));
  // Words go out low byte first, so 0x1234, 0xABCD become 34 12 CD AB; kWriteAlias writes the same
  // way as kWrite.
  EXPECT_EQ(calls[1].data, (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB}));
  EXPECT_EQ(calls[2].args, (std::vector<int32_t>{1, 0x33, 259, 2}));
  // bits[15] is 7, and any nonzero value sets its bit, so the second byte is 0x80.
  EXPECT_EQ(calls[2].data, (std::vector<uint8_t>{0x01, 0x80}));
  // A V block of one element travels in values[1] like a single gate, so 0xBEEF is written, not
  // 0xFFFF.
  EXPECT_EQ(calls[3].data, (std::vector<uint8_t>{0xEF, 0xBE}));
}

TEST_F(TransferTest, WriteRetriesAndReadsTheBitAgainOnEveryAttempt) {
  // The pre-read times out, then the write answers 0x8010 once, then all goes well.
  hei_double::QueueResults(Call::kCcmRequest, {0x8006, 0, 0x8010});
  hei_double::SetMemory(0x33, 257, {0x10});
  uint16_t values[2] = {0, 1};
  RawTransfer block("01y0003", 1, 50, 3, 6, 1, values);
  EXPECT_EQ(Transfer(cmd::kWrite, block), 0);
  const auto calls = hei_double::CallsOf(Call::kCcmRequest);
  // Five requests: the pre-read that times out, then attempt 2's pre-read and its refused write,
  // then attempt 3's pre-read and its write. The byte is read again before every write, so each
  // write uses the latest PLC byte.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].args[0], 0);
  EXPECT_EQ(calls[1].args[0], 0);
  EXPECT_EQ(calls[2].args[0], 1);
  EXPECT_EQ(calls[3].args[0], 0);
  EXPECT_EQ(calls[4].args[0], 1);
  // The byte 0x10 from memory, with bit 3 set, gives 0x18.
  EXPECT_EQ(calls[4].data, std::vector<uint8_t>{0x18});
  // A failed pre-read is logged as a Write Request failure, and a good pre-read logs nothing.
  EXPECT_EQ(log.lines(), Lines({{kDetail, "ORNDAL: Write Request Failed. Timeout error. VPI 7, Station 1"},
                                {kDetail, "ORNDAL: Write Retry 1"},
                                {kDetail, "ORNDAL: Write Request Failed. VPI 7, Station 1 rc = 8010H"},
                                {kDetail, "ORNDAL: Write Retry 2"}}));
  EXPECT_EQ(pause_recorder::Pauses(), (std::vector<uint32_t>{100, 100}));
}

TEST_F(TransferTest, WriteGivesUpAfter20Attempts) {
  // Every write times out after a good pre-read: 40 requests, 19 pauses.
  std::vector<int> codes;
  // Each attempt pairs a good pre-read (0) with a timed-out write (0x8006).
  for (int i = 0; i < 20; ++i) codes.insert(codes.end(), {0, 0x8006});
  hei_double::QueueResults(Call::kCcmRequest, codes);
  uint16_t values[2] = {0, 1};
  RawTransfer block("01x0001", 1, 20, 1, 6, 1, values);
  EXPECT_EQ(Transfer(cmd::kWrite, block), 2);
  EXPECT_EQ(hei_double::CallsOf(Call::kCcmRequest).size(), 40u);
  EXPECT_EQ(pause_recorder::Pauses(), std::vector<uint32_t>(19, 100));
  // 40 lines: 20 failures, 19 retry lines and the final event. Failure and retry lines alternate
  // from failure 1, so retry 19 sits at index 2 * 19 - 1 = 37.
  ASSERT_EQ(log.lines().size(), 40u);
  EXPECT_EQ(log.lines()[37], (LogLine{kDetail, "ORNDAL: Write Retry 19"}));
  EXPECT_EQ(log.lines().back(), (LogLine{kEvent, "ORNDAL: Write Failed. VPI 7, Gate 01X0001 rc=2"}));
}

TEST_F(TransferTest, BlocksThatNoRequestCanServeAreRefusedBeforeAnyRequest) {
  uint16_t values[600] = {};
  const std::string longText(33, 'A');
  struct Case {
    const char* text;
    int32_t station, area, address, itemCount;
    uint16_t* values;
    std::string reason;
  };
  // Every case passes data type 1, so the bit-block rules follow from the area and the item count
  // alone. Sizes are counted in bytes: 501 V words need 1002 bytes and 8001 bits need 1001, both
  // above 1000. 2049 bits would fit, and that case is refused only for not being a multiple of 8.
  const Case cases[] = {
      {"01V00000", 20, 100, 0, 1, values, "station 20 is outside 0..19"},
      {"01V00000", -1, 100, 0, 1, values, "station -1 is outside 0..19"},
      {"01V00000", 1, 110, 0, 1, values, "area 110 is not a memory area"},
      {"01V00000", 1, 0, 0, 1, values, "area 0 is not a memory area"},
      {"01V00000", 1, 100, 0, -1, values, "item count -1 does not fit a 1000-byte transfer"},
      {"01V00000", 1, 100, 0, 501, values, "item count 501 does not fit a 1000-byte transfer"},
      {"01V00000", 1, 100, 0, 32768, values, "item count 32768 does not fit a 1000-byte transfer"},
      {"01X0000", 1, 20, 0, 8001, values, "item count 8001 does not fit a 1000-byte transfer"},
      {"01V00000", 1, 100, -2, 1, values, "address -2 is outside the area"},
      {"01V00000", 1, 100, 65535, 1, values, "address 65535 is outside the area"},
      {"01X0000", 1, 20, 1 << 20, 1, values, "address 1048576 is outside the area"},
      {"01V00000", 1, 100, 0, 1, nullptr, "no value array"},
      {"01Y0011", 1, 50, 9, 12, values, "bit block address 9 is not a multiple of 8"},
      {"01X0007", 1, 20, 7, 2, values, "bit block address 7 is not a multiple of 8"},
      {"01C0013", 1, 60, 11, 16, values, "bit block address 11 is not a multiple of 8"},
      {"01Y0010", 1, 50, 8, 4, values, "bit block item count 4 is not a multiple of 8"},
      {"01GX0000", 1, 10, 0, 2049, values, "bit block item count 2049 is not a multiple of 8"},
  };
  // Both commands must refuse the same cases with the same reason, naming Read or Write in the
  // line.
  for (int32_t command : {cmd::kRead, cmd::kWrite}) {
    const std::string op = command == cmd::kRead ? "Read" : "Write";
    for (const Case& c : cases) {
      log.clear();
      RawTransfer block(c.text, c.station, c.area, c.address, 1, c.itemCount, c.values);
      EXPECT_EQ(Transfer(command, block), 1) << c.reason;
      EXPECT_EQ(log.lines(),
                Lines({{kEvent, "ORNDAL: " + op + " refused. VPI 7, Gate " + c.text + ": " + c.reason}}));
    }
    log.clear();
    // A 33-character gate text is refused, and the message quotes only its first 32 characters.
    RawTransfer tooLong(longText.c_str(), 1, 100, 0, 1, 1, values);
    EXPECT_EQ(Transfer(command, tooLong), 1);
    EXPECT_EQ(log.lines(), Lines({{kEvent, "ORNDAL: " + op + " refused. VPI 7, Gate " + longText.substr(0, 32) +
                                               ": address text missing or longer than 32 characters"}}));
  }
  // No request and no pause came from any refusal, so the checks run before the retry loop.
  EXPECT_TRUE(hei_double::Calls().empty());
  EXPECT_TRUE(pause_recorder::Pauses().empty());

  // The largest transfers that fit are served.
  RawTransfer v500("01V00000", 1, 100, 0, 1, 500, values);
  // 500 words are exactly 1000 bytes, the limit, and go out as one request of 1000 bytes.
  EXPECT_EQ(Transfer(cmd::kRead, v500), 0);
  EXPECT_EQ(hei_double::Calls().back().args[3], 1000);
}

// Only bit blocks (more than one element) must start and end on a byte
// boundary; everything else at an address inside a byte is served as before.
TEST_F(TransferTest, TransfersInsideAByteThatAreNoBitBlockAreServedAsBefore) {
  hei_double::SetMemory(0x33, 258, {0xA5});  // Y10 to Y17
  struct Case {
    const char* what;
    int32_t area, address, dataType, itemCount;
    uint16_t value;
    std::vector<std::vector<int32_t>> requests;  // direction, type, address, byte count
    std::vector<uint8_t> written;
  };
  // Worked rows: Y13 is area 50 element 11, bit 3 of byte 258; it is pre-read and then written
  // with that bit cleared. A count of 0 sends one write of 0 bytes with no pre-read. One element
  // with data type 1 replaces the whole byte with the value's low byte 0x5A, with no pre-read. A V
  // block at element 3 maps to byte address 4, and 3 words to 6 bytes.
  const Case cases[] = {
      {"single bit Y13", 50, 11, 6, 1, 0, {{0, 0x33, 258, 1}, {1, 0x33, 258, 1}}, {0xA5 & ~0x08}},
      {"no elements from Y13", 50, 11, 6, 0, 1, {{1, 0x33, 258, 0}}, {}},
      {"one element of a bit area with a word gate type", 50, 11, 1, 1, 0x5A, {{1, 0x33, 258, 1}}, {0x5A}},
      {"V block at an odd address and length", 100, 3, 1, 3, 0x1234, {{1, 0x31, 4, 6}},
       {0x34, 0x12, 0x34, 0x12, 0x34, 0x12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hei_double::Reset();
    hei_double::SetMemory(0x33, 258, {0xA5});
    log.clear();
    // All four slots hold the value, so both a single gate reading values[1] and a block reading
    // from values[0] find it.
    uint16_t values[4] = {c.value, c.value, c.value, c.value};
    RawTransfer block("01Y0013", 1, c.area, c.address, c.dataType, c.itemCount, values);
    EXPECT_EQ(Transfer(cmd::kWrite, block), 0);
    const auto calls = hei_double::CallsOf(Call::kCcmRequest);
    ASSERT_EQ(calls.size(), c.requests.size());
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].args, c.requests[i]);
    EXPECT_EQ(calls.back().data, c.written);
    EXPECT_TRUE(log.lines().empty());

    hei_double::Reset();
    EXPECT_EQ(Transfer(cmd::kRead, block), 0);
    ASSERT_EQ(hei_double::CallsOf(Call::kCcmRequest).size(), 1u);
    // Reading the same block sends just one request, equal to the write's last one but with
    // direction 0 and no pre-read.
    std::vector<int32_t> readRequest = c.requests.back();
    readRequest[0] = 0;
    EXPECT_EQ(hei_double::CallsOf(Call::kCcmRequest)[0].args, readRequest);
  }
}
