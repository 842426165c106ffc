// The serial fields of the context and the SerialReconfigure record as raw
// bytes at their documented offsets, and the three serial commands as a host
// sends them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "raw_records.h"

namespace serial_ctx {
constexpr size_t kDeviceTimeout = 0, kSerialHandle = 2, kCommsEnabled = 6, kPortName = 10, kBaudRate = 22,
                 kByteSize = 24, kSpare25 = 25, kStopBits = 26, kSpare27 = 27, kParity = 28, kSpare29 = 29,
                 kLineFlags = 30;
constexpr size_t kNameSize = 12;
}  // namespace serial_ctx

namespace reconfigure {
constexpr size_t kPortName = 0, kTimeout = 12, kBaudRate = 16, kByteSize = 18, kStopBits = 20, kParity = 22;
constexpr size_t kSize = 24;
}  // namespace reconfigure

using ReconfigureRecord = RawRecord<reconfigure::kSize>;

constexpr int32_t kSerialClose = 12, kSerialOpen = 13, kSerialReconfigure = 15;

struct LineSettings {
  uint16_t baudRate;
  uint8_t byteSize;
  uint8_t stopBits;
  uint8_t parity;
};

// Writes a port name into its 12-byte field, leaving the bytes after the
// terminator as they were.
inline void PutPortName(RawContext& context, const std::string& name) {
  std::memcpy(context.data() + serial_ctx::kPortName, name.c_str(), name.size() + 1);
}

inline void PutSettings(RawContext& context, const LineSettings& settings) {
  context.PutU16(serial_ctx::kBaudRate, settings.baudRate);
  context.bytes[serial_ctx::kByteSize] = settings.byteSize;
  context.bytes[serial_ctx::kStopBits] = settings.stopBits;
  context.bytes[serial_ctx::kParity] = settings.parity;
}

// A SerialReconfigure record; its spare bytes hold junk that travels along.
inline ReconfigureRecord MakeReconfigure(const std::string& name, int32_t timeout, const LineSettings& settings) {
  ReconfigureRecord record;
  record.Fill(0x5C);
  std::memcpy(record.data() + reconfigure::kPortName, name.c_str(), name.size() + 1);
  record.PutI32(reconfigure::kTimeout, timeout);
  record.PutU16(reconfigure::kBaudRate, settings.baudRate);
  record.bytes[reconfigure::kByteSize] = settings.byteSize;
  record.bytes[reconfigure::kStopBits] = settings.stopBits;
  record.bytes[reconfigure::kParity] = settings.parity;
  return record;
}

inline int32_t SerialCommand(RawContext& context, int32_t command, void* params = nullptr) {
  return CallVpi(context.data(), command, 3, params);
}

inline uint32_t SerialHandle(const RawContext& context) { return context.U32(serial_ctx::kSerialHandle); }
