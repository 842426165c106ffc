// The driver as an HMI host holds it: the library loaded by path, VpiMain
// found by name, and one context block per instance, of the size that
// GetDriverInfo reports, passed in every VpiRequest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/shared/vpi_host.h"
#include "orndal/vpi.h"

namespace orndal::tool {

// The HEI library that the driver took its HEI functions from.
struct HeiLibraryInUse {
  std::string path;  // empty when none was found
  // This project's library tells the version of the wire protocol it speaks;
  // another one, such as the module maker's, does not.
  std::optional<uint16_t> wireProtocolVersion;
  // Functions the driver imports that the library does not export. Windows
  // refuses a driver whose library lacks one; Wine loads it all the same.
  std::vector<std::string> missingFunctions;
  bool IsOurs() const { return wireProtocolVersion.has_value(); }
};

class DriverLibrary {
 public:
  // null with `*error` set when the library cannot be loaded or has no VpiMain.
  static std::unique_ptr<DriverLibrary> Load(const std::string& path, std::string* error);
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  const std::string& path() const { return path_; }
  // The handle OpenSharedLibrary gave, for finding what the driver loaded with it.
  void* handle() const { return library_.handle(); }
  VpiMainFunction vpiMain() const { return library_.vpiMain(); }
  int32_t Call(VpiRequest& request) const { return library_.vpiMain()(&request); }

  // GetDriverInfo (command 14), which needs no context.
  DriverInfo Info() const;

  HeiLibraryInUse HeiLibrary() const;

 private:
  explicit DriverLibrary(std::string path) : path_(std::move(path)) {}

  std::string path_;
  VpiLibrary library_;
};

// One driver instance: its number and its context block.
class DriverInstance {
 public:
  // The context has the size that the driver reports, zero-filled as a fresh
  // host allocation.
  DriverInstance(const DriverLibrary& driver, int32_t vpiNumber);

  int32_t vpiNumber() const { return instance_.vpiNumber(); }
  size_t contextSize() const { return instance_.contextSize(); }
  // The context as laid out by this driver version; null when the driver
  // reports a block too small for that layout.
  const DriverContext* context() const { return instance_.context(); }
  DriverContext* context() { return instance_.context(); }

  // Init runs in `directory`, where the driver looks for the station file;
  // the process's current directory is restored afterwards. kNoDirectory,
  // without a call of the driver, when the directory cannot be entered.
  static constexpr int32_t kNoDirectory = -1;
  int32_t Init(bool commsEnabled, uint16_t deviceTimeout, const std::filesystem::path& directory);
  int32_t ParseGate(GateAddress& gate) { return Send(ORNDAL_CMD_PARSE_GATE, &gate); }
  int32_t ParseBlock(GateAddress& gate) { return Send(ORNDAL_CMD_PARSE_BLOCK, &gate); }
  int32_t Read(TransferBlock& block) { return Send(ORNDAL_CMD_READ, &block); }
  int32_t Write(TransferBlock& block) { return Send(ORNDAL_CMD_WRITE, &block); }
  int32_t Shutdown() { return Send(ORNDAL_CMD_SHUTDOWN, nullptr); }
  int32_t SerialOpen() { return Send(ORNDAL_CMD_SERIAL_OPEN, nullptr); }
  int32_t SerialClose() { return Send(ORNDAL_CMD_SERIAL_CLOSE, nullptr); }
  int32_t SerialReconfigure(SerialReconfigureParams& params) { return Send(ORNDAL_CMD_SERIAL_RECONFIGURE, &params); }

 private:
  int32_t Send(int32_t command, void* params) { return instance_.Send(command, params); }

  VpiInstance instance_;
};

}  // namespace orndal::tool
