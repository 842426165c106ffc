// POSIX sockets behind the HEI socket seam.
#include "wire/net/udp_socket.h"
#include "wire/net/sockaddr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace hei::net {
namespace {

// The receive time-out each descriptor has now, so that a wait of the same
// length as the last one needs no setsockopt: a request's round trip is two
// system calls, as bare UDP's. Entries are reset when a socket opens and
// closes, so a reused descriptor never inherits one; a socket is used by one
// thread at a time.
constexpr int kCachedDescriptors = 4096;
constexpr int kUnknownTimeout = -1;
std::atomic<int> receiveTimeoutMs[kCachedDescriptors];

void ForgetTimeout(int descriptor) {
  if (descriptor >= 0 && descriptor < kCachedDescriptors) {
    receiveTimeoutMs[descriptor].store(kUnknownTimeout, std::memory_order_relaxed);
  }
}

bool SetReceiveTimeout(int descriptor, int timeoutMs) {
  const bool cached = descriptor < kCachedDescriptors;
  if (cached && receiveTimeoutMs[descriptor].load(std::memory_order_relaxed) == timeoutMs) {
    return true;
  }
  // A zero time-out would mean forever; callers never ask for one.
  const timeval limit{static_cast<time_t>(timeoutMs / 1000),
                      static_cast<suseconds_t>((timeoutMs % 1000) * 1000)};
  if (::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
    return false;
  }
  if (cached) receiveTimeoutMs[descriptor].store(timeoutMs, std::memory_order_relaxed);
  return true;
}

// sendto and recvfrom as system calls of their own, not through the C
// library's wrappers: those make each call a cancellation point, which costs
// a request more instructions than the rest of its own work on the socket,
// and nothing in a request is meant to end by pthread_cancel. A kernel
// without the direct socket calls (i386 before Linux 4.3) says ENOSYS, and
// the wrapper serves. syscall() reads its arguments as longs: every int
// goes in widened.
ssize_t SendDatagram(int descriptor, const void* data, size_t size, const sockaddr_in& to) {
#ifdef SYS_sendto
  const long sent = ::syscall(SYS_sendto, long{descriptor}, data, size, 0L, &to, sizeof to);
  if (sent >= 0 || errno != ENOSYS) return sent;
#endif
  return ::sendto(descriptor, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

ssize_t ReceiveDatagram(int descriptor, void* buffer, size_t capacity, int flags, sockaddr_in* from,
                        socklen_t* length) {
#ifdef SYS_recvfrom
  const long received = ::syscall(SYS_recvfrom, long{descriptor}, buffer, capacity, long{flags}, from, length);
  if (received >= 0 || errno != ENOSYS) return received;
#endif
  return ::recvfrom(descriptor, buffer, capacity, flags, reinterpret_cast<sockaddr*>(from), length);
}

}  // namespace

// The monotonic clock that steady_clock reads too, read here without the
// library call in between; the build gives this file a 64-bit time_t, so the
// C library's 32-bit conversion is not in the way either.
Clock::time_point Now() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return Clock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

bool Startup() { return true; }

void Cleanup() {}

SocketHandle OpenUdp(const Endpoint& local) {
  // Blocking, so that ReceiveWithin waits inside recvfrom; ReceiveFrom asks
  // for MSG_DONTWAIT on each call.
  const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    return kNoSocket;
  }
  // Where the system grants less, the socket works with what it gets.
  ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
  const sockaddr_in address = ToSockaddr(local);
  if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(descriptor);
    return kNoSocket;
  }
  ForgetTimeout(descriptor);
  return descriptor;
}

void Close(SocketHandle socket) {
  if (socket != kNoSocket) {
    ForgetTimeout(static_cast<int>(socket));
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
  do {
    sent = SendDatagram(static_cast<int>(socket), data, size, address);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

bool WaitReadable(SocketHandle socket, int timeoutMs) {
  pollfd entry{static_cast<int>(socket), POLLIN, 0};
  const int ready = ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
  return ready > 0 && (entry.revents & (POLLIN | POLLERR)) != 0;
}

namespace {

// A blocking call (flags without MSG_DONTWAIT) returns kEmpty early on an
// interruption or a consumed ICMP error; its caller goes on to its deadline.
Receive ReceiveOne(SocketHandle socket, int flags, uint8_t* buffer, size_t capacity,
                   size_t* size, Endpoint* from) {
  const bool waits = (flags & MSG_DONTWAIT) == 0;
  for (;;) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // MSG_TRUNC makes Linux report the datagram's full length even when it
    // did not fit.
    const ssize_t received =
        ReceiveDatagram(static_cast<int>(socket), buffer, capacity, MSG_TRUNC | flags, &address, &length);
    if (received >= 0) {
      *size = static_cast<size_t>(received);
      *from = FromSockaddr(address);
      return Receive::kDatagram;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return Receive::kEmpty;
    }
    // An ICMP error queued on the socket (a port that was unreachable) is
    // reported once and consumed; the caller simply goes on waiting.
    if (errno == EINTR || errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) {
      if (waits) {
        return Receive::kEmpty;
      }
      continue;
    }
    return Receive::kFailed;
  }
}

}  // namespace

Receive ReceiveFrom(SocketHandle socket, uint8_t* buffer, size_t capacity, size_t* size,
                    Endpoint* from) {
  return ReceiveOne(socket, MSG_DONTWAIT, buffer, capacity, size, from);
}

Receive ReceiveWithin(SocketHandle socket, int timeoutMs, uint8_t* buffer, size_t capacity,
                      size_t* size, Endpoint* from) {
  if (timeoutMs <= 0) {
    return ReceiveFrom(socket, buffer, capacity, size, from);
  }
  // The wait is the socket's receive time-out.
  if (!SetReceiveTimeout(static_cast<int>(socket), timeoutMs)) {
    return Receive::kFailed;
  }
  return ReceiveOne(socket, 0, buffer, capacity, size, from);
}

}  // namespace hei::net
