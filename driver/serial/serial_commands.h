// SerialClose (12), SerialOpen (13) and SerialReconfigure (15).
#pragma once

#include "driver/records/host_records.h"

namespace orndal {

int32_t SerialClose(VpiRequest* request);
int32_t SerialOpen(VpiRequest* request);
int32_t SerialReconfigure(VpiRequest* request);

}  // namespace orndal
