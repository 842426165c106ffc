/*
 * Hands traced datagrams to the hook the host installs with HEISetTraceHook. The inline check in
 * trace.h reads hookSet, and only then does Call fill one HeiTraceDatagram and run the hook under
 * hookLock, the same lock HEISetTraceHook holds while it swaps hook, user pointer and flag.
 */
#include "stand_ins/hei/library/trace.h"

#include <mutex>

namespace hei {
namespace {

std::mutex hookLock;
HeiTraceHook hook = nullptr;  // guarded by hookLock
void* hookUser = nullptr;     // guarded by hookLock

uint32_t HostOrder(const net::Endpoint& endpoint) {
  return static_cast<uint32_t>(endpoint.octets[0]) << 24 | static_cast<uint32_t>(endpoint.octets[1]) << 16 |
         static_cast<uint32_t>(endpoint.octets[2]) << 8 | endpoint.octets[3];
}

}  // namespace

namespace trace_detail {

std::atomic<bool> hookSet{false};

void Call(int32_t direction, const uint8_t* bytes, size_t length, size_t wireLength,
          const net::Endpoint& peer, const net::Endpoint& local) {
  HeiTraceDatagram datagram{};
  datagram.direction = direction;
  datagram.bytes = bytes;
  datagram.length = static_cast<uint32_t>(length);
  datagram.wireLength = static_cast<uint32_t>(wireLength);
  datagram.peerAddress = HostOrder(peer);
  datagram.peerPort = peer.port;
  datagram.localPort = local.port;
  datagram.localAddress = HostOrder(local);
  std::lock_guard<std::mutex> guard(hookLock);
  // Removed since the caller looked: nothing to call.
  if (hook != nullptr) hook(&datagram, hookUser);
}

}  // namespace trace_detail
}  // namespace hei

extern "C" HEI32_API void HEISetTraceHook(HeiTraceHook newHook, void* user) {
  std::lock_guard<std::mutex> guard(hei::hookLock);
  hei::hook = newHook;
  hei::hookUser = newHook != nullptr ? user : nullptr;
  // Relaxed is enough: a stale true costs one needless lock, since Call checks the hook again
  // under hookLock.
  hei::trace_detail::hookSet.store(newHook != nullptr, std::memory_order_relaxed);
}
