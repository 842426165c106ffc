// A stand-in for the HEI library that records every call with its arguments
// and the bytes of the records it is given, and answers CCM requests from a
// small byte memory, after any scripted failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "orndal/hei32.h"

namespace hei_double {

enum class Call { kOpen, kOpenTransport, kOpenDevice, kCcmRequest, kCloseDevice, kCloseTransport, kClose };

struct CallRecord {
  Call call;
  const void* record = nullptr;        // the transport or device record passed
  std::vector<uint8_t> recordBytes;    // its bytes at the time of the call
  std::vector<int32_t> args;           // the other arguments, in order
  std::vector<uint8_t> data;           // CCM: bytes written, or bytes answered to a read
};

void Reset();
const std::vector<CallRecord>& Calls();
std::vector<CallRecord> CallsOf(Call call);

// The next calls of that function return these codes, in order; then 0.
void QueueResults(Call call, std::vector<int> codes);

// PLC memory by (CCM data type, CCM address); bytes never written read as 0.
void SetMemory(uint8_t type, uint16_t address, std::vector<uint8_t> bytes);
std::vector<uint8_t> Memory(uint8_t type, uint16_t address, size_t count);

}  // namespace hei_double
