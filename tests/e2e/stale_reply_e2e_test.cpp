// The field's classic failure, end to end: a reply that arrives after its
// request timed out is taken as the answer to the next request, and the host
// shows an old value. Here a hand-made module makes exactly that happen.
#include <thread>

#include "e2e_fixture.h"
#include "tests/hei/hei_fixture.h"

namespace e2e {
namespace {

uint32_t SequenceOf(const hei_test::Datagram& datagram) {
  hei::wire::Header header;
  EXPECT_TRUE(hei::wire::DecodeHeader(datagram.bytes.data(), datagram.bytes.size(), &header));
  return header.sequence;
}

TEST_F(E2eTest, LateReplyToATimedOutAttemptNeverBecomesTheValue) {
  hei_test::LoopbackPeer module({127, 0, 32, 2});
  ASSERT_TRUE(module.ok());
  WriteStationFile(1, {module.address()});
  Instance host(1);
  // Each attempt waits 4 x 200 ms: the module's thread answers the second in time on a loaded machine too.
  ASSERT_EQ(host.Init(200), 0);
  orndal::GateAddress gate;
  ASSERT_EQ(host.Parse("01V02000", 1, 0, &gate), 0);

  // The module lets the first attempt time out, sends and re-sends alike. When
  // the second attempt's request is in, it answers the first one (the old
  // value, twice), and only then the second.
  std::thread plc([&] {
    const std::optional<hei_test::Datagram> first = module.Receive(3000);
    ASSERT_TRUE(first.has_value());
    std::optional<hei_test::Datagram> second;
    do {
      second = module.Receive(3000);
      ASSERT_TRUE(second.has_value());
    } while (SequenceOf(*second) == SequenceOf(*first));
    module.Send(hei_test::ReplyTo(first->bytes, {0xAD, 0x0B}), first->from);
    module.Send(hei_test::ReplyTo(first->bytes, {0xAD, 0x0B}), first->from);
    module.Send(hei_test::ReplyTo(second->bytes, {0x0D, 0x60}), second->from);
  });
  uint16_t values[2] = {0, 0};
  const int32_t result = host.Transfer(ORNDAL_CMD_READ, "01V02000", gate, 1, 1, values);
  plc.join();

  EXPECT_EQ(result, 0);
  EXPECT_EQ(values[1], 0x600D) << "the late reply to the first attempt was taken";
  EXPECT_EQ(messages_.count("Read Request Failed. Timeout error"), 1u);
  EXPECT_EQ(messages_.count("Read Retry 1"), 1u);
  EXPECT_EQ(messages_.count("Read Retry 2"), 0u);
  host.Shutdown();
}

}  // namespace
}  // namespace e2e
