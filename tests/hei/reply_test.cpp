// Which datagrams the library takes as the reply to a request: a hand-made
// module on loopback sends exactly what each case needs.
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "hei_fixture.h"

namespace {

using hei_test::Datagram;
using hei_test::HeiTest;
using hei_test::LoopbackPeer;
namespace wire = hei::wire;

// The module's loopback address; every test here plays that module by hand through module_,
// sending exactly the datagram each case needs.
constexpr std::array<uint8_t, 4> kModuleRange = {127, 0, 12, 2};
constexpr std::array<uint8_t, 4> kImpostorRange = {127, 0, 12, 100};

// Opens module_ once per test and checks it in SetUp; device_ is opened again toward module_ by
// each StartRead, so one test can start several reads in a row.
class ReplyTest : public HeiTest {
 protected:
  void SetUp() override {
    HeiTest::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a peer that
    // could not open its socket.
    ASSERT_TRUE(module_.ok());
  }

  // Starts a read of one V word on another thread; the test plays the module.
  std::future<std::pair<int, uint16_t>> StartRead(uint16_t timeoutMs, uint16_t retries = 0) {
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; a
    // failed open is reported and the read still starts.
    EXPECT_EQ(hei_test::OpenDevice(transport_, device_, module_.address(), timeoutMs, retries),
              HEI_OK);
    // std::launch::async forces a new thread, so the request blocks there while the test thread
    // receives it at module_ and chooses the answer; get() on the future waits for the read to
    // finish.
    return std::async(std::launch::async, [this] {
      // Prefilled with 0xEE, so a result of 0xEEEE shows the buffer was left untouched, as the
      // timeout cases expect.
      uint8_t word[2] = {0xEE, 0xEE};
      // Function 0 reads: the header test below decodes these as data type 0x31, address 0x0401
      // and a byte count of 2.
      const int result = HEICCMRequest(&device_, 0, 0x31, 0x0401, 2, word);
      // Low byte first: bytes {0x34, 0x12} give 0x1234.
      return std::make_pair(result, static_cast<uint16_t>(word[0] | word[1] << 8));
    });
  }

  // A missing request is reported by EXPECT and yields an empty Datagram, so the test fails at its
  // later checks instead of throwing from value().
  Datagram AwaitRequest() {
    std::optional<Datagram> request = module_.Receive(2000);
    EXPECT_TRUE(request.has_value());
    return request.value_or(Datagram{});
  }

  LoopbackPeer module_{kModuleRange};
  HeiDevice device_{};
};

std::pair<int, uint16_t> Result(int code, uint16_t value) { return {code, value}; }

// The inverse of the decoding in StartRead: Word(0x600D) is {0x0D, 0x60}.
std::vector<uint8_t> Word(uint16_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

TEST_F(ReplyTest, RequestCarriesTheDocumentedHeader) {
  auto read = StartRead(500);
  const Datagram request = AwaitRequest();
  wire::Header header;
  ASSERT_TRUE(wire::DecodeHeader(request.bytes.data(), request.bytes.size(), &header));
  // A read request is exactly one header: the bytes to be read are named by byteCount, not
  // carried.
  EXPECT_EQ(request.bytes.size(), wire::kHeaderSize);
  EXPECT_EQ(header.function, wire::kReadRequest);
  EXPECT_EQ(header.dataType, 0x31);
  EXPECT_EQ(header.address, 0x0401);
  EXPECT_EQ(header.byteCount, 2);
  EXPECT_EQ(header.status, 0);
  module_.Send(hei_test::ReplyTo(request.bytes, Word(0x1234)), request.from);
  EXPECT_EQ(read.get(), Result(HEI_OK, 0x1234));
}

TEST_F(ReplyTest, WriteRequestCarriesItsData) {
  // Zero retries and 500 ms, like StartRead(500); the write needs its own async call because
  // StartRead only reads.
  ASSERT_EQ(hei_test::OpenDevice(transport_, device_, module_.address(), 500, 0), HEI_OK);
  auto write = std::async(std::launch::async, [this] {
    uint8_t bytes[3] = {0x11, 0x22, 0x33};
    // Function 1 writes: the three bytes must follow the header in the datagram, as checked below.
    return HEICCMRequest(&device_, 1, 0x33, 0x0102, 3, bytes);
  });
  const Datagram request = AwaitRequest();
  wire::Header header;
  ASSERT_TRUE(wire::DecodeHeader(request.bytes.data(), request.bytes.size(), &header));
  EXPECT_EQ(header.function, wire::kWriteRequest);
  EXPECT_EQ(std::vector<uint8_t>(request.bytes.begin() + wire::kHeaderSize, request.bytes.end()),
            (std::vector<uint8_t>{0x11, 0x22, 0x33}));
  // The reply to a write carries no data and is still accepted as HEI_OK.
  module_.Send(hei_test::ReplyTo(request.bytes, {}), request.from);
  EXPECT_EQ(write.get(), HEI_OK);
}

// Each case turns the correct reply into one the library must drop. The bad
// datagram carries 0x0BAD; the correct reply, sent after it, 0x600D.
struct Mutation {
  const char* name;
  // Takes the library's request bytes and returns the datagram the module sends in place of a
  // correct reply.
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request)> make;
};

// Builds a reply from the request's own header, so each case differs from the correct reply only
// in what change or data alters; data defaults to 0x0BAD, which a passing test must never see.
std::vector<uint8_t> Mutated(const std::vector<uint8_t>& request,
                             const std::function<void(wire::Header&)>& change,
                             std::vector<uint8_t> data = Word(0x0BAD)) {
  wire::Header header;
  wire::DecodeHeader(request.data(), request.size(), &header);
  // OR-ing kReplyFlag into the request function gives the reply function; some cases then
  // overwrite it, "request echoed" back to kReadRequest.
  header.function |= wire::kReplyFlag;
  change(header);
  return hei_test::Encode(header, data);
}

const Mutation kMutations[] = {
    {"earlier sequence", [](auto& r) { return Mutated(r, [](auto& h) { h.sequence -= 1; }); }},
    {"later sequence", [](auto& r) { return Mutated(r, [](auto& h) { h.sequence += 1; }); }},
    {"write reply", [](auto& r) { return Mutated(r, [](auto& h) { h.function = wire::kWriteReply; }, {}); }},
    {"request echoed", [](auto& r) { return Mutated(r, [](auto& h) { h.function = wire::kReadRequest; }); }},
    {"other data type", [](auto& r) { return Mutated(r, [](auto& h) { h.dataType = 0x32; }); }},
    {"other address", [](auto& r) { return Mutated(r, [](auto& h) { h.address += 1; }); }},
    {"other byte count", [](auto& r) { return Mutated(r, [](auto& h) { h.byteCount = 1; }, {0xAD}); }},
    {"status above 0xfff", [](auto& r) { return Mutated(r, [](auto& h) { h.status = 0x1000; }, {}); }},
    {"error status with data", [](auto& r) { return Mutated(r, [](auto& h) { h.status = 1; }); }},
    {"header only", [](auto& r) { return Mutated(r, [](auto&) {}, {}); }},
    {"one data byte short", [](auto& r) { return Mutated(r, [](auto&) {}, {0xAD}); }},
    {"one byte too many", [](auto& r) { return Mutated(r, [](auto&) {}, {0xAD, 0x0B, 0x00}); }},
    {"oversized", [](auto& r) {
       // Built whole, then padded with 0xBB to 1500 bytes, past the largest datagram the library
       // takes.
       std::vector<uint8_t> big = Mutated(r, [](auto&) {});
       big.resize(1500, 0xBB);
       return big;
     }},
    {"shorter than a header", [](auto& r) {
       std::vector<uint8_t> cut = Mutated(r, [](auto&) {});
       // One byte short of a full header, so no header can be decoded from it.
       cut.resize(wire::kHeaderSize - 1);
       return cut;
     }},
    {"wrong magic", [](auto& r) {
       std::vector<uint8_t> bad = Mutated(r, [](auto&) {});
       // Flipping every bit of byte 0 guarantees it differs from whatever value belongs there.
       bad[0] ^= 0xFF;
       return bad;
     }},
    {"wrong version", [](auto& r) {
       std::vector<uint8_t> bad = Mutated(r, [](auto&) {});
       // Byte 2 set to one above wire::kVersion, so it cannot equal the expected version.
       bad[2] = wire::kVersion + 1;
       return bad;
     }},
};

// Lets gtest show a parameter by its name in failure messages instead of its raw bytes.
void PrintTo(const Mutation& mutation, std::ostream* out) { *out << mutation.name; }

class ReplyMutationTest : public ReplyTest, public ::testing::WithParamInterface<Mutation> {};

// The bad datagram is queued ahead of the good one, so the library must read past it, drop it and
// keep waiting within the same 1000 ms.
TEST_P(ReplyMutationTest, IsDroppedAndTheRealReplyTaken) {
  auto read = StartRead(1000);
  const Datagram request = AwaitRequest();
  module_.Send(GetParam().make(request.bytes), request.from);
  module_.Send(hei_test::ReplyTo(request.bytes, Word(0x600D)), request.from);
  EXPECT_EQ(read.get(), Result(HEI_OK, 0x600D));
}

// 60 ms and no retries: the bad datagram is all that arrives, so dropping it leaves only a
// timeout, with the buffer still 0xEEEE.
TEST_P(ReplyMutationTest, AloneLeadsToTimeOut) {
  auto read = StartRead(60);
  const Datagram request = AwaitRequest();
  module_.Send(GetParam().make(request.bytes), request.from);
  EXPECT_EQ(read.get(), Result(HEI_TIMEOUT, 0xEEEE));
}

INSTANTIATE_TEST_SUITE_P(Malformed, ReplyMutationTest, ::testing::ValuesIn(kMutations),
                         [](const auto& info) {
                           // gtest names allow only letters, digits and underscores, so every
                           // other character becomes '_': "status above 0xfff" becomes
                           // status_above_0xfff.
                           std::string name = info.param.name;
                           for (char& c : name) {
                             // The cast to unsigned char keeps isalnum defined for bytes above
                             // 0x7F.
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// The right reply from the wrong sender: another loopback address on the
// module port, or the module's own address on another port.
TEST_F(ReplyTest, ReplyFromAnotherSenderIsDropped) {
  LoopbackPeer otherAddress(kImpostorRange);
  // Port argument 0: the module's own address on a second port, so only the sender's port gives it
  // away.
  LoopbackPeer otherPort(module_.endpoint().octets, 0);
  ASSERT_TRUE(otherAddress.ok());
  ASSERT_TRUE(otherPort.ok());
  // Each impostor is tried twice: ahead of the real reply, then alone, where only a timeout may
  // follow.
  for (LoopbackPeer* impostor : {&otherAddress, &otherPort}) {
    auto read = StartRead(1000);
    const Datagram request = AwaitRequest();
    impostor->Send(hei_test::ReplyTo(request.bytes, Word(0x0BAD)), request.from);
    module_.Send(hei_test::ReplyTo(request.bytes, Word(0x600D)), request.from);
    EXPECT_EQ(read.get(), Result(HEI_OK, 0x600D));

    auto alone = StartRead(60);
    const Datagram second = AwaitRequest();
    impostor->Send(hei_test::ReplyTo(second.bytes, Word(0x0BAD)), second.from);
    EXPECT_EQ(alone.get(), Result(HEI_TIMEOUT, 0xEEEE));
  }
}

// Request N times out; its reply turns up while request N+1, for the very
// same word, is waiting. Only N+1's own reply may answer N+1.
TEST_F(ReplyTest, LateReplyToAnEarlierRequestIsNeverDelivered) {
  // 40 ms and no retries: request N goes unanswered and has timed out before the second read
  // starts.
  auto first = StartRead(40);
  const Datagram requestN = AwaitRequest();
  EXPECT_EQ(first.get().first, HEI_TIMEOUT);

  auto second = StartRead(1000);
  const Datagram requestN1 = AwaitRequest();
  // Both copies of N's reply name the same word with the same function as N+1's reply; only the
  // sequence number tells them apart.
  module_.Send(hei_test::ReplyTo(requestN.bytes, Word(0x0BAD)), requestN.from);
  module_.Send(hei_test::ReplyTo(requestN.bytes, Word(0x0BAD)), requestN.from);  // and a duplicate
  module_.Send(hei_test::ReplyTo(requestN1.bytes, Word(0x600D)), requestN1.from);
  EXPECT_EQ(second.get(), Result(HEI_OK, 0x600D));
}

// The re-sends of one request repeat it: a late reply to the first send
// answers the request while a later send is waiting.
TEST_F(ReplyTest, ReplyToAnEarlierSendOfTheSameRequestIsTaken) {
  // 40 ms with 3 retries: the test waits for the second send, then answers the first, whose bytes,
  // sequence number included, are the same.
  auto read = StartRead(40, 3);
  const Datagram firstSend = AwaitRequest();
  const Datagram secondSend = AwaitRequest();
  EXPECT_EQ(firstSend.bytes, secondSend.bytes);
  module_.Send(hei_test::ReplyTo(firstSend.bytes, Word(0x600D)), firstSend.from);
  EXPECT_EQ(read.get(), Result(HEI_OK, 0x600D));
}

TEST_F(ReplyTest, EveryRequestGetsItsOwnSequenceNumber) {
  std::vector<uint32_t> seen;
  for (int i = 0; i < 5; ++i) {
    auto read = StartRead(500);
    const Datagram request = AwaitRequest();
    wire::Header header;
    ASSERT_TRUE(wire::DecodeHeader(request.bytes.data(), request.bytes.size(), &header));
    seen.push_back(header.sequence);
    module_.Send(hei_test::ReplyTo(request.bytes, Word(0)), request.from);
    ASSERT_EQ(read.get().first, HEI_OK);
  }
  // std::unique returns end() only when no two sorted neighbours are equal, that is when all five
  // sequence numbers differ.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

}  // namespace
