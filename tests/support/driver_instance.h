// One driver instance as a host drives it: its context, and the commands it
// sends through VpiMain with the public records. Also the station file that
// the instance's Init reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/shared/station_file.h"
#include "driver/shared/vpi_host.h"
#include "orndal/vpi.h"

namespace test_support {

class DriverInstance {
 public:
  explicit DriverInstance(int32_t vpiNumber = 0) : instance_(VpiMain, vpiNumber) {}

  int32_t Call(int32_t command, void* params) { return instance_.Send(command, params); }

  int32_t Init(uint16_t deviceTimeout = 50) {
    InitParams params{};
    params.commsEnabled = 1;
    params.deviceTimeout = deviceTimeout;
    return Call(ORNDAL_CMD_INIT, &params);
  }
  int32_t WarmStart(int32_t station) {
    WarmStartParams params{station};
    return Call(ORNDAL_CMD_WARM_START, &params);
  }
  int32_t Shutdown() { return Call(ORNDAL_CMD_SHUTDOWN, nullptr); }

  // ParseGate (itemCount 0) or ParseBlock; fills `gate` with what came back.
  int32_t Parse(const char* text, int32_t dataType, int32_t itemCount, GateAddress* gate) {
    *gate = GateAddress{};
    gate->text = text;
    gate->dataType = dataType;
    gate->itemCount = itemCount;
    return Call(itemCount == 0 ? ORNDAL_CMD_PARSE_GATE : ORNDAL_CMD_PARSE_BLOCK, gate);
  }

  int32_t Transfer(int32_t command, const char* text, const GateAddress& gate, int32_t dataType,
                   int32_t itemCount, uint16_t* values) {
    TransferBlock block{};
    block.text = text;
    block.station = gate.station;
    block.area = gate.area;
    block.address = gate.address;
    block.dataType = dataType;
    block.itemCount = itemCount;
    block.values = values;
    return Call(command, &block);
  }

  int32_t vpiNumber() const { return instance_.vpiNumber(); }
  DriverContext& context() { return *instance_.context(); }

 private:
  orndal::VpiInstance instance_;
};

// Writes ornDALnn.int for instance `vpiNumber` into `directory`: station 1
// at the first host, station 2 at the second, ...
inline void WriteStationFile(const std::filesystem::path& directory, int32_t vpiNumber,
                             const std::vector<std::string>& hosts) {
  std::string content;
  char line[64];
  for (size_t i = 0; i < hosts.size(); ++i) {
    std::snprintf(line, sizeof line, "%02zu=%s\n", i + 1, hosts[i].c_str());
    content += line;
  }
  char name[orndal::kStationFileNameSize];
  orndal::StationFileName(vpiNumber, name);
  std::ofstream(directory / name, std::ios::binary) << content;
}

}  // namespace test_support
