// Serial port settings kept in the instance's context, and the record that
// SerialReconfigure receives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orndal {

inline constexpr size_t kPortNameSize = 12;  // at most 11 characters and a terminator

#pragma pack(push, 1)
struct SerialPortConfig {
  char portName[kPortNameSize];
  uint16_t baudRate;
  uint8_t byteSize;
  uint8_t spare13;
  uint8_t stopBits;   // 0 one, 1 one and a half, 2 two
  uint8_t spare15;
  uint8_t parity;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t spare17;
  uint16_t lineFlags; // DTR and RTS control; never written by the driver
};

struct SerialReconfigureParams {
  char portName[kPortNameSize];
  int32_t timeout;    // nonzero: its low 16 bits become the device time-out
  uint16_t baudRate;
  uint8_t byteSize;
  uint8_t spare19;
  uint8_t stopBits;
  uint8_t spare21;
  uint8_t parity;
  uint8_t spare23;
};
#pragma pack(pop)

static_assert(offsetof(SerialPortConfig, baudRate) == 12);
static_assert(offsetof(SerialPortConfig, byteSize) == 14);
static_assert(offsetof(SerialPortConfig, stopBits) == 16);
static_assert(offsetof(SerialPortConfig, parity) == 18);
static_assert(offsetof(SerialPortConfig, lineFlags) == 20);
static_assert(sizeof(SerialPortConfig) == 22);

static_assert(offsetof(SerialReconfigureParams, timeout) == 12);
static_assert(offsetof(SerialReconfigureParams, baudRate) == 16);
static_assert(offsetof(SerialReconfigureParams, byteSize) == 18);
static_assert(offsetof(SerialReconfigureParams, stopBits) == 20);
static_assert(offsetof(SerialReconfigureParams, parity) == 22);
static_assert(sizeof(SerialReconfigureParams) == 24);

}  // namespace orndal
