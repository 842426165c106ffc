/*
 * Wraps a loaded driver library and the instances made from it. Load yields a DriverLibrary whose
 * VpiMain answers Info and whose handle serves the HEI library check, and each DriverInstance
 * takes its context size from that library's Info before any command goes through it. Init is the
 * one command that changes the process state around its call: it runs the driver in another
 * current directory and then moves back.
 */
#include "tools/orndal/host/driver_host.h"

#include <filesystem>
#include <system_error>

#include "driver/link/hei_calls.h"
#include "tools/orndal/host/host_platform.h"

namespace orndal::tool {

std::unique_ptr<DriverLibrary> DriverLibrary::Load(const std::string& path, std::string* error) {
  std::unique_ptr<DriverLibrary> driver(new DriverLibrary(path));
  // On failure the half-built object is freed by the unique_ptr, and library_.Load leaves the
  // reason in `*error`.
  if (!driver->library_.Load(path, error)) return nullptr;
  return driver;
}

DriverInfo DriverLibrary::Info() const {
  DriverInfo info{};
  // A null context works because GetDriverInfo needs none, so this can run before any instance
  // exists; `info` is zero-filled first, so fields the driver does not fill read as 0.
  VpiRequest request = MakeVpiRequest(nullptr, ORNDAL_CMD_GET_DRIVER_INFO, 0, &info);
  Call(request);
  return info;
}

HeiLibraryInUse DriverLibrary::HeiLibrary() const {
  HeiLibraryInUse library;
  library.path = std::filesystem::path(HeiLibraryPath(handle())).lexically_normal().string();
  using VersionFunction = uint16_t (*)();
  const auto version = reinterpret_cast<VersionFunction>(FindHeiLibraryFunction(handle(), "HEIWireProtocolVersion"));
  if (version != nullptr) library.wireProtocolVersion = version();
  // Without a library path the check is skipped, so missingFunctions stays empty rather than
  // naming every function.
  if (!library.path.empty()) {
    for (const char* name : kHeiFunctionNames) {
      if (FindHeiLibraryFunction(handle(), name) == nullptr) library.missingFunctions.push_back(name);
    }
  }
  return library;
}

namespace {

size_t ReportedContextSize(const DriverLibrary& driver) {
  const int32_t size = driver.Info().contextSize;
  // A size of zero or less gives an empty context; -4, for example, becomes 0 rather than a huge
  // value from the cast.
  return size > 0 ? static_cast<size_t>(size) : 0;
}

}  // namespace

DriverInstance::DriverInstance(const DriverLibrary& driver, int32_t vpiNumber)
    : instance_(driver.vpiMain(), vpiNumber, ReportedContextSize(driver)) {}

int32_t DriverInstance::Init(bool commsEnabled, uint16_t deviceTimeout, const std::filesystem::path& directory) {
  InitParams params{};
  params.commsEnabled = commsEnabled ? 1 : 0;
  params.deviceTimeout = deviceTimeout;

  std::error_code failure;
  // If the current directory cannot be read, `before` is empty and nothing is restored afterwards.
  const std::filesystem::path before = std::filesystem::current_path(failure);
  // An empty directory or "." means the driver runs where the process already is, with no move and
  // no restore.
  const bool moved = !directory.empty() && directory != ".";
  if (moved) {
    std::filesystem::current_path(directory, failure);
    if (failure) return kNoDirectory;
  }
  const int32_t result = Send(ORNDAL_CMD_INIT, &params);
  // A failure to move back is ignored; the driver's result is returned either way.
  if (moved && !before.empty()) std::filesystem::current_path(before, failure);
  return result;
}

}  // namespace orndal::tool
