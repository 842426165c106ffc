// The socket layer shared by the library and the simulator: what it asks of
// the system for every socket.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "hei_fixture.h"

namespace {

namespace net = hei::net;

// The largest receive buffer an unprivileged socket may ask for.
int SystemLimit() {
  std::ifstream file("/proc/sys/net/core/rmem_max");
  int limit = 0;
  file >> limit;
  return limit;
}

TEST(Socket, ReceiveBufferIsWhatTheLibraryAsksForAsFarAsTheSystemGrants) {
  const net::SocketHandle socket = net::OpenUdp(net::Endpoint{{127, 0, 0, 1}, 0});
  ASSERT_NE(socket, net::kNoSocket);
  int granted = 0;
  socklen_t length = sizeof granted;
  ASSERT_EQ(::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVBUF, &granted, &length), 0);
  const int limit = SystemLimit();
  ASSERT_GT(limit, 0);
  // Linux reports twice what it granted.
  EXPECT_EQ(granted, 2 * std::min(net::kReceiveBufferBytes, limit));
  net::Close(socket);
}

// 300 junk datagrams of the largest size the protocol uses queue ahead of the
// one that matters, with nobody reading: more than a socket of the system's
// default size holds (166 of them), fewer than the buffer the library asks
// for holds even where the system grants the least (332). The last one is
// still there to be read.
TEST(Socket, BurstOfJunkAheadOfAReplyFitsTheReceiveBuffer) {
  hei_test::LoopbackPeer receiver({127, 0, 13, 2}, 0);
  hei_test::LoopbackPeer sender({127, 0, 13, 100}, 0);
  ASSERT_TRUE(receiver.ok() && sender.ok());
  const std::vector<uint8_t> junk(hei::wire::kMaxDatagram, 0xEE);
  constexpr int kJunk = 300;
  for (int i = 0; i < kJunk; ++i) {
    sender.Send(junk, receiver.endpoint());
  }
  sender.Send({0x48, 0x43}, receiver.endpoint());

  int received = 0;
  bool lastArrived = false;
  while (std::optional<hei_test::Datagram> datagram = receiver.Receive(200)) {
    ++received;
    lastArrived = datagram->bytes.size() == 2;
  }
  EXPECT_EQ(received, kJunk + 1);
  EXPECT_TRUE(lastArrived);
}

}  // namespace
