#include "bench/ping_pong.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orndal::bench {
namespace {

// How long a blocked receive waits: the server then checks whether to stop,
// the client gives up on a lost reply.
constexpr long kServerPollMicroseconds = 50'000;
constexpr long kClientTimeoutMicroseconds = 1'000'000;

// Port 0 lets the kernel choose a free port, which getsockname then copies into *bound. With
// SO_RCVTIMEO a blocked recvfrom fails after the time-out; 50'000 us becomes {0 s, 50000 us} and
// 1'000'000 us becomes {1 s, 0}. On any failure the descriptor is closed and -1 returned.
int OpenLoopbackSocket(sockaddr_in* bound, long receiveTimeoutUs, std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = 0;
  timeval timeout{static_cast<time_t>(receiveTimeoutUs / 1'000'000),
                  static_cast<suseconds_t>(receiveTimeoutUs % 1'000'000)};
  socklen_t length = sizeof *bound;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(bound), &length) != 0) {
    *error = std::string("loopback socket: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

EchoServer::~EchoServer() { Stop(); }

bool EchoServer::Start(std::string* error, const char* threadName) {
  socket_ = OpenLoopbackSocket(&address_, kServerPollMicroseconds, error);
  if (socket_ < 0) return false;
  // Reset before the thread starts, so a server that was stopped earlier runs again.
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
  pthread_setname_np(thread_.native_handle(), threadName);
  return true;
}

void EchoServer::Stop() {
  // Run sees the flag within one receive time-out of 50 ms, which bounds the join. A second call,
  // such as the destructor's, finds no joinable thread and socket_ already at -1.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

void EchoServer::Run() {
  uint8_t datagram[kLargestDatagram] = {};
  while (!stopping_.load(std::memory_order_relaxed)) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t received = ::recvfrom(socket_, datagram, sizeof datagram, 0,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 2) continue;  // time-out (check for a stop), or not a request
    // The reply length is little-endian in the first two bytes: 0x08 0x00 asks for 8 bytes and
    // 0x00 0x04 for 1024. The reply is the start of the buffer, the request's own bytes followed
    // by whatever earlier datagrams left there.
    const size_t replySize = static_cast<size_t>(datagram[0] | (datagram[1] << 8));
    if (replySize > sizeof datagram) continue;
    ::sendto(socket_, datagram, replySize, 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
    // Counted once sendto has been called, whatever it returned.
    answered_.fetch_add(1, std::memory_order_relaxed);
  }
}

PingPongClient::~PingPongClient() {
  if (socket_ >= 0) ::close(socket_);
}

bool PingPongClient::Open(const sockaddr_in& server, std::string* error) {
  sockaddr_in bound{};
  socket_ = OpenLoopbackSocket(&bound, kClientTimeoutMicroseconds, error);
  server_ = server;
  return socket_ >= 0;
}

bool PingPongClient::Exchange(uint16_t requestSize, uint16_t replySize, std::string* failure) {
  // Writes the reply length where the echo server reads it. The rest of request_ stays zero, and
  // requestSize must be at least 2 for the server to answer.
  request_[0] = static_cast<uint8_t>(replySize);
  request_[1] = static_cast<uint8_t>(replySize >> 8);
  return ExchangeDatagram(request_, requestSize, replySize, failure);
}

bool PingPongClient::ExchangeDatagram(const uint8_t* request, uint16_t requestSize, uint16_t replySize,
                                      std::string* failure) {
  const ssize_t sent = ::sendto(socket_, request, requestSize, 0, reinterpret_cast<const sockaddr*>(&server_),
                                sizeof server_);
  if (sent != requestSize) {
    *failure = std::string("baseline send: ") + std::strerror(errno);
    return false;
  }
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t received =
        ::recvfrom(socket_, reply_, sizeof reply_, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // A signal that interrupts the wait restarts it. A time-out makes recvfrom return -1 and ends
    // the exchange with the error text. A datagram of the right length is accepted from any
    // sender.
    if (received < 0 && errno == EINTR) continue;
    if (received != replySize) {
      *failure = received < 0 ? std::string("baseline reply: ") + std::strerror(errno)
                              : "baseline reply of " + std::to_string(received) + " bytes, not " +
                                    std::to_string(replySize);
      return false;
    }
    return true;
  }
}

}  // namespace orndal::bench
