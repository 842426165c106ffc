// POSIX: dlopen, the program's own path from /proc, isatty.
#include "tools/orndal/host_platform.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace orndal::tool {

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

std::string DefaultDriverPath() {
  std::error_code failure;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (!failure) {
    // The build tree keeps libraries in lib/, an installed tree in its library directory.
    for (const char* libraryDirectory : {"../lib", ORNDAL_BIN_TO_LIB}) {
      const std::filesystem::path beside = program.parent_path() / libraryDirectory / "liborndal32.so";
      if (std::filesystem::exists(beside, failure)) return beside.lexically_normal().string();
    }
  }
  // Left to the loader's search path.
  return "liborndal32.so";
}

bool IsInteractiveTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

}  // namespace orndal::tool
