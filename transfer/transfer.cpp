/*
 * Checks a TransferBlock before a read or write and turns the HEI library's return code into the
 * driver's result, logging each refusal or failure through err. The two message tables give the
 * same checks and codes their read or write wording. CheckTransfer copies the gate text into the
 * caller's buffer first, so every later message can name the gate.
 */
#include "transfer/transfer.h"

#include "address/memory_area.h"
#include "driver/gate_text.h"
#include "hei32.h"

namespace orndal {

const TransferMessages kReadMessages = {
    "Read",
    "ORNDAL: Read Retry %d",
    "ORNDAL: Read Request Failed. Timeout error. VPI %d, Station %d",
    "ORNDAL: Read Request Failed. IP Addr not initialized. VPI %d, Station %d",
    "ORNDAL: Read Request Failed. Invlid request. VPI %d, Station %d",
    "ORNDAL: Read Request Failed. VPI %d, Station %d rc = %2xH",
    "ORNDAL: Read Failed. VPI %d, Gate %s rc=%d",
};

// Write has no invalid-request message, so ResultOfReturnCode logs that code with the generic
// otherCode text.
const TransferMessages kWriteMessages = {
    "Write",
    "ORNDAL: Write Retry %d",
    "ORNDAL: Write Request Failed. Timeout error. VPI %d, Station %d",
    "ORNDAL: Write Request Failed. IP Addr not initialized. VPI %d, Station %d",
    nullptr,
    "ORNDAL: Write Request Failed. VPI %d, Station %d rc = %2xH",
    "ORNDAL: Write Failed. VPI %d, Gate %s rc=%d",
};

namespace {

// The largest value a 16-bit address can hold; a CcmAddressOf result above it is refused.
constexpr int64_t kHighestCcmAddress = 0xFFFF;

int64_t ByteCountOf(const MemoryArea& area, int32_t itemCount) {
  // Word areas take 2 bytes per item, and bit areas round up to whole bytes: 10 bits need 2 bytes.
  // int64 keeps the doubling from overflowing.
  return area.kind == AreaKind::kWord ? int64_t{itemCount} * 2 : (int64_t{itemCount} + 7) / 8;
}

int64_t CcmAddressOf(const MemoryArea& area, int32_t address) {
  // A bit address is divided by 8 to give a byte address before the area's ccmBase is added.
  return (area.kind == AreaKind::kWord ? int64_t{address} : int64_t{address} / 8) + area.ccmBase;
}

}  // namespace

bool CheckTransfer(const DriverContext& context, const TransferBlock& block, const TransferMessages& messages,
                   char (&gateText)[kAddressTextSize]) {
  const char* op = messages.name;
  const int32_t vpi = context.vpiNumber;
  if (!CopyGateText(block.text, gateText)) {
    err(kLogEvent, "ORNDAL: %s refused. VPI %d, Gate %s: address text missing or longer than %d characters", op,
        vpi, gateText, static_cast<int>(kGateTextMaxLength));
    return false;
  }
  // Station 0 passes this check; the accepted range is 0 to kStationCount-1.
  if (block.station < 0 || block.station >= kStationCount) {
    err(kLogEvent, "ORNDAL: %s refused. VPI %d, Gate %s: station %d is outside 0..%d", op, vpi, gateText,
        block.station, kStationCount - 1);
    return false;
  }
  const MemoryArea* area = FindAreaByCode(block.area);
  if (area == nullptr) {
    err(kLogEvent, "ORNDAL: %s refused. VPI %d, Gate %s: area %d is not a memory area", op, vpi, gateText,
        block.area);
    return false;
  }
  if (block.address < 0 || CcmAddressOf(*area, block.address) > kHighestCcmAddress) {
    err(kLogEvent, "ORNDAL: %s refused. VPI %d, Gate %s: address %d is outside the area", op, vpi, gateText,
        block.address);
    return false;
  }
  if (block.itemCount < 0 || ByteCountOf(*area, block.itemCount) > static_cast<int64_t>(kTransferBufferSize)) {
    err(kLogEvent, "ORNDAL: %s refused. VPI %d, Gate %s: item count %d does not fit a %d-byte transfer", op, vpi,
        gateText, block.itemCount, static_cast<int>(kTransferBufferSize));
    return false;
  }
  if (block.values == nullptr) {
    err(kLogEvent, "ORNDAL: %s refused. VPI %d, Gate %s: no value array", op, vpi, gateText);
    return false;
  }
  return true;
}

int32_t ResultOfReturnCode(int rc, const TransferMessages& messages, const DriverContext& context,
                           const TransferBlock& block) {
  const int32_t vpi = context.vpiNumber;
  // HEI_TIMEOUT and HEI_ADDRESS_NOT_INITIALISED give 2. An invalid request gives 1 when the table
  // has a message for it. Every other code is logged with rc in hex and gives 1.
  switch (rc) {
    case HEI_OK:
      return 0;
    case HEI_TIMEOUT:
      err(kLogDetail, messages.timeout, vpi, block.station);
      return 2;
    case HEI_ADDRESS_NOT_INITIALISED:
      err(kLogDetail, messages.notInitialised, vpi, block.station);
      return 2;
    case HEI_INVALID_REQUEST:
      if (messages.invalidRequest != nullptr) {
        err(kLogDetail, messages.invalidRequest, vpi, block.station);
        return 1;
      }
      break;
    default:
      break;
  }
  err(kLogDetail, messages.otherCode, vpi, block.station, rc);
  return 1;
}

}  // namespace orndal
