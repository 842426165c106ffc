// POSIX: dlopen, dladdr, the program's own path from /proc, isatty.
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

namespace {

// The file that holds the HEIOpen the driver's handle resolves to: dlsym
// searches the driver and the libraries it brought in.
std::string HeiOpenFile(void* driver) {
  void* heiOpen = dlsym(driver, "HEIOpen");
  Dl_info where{};
  if (heiOpen == nullptr || dladdr(heiOpen, &where) == 0 || where.dli_fname == nullptr) return "";
  return where.dli_fname;
}

}  // namespace

std::string HeiLibraryPath(void* driver) { return HeiOpenFile(driver); }

void* FindHeiLibraryFunction(void* driver, const char* name) {
  const std::string file = HeiOpenFile(driver);
  if (file.empty()) return nullptr;
  // The library is loaded already: RTLD_NOLOAD only hands out a handle that
  // dlsym can search, and the library stays as loaded as it was.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  void* function = dlsym(library, name);
  dlclose(library);
  return function;
}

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
