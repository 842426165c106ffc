// A plain UDP client that speaks the CCM datagrams to simulated stations,
// independent of the HEI library.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "eventually.h"
#include "wire/net/udp_socket.h"
#include "wire/ccm_wire.h"
#include "sim/simulator.h"
#include "stations_test.h"

namespace sim_test {

using test_support::WaitFor;

namespace wire = hei::wire;

struct Reply {
  wire::Header header;
  std::vector<uint8_t> data;
};

class Client {
 public:
  Client() {
    hei::net::Startup();
    socket_ = hei::net::OpenUdp(hei::net::Endpoint{{127, 0, 0, 1}, 0});
  }
  ~Client() {
    hei::net::Close(socket_);
    hei::net::Cleanup();
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the bytes exactly as given, with no header added, so a test can put any datagram on the
  // wire, malformed ones included.
  void SendRaw(const std::vector<uint8_t>& bytes, const dl205sim::Address& to) {
    hei::net::SendTo(socket_, bytes.data(), bytes.size(), hei::net::Endpoint{to.octets, to.port});
  }

  // Each call pre-increments sequence_, so the first request carries 1, the next 2, and so on. The
  // number is returned so Exchange can match it against the reply.
  uint32_t Send(const dl205sim::Address& to, uint8_t function, uint8_t dataType, uint16_t address,
                uint16_t byteCount, const std::vector<uint8_t>& data = {}) {
    wire::Header header;
    header.function = function;
    header.sequence = ++sequence_;
    header.dataType = dataType;
    header.address = address;
    header.byteCount = byteCount;
    // The buffer holds the header plus the payload only. byteCount travels separately and need not
    // equal data.size(): a read asks for byteCount bytes while sending no data.
    std::vector<uint8_t> bytes(wire::kHeaderSize + data.size());
    wire::Encode(header, data.data(), data.size(), bytes.data());
    SendRaw(bytes, to);
    return header.sequence;
  }

  // The next datagram within `timeoutMs`, decoded.
  std::optional<Reply> Receive(int timeoutMs) {
    // The deadline is fixed once, so a wake-up that brings no datagram does not restart the full
    // timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      uint8_t bytes[2048];
      size_t size = 0;
      hei::net::Endpoint from;
      // The socket is polled before waiting, so a datagram that is already queued is returned at
      // once. Otherwise the remaining time is computed and WaitReadable sleeps for at most that
      // long before the loop tries again.
      if (hei::net::ReceiveFrom(socket_, bytes, sizeof bytes, &size, &from) ==
          hei::net::Receive::kDatagram) {
        Reply reply;
        // A header that fails to decode is recorded as a non-fatal test failure, and the reply is
        // still returned.
        EXPECT_TRUE(wire::DecodeHeader(bytes, size, &reply.header));
        reply.data.assign(bytes + wire::kHeaderSize, bytes + size);
        return reply;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Once less than a whole millisecond remains, the count truncates to 0 and the call gives up
      // instead of waiting for zero time.
      if (left.count() <= 0) {
        return std::nullopt;
      }
      hei::net::WaitReadable(socket_, static_cast<int>(left.count()));
    }
  }

  // One request and its reply (the reply must come within a second).
  Reply Exchange(const dl205sim::Address& to, uint8_t function, uint8_t dataType, uint16_t address,
                 uint16_t byteCount, const std::vector<uint8_t>& data = {}) {
    const uint32_t sequence = Send(to, function, dataType, address, byteCount, data);
    std::optional<Reply> reply = Receive(1000);
    EXPECT_TRUE(reply.has_value());
    // With no reply, the failure is already recorded and a default Reply is returned, so the test
    // can continue and report further mismatches.
    if (!reply) {
      return Reply{};
    }
    EXPECT_EQ(reply->header.sequence, sequence);
    // A reply echoes the request's header with kReplyFlag set in function. Sequence, data type,
    // address and byte count must come back unchanged.
    EXPECT_EQ(reply->header.function, function | wire::kReplyFlag);
    EXPECT_EQ(reply->header.dataType, dataType);
    EXPECT_EQ(reply->header.address, address);
    EXPECT_EQ(reply->header.byteCount, byteCount);
    return *reply;
  }

 private:
  hei::net::SocketHandle socket_ = hei::net::kNoSocket;
  uint32_t sequence_ = 0;
};

// Stations for one test on free loopback addresses of the 127.0.20.x range.
class SimTest : public test_support::StationsTest {
 protected:
  SimTest() : StationsTest(dl205sim::Address{{127, 0, 20, 2}}) {}
  // Returns the address the station actually bound, which can differ from the first one tried when
  // that address is busy.
  const dl205sim::Address& At(size_t station) { return simulator_.station(station).address(); }

  Client client_;
};

}  // namespace sim_test
