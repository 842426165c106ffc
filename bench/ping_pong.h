// The baseline: a bare UDP ping-pong over loopback with the driver's datagram
// lengths, and nothing else. The client sends a request of the given length
// and waits for the reply; the echo server answers each request with a reply
// of the length the request names in its first two bytes. Both use blocking
// sockets and one system call per datagram.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstring>
#include <cstdint>
#include <string>
#include <thread>

namespace orndal::bench {

inline constexpr uint16_t kLargestDatagram = 1024;

// The socket interface's form of an IPv4 address and port (a simulated
// station's, for a bare client).
inline sockaddr_in Ipv4Endpoint(const std::array<uint8_t, 4>& octets, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  std::memcpy(&address.sin_addr, octets.data(), 4);
  return address;
}

class EchoServer {
 public:
  EchoServer() = default;
  ~EchoServer();
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  // Binds 127.0.0.1 on a free port and starts answering on a thread of its
  // own, named `threadName`, which inherits the calling thread's CPU affinity.
  bool Start(std::string* error, const char* threadName = "bench-echo");
  void Stop();

  const sockaddr_in& address() const { return address_; }
  uint64_t answered() const { return answered_.load(std::memory_order_relaxed); }

 private:
  void Run();

  int socket_ = -1;
  sockaddr_in address_{};
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> answered_{0};
  std::thread thread_;
};

class PingPongClient {
 public:
  PingPongClient() = default;
  ~PingPongClient();
  PingPongClient(const PingPongClient&) = delete;
  PingPongClient& operator=(const PingPongClient&) = delete;

  bool Open(const sockaddr_in& server, std::string* error);

  // One request of `requestSize` bytes and its reply of `replySize` bytes.
  bool Exchange(uint16_t requestSize, uint16_t replySize, std::string* failure);

  // The same with a request of the caller's making (for the simulator: a
  // datagram of the HEI protocol), sent as it is.
  bool ExchangeDatagram(const uint8_t* request, uint16_t requestSize, uint16_t replySize, std::string* failure);

 private:
  int socket_ = -1;
  sockaddr_in server_{};
  uint8_t request_[kLargestDatagram] = {};
  uint8_t reply_[kLargestDatagram] = {};
};

}  // namespace orndal::bench
