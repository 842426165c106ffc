// A host's side of VpiMain, for the tool, the bench and the tests: the driver
// loaded by path as an HMI host loads it, an instance's context block, and
// the request that carries each command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orndal/vpi.h"

namespace orndal {

// The request that carries `command` and its `params` to instance `vpiNumber`.
inline VpiRequest MakeVpiRequest(DriverContext* context, int32_t command, int32_t vpiNumber, void* params) {
  VpiRequest request{};
  request.context = context;
  request.command = command;
  request.vpiNumber = vpiNumber;
  request.params = params;
  return request;
}

// A shared library loaded by path: everything resolved now, nothing made
// global. Null with `*error` set when it cannot be loaded.
void* OpenSharedLibrary(const std::string& path, std::string* error);
// The exported function `name`, or null.
void* FindLibraryFunction(void* library, const char* name);
void CloseSharedLibrary(void* library);

// The driver loaded by path, with its VpiMain found by name; unloaded at the end.
class VpiLibrary {
 public:
  // False with `*error` set when the library cannot be loaded or has no VpiMain.
  bool Load(const std::string& path, std::string* error);
  VpiLibrary() = default;
  ~VpiLibrary();
  VpiLibrary(const VpiLibrary&) = delete;
  VpiLibrary& operator=(const VpiLibrary&) = delete;

  void* handle() const { return handle_; }
  VpiMainFunction vpiMain() const { return vpiMain_; }

 private:
  void* handle_ = nullptr;
  VpiMainFunction vpiMain_ = nullptr;
};

// One driver instance as a host holds it: its number and its context block,
// zero-filled as a fresh host allocation, passed in every request.
class VpiInstance {
 public:
  VpiInstance(VpiMainFunction vpiMain, int32_t vpiNumber, size_t contextSize = sizeof(DriverContext))
      : vpiMain_(vpiMain), vpiNumber_(vpiNumber), storage_(contextSize, 0) {}

  int32_t Send(int32_t command, void* params) {
    VpiRequest request = MakeVpiRequest(reinterpret_cast<DriverContext*>(storage_.data()), command, vpiNumber_, params);
    return vpiMain_(&request);
  }

  int32_t vpiNumber() const { return vpiNumber_; }
  size_t contextSize() const { return storage_.size(); }
  // The context as this driver version lays it out; null when the block is
  // too small for that layout.
  const DriverContext* context() const {
    return storage_.size() < sizeof(DriverContext) ? nullptr : reinterpret_cast<const DriverContext*>(storage_.data());
  }
  DriverContext* context() {
    return storage_.size() < sizeof(DriverContext) ? nullptr : reinterpret_cast<DriverContext*>(storage_.data());
  }

 private:
  VpiMainFunction vpiMain_;
  int32_t vpiNumber_;
  std::vector<uint8_t> storage_;
};

}  // namespace orndal
