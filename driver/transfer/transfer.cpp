#include "driver/transfer/transfer.h"

#include "driver/address/memory_area.h"
#include "driver/log/messages.h"
#include "driver/records/gate_text.h"
#include "orndal/hei32.h"

namespace orndal {

const TransferMessages kReadMessages = {
    "Read",
    messages::kReadRetry,
    messages::kReadTimeout,
    messages::kReadNotInitialised,
    messages::kReadInvalid,
    messages::kReadOtherCode,
    messages::kReadFailed,
};

const TransferMessages kWriteMessages = {
    "Write",
    messages::kWriteRetry,
    messages::kWriteTimeout,
    messages::kWriteNotInitialised,
    nullptr,
    messages::kWriteOtherCode,
    messages::kWriteFailed,
};

namespace {

constexpr int64_t kHighestCcmAddress = 0xFFFF;

int64_t ByteCountOf(const MemoryArea& area, int32_t itemCount) {
  return area.kind == AreaKind::kWord ? int64_t{itemCount} * 2 : (int64_t{itemCount} + 7) / 8;
}

int64_t CcmAddressOf(const MemoryArea& area, int32_t address) {
  return (area.kind == AreaKind::kWord ? int64_t{address} : int64_t{address} / 8) + area.ccmBase;
}

}  // namespace

bool CheckTransfer(const DriverContext& context, const TransferBlock& block, const TransferMessages& messages,
                   char (&gateText)[kAddressTextSize]) {
  const char* op = messages.name;
  const int32_t vpi = context.vpiNumber;
  if (!CopyGateText(block.text, gateText)) {
    err(kLogEvent, messages::kTransferTextMissingOrLong, op,
        vpi, gateText, static_cast<int>(kGateTextMaxLength));
    return false;
  }
  if (block.station < 0 || block.station >= kStationCount) {
    err(kLogEvent, messages::kTransferStationOutside, op, vpi, gateText,
        block.station, kStationCount - 1);
    return false;
  }
  const MemoryArea* area = FindAreaByCode(block.area);
  if (area == nullptr) {
    err(kLogEvent, messages::kTransferUnknownArea, op, vpi, gateText,
        block.area);
    return false;
  }
  if (block.address < 0 || CcmAddressOf(*area, block.address) > kHighestCcmAddress) {
    err(kLogEvent, messages::kTransferAddressOutside, op, vpi, gateText,
        block.address);
    return false;
  }
  if (block.itemCount < 0 || ByteCountOf(*area, block.itemCount) > static_cast<int64_t>(kTransferBufferSize)) {
    err(kLogEvent, messages::kTransferTooLong, op, vpi,
        gateText, block.itemCount, static_cast<int>(kTransferBufferSize));
    return false;
  }
  if (block.values == nullptr) {
    err(kLogEvent, messages::kTransferNoValues, op, vpi, gateText);
    return false;
  }
  // A bit block travels as whole bytes. One that starts or ends inside a byte
  // would write the bits around it (a block write reads nothing first) and
  // read its values from the byte's first bit; ParseBlock never admits one.
  if (area->kind == AreaKind::kBit && block.itemCount > 1) {
    if (block.address % 8 != 0) {
      err(kLogEvent, messages::kTransferBitBlockAddress, op, vpi, gateText, block.address);
      return false;
    }
    if (block.itemCount % 8 != 0) {
      err(kLogEvent, messages::kTransferBitBlockCount, op, vpi, gateText, block.itemCount);
      return false;
    }
  }
  return true;
}

int32_t ResultOfReturnCode(int rc, const TransferMessages& messages, const DriverContext& context,
                           const TransferBlock& block) {
  const int32_t vpi = context.vpiNumber;
  switch (rc) {
    case HEI_OK:
      return kSuccess;
    case HEI_TIMEOUT:
      err(kLogDetail, messages.timeout, vpi, block.station);
      return kNoAnswer;
    case HEI_ADDRESS_NOT_INITIALISED:
      err(kLogDetail, messages.notInitialised, vpi, block.station);
      return kNoAnswer;
    case HEI_INVALID_REQUEST:
      if (messages.invalidRequest != nullptr) {
        err(kLogDetail, messages.invalidRequest, vpi, block.station);
        return kFailed;
      }
      break;
    default:
      break;
  }
  err(kLogDetail, messages.otherCode, vpi, block.station, rc);
  return kFailed;
}

}  // namespace orndal
