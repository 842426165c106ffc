// What Read and Write share: the checks before any request, the attempt loop
// with its pauses, and the meaning of the library's return codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "driver/records/host_records.h"
#include "driver/shared/host_log.h"
#include "driver/shared/transfer_limits.h"
#include "driver/transfer/ccm_request.h"
#include "platform/os/pause.h"

namespace orndal {

inline constexpr size_t kTransferBufferSize = 1000;

enum HeiDirection : int32_t { kHeiRead = 0, kHeiWrite = 1 };

// The texts of one direction; Write has no message of its own for an invalid request.
struct TransferMessages {
  const char* name;
  const char* retry;
  const char* timeout;
  const char* notInitialised;
  const char* invalidRequest;  // null: reported like any other code
  const char* otherCode;
  const char* failed;
};

extern const TransferMessages kReadMessages;
extern const TransferMessages kWriteMessages;

// Refuses, with a message, a block that no request can serve without reading
// or writing outside a record: a missing or over-long text, a station outside
// the table, an unknown area, a negative address or count, a request larger
// than the transfer buffer or beyond the CCM address range, no value array,
// a bit block that does not start and end on a byte boundary.
// Messages show the gate text upper-cased. Otherwise the block's request,
// the same for every attempt.
std::optional<CcmRequest> PlanTransfer(const DriverContext& context, const TransferBlock& block,
                                       const TransferMessages& messages);

// The final failure after every attempt, with the upper-cased gate text.
void LogTransferFailed(const DriverContext& context, const char* text, const TransferMessages& messages,
                       int32_t result);

// 0, 1 or 2 for the library's return code, with one level-8 message for a failure.
int32_t ResultOfReturnCode(int rc, const TransferMessages& messages, const DriverContext& context,
                           const TransferBlock& block);

// Up to 20 attempts, a pause of 100 ms before each retry; the final failure is logged.
template <typename Attempt>
int32_t RunAttempts(const DriverContext& context, const char* text, const TransferMessages& messages,
                    Attempt attempt) {
  int32_t result = kSuccess;
  for (int n = 0; n < kTransferAttempts; ++n) {
    if (n != 0) {
      err(kLogDetail, messages.retry, n);
      Pause(kRetryPauseMilliseconds);
    }
    result = attempt();
    if (result == kSuccess) return kSuccess;
  }
  LogTransferFailed(context, text, messages, result);
  return result;
}

// The host's value array need not be aligned.
inline void StoreValue(uint16_t* values, int32_t slot, uint16_t value) {
  std::memcpy(reinterpret_cast<unsigned char*>(values) + 2 * slot, &value, sizeof value);
}
inline uint16_t LoadValue(const uint16_t* values, int32_t slot) {
  uint16_t value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(values) + 2 * slot, sizeof value);
  return value;
}

}  // namespace orndal
