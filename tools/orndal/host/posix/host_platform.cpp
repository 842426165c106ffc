// POSIX: dladdr, the program's own path from /proc, isatty and the
// terminal's size, a UDP socket's route, mkdtemp, and sigwait on a thread of
// its own.
#include "tools/orndal/host/host_platform.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>

namespace orndal::tool {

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

uint32_t SourceAddressTowards(uint32_t peer) {
  // Connecting a UDP socket sends nothing; it only picks the route.
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  to.sin_addr.s_addr = htonl(peer);
  sockaddr_in from{};
  socklen_t length = sizeof from;
  uint32_t source = 0;
  if (::connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&from), &length) == 0) {
    source = ntohl(from.sin_addr.s_addr);
  }
  ::close(probe);
  return source;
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

void UseUtf8Console() {}

void WriteUtf8(std::FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }

bool IsInteractiveTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool TerminalSize(std::FILE* stream, int* columns, int* lines) {
  winsize size{};
  // A terminal that does not know its size says 0 x 0.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *lines = size.ws_row;
  return true;
}

std::string MakePrivateDirectory(const std::string& namePrefix) {
  std::error_code failure;
  const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
  if (failure) return "";
  std::string pattern = (base / (namePrefix + "XXXXXX")).string();
  // mkdtemp makes it with mode 0700.
  return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void StartInterruptWatch(void (*onInterrupt)(int signal), void (*onResize)()) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGWINCH);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, onInterrupt, onResize] {
    for (;;) {
      int received = 0;
      if (sigwait(&signals, &received) != 0) continue;
      if (received == SIGWINCH) {
        onResize();
      } else {
        onInterrupt(received);
      }
    }
  }).detach();
}

}  // namespace orndal::tool
