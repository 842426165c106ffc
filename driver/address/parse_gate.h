// ParseGate (3) and ParseBlock (4): checking and decoding gate address texts.
#pragma once

#include "driver/records/host_records.h"
#include "driver/shared/transfer_limits.h"

namespace orndal {

int32_t ParseGate(VpiRequest* request);
int32_t ParseBlock(VpiRequest* request);

}  // namespace orndal
