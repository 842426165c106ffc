// Win32: LoadLibrary, and the system's words for why it failed.
#include <windows.h>

#include "driver/shared/vpi_host.h"

namespace orndal {
namespace {

std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length != 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) message = "cannot be loaded";
  return message + " (error " + std::to_string(code) + ")";
}

}  // namespace

void* OpenSharedLibrary(const std::string& path, std::string* error) {
  // As a host loads its drivers; the driver's own imports (TALMEX.dll,
  // hei32_2.dll) are looked up in the driver's folder first. That takes a full
  // path: with a relative one (..\hmi\ORNDAL32.dll) Windows may search the
  // current folder first. A bare name is left to the loader's search.
  std::string file = path;
  if (path.find_first_of("\\/") != std::string::npos) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length != 0 && length < sizeof full) file.assign(full, length);
  }
  HMODULE library = LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr && error != nullptr) {
    *error = SystemMessage(GetLastError());
  }
  return reinterpret_cast<void*>(library);
}

void* FindLibraryFunction(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseSharedLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace orndal
