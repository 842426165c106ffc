/*
 * Read and Write share three things here: the message tables, the checks made before any request,
 * and the meaning of the HEI library's return codes. PlanTransfer runs RefusalOf, which returns
 * the first check that fails, in a fixed order. On success PlanTransfer builds the CcmRequest
 * once, to be reused by every attempt. Otherwise LogRefusal writes one event-level message and the
 * caller gets nullopt. ResultOfReturnCode runs once per attempt and logs at detail level.
 * LogTransferFailed reports the final failure.
 */
#include "driver/transfer/transfer.h"

#include "driver/records/gate_text.h"
#include "driver/shared/memory_area.h"
#include "driver/shared/messages.h"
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

// With invalidRequest null, HEI_INVALID_REQUEST falls through in ResultOfReturnCode to the
// otherCode message, which shows the raw code.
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

// CcmRequest carries the address in 16 bits, so anything above this would be cut short by the cast
// in CcmRequestOf.
constexpr uint32_t kHighestCcmAddress = 0xFFFF;

enum class Refusal {
  kNone,
  kTextMissingOrLong,
  kStationOutside,
  kUnknownArea,
  kAddressOutside,
  kTooLong,
  kNoValues,
  kBitBlockAddress,
  kBitBlockCount,
};

Refusal RefusalOf(const TransferBlock& block) {
  if (!IsGateTextUsable(block.text)) return Refusal::kTextMissingOrLong;
  // The station is checked here because attempts index context.devices with it.
  if (block.station < 0 || block.station >= kStationCount) return Refusal::kStationOutside;
  const MemoryArea* area = FindAreaByCode(block.area);
  if (area == nullptr) return Refusal::kUnknownArea;
  // Negative values are outside CcmAddressOf's domain, so they are refused first. The limit
  // applies after the area's ccmBase is added, so how far a gate may reach depends on its area.
  if (block.address < 0 || CcmAddressOf(*area, block.address) > kHighestCcmAddress) return Refusal::kAddressOutside;
  // Counted in bytes after conversion: a V block of 600 words needs 1200 bytes and is refused,
  // while a bit block of 8000 elements needs exactly 1000 bytes and passes.
  if (block.itemCount < 0 || CcmByteCountOf(*area, block.itemCount) > kTransferBufferSize) return Refusal::kTooLong;
  if (block.values == nullptr) return Refusal::kNoValues;
  // A bit block travels as whole bytes. One that starts or ends inside a byte
  // would write the bits around it (a block write reads nothing first) and
  // read its values from the byte's first bit; ParseBlock never admits one.
  if (area->kind == AreaKind::kBit && block.itemCount > 1) {
    if (block.address % 8 != 0) return Refusal::kBitBlockAddress;
    if (block.itemCount % 8 != 0) return Refusal::kBitBlockCount;
  }
  return Refusal::kNone;
}

// Off the common path: the gate text is copied only when a message shows it.
void LogRefusal(Refusal refusal, const DriverContext& context, const TransferBlock& block,
                const TransferMessages& messages) {
  char gateText[kAddressTextSize];
  CopyGateText(block.text, gateText);
  const char* op = messages.name;
  const int32_t vpi = context.vpiNumber;
  switch (refusal) {
    // PlanTransfer never passes kNone. The case keeps the switch complete.
    case Refusal::kNone:
      break;
    case Refusal::kTextMissingOrLong:
      err(kLogEvent, messages::kTransferTextMissingOrLong, op, vpi, gateText, static_cast<int>(kGateTextMaxLength));
      break;
    case Refusal::kStationOutside:
      err(kLogEvent, messages::kTransferStationOutside, op, vpi, gateText, block.station, kStationCount - 1);
      break;
    case Refusal::kUnknownArea:
      err(kLogEvent, messages::kTransferUnknownArea, op, vpi, gateText, block.area);
      break;
    case Refusal::kAddressOutside:
      err(kLogEvent, messages::kTransferAddressOutside, op, vpi, gateText, block.address);
      break;
    case Refusal::kTooLong:
      err(kLogEvent, messages::kTransferTooLong, op, vpi, gateText, block.itemCount,
          static_cast<int>(kTransferBufferSize));
      break;
    case Refusal::kNoValues:
      err(kLogEvent, messages::kTransferNoValues, op, vpi, gateText);
      break;
    case Refusal::kBitBlockAddress:
      err(kLogEvent, messages::kTransferBitBlockAddress, op, vpi, gateText, block.address);
      break;
    case Refusal::kBitBlockCount:
      err(kLogEvent, messages::kTransferBitBlockCount, op, vpi, gateText, block.itemCount);
      break;
  }
}

}  // namespace

std::optional<CcmRequest> PlanTransfer(const DriverContext& context, const TransferBlock& block,
                                       const TransferMessages& messages) {
  const Refusal refusal = RefusalOf(block);
  // The area lookup cannot fail here, because RefusalOf has already found it.
  if (refusal == Refusal::kNone) return CcmRequestOf(*FindAreaByCode(block.area), block.address, block.itemCount);
  LogRefusal(refusal, context, block, messages);
  return std::nullopt;
}

void LogTransferFailed(const DriverContext& context, const char* text, const TransferMessages& messages,
                       int32_t result) {
  char gateText[kAddressTextSize];
  CopyGateText(text, gateText);
  err(kLogEvent, messages.failed, context.vpiNumber, gateText, static_cast<int>(result));
}

int32_t ResultOfReturnCode(int rc, const TransferMessages& messages, const DriverContext& context,
                           const TransferBlock& block) {
  const int32_t vpi = context.vpiNumber;
  switch (rc) {
    case HEI_OK:
      return kSuccess;
    case HEI_TIMEOUT:
      // Time-out and an uninitialised address both map to kNoAnswer (2), keeping them apart from
      // kFailed (1).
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
  // Every other code ends here, PLC refusals from 0x9001 to 0x9FFF included, logged with the raw
  // code.
  err(kLogDetail, messages.otherCode, vpi, block.station, rc);
  return kFailed;
}

}  // namespace orndal
