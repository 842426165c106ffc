// Winsock behind the HEI socket seam.
#include "wire/net/udp_socket.h"
#include "wire/net/sockaddr.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <cstring>

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace hei::net {
namespace {

SOCKET Native(SocketHandle socket) { return static_cast<SOCKET>(socket); }

}  // namespace

Clock::time_point Now() { return Clock::now(); }

bool Startup() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void Cleanup() { WSACleanup(); }

SocketHandle OpenUdp(const Endpoint& local) {
  const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket == INVALID_SOCKET) {
    return kNoSocket;
  }
  // Winsock reports an ICMP "port unreachable" for an earlier datagram as a
  // failed receive on an unconnected UDP socket; a PLC that is down must look
  // like a silent one, so that report is switched off.
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
           nullptr);
  // Where the system grants less, the socket works with what it gets.
  setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&kReceiveBufferBytes),
             sizeof kReceiveBufferBytes);
  u_long nonBlocking = 1;
  const sockaddr_in address = ToSockaddr(local);
  if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0 ||
      ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    closesocket(socket);
    return kNoSocket;
  }
  return static_cast<SocketHandle>(socket);
}

void Close(SocketHandle socket) {
  if (socket != kNoSocket) {
    closesocket(Native(socket));
  }
}

bool LocalEndpoint(SocketHandle socket, Endpoint* local) {
  sockaddr_in address{};
  int length = sizeof address;
  if (getsockname(Native(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  *local = FromSockaddr(address);
  return true;
}

bool SendTo(SocketHandle socket, const uint8_t* data, size_t size, const Endpoint& to) {
  const sockaddr_in address = ToSockaddr(to);
  const int sent = ::sendto(Native(socket), reinterpret_cast<const char*>(data),
                            static_cast<int>(size), 0,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return sent == static_cast<int>(size);
}

bool WaitReadable(SocketHandle socket, int timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Native(socket), &readable);
  const int wait = timeoutMs < 0 ? 0 : timeoutMs;
  timeval limit{wait / 1000, (wait % 1000) * 1000};
  return ::select(0, &readable, nullptr, nullptr, &limit) > 0;
}

Receive ReceiveFrom(SocketHandle socket, uint8_t* buffer, size_t capacity, size_t* size,
                    Endpoint* from) {
  for (;;) {
    sockaddr_in address{};
    int length = sizeof address;
    const int received = ::recvfrom(Native(socket), reinterpret_cast<char*>(buffer),
                                    static_cast<int>(capacity), 0,
                                    reinterpret_cast<sockaddr*>(&address), &length);
    if (received >= 0) {
      *size = static_cast<size_t>(received);
      *from = FromSockaddr(address);
      return Receive::kDatagram;
    }
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      return Receive::kEmpty;
    }
    if (error == WSAEMSGSIZE) {
      // Winsock drops the part that did not fit and does not tell its size:
      // report one byte more than fitted, which marks the datagram oversized.
      *size = capacity + 1;
      *from = FromSockaddr(address);
      return Receive::kDatagram;
    }
    if (error == WSAECONNRESET || error == WSAENETRESET) {
      continue;
    }
    return Receive::kFailed;
  }
}

Receive ReceiveWithin(SocketHandle socket, int timeoutMs, uint8_t* buffer, size_t capacity,
                      size_t* size, Endpoint* from) {
  if (timeoutMs > 0 && !WaitReadable(socket, timeoutMs)) {
    return Receive::kEmpty;
  }
  return ReceiveFrom(socket, buffer, capacity, size, from);
}

}  // namespace hei::net
