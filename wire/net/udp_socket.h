// The socket calls of the HEI library and the PLC simulator. One source file
// per platform implements them (posix/socket.cpp, win32/socket.cpp); nothing
// else in the library touches the operating system's socket interface.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace hei::net {

// An IPv4 UDP endpoint: the four address octets in dotted order and the port
// number as a plain integer.
struct Endpoint {
  std::array<uint8_t, 4> octets{};
  uint16_t port = 0;

  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// The clock that waits for datagrams are measured by. It belongs to the socket
// layer so that a stand-in layer (the reply fuzz target) can let a wait's time
// pass without waiting.
using Clock = std::chrono::steady_clock;
Clock::time_point Now();

// A descriptor (POSIX) or a SOCKET (Winsock), widened to fit either.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// Brings the platform's socket layer up and down. Calls nest: every
// successful Startup wants one Cleanup.
bool Startup();
void Cleanup();

// The receive buffer every socket asks for. A request waits for one reply,
// but junk that arrives ahead of it (a flood, a burst of late duplicates)
// queues in this buffer, and once it is full the reply is dropped. Linux
// grants up to net.core.rmem_max and reports twice that (for its
// bookkeeping); docs/hei-library.md gives the figures measured.
inline constexpr int kReceiveBufferBytes = 1 << 20;

// A UDP socket bound to `local`, with the receive buffer above (as far as the
// system grants it); port 0 takes any free port.
// kNoSocket when the platform refuses (address not local, port in use).
SocketHandle OpenUdp(const Endpoint& local);
void Close(SocketHandle socket);

// The endpoint the socket is bound to.
bool LocalEndpoint(SocketHandle socket, Endpoint* local);

// Sends one datagram. false when the platform refused it.
bool SendTo(SocketHandle socket, const uint8_t* data, size_t size, const Endpoint& to);

// Waits at most `timeoutMs` milliseconds for a datagram. true when one is ready;
// false on time-out or interruption (the caller re-checks its own deadline).
bool WaitReadable(SocketHandle socket, int timeoutMs);

enum class Receive { kDatagram, kEmpty, kFailed };

// Waits at most `timeoutMs` milliseconds for one datagram and takes it, as
// ReceiveFrom does; kEmpty when none came (it may return early: the caller
// re-checks its own deadline). A request's round trip rests on this call: it
// waits and receives in one step where the platform can.
Receive ReceiveWithin(SocketHandle socket, int timeoutMs, uint8_t* buffer, size_t capacity,
                      size_t* size, Endpoint* from);

// Takes one pending datagram without waiting. On kDatagram, `*size` is the
// datagram's length, larger than `capacity` when it did not fit (its head is
// in `buffer`, the rest is lost), and `*from` is its sender.
Receive ReceiveFrom(SocketHandle socket, uint8_t* buffer, size_t capacity, size_t* size,
                    Endpoint* from);

}  // namespace hei::net
