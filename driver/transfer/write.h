// Write (commands 7 and 10): one gate's data to its station.
#pragma once

#include "driver/records/host_records.h"

namespace orndal {

int32_t Write(VpiRequest* request);

}  // namespace orndal
