// The per-instance storage that the host provides and the driver lays out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hei32.h"
#include "serial/serial_config.h"

namespace orndal {

inline constexpr int kStationCount = 20;          // entries 0 to 19; stations 1 to 19 are configurable
inline constexpr size_t kStationAddressSize = 16;  // at most 15 characters and a terminator
inline constexpr size_t kAddressTextSize = 33;     // at most 32 characters and a terminator
inline constexpr int32_t kCommsOpenMarker = 10000;

#pragma pack(push, 1)
struct DriverContext {
  uint16_t deviceTimeout;
  uint32_t serialHandle;  // 0 when no port is open
  int32_t commsEnabled;
  SerialPortConfig serialPort;
  char addressText[kAddressTextSize];  // last gate text ParseGate handled, upper-cased
  int32_t vpiNumber;
  HeiTransport transport;
  char stationAddress[kStationCount][kStationAddressSize];  // empty entry: not configured
  HeiDevice devices[kStationCount];
  uint8_t reserved[2];
  int32_t commsOpenMarker;  // kCommsOpenMarker once library and transport opened
};
#pragma pack(pop)

static_assert(offsetof(DriverContext, deviceTimeout) == 0);
static_assert(offsetof(DriverContext, serialHandle) == 2);
static_assert(offsetof(DriverContext, commsEnabled) == 6);
static_assert(offsetof(DriverContext, serialPort) == 10);
static_assert(offsetof(DriverContext, serialPort) + offsetof(SerialPortConfig, lineFlags) == 30);
static_assert(offsetof(DriverContext, addressText) == 32);
static_assert(offsetof(DriverContext, vpiNumber) == 65);
static_assert(offsetof(DriverContext, transport) == 69);
static_assert(offsetof(DriverContext, stationAddress) == 141);
static_assert(offsetof(DriverContext, devices) == 461);
static_assert(offsetof(DriverContext, reserved) == 2021);
static_assert(offsetof(DriverContext, commsOpenMarker) == 2023);
static_assert(sizeof(DriverContext) == 2027);

inline bool IsStationConfigured(const DriverContext& context, int station) {
  return context.stationAddress[station][0] != '\0';
}

}  // namespace orndal
