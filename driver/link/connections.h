// Init, WarmStart and Shutdown: an instance's connections to its stations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/records/host_records.h"

namespace orndal {

inline constexpr uint16_t kMinimumDeviceTimeout = 50;
inline constexpr uint16_t kWarmStartDeviceTimeout = 25;

int32_t Init(VpiRequest* request);
int32_t WarmStart(VpiRequest* request);
int32_t Shutdown(VpiRequest* request);

}  // namespace orndal
