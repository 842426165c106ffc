// The trace hook of HEISetTraceHook. A request pays one relaxed atomic load
// per datagram while no hook is set; with a hook, the calls are serialised by
// one lock, which HEISetTraceHook also takes, so that a replaced hook is never
// running once HEISetTraceHook has returned.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "orndal/hei32.h"
#include "wire/net/udp_socket.h"

namespace hei {

namespace trace_detail {
extern std::atomic<bool> hookSet;
void Call(int32_t direction, const uint8_t* bytes, size_t length, size_t wireLength,
          const net::Endpoint& peer, const net::Endpoint& local);
}  // namespace trace_detail

// Shows one datagram to the hook, if one is set. `length` bytes are at
// `bytes`; `wireLength` is the datagram's length on the wire.
inline void TraceDatagram(int32_t direction, const uint8_t* bytes, size_t length, size_t wireLength,
                          const net::Endpoint& peer, const net::Endpoint& local) {
  if (trace_detail::hookSet.load(std::memory_order_relaxed)) {
    trace_detail::Call(direction, bytes, length, wireLength, peer, local);
  }
}

}  // namespace hei
