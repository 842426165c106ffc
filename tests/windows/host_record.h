// What the Win32 test hosts share: checks that count failures, and host
// records filled as raw bytes at their documented offsets, the way a host that
// does not share the driver's types fills them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orndal/vpi.h"

namespace win32_test {

inline int failures = 0;

inline void Check(bool passed, const std::string& what) {
  if (!passed) {
    ++failures;
    std::printf("FAIL: %s\n", what.c_str());
  }
}

inline std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A host record: bytes at documented offsets, 32-bit little-endian words.
class Record {
 public:
  explicit Record(size_t size, uint8_t fill = 0) : bytes_(size, fill) {}
  void* data() { return bytes_.data(); }
  void PutI32(size_t offset, int32_t value) { std::memcpy(&bytes_[offset], &value, 4); }
  void PutPointer(size_t offset, const void* pointer) {
    PutI32(offset, static_cast<int32_t>(reinterpret_cast<uintptr_t>(pointer)));
  }
  void PutU16(size_t offset, uint16_t value) { std::memcpy(&bytes_[offset], &value, 2); }
  void PutU8(size_t offset, uint8_t value) { bytes_[offset] = value; }
  void PutText(size_t offset, const char* text) {
    std::memcpy(&bytes_[offset], text, std::strlen(text) + 1);
  }
  int32_t I32(size_t offset) const {
    int32_t value;
    std::memcpy(&value, &bytes_[offset], 4);
    return value;
  }
  const void* Pointer(size_t offset) const {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(I32(offset))));
  }
  std::vector<uint8_t> Bytes(size_t offset, size_t count) const {
    return std::vector<uint8_t>(bytes_.begin() + offset, bytes_.begin() + offset + count);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// One VpiRequest, as raw bytes: context, command, instance number, parameter record.
inline int32_t CallDriver(VpiMainFunction vpiMain, int32_t command, int32_t vpi, void* context,
                          void* params) {
  Record request(20);
  request.PutPointer(0, context);
  request.PutI32(4, command);
  request.PutI32(8, vpi);
  request.PutI32(12, 0x5A5A5A5A);  // read by no command
  request.PutPointer(16, params);
  return vpiMain(static_cast<VpiRequest*>(request.data()));
}

}  // namespace win32_test
