// Opening and closing one serial port through the communications calls of
// platform/os/comm_port.h. The serial commands build on these two.
#pragma once

#include <cstdint>

#include "platform/os/comm_port.h"
#include "driver/records/host_records.h"

namespace orndal {

// OpenSerialPort statuses.
inline constexpr int32_t kPortOpened = 0;            // configured unless named "NUL"
inline constexpr int32_t kPortOpenFailed = 1;        // opening or setting the time-outs failed
inline constexpr int32_t kPortStateUnreadable = 4;   // reading the current settings failed
inline constexpr int32_t kPortSettingsRejected = 5;  // applying the new settings failed

// CloseSerialPort statuses.
inline constexpr int32_t kPortClosed = 0;
inline constexpr int32_t kPortCloseFailed = 7;

// The name of the null device, which opens without any configuration.
inline constexpr char kNullPortName[] = "NUL";

// Read time-out and queue sizes every configured port gets.
inline constexpr uint32_t kReadTimeoutMs = 1000;
inline constexpr uint32_t kQueueSize = 1200;
inline constexpr char kErrorChar = static_cast<char>(0xFC);

// DTR and RTS control as the port's lineFlags select them.
uint32_t DtrControlFor(uint16_t lineFlags);
uint32_t RtsControlFor(uint16_t lineFlags);

// Opens the port `port.portName` exclusively and, unless it is the null
// device, applies the line settings of `port`. On kPortOpened stores the
// handle in *handle; on any other status leaves *handle alone and no port
// stays open. A name without a terminator within its 12 bytes fails to open.
int32_t OpenSerialPort(const SerialPortConfig& port, PortHandle* handle);

// Closes a handle that OpenSerialPort returned.
int32_t CloseSerialPort(PortHandle handle);

}  // namespace orndal
