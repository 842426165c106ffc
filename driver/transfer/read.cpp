/*
 * Read takes the TransferBlock from the request's params and has PlanTransfer check it and build
 * one CcmRequest. RunAttempts then repeats ReadAttempt, each a CCM read into a stack buffer. Only
 * a successful read reaches UnpackValues, so a refused or failed Read leaves the host's values as
 * they were.
 */
#include "driver/transfer/read.h"

#include <optional>

#include "driver/records/host_records.h"
#include "driver/shared/memory_area.h"
#include "driver/transfer/transfer.h"

namespace orndal {
namespace {

int32_t ReadAttempt(DriverContext& context, const TransferBlock& block, const CcmRequest& ccm, uint8_t* buffer) {
  const int rc = HEICCMRequest(&context.devices[block.station], kHeiRead, ccm.ccmType, ccm.ccmAddress,
                               ccm.byteCount, buffer);
  return ResultOfReturnCode(rc, kReadMessages, context, block);
}

void UnpackValues(const TransferBlock& block, const uint8_t* buffer, uint16_t byteCount) {
  if (block.itemCount == 1) {
    // Low byte first. A single bit element's request is one byte, so buffer[1] keeps the 0 set in
    // Read. Element 13 reads byte 13 / 8 = 1 and keeps bit 13 % 8 = 5.
    const uint16_t word = static_cast<uint16_t>(buffer[0] + 256 * buffer[1]);
    const uint16_t value =
        block.dataType == kBitGateType ? static_cast<uint16_t>((word >> (block.address % 8)) & 1) : word;
    StoreValue(block.values, kSingleValueSlot, value);
  } else if (block.area == kAreaV) {
    // For V, byteCount is itemCount * 2, so 16 bytes fill slots 0 to 7.
    for (int32_t i = 0; i < byteCount / 2; ++i) {
      StoreValue(block.values, i, static_cast<uint16_t>(buffer[2 * i] + 256 * buffer[2 * i + 1]));
    }
  } else {
    // Slot i is bit i % 8 of byte i / 8, so slot 11 is bit 3 of byte 1. PlanTransfer admits only
    // blocks that start on a byte boundary, so slot 0 is the block's first element.
    for (int32_t i = 0; i < block.itemCount; ++i) {
      StoreValue(block.values, i, static_cast<uint16_t>((buffer[i / 8] >> (i % 8)) & 1));
    }
  }
}

}  // namespace

int32_t Read(VpiRequest* request) {
  DriverContext& context = *request->context;
  const TransferBlock& block = *static_cast<const TransferBlock*>(request->params);
  const std::optional<CcmRequest> ccm = PlanTransfer(context, block, kReadMessages);
  if (!ccm) return kFailed;

  // Only what a reply fills is read back, but for a single element's high
  // byte, which is 0 when a bit area answers one byte.
  uint8_t buffer[kTransferBufferSize];
  buffer[0] = 0;
  buffer[1] = 0;
  const int32_t result = RunAttempts(context, block.text, kReadMessages,
                                     [&] { return ReadAttempt(context, block, *ccm, buffer); });
  if (result == 0) UnpackValues(block, buffer, ccm->byteCount);
  return result;
}

}  // namespace orndal
