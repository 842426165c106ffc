// POSIX sockets behind the HEI socket seam.
#include "platform/hei/net/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hei::net {
namespace {

// The port is stored in network byte order (1000 becomes bytes 0x03 0xE8), while the four octets
// are copied as they stand, already in address order.
sockaddr_in ToSockaddr(const Endpoint& endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  std::memcpy(&address.sin_addr, endpoint.octets.data(), 4);
  return address;
}

Endpoint FromSockaddr(const sockaddr_in& address) {
  Endpoint endpoint;
  std::memcpy(endpoint.octets.data(), &address.sin_addr, 4);
  endpoint.port = ntohs(address.sin_port);
  return endpoint;
}

}  // namespace

// Nothing to start or clean up: POSIX sockets need no per-process setup.
bool Startup() { return true; }

void Cleanup() {}

SocketHandle OpenUdp(const Endpoint& local) {
  // The socket is non-blocking, so ReceiveFrom returns kEmpty instead of waiting, and callers wait
  // through WaitReadable. CLOEXEC keeps the descriptor out of programs this process executes.
  const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    return kNoSocket;
  }
  const sockaddr_in address = ToSockaddr(local);
  // A failed bind closes the descriptor, so a failed open holds nothing.
  if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(descriptor);
    return kNoSocket;
  }
  return descriptor;
}

// kNoSocket is skipped, so a handle whose open failed can still be passed here.
void Close(SocketHandle socket) {
  if (socket != kNoSocket) {
    ::close(static_cast<int>(socket));
  }
}

bool LocalEndpoint(SocketHandle socket, Endpoint* local) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  *local = FromSockaddr(address);
  return true;
}

bool SendTo(SocketHandle socket, const uint8_t* data, size_t size, const Endpoint& to) {
  const sockaddr_in address = ToSockaddr(to);
  ssize_t sent;
  // Retries only when a signal interrupts the send; a partial or failed send returns false.
  do {
    sent = ::sendto(static_cast<int>(socket), data, size, 0,
                    reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

bool WaitReadable(SocketHandle socket, int timeoutMs) {
  pollfd entry{static_cast<int>(socket), POLLIN, 0};
  // A negative timeout becomes 0, so poll returns at once instead of waiting without limit.
  // POLLERR counts as readable, so a queued error reaches ReceiveFrom, which consumes it.
  const int ready = ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
  return ready > 0 && (entry.revents & (POLLIN | POLLERR)) != 0;
}

Receive ReceiveFrom(SocketHandle socket, uint8_t* buffer, size_t capacity, size_t* size,
                    Endpoint* from) {
  for (;;) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // MSG_TRUNC makes Linux report the datagram's full length even when it
    // did not fit.
    const ssize_t received = ::recvfrom(static_cast<int>(socket), buffer, capacity, MSG_TRUNC,
                                        reinterpret_cast<sockaddr*>(&address), &length);
    // Because of MSG_TRUNC, *size can exceed capacity when the datagram was cut short.
    if (received >= 0) {
      *size = static_cast<size_t>(received);
      *from = FromSockaddr(address);
      return Receive::kDatagram;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return Receive::kEmpty;
    }
    // An ICMP error queued on the socket (a port that was unreachable) is
    // reported once and consumed; the caller simply goes on waiting.
    if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) {
      continue;
    }
    return Receive::kFailed;
  }
}

}  // namespace hei::net
