// What the library keeps inside the caller's transport and device records.
// The records sit at any byte offset inside the caller's storage, so the
// state is copied in and out with memcpy and never accessed in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "orndal/hei32.h"

namespace hei {

inline constexpr uint32_t kTransportMagic = 0x54494548;  // "HEIT" in memory order
inline constexpr uint32_t kDeviceMagic = 0x44494548;     // "HEID"

// Kept in HeiTransport::library. A zero-filled record is a closed transport.
struct TransportState {
  uint32_t magic;      // kTransportMagic while open
  uint32_t channelId;  // the process-wide channel that holds the socket
};

// Kept in HeiDevice::library. A zero-filled record is a closed device.
struct DeviceState {
  uint32_t magic;       // kDeviceMagic while open
  uint32_t channelId;   // the channel of the transport it was opened on
  uint8_t peer[4];      // the module's address, bound at HEIOpenDevice
  uint16_t peerPort;    // the module's port as a plain number
  uint16_t timeoutMs;   // wait for a reply to one send
  uint16_t retries;     // re-sends after the first send
  uint16_t reserved;
};

static_assert(std::is_trivially_copyable_v<TransportState>);
static_assert(std::is_trivially_copyable_v<DeviceState>);
static_assert(sizeof(TransportState) <= sizeof(HeiTransport::library),
              "transport state fits the caller's record");
static_assert(sizeof(DeviceState) <= sizeof(HeiDevice::library),
              "device state fits the caller's record");

inline TransportState LoadState(const HeiTransport& transport) {
  TransportState state;
  std::memcpy(&state, transport.library, sizeof state);
  return state;
}

inline void StoreState(HeiTransport& transport, const TransportState& state) {
  std::memcpy(transport.library, &state, sizeof state);
}

inline DeviceState LoadState(const HeiDevice& device) {
  DeviceState state;
  std::memcpy(&state, device.library, sizeof state);
  return state;
}

inline void StoreState(HeiDevice& device, const DeviceState& state) {
  std::memcpy(device.library, &state, sizeof state);
}

inline void ClearState(HeiTransport& transport) {
  std::memset(transport.library, 0, sizeof transport.library);
}

inline void ClearState(HeiDevice& device) { std::memset(device.library, 0, sizeof device.library); }

}  // namespace hei
