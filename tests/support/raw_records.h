// Host records as raw bytes at their documented offsets, the way a host that
// does not share the driver's types fills them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "driver/records/host_records.h"

extern "C" int32_t VpiMain(orndal::VpiRequest* request);

template <size_t N>
struct RawRecord {
  alignas(8) std::array<uint8_t, N> bytes{};

  uint8_t* data() { return bytes.data(); }
  void Fill(uint8_t value) { bytes.fill(value); }
  void PutI32(size_t offset, int32_t value) { std::memcpy(&bytes[offset], &value, 4); }
  void PutU16(size_t offset, uint16_t value) { std::memcpy(&bytes[offset], &value, 2); }
  void PutPointer(size_t offset, const void* pointer) {
    const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
    std::memcpy(&bytes[offset], &value, 4);
  }
  void PutText(size_t offset, const char* text) { std::memcpy(&bytes[offset], text, std::strlen(text) + 1); }
  int32_t I32(size_t offset) const {
    int32_t value;
    std::memcpy(&value, &bytes[offset], 4);
    return value;
  }
  uint16_t U16(size_t offset) const {
    uint16_t value;
    std::memcpy(&value, &bytes[offset], 2);
    return value;
  }
  uint32_t U32(size_t offset) const { return static_cast<uint32_t>(I32(offset)); }
  const char* Text(size_t offset) const { return reinterpret_cast<const char*>(&bytes[offset]); }
};

using RawContext = RawRecord<2027>;

// Calls VpiMain with a 20-byte request built at the documented offsets; the
// word at offset 12, which no command reads, holds junk.
inline int32_t CallVpi(void* context, int32_t command, int32_t vpiNumber, void* params) {
  RawRecord<20> request;
  request.PutPointer(0, context);
  request.PutI32(4, command);
  request.PutI32(8, vpiNumber);
  request.PutI32(12, 0x5A5A5A5A);
  request.PutPointer(16, params);
  return VpiMain(reinterpret_cast<orndal::VpiRequest*>(request.data()));
}
