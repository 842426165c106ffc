// HEISetTraceHook: every datagram a request sends or receives reaches the
// hook with its bytes and both ends; a hook that is removed is never called
// again, also while other threads transfer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "hei_fixture.h"

namespace {

using hei_test::HeiTest;
namespace wire = hei::wire;

// Record copies each datagram's bytes during the hook call, so tests inspect them after the
// request has returned.
struct Traced {
  int direction;
  std::vector<uint8_t> bytes;
  // The size as the datagram arrived; it can exceed bytes.size() when the library kept only part
  // of it, as with the 400-byte datagram below.
  uint32_t wireLength;
  // Addresses are in host order and compared through HostOrder; localAddress is 0 for a transport
  // bound to any address.
  uint32_t peerAddress;
  uint16_t peerPort;
  uint32_t localAddress;
  uint16_t localPort;
};

// Installs Record with this fixture as user data for the whole test, and removes it in TearDown
// before the base fixture's teardown runs.
class TraceHookTest : public HeiTest {
 protected:
  void SetUp() override {
    HeiTest::SetUp();
    HEISetTraceHook(&TraceHookTest::Record, this);
  }
  void TearDown() override {
    HEISetTraceHook(nullptr, nullptr);
    HeiTest::TearDown();
  }

  // Called from whichever thread is transferring, hence the mutex around traced_.
  static void Record(const HeiTraceDatagram* datagram, void* user) {
    auto* self = static_cast<TraceHookTest*>(user);
    std::lock_guard<std::mutex> guard(self->lock_);
    self->traced_.push_back(Traced{datagram->direction,
                                   std::vector<uint8_t>(datagram->bytes, datagram->bytes + datagram->length),
                                   datagram->wireLength, datagram->peerAddress, datagram->peerPort,
                                   datagram->localAddress, datagram->localPort});
  }

  // Returns a copy taken under the lock, so callers iterate without holding it.
  std::vector<Traced> traced() {
    std::lock_guard<std::mutex> guard(lock_);
    return traced_;
  }

  std::mutex lock_;
  std::vector<Traced> traced_;
};

// First octet highest: {127, 0, 16, 2} gives 0x7F001002.
uint32_t HostOrder(const std::array<uint8_t, 4>& octets) {
  return static_cast<uint32_t>(octets[0]) << 24 | octets[1] << 16 | octets[2] << 8 | octets[3];
}

wire::Header HeaderOf(const std::vector<uint8_t>& bytes) {
  wire::Header header;
  EXPECT_TRUE(wire::DecodeHeader(bytes.data(), bytes.size(), &header));
  return header;
}

TEST_F(TraceHookTest, RequestAndReplyAreTracedWithBothEnds) {
  StartStations(1);
  dl205sim::Station& station = simulator_.station(0);
  station.WriteWord(0x0401, 0x1234);
  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, station.address(), 500, 3), HEI_OK);
  uint8_t word[2] = {};
  ASSERT_EQ(HEICCMRequest(&device, 0, 0x31, 0x0401, 2, word), HEI_OK);
  const uint8_t written[3] = {1, 2, 3};
  // HEICCMRequest takes a non-const buffer for writes as well as reads.
  ASSERT_EQ(HEICCMRequest(&device, 1, 0x31, 0x0402, 3, const_cast<uint8_t*>(written)), HEI_OK);

  const std::vector<Traced> traced = this->traced();
  ASSERT_EQ(traced.size(), 4u);
  const int directions[] = {HEI_TRACE_SENT, HEI_TRACE_RECEIVED, HEI_TRACE_SENT, HEI_TRACE_RECEIVED};
  const uint8_t functions[] = {wire::kReadRequest, wire::kReadReply, wire::kWriteRequest, wire::kWriteReply};
  // A 16-byte header plus data: none for the read request, 2 for its reply, 3 for the write
  // request, none for the write reply.
  const size_t lengths[] = {16, 18, 19, 16};
  for (size_t i = 0; i < traced.size(); ++i) {
    const Traced& t = traced[i];
    EXPECT_EQ(t.direction, directions[i]) << i;
    EXPECT_EQ(t.bytes.size(), lengths[i]) << i;
    EXPECT_EQ(t.wireLength, lengths[i]) << i;
    EXPECT_EQ(HeaderOf(t.bytes).function, functions[i]) << i;
    EXPECT_EQ(t.peerAddress, HostOrder(station.address().octets)) << i;
    EXPECT_EQ(t.peerPort, HEI_MODULE_PORT) << i;
    EXPECT_EQ(t.localAddress, 0u) << "the transport is bound to any address";
    EXPECT_NE(t.localPort, 0) << "the port the system chose";
    EXPECT_EQ(t.localPort, traced[0].localPort) << "one socket per transport";
  }
  // The reply carries its request's sequence number.
  EXPECT_EQ(HeaderOf(traced[0].bytes).sequence, HeaderOf(traced[1].bytes).sequence);
  EXPECT_EQ(std::vector<uint8_t>(traced[1].bytes.begin() + 16, traced[1].bytes.end()),
            (std::vector<uint8_t>{0x34, 0x12}));
  EXPECT_EQ(std::vector<uint8_t>(traced[2].bytes.begin() + 16, traced[2].bytes.end()),
            (std::vector<uint8_t>{1, 2, 3}));
}

// What the library drops is traced too: it is what a trace is for. Here an
// impostor's datagram and an oversized one, then the module's re-sent request
// and its reply.
TEST_F(TraceHookTest, DroppedDatagramsAndReSendsAreTraced) {
  hei_test::LoopbackPeer module({127, 0, 16, 2});
  hei_test::LoopbackPeer impostor({127, 0, 16, 100});
  ASSERT_TRUE(module.ok());
  ASSERT_TRUE(impostor.ok());
  HeiDevice device;
  // 200 ms with 3 retries: the impostor's reply and the oversized datagram are both dropped, so
  // the first send goes unanswered until the library sends again, and that send is answered.
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, module.address(), 200, 3), HEI_OK);
  std::thread plc([&] {
    const std::optional<hei_test::Datagram> first = module.Receive(3000);
    ASSERT_TRUE(first.has_value());
    impostor.Send(hei_test::ReplyTo(first->bytes, {0xBA, 0xD0}), first->from);
    // 400 bytes, more than the library takes, so the trace holds a shortened copy with the full
    // wireLength.
    module.Send(std::vector<uint8_t>(400, 0x48), first->from);
    const std::optional<hei_test::Datagram> again = module.Receive(3000);
    ASSERT_TRUE(again.has_value());
    module.Send(hei_test::ReplyTo(again->bytes, {0x0D, 0x60}), again->from);
  });
  uint8_t word[2] = {};
  const int result = HEICCMRequest(&device, 0, 0x31, 1, 2, word);
  plc.join();
  ASSERT_EQ(result, HEI_OK);

  const std::vector<Traced> traced = this->traced();
  // Send, impostor's reply, oversized datagram, re-send and the module's reply, in that order.
  ASSERT_EQ(traced.size(), 5u);
  EXPECT_EQ(traced[0].direction, HEI_TRACE_SENT);
  EXPECT_EQ(traced[1].direction, HEI_TRACE_RECEIVED);
  EXPECT_EQ(traced[1].peerAddress, HostOrder(impostor.endpoint().octets));
  EXPECT_EQ(traced[2].direction, HEI_TRACE_RECEIVED);
  EXPECT_EQ(traced[2].wireLength, 400u);
  EXPECT_EQ(traced[2].bytes.size(), wire::kMaxDatagram + 1) << "what the library took of it";
  EXPECT_EQ(traced[3].direction, HEI_TRACE_SENT);
  EXPECT_EQ(traced[3].bytes, traced[0].bytes) << "the same request, sent again";
  EXPECT_EQ(traced[4].direction, HEI_TRACE_RECEIVED);
  EXPECT_EQ(traced[4].peerAddress, HostOrder(module.endpoint().octets));
}

// The hook is set and removed over and over while four threads transfer:
// once HEISetTraceHook(nullptr) has returned, the hook is not called again.
TEST(TraceHook, RemovedHookIsNeverCalledAgain) {
  // Its own simulator, with a transport per thread, so the hook sees traffic from four sockets at
  // once.
  dl205sim::Simulator simulator;
  std::string error;
  ASSERT_TRUE(simulator.StartOnFreeAddresses(1, {}, &error, dl205sim::Address{{127, 0, 17, 2}})) << error;
  // Set true before the hook is installed and false only after removal returns, so a call that
  // finds it false came after HEISetTraceHook(nullptr) had returned.
  std::atomic<bool> hookSet{false};
  std::atomic<int> callsWhileRemoved{0};
  std::atomic<int> calls{0};
  // Lives on this frame until the clients are joined, so the user pointer stays valid for any late
  // call.
  struct Probe {
    std::atomic<bool>* hookSet;
    std::atomic<int>* callsWhileRemoved;
    std::atomic<int>* calls;
  } probe{&hookSet, &callsWhileRemoved, &calls};
  // A lambda without captures converts to the plain function pointer the hook needs; its state
  // comes through user.
  auto hook = [](const HeiTraceDatagram*, void* user) {
    auto* p = static_cast<Probe*>(user);
    p->calls->fetch_add(1);
    if (!p->hookSet->load()) p->callsWhileRemoved->fetch_add(1);
  };

  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  std::atomic<int> failures{0};
  for (int k = 0; k < 4; ++k) {
    clients.emplace_back([&] {
      // Each client runs HEIOpen and opens its own transport and device, closing both when
      // stopped.
      ASSERT_EQ(HEIOpen(2), HEI_OK);
      HeiTransport transport;
      hei_test::PrepareTransport(transport);
      ASSERT_EQ(HEIOpenTransport(&transport, 2, 0), HEI_OK);
      HeiDevice device;
      ASSERT_EQ(hei_test::OpenDevice(transport, device, simulator.station(0).address(), 500, 3), HEI_OK);
      while (!stop.load()) {
        uint8_t word[2] = {};
        // Counted rather than asserted, so a failed request neither ends the thread early nor
        // hides among the other threads; the count is checked after the join.
        if (HEICCMRequest(&device, 0, 0x31, 1, 2, word) != HEI_OK) failures.fetch_add(1);
      }
      HEICloseTransport(&transport);
      HEIClose();
    });
  }
  // 300 rounds of 200 µs set and 200 µs removed, so removals often land while a request is being
  // traced.
  for (int round = 0; round < 300; ++round) {
    hookSet.store(true);
    HEISetTraceHook(hook, &probe);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    HEISetTraceHook(nullptr, nullptr);
    hookSet.store(false);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop.store(true);
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(failures.load(), 0);
  // Proves the hook was really reached while set, which gives the zero below its meaning.
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(callsWhileRemoved.load(), 0);
}

}  // namespace
