// Re-sends: a module that answers gets its retries; one that let a whole
// request go unanswered gets one send per request until it shows a sign of
// life. The datagrams are counted where they arrive, at the module.
#include <gtest/gtest.h>

#include <thread>

#include "hei_fixture.h"

namespace {

using hei_test::HeiTest;

constexpr uint16_t kRetries = 3;
// Long enough for an answering station to answer the first send on a busy machine.
constexpr uint16_t kTimeoutMs = 100;

// The requests a station has received so far, once its thread has counted
// every datagram that reached it.
uint64_t SettledRequests(dl205sim::Station& station, uint64_t atLeast) {
  hei_test::WaitFor([&] { return station.stats().requests >= atLeast; });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return station.stats().requests;
}

void SetSilent(dl205sim::Station& station, bool silent) {
  dl205sim::Faults faults;
  faults.silent = silent;
  station.SetFaults(faults);
}

TEST_F(HeiTest, QuietModuleGetsOneSendPerRequestUntilItAnswersAgain) {
  StartStations(2);
  dl205sim::Station& station = simulator_.station(0);
  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, station.address(), kTimeoutMs, kRetries), HEI_OK);

  struct Step {
    const char* what;
    bool silent;
    bool reopen;  // HEIOpenDevice again before the request
    int result;
    uint64_t sends;
  };
  const Step steps[] = {
      {"answering", false, false, HEI_OK, 1},
      {"first unanswered request: every send", true, false, HEI_TIMEOUT, 1 + kRetries},
      {"quiet", true, false, HEI_TIMEOUT, 1},
      {"still quiet", true, false, HEI_TIMEOUT, 1},
      {"answers again", false, false, HEI_OK, 1},
      {"answering again: every send", true, false, HEI_TIMEOUT, 1 + kRetries},
      {"quiet again", true, false, HEI_TIMEOUT, 1},
      {"re-opened device starts afresh", true, true, HEI_TIMEOUT, 1 + kRetries},
  };
  uint64_t before = 0;
  for (const Step& step : steps) {
    SetSilent(station, step.silent);
    if (step.reopen) {
      ASSERT_EQ(HEIOpenDevice(&transport_, &device, 2, kTimeoutMs, kRetries, 0), HEI_OK);
    }
    uint8_t word[2] = {};
    EXPECT_EQ(HEICCMRequest(&device, 0, 0x31, 1, 2, word), step.result) << step.what;
    const uint64_t now = SettledRequests(station, before + step.sends);
    EXPECT_EQ(now - before, step.sends) << step.what;
    before = now;
  }

  // The other module on the same transport was never quiet: it gets every send.
  dl205sim::Station& other = simulator_.station(1);
  SetSilent(other, true);
  HeiDevice otherDevice;
  ASSERT_EQ(hei_test::OpenDevice(transport_, otherDevice, other.address(), kTimeoutMs, kRetries), HEI_OK);
  uint8_t word[2] = {};
  EXPECT_EQ(HEICCMRequest(&otherDevice, 0, 0x31, 1, 2, word), HEI_TIMEOUT);
  EXPECT_EQ(SettledRequests(other, 1 + kRetries), 1u + kRetries);
}

// A module that answers, if not at the first send, keeps its retries.
TEST_F(HeiTest, ModuleThatAnswersALaterSendKeepsItsRetries) {
  hei_test::LoopbackPeer module({127, 0, 15, 2});
  ASSERT_TRUE(module.ok());
  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, module.address(), 100, kRetries), HEI_OK);
  // Request n is answered at its send n + 1: the last send of the last one.
  std::thread plc([&] {
    for (int request = 0; request <= kRetries; ++request) {
      for (int send = 0; send <= request; ++send) {
        const std::optional<hei_test::Datagram> datagram = module.Receive(3000);
        ASSERT_TRUE(datagram.has_value()) << "request " << request << " send " << send;
        if (send == request) module.Send(hei_test::ReplyTo(datagram->bytes, {0x34, 0x12}), datagram->from);
      }
    }
  });
  for (int request = 0; request <= kRetries; ++request) {
    uint8_t word[2] = {};
    EXPECT_EQ(HEICCMRequest(&device, 0, 0x31, 1, 2, word), HEI_OK) << "request " << request;
  }
  plc.join();
}

// A quiet module that sends anything of the protocol (here the late reply to
// the request that made it quiet) has shown a sign of life: the request that
// hears it re-sends again, and is answered at its second send.
TEST_F(HeiTest, LateReplyFromAQuietModuleBringsBackItsRetries) {
  hei_test::LoopbackPeer module({127, 0, 15, 2});
  ASSERT_TRUE(module.ok());
  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport_, device, module.address(), 100, kRetries), HEI_OK);
  int sendsOfSecond = 0;
  std::thread plc([&] {
    std::optional<hei_test::Datagram> first = module.Receive(3000);
    ASSERT_TRUE(first.has_value());
    std::optional<hei_test::Datagram> next;
    for (;;) {  // the first request's re-sends go unanswered
      next = module.Receive(3000);
      ASSERT_TRUE(next.has_value());
      if (next->bytes != first->bytes) break;
    }
    ++sendsOfSecond;
    module.Send(hei_test::ReplyTo(first->bytes, {0xAD, 0x0B}), first->from);
    const std::optional<hei_test::Datagram> again = module.Receive(3000);
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->bytes, next->bytes) << "the second request, sent again";
    ++sendsOfSecond;
    module.Send(hei_test::ReplyTo(again->bytes, {0x0D, 0x60}), again->from);
  });
  uint8_t word[2] = {};
  EXPECT_EQ(HEICCMRequest(&device, 0, 0x31, 1, 2, word), HEI_TIMEOUT);
  EXPECT_EQ(HEICCMRequest(&device, 0, 0x31, 1, 2, word), HEI_OK);
  EXPECT_EQ(word[0] | word[1] << 8, 0x600D);
  plc.join();
  EXPECT_EQ(sendsOfSecond, 2);
}

}  // namespace
