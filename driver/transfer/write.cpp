#include "driver/transfer/write.h"

#include <cstring>
#include <optional>

#include "driver/records/host_records.h"
#include "driver/shared/memory_area.h"
#include "driver/transfer/transfer.h"

namespace orndal {
namespace {

void PackValues(const TransferBlock& block, uint8_t* buffer, uint16_t byteCount) {
  if (block.itemCount == 1) {
    const uint16_t value = LoadValue(block.values, kSingleValueSlot);
    buffer[0] = static_cast<uint8_t>(value & 0xFF);
    buffer[1] = static_cast<uint8_t>(value >> 8);
  } else if (block.area == kAreaV) {
    for (int32_t i = 0; i < byteCount / 2; ++i) {
      const uint16_t value = LoadValue(block.values, i);
      buffer[2 * i] = static_cast<uint8_t>(value & 0xFF);
      buffer[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
  } else {
    // Whole bytes replace the PLC's: PlanTransfer admits only bit blocks that
    // start and end on a byte boundary.
    for (int32_t i = 0; i < block.itemCount; ++i) {
      if (LoadValue(block.values, i) != 0) buffer[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
  }
}

// Every attempt starts afresh; a single bit is read, changed and written back.
int32_t WriteAttempt(DriverContext& context, const TransferBlock& block, const CcmRequest& ccm) {
  // Every byte sent is zeroed before the values are packed into it.
  uint8_t buffer[kTransferBufferSize];
  std::memset(buffer, 0, ccm.byteCount);
  HeiDevice* device = &context.devices[block.station];

  if (block.itemCount == 1 && block.dataType == kBitGateType) {
    const int rc = HEICCMRequest(device, kHeiRead, ccm.ccmType, ccm.ccmAddress, ccm.byteCount, buffer);
    if (rc != HEI_OK) return ResultOfReturnCode(rc, kWriteMessages, context, block);
    const uint8_t bit = static_cast<uint8_t>(1u << (block.address % 8));
    if (LoadValue(block.values, kSingleValueSlot) != 0) {
      buffer[0] |= bit;
    } else {
      buffer[0] &= static_cast<uint8_t>(~bit);
    }
  } else {
    PackValues(block, buffer, ccm.byteCount);
  }
  const int rc = HEICCMRequest(device, kHeiWrite, ccm.ccmType, ccm.ccmAddress, ccm.byteCount, buffer);
  return ResultOfReturnCode(rc, kWriteMessages, context, block);
}

}  // namespace

int32_t Write(VpiRequest* request) {
  DriverContext& context = *request->context;
  const TransferBlock& block = *static_cast<const TransferBlock*>(request->params);
  const std::optional<CcmRequest> ccm = PlanTransfer(context, block, kWriteMessages);
  if (!ccm) return kFailed;
  return RunAttempts(context, block.text, kWriteMessages, [&] { return WriteAttempt(context, block, *ccm); });
}

}  // namespace orndal
