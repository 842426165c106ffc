// GetDriverInfo: the driver's identity and the size of its context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/vpi_request.h"

namespace orndal {

#pragma pack(push, 1)
struct DriverInfo {
  int32_t kind;          // 70
  const char* name;
  const char* banner;    // code page 437
  int32_t contextSize;
  int32_t word16;        // 1
  int32_t hostWord20;    // the host's; never written
  int32_t hostWord24;    // the host's; never written
  int32_t word28;        // 3
};
#pragma pack(pop)

static_assert(offsetof(DriverInfo, name) == 4);
static_assert(offsetof(DriverInfo, banner) == 8);
static_assert(offsetof(DriverInfo, contextSize) == 12);
static_assert(offsetof(DriverInfo, word16) == 16);
static_assert(offsetof(DriverInfo, word28) == 28);
static_assert(sizeof(DriverInfo) == 32);

extern const char kDriverName[];
extern const char* const kBanner;

int32_t GetDriverInfo(VpiRequest* request);

}  // namespace orndal
