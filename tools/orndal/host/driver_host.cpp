#include "tools/orndal/host/driver_host.h"

#include <filesystem>
#include <system_error>

#include "driver/link/hei_calls.h"
#include "tools/orndal/host/host_platform.h"

namespace orndal::tool {

std::unique_ptr<DriverLibrary> DriverLibrary::Load(const std::string& path, std::string* error) {
  void* handle = OpenSharedLibrary(path, error);
  if (handle == nullptr) return nullptr;
  auto vpiMain = reinterpret_cast<VpiMainFunction>(FindLibraryFunction(handle, "VpiMain"));
  if (vpiMain == nullptr) {
    *error = path + " exports no VpiMain: not a driver";
    CloseSharedLibrary(handle);
    return nullptr;
  }
  return std::unique_ptr<DriverLibrary>(new DriverLibrary(path, handle, vpiMain));
}

DriverLibrary::~DriverLibrary() { CloseSharedLibrary(handle_); }

DriverInfo DriverLibrary::Info() const {
  DriverInfo info{};
  VpiRequest request{};
  request.command = ORNDAL_CMD_GET_DRIVER_INFO;
  request.params = &info;
  Call(request);
  return info;
}

HeiLibraryInUse DriverLibrary::HeiLibrary() const {
  HeiLibraryInUse library;
  library.path = std::filesystem::path(HeiLibraryPath(handle_)).lexically_normal().string();
  using VersionFunction = uint16_t (*)();
  const auto version = reinterpret_cast<VersionFunction>(FindHeiLibraryFunction(handle_, "HEIWireProtocolVersion"));
  if (version != nullptr) library.wireProtocolVersion = version();
  if (!library.path.empty()) {
    for (const char* name : kHeiFunctionNames) {
      if (FindHeiLibraryFunction(handle_, name) == nullptr) library.missingFunctions.push_back(name);
    }
  }
  return library;
}

DriverInstance::DriverInstance(const DriverLibrary& driver, int32_t vpiNumber)
    : driver_(driver), vpiNumber_(vpiNumber) {
  const int32_t size = driver.Info().contextSize;
  storage_.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
}

const DriverContext* DriverInstance::context() const {
  if (storage_.size() < sizeof(DriverContext)) return nullptr;
  return reinterpret_cast<const DriverContext*>(storage_.data());
}

DriverContext* DriverInstance::context() {
  if (storage_.size() < sizeof(DriverContext)) return nullptr;
  return reinterpret_cast<DriverContext*>(storage_.data());
}

int32_t DriverInstance::Send(int32_t command, void* params) {
  VpiRequest request{};
  request.context = reinterpret_cast<DriverContext*>(storage_.data());
  request.command = command;
  request.vpiNumber = vpiNumber_;
  request.params = params;
  return driver_.Call(request);
}

int32_t DriverInstance::Init(bool commsEnabled, uint16_t deviceTimeout, const std::filesystem::path& directory) {
  InitParams params{};
  params.commsEnabled = commsEnabled ? 1 : 0;
  params.deviceTimeout = deviceTimeout;

  std::error_code failure;
  const std::filesystem::path before = std::filesystem::current_path(failure);
  const bool moved = !directory.empty() && directory != ".";
  if (moved) {
    std::filesystem::current_path(directory, failure);
    if (failure) return kNoDirectory;
  }
  const int32_t result = Send(ORNDAL_CMD_INIT, &params);
  if (moved && !before.empty()) std::filesystem::current_path(before, failure);
  return result;
}

}  // namespace orndal::tool
