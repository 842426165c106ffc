// The driver as a host drives it: liborndal32 loaded by path, an instance
// with station 1 on a simulated module, and the benchmark's three transfers
// made through VpiMain with the host's records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/traffic.h"
#include "driver/shared/vpi_host.h"
#include "orndal/vpi.h"

namespace orndal::bench {

// The gates the cases transfer (element numbers are plain integers).
inline constexpr int32_t kWordElement = 0'1400;   // V1400
inline constexpr int32_t kBlockElement = 0'2000;  // V2000 to V2177
inline constexpr int32_t kBitElement = 5;         // C5
// V1400's CCM address (V memory's CCM addresses start at 1), for requests
// made without the driver.
inline constexpr uint16_t kWordCcmAddress = static_cast<uint16_t>(kWordElement + 1);
// What the station holds at V1400, for checking each word read.
inline constexpr uint16_t kWordValue = 0xBEEF;

class DriverClient {
 public:
  // Loads the driver, writes the station file of instance `vpiNumber` that
  // puts station 1 at `stationHost` into a fresh temporary directory and runs
  // Init there (the current directory is the process's: one Init at a time).
  // `wordValue` and `blockValues` are what the station holds at the gates, so
  // that every read can be checked.
  static std::unique_ptr<DriverClient> Open(const std::string& libraryPath, int32_t vpiNumber,
                                            const std::string& stationHost, uint16_t wordValue,
                                            const std::vector<uint16_t>& blockValues, std::string* error);
  ~DriverClient();  // Shutdown, then unload
  DriverClient(const DriverClient&) = delete;
  DriverClient& operator=(const DriverClient&) = delete;

  // One transfer of the case: a Read or a Write through VpiMain. A single-bit
  // write sets and clears the bit in turn.
  bool Transfer(Case c, std::string* failure);

  // The value of the last single-bit write.
  uint16_t lastBit() const { return bitValues_[ORNDAL_SINGLE_VALUE_SLOT]; }

 private:
  DriverClient() = default;
  int32_t Call(int32_t command, void* params) { return instance_->Send(command, params); }

  VpiLibrary library_;
  std::unique_ptr<VpiInstance> instance_;
  bool initialised_ = false;
  uint16_t wordValue_ = 0;
  std::vector<uint16_t> blockValues_;
  uint16_t wordValues_[2] = {};
  std::vector<uint16_t> blockRead_;
  uint16_t bitValues_[2] = {};
  TransferBlock wordBlock_{};
  TransferBlock blockBlock_{};
  TransferBlock bitBlock_{};
};

}  // namespace orndal::bench
