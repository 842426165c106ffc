// Helpers for the HEI library tests: records filled the way a host fills
// them, a hand-made UDP peer on loopback, and the process's descriptor count.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "eventually.h"
#include "orndal/hei32.h"
#include "wire/net/udp_socket.h"
#include "wire/ccm_wire.h"
#include "sim/simulator.h"
#include "stations_test.h"

namespace hei_test {

using test_support::OpenDescriptorCount;
using test_support::WaitFor;

inline void PrepareTransport(HeiTransport& transport) {
  std::memset(&transport, 0, sizeof transport);
  transport.protocol = HEI_PROTOCOL_IP;
  transport.transportKind = HEI_TRANSPORT_UDP;
}

// Bytes 0-7 as an IPv4 socket address: family 2, port in network order, octets.
inline void PrepareDevice(HeiDevice& device, const std::array<uint8_t, 4>& octets,
                          uint16_t port = dl205sim::kModulePort) {
  std::memset(&device, 0, sizeof device);
  uint8_t head[8] = {2, 0, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port),
                     octets[0], octets[1], octets[2], octets[3]};
  std::memcpy(&device, head, sizeof head);
}

inline int OpenDevice(HeiTransport& transport, HeiDevice& device,
                      const dl205sim::Address& address, uint16_t timeoutMs, uint16_t retries) {
  PrepareDevice(device, address.octets, address.port);
  return HEIOpenDevice(&transport, &device, 2, timeoutMs, retries, 0);
}

struct Datagram {
  std::vector<uint8_t> bytes;
  hei::net::Endpoint from;
};

// A UDP socket on the first free loopback address from `first` upward, on
// the module port unless told otherwise: stands in for a module (or for an
// impostor) when a test needs to decide exactly what is sent back.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::array<uint8_t, 4> first, uint16_t port = dl205sim::kModulePort) {
    hei::net::Startup();
    for (int i = 0; i < 250 && socket_ == hei::net::kNoSocket; ++i) {
      endpoint_.octets = first;
      endpoint_.octets[3] = static_cast<uint8_t>(first[3] + i);
      endpoint_.port = port;
      socket_ = hei::net::OpenUdp(endpoint_);
    }
    if (socket_ != hei::net::kNoSocket) {
      hei::net::LocalEndpoint(socket_, &endpoint_);
    }
  }
  ~LoopbackPeer() {
    hei::net::Close(socket_);
    hei::net::Cleanup();
  }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  bool ok() const { return socket_ != hei::net::kNoSocket; }
  const hei::net::Endpoint& endpoint() const { return endpoint_; }
  dl205sim::Address address() const { return dl205sim::Address{endpoint_.octets, endpoint_.port}; }

  std::optional<Datagram> Receive(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      Datagram datagram;
      datagram.bytes.resize(2048);
      size_t size = 0;
      if (hei::net::ReceiveFrom(socket_, datagram.bytes.data(), datagram.bytes.size(), &size,
                                &datagram.from) == hei::net::Receive::kDatagram) {
        datagram.bytes.resize(size);
        return datagram;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return std::nullopt;
      }
      hei::net::WaitReadable(socket_, static_cast<int>(left.count()));
    }
  }

  void Send(const std::vector<uint8_t>& bytes, const hei::net::Endpoint& to) {
    hei::net::SendTo(socket_, bytes.data(), bytes.size(), to);
  }

 private:
  hei::net::SocketHandle socket_ = hei::net::kNoSocket;
  hei::net::Endpoint endpoint_;
};

inline std::vector<uint8_t> Encode(const hei::wire::Header& header,
                                   const std::vector<uint8_t>& data = {}) {
  std::vector<uint8_t> bytes(hei::wire::kHeaderSize + data.size());
  hei::wire::Encode(header, data.data(), data.size(), bytes.data());
  return bytes;
}

// The reply a module would send to `request`, carrying `data` for a read.
inline std::vector<uint8_t> ReplyTo(const std::vector<uint8_t>& request,
                                    const std::vector<uint8_t>& data) {
  hei::wire::Header header;
  EXPECT_TRUE(hei::wire::DecodeHeader(request.data(), request.size(), &header));
  header.function |= hei::wire::kReplyFlag;
  return Encode(header, header.function == hei::wire::kReadReply ? data : std::vector<uint8_t>{});
}

// Every test opens the library for itself and closes it again.
// Stations on free loopback addresses of the 127.0.10.x range.
class HeiTest : public test_support::StationsTest {
 protected:
  HeiTest() : StationsTest(dl205sim::Address{{127, 0, 10, 2}}) {}
  void SetUp() override {
    ASSERT_EQ(HEIOpen(2), HEI_OK);
    PrepareTransport(transport_);
    ASSERT_EQ(HEIOpenTransport(&transport_, 2, 0), HEI_OK);
  }
  void TearDown() override {
    HEICloseTransport(&transport_);
    HEIClose();
  }

  HeiTransport transport_{};
};

}  // namespace hei_test
