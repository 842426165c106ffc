// Read (commands 5 and 6): one gate's data from its station.
#pragma once

#include "driver/records/host_records.h"

namespace orndal {

int32_t Read(VpiRequest* request);

}  // namespace orndal
