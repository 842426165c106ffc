// One CCM request and its reply over a transport's socket.
#pragma once

#include <cstdint>

#include "stand_ins/hei/library/channel_table.h"
#include "stand_ins/hei/library/records.h"

namespace hei {

// Sends the request to the device's module and waits for the reply that
// answers it, re-sending up to the device's retry count unless the module has
// gone quiet (then it is sent once). The request must
// already be valid (data type, byte count, buffer). Returns an HEI result
// code; `buffer` is written only by a successful read.
int Exchange(Channel& channel, const DeviceState& device, bool write, uint8_t dataType,
             uint16_t address, uint16_t byteCount, uint8_t* buffer);

}  // namespace hei
