// Init, WarmStart and Shutdown: an instance's connections to its stations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/vpi_request.h"

namespace orndal {

#pragma pack(push, 1)
struct InitParams {
  uint8_t hostWords[12];
  int32_t commsEnabled;    // 0: load the station file only
  uint16_t deviceTimeout;  // raised to kMinimumDeviceTimeout
};

struct WarmStartParams {
  int32_t station;
};
#pragma pack(pop)

static_assert(offsetof(InitParams, commsEnabled) == 12);
static_assert(offsetof(InitParams, deviceTimeout) == 16);
static_assert(sizeof(WarmStartParams) == 4);

inline constexpr uint16_t kMinimumDeviceTimeout = 50;
inline constexpr uint16_t kWarmStartDeviceTimeout = 25;

int32_t Init(VpiRequest* request);
int32_t WarmStart(VpiRequest* request);
int32_t Shutdown(VpiRequest* request);

}  // namespace orndal
