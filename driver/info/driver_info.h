// GetDriverInfo: the driver's identity and the size of its context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/records/host_records.h"

namespace orndal {

extern const char kDriverName[];
extern const char* const kBanner;

int32_t GetDriverInfo(VpiRequest* request);

}  // namespace orndal
