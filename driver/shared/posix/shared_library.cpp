// POSIX: dlopen.
#include <dlfcn.h>

#include "driver/shared/vpi_host.h"

namespace orndal {

void* OpenSharedLibrary(const std::string& path, std::string* error) {
  // As a host loads its drivers: everything resolved now, nothing made global.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && error != nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "cannot be loaded";
  }
  return library;
}

void* FindLibraryFunction(void* library, const char* name) { return dlsym(library, name); }

void CloseSharedLibrary(void* library) { dlclose(library); }

}  // namespace orndal
