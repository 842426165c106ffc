// A driver instance in a scratch directory, with the HEI double, the pause
// recorder and the log captured; records are raw bytes at their offsets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hei_double.h"
#include "log_capture.h"
#include "pause_recorder.h"
#include "raw_records.h"
#include "work_dir.h"

// Documented offsets of the host records.
namespace ctx {
constexpr size_t kDeviceTimeout = 0, kSerialHandle = 2, kCommsEnabled = 6, kAddressText = 32, kVpiNumber = 65,
                 kTransport = 69, kStationAddress = 141, kDevices = 461, kCommsOpenMarker = 2023;
constexpr size_t kDeviceSize = 78, kStationEntrySize = 16;
}  // namespace ctx

namespace cmd {
constexpr int32_t kInit = 1, kWarmStart = 2, kParseGate = 3, kParseBlock = 4, kRead = 5, kReadAlias = 6, kWrite = 7,
                  kWriteAlias = 10, kShutdown = 11, kSerialClose = 12, kSerialOpen = 13, kGetDriverInfo = 14,
                  kSerialReconfigure = 15;
}

constexpr int kDetail = 8, kEvent = 32;

class DriverTest : public ::testing::Test {
 protected:
  DriverTest() {
    hei_double::Reset();
    pause_recorder::Pauses().clear();
    context.Fill(0xCD);  // what the host's storage held; never the open marker
  }

  int Init(int32_t vpi, int32_t commsEnabled, uint16_t timeout = 100) {
    RawRecord<18> params;
    params.Fill(0xEE);
    params.PutI32(12, commsEnabled);
    params.PutU16(16, timeout);
    return CallVpi(context.data(), cmd::kInit, vpi, params.data());
  }

  // Writes the station file of `vpi` and runs Init with communications on.
  int InitWith(const std::string& stationFile, int32_t vpi = 7, uint16_t timeout = 100) {
    dir.Write(FileName(vpi), stationFile);
    return Init(vpi, 1, timeout);
  }

  static std::string FileName(int32_t vpi) {
    char name[32];
    std::snprintf(name, sizeof name, "ornDAL%.2d.int", vpi);
    return name;
  }

  std::string StationEntry(int station) const {
    return context.Text(ctx::kStationAddress + station * ctx::kStationEntrySize);
  }
  const void* DeviceRecord(int station) { return context.data() + ctx::kDevices + station * ctx::kDeviceSize; }
  const void* TransportRecord() { return context.data() + ctx::kTransport; }

  ScopedWorkDir dir;
  LogCapture log;
  RawContext context;
};

// A gate record as ParseGate and ParseBlock receive it.
struct RawGate : RawRecord<36> {
  RawGate(const char* text, int32_t dataType, int32_t itemCount = 0) {
    PutPointer(0, text);
    PutI32(8, dataType);
    PutI32(12, itemCount);
    PutI32(16, -7);
    PutI32(20, -7);
    PutI32(24, -7);  // "as before"
  }
  int32_t station() const { return I32(16); }
  int32_t area() const { return I32(20); }
  int32_t address() const { return I32(24); }
};

// A transfer record with the host's value array.
struct RawTransfer : RawRecord<44> {
  RawTransfer(const char* text, int32_t station, int32_t area, int32_t address, int32_t dataType, int32_t itemCount,
              uint16_t* values) {
    Fill(0x77);
    PutPointer(0, text);
    PutI32(8, station);
    PutI32(12, area);
    PutI32(16, address);
    PutI32(28, dataType);
    PutI32(32, itemCount);
    PutPointer(40, values);
  }
};

inline std::vector<LogLine> Lines(std::initializer_list<LogLine> lines) { return lines; }
