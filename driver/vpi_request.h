// The record a host passes to VpiMain, and the result convention.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "host records carry 32-bit pointers: build for ILP32");

namespace orndal {

struct DriverContext;

#pragma pack(push, 1)
struct VpiRequest {
  DriverContext* context;  // the instance's storage; every command but GetDriverInfo
  int32_t command;
  int32_t vpiNumber;       // read by Init only
  uint8_t unused12[4];
  void* params;            // the command's parameter record
};
#pragma pack(pop)

static_assert(offsetof(VpiRequest, context) == 0);
static_assert(offsetof(VpiRequest, command) == 4);
static_assert(offsetof(VpiRequest, vpiNumber) == 8);
static_assert(offsetof(VpiRequest, params) == 16);
static_assert(sizeof(VpiRequest) == 20);

// 0 is success; commands fail with 1 or 2. A request the driver cannot serve
// (no operation for its code, a missing record, values outside the records'
// limits) is refused with 1.
inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kRefused = 1;

using Operation = int32_t (*)(VpiRequest* request);

}  // namespace orndal
