// A host that defines no `err` of its own, linked like any program against the
// C library, whose err(3) prints and exits. It loads the driver, has it log,
// and must receive the message through TALMEX and survive.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using SetSink = void (*)(void (*)(int, const char*, void*), void*);
using VpiMainFunction = int32_t (*)(void*);

std::string received;
int receivedLevel = 0;

void Receive(int level, const char* text, void*) {
  if (std::strstr(text, "not found") != nullptr) {
    received = text;
    receivedLevel = level;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DRIVER\n", argv[0]);
    return 2;
  }
  void* driver = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (driver == nullptr) {
    std::fprintf(stderr, "FAIL: %s\n", dlerror());
    return 1;
  }
  auto vpiMain = reinterpret_cast<VpiMainFunction>(dlsym(driver, "VpiMain"));
  void* talmex = dlopen("libtalmex.so", RTLD_NOW | RTLD_NOLOAD);
  auto setSink = talmex != nullptr ? reinterpret_cast<SetSink>(dlsym(talmex, "TalmexSetSink")) : nullptr;
  if (vpiMain == nullptr || setSink == nullptr) {
    std::fprintf(stderr, "FAIL: VpiMain or TalmexSetSink not found\n");
    return 1;
  }
  setSink(Receive, nullptr);

  // Init of an instance without a station file, in an empty directory.
  char dir[] = "/tmp/orndal-host-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  alignas(8) unsigned char context[2027] = {};
  alignas(8) unsigned char params[18] = {};
  alignas(8) unsigned char request[20] = {};
  const uint32_t contextAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context));
  const uint32_t paramsAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(params));
  const int32_t command = 1, vpi = 55;
  std::memcpy(request + 0, &contextAddress, 4);
  std::memcpy(request + 4, &command, 4);
  std::memcpy(request + 8, &vpi, 4);
  std::memcpy(request + 16, &paramsAddress, 4);
  const int32_t result = vpiMain(request);
  rmdir(dir);

  const std::string expected = "OrnDAL: Init File ornDAL55.int not found !!! ";
  if (result != 2 || received != expected || receivedLevel != 32) {
    std::fprintf(stderr, "FAIL: result %d, level %d, message \"%s\"\n", result, receivedLevel, received.c_str());
    return 1;
  }
  std::printf("host survived; message: [%d] %s\n", receivedLevel, received.c_str());
  return 0;
}
