/*
 * Loads a driver library, keeps it only when it exports VpiMain, and unloads it on destruction.
 */
#include "driver/shared/vpi_host.h"

namespace orndal {

bool VpiLibrary::Load(const std::string& path, std::string* error) {
  void* handle = OpenSharedLibrary(path, error);
  if (handle == nullptr) return false;
  const auto vpiMain = reinterpret_cast<VpiMainFunction>(FindLibraryFunction(handle, "VpiMain"));
  if (vpiMain == nullptr) {
    *error = path + " exports no VpiMain: not a driver";
    CloseSharedLibrary(handle);
    return false;
  }
  // A failed Load leaves any earlier library loaded and in use.
  if (handle_ != nullptr) CloseSharedLibrary(handle_);
  handle_ = handle;
  vpiMain_ = vpiMain;
  return true;
}

VpiLibrary::~VpiLibrary() {
  if (handle_ != nullptr) CloseSharedLibrary(handle_);
}

}  // namespace orndal
