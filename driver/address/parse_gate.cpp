/*
 * Decodes the host's gate text into the GateAddress at request->params. ParseGate takes an
 * upper-cased copy of the text into context.addressText, reads two decimal digits as the station,
 * and asks FindAreaNamedIn for a memory area; that area's octal digits then give the address.
 * ParseBlock runs ParseGate with the per-thread parsingBlock flag set, which drops the gate-type
 * rule, and then checks the host's item count against the block limits. Fields are written as
 * parsing goes, so a failed parse can leave station, address or area partly filled.
 */
#include "driver/address/parse_gate.h"

#include <cstring>

#include "driver/records/gate_text.h"
#include "driver/records/host_records.h"
#include "driver/shared/host_log.h"
#include "driver/shared/memory_area.h"
#include "driver/shared/messages.h"

namespace orndal {
namespace {

// Set while ParseBlock runs its inner ParseGate, which then skips the gate-type
// rule. Per thread, so that a parse on one thread never changes another's.
thread_local bool parsingBlock = false;

// Written into the gate's reserved fields on every parse, before any check can fail.
constexpr int32_t kFixedOutput28 = 255;
constexpr int32_t kFixedOutput32 = 16;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// Bit areas take only kBitGateType; every other area takes data types 0 to 2.
bool AcceptsGateType(const MemoryArea& area, int32_t dataType) {
  if (area.kind == AreaKind::kBit) return dataType == kBitGateType;
  return dataType >= 0 && dataType <= 2;
}

// The text must be exactly the area's length, and its last digitCount characters must be octal.
// For example, with the digits "2000" the address is 2*512 = 1024.
bool ParseAreaAddress(const char* text, const MemoryArea& area, GateAddress& gate) {
  if (std::strlen(text) != static_cast<size_t>(area.textLength)) return false;
  const int firstDigit = area.textLength - area.digitCount;
  int32_t address = 0;
  for (int i = firstDigit; i < area.textLength; ++i) {
    if (!IsOctalDigit(text[i])) return false;
    address = address * 8 + (text[i] - '0');
  }
  // The address is stored before the range check, but the area only after it, so a rejected
  // address leaves the area at 0.
  gate.address = address;
  if (area.highestAddress != kNoHighestAddress && address > area.highestAddress) {
    err(kLogEvent, messages::kGateIllegalAddress, text);
    return false;
  }
  gate.area = area.code;
  // A block's data type is not checked here; the parse only has to succeed.
  return parsingBlock || AcceptsGateType(area, gate.dataType);
}

bool IsMultipleOf8(int32_t value) { return value % 8 == 0; }

}  // namespace

int32_t ParseGate(VpiRequest* request) {
  DriverContext& context = *request->context;
  GateAddress& gate = *static_cast<GateAddress*>(request->params);
  gate.reserved28 = kFixedOutput28;
  gate.reserved32 = kFixedOutput32;
  gate.station = 0;
  gate.area = 0;

  const char* text = context.addressText;
  // CopyGateText's first argument is the source, so the host's gate.text is copied into
  // context.addressText, and `text`, which points at that buffer, then holds the upper-cased copy.
  if (!CopyGateText(gate.text, context.addressText)) {
    err(kLogEvent, messages::kGateTextMissingOrLong, text,
        static_cast<int>(kGateTextMaxLength));
    return kFailed;
  }
  // An empty text fails on text[0] before text[1] is read, and a one-character text has its
  // terminator at text[1].
  if (!IsDecimalDigit(text[0]) || !IsDecimalDigit(text[1])) {
    err(kLogEvent, messages::kGateIllegalStationDigits, text);
    return kFailed;
  }
  gate.station = 10 * (text[0] - '0') + (text[1] - '0');
  // Two digits can give up to 99, but only entries 0 to 19 exist; this refusal logs nothing.
  if (gate.station >= kStationCount) return kFailed;
  if (!IsStationConfigured(context, gate.station)) {
    err(kLogEvent, messages::kGateIllegalPlcAddress, text);
    return kFailed;
  }
  const MemoryArea* area = FindAreaNamedIn(text);
  if (area == nullptr) {
    err(kLogEvent, messages::kGateIllegalType, text);
    return kFailed;
  }
  return ParseAreaAddress(text, *area, gate) ? kSuccess : kFailed;
}

int32_t ParseBlock(VpiRequest* request) {
  const DriverContext& context = *request->context;
  const GateAddress& gate = *static_cast<const GateAddress*>(request->params);

  // The flag is cleared right after the call, so only this inner parse skips the gate-type rule.
  parsingBlock = true;
  const int32_t parsed = ParseGate(request);
  parsingBlock = false;
  // Any nonzero result from ParseGate is passed back to the host unchanged.
  if (parsed != 0) {
    err(kLogEvent, messages::kBlockParseFailed, context.addressText);
    return parsed;
  }
  // Transfers refuse negative counts, so a block never gets one.
  if (gate.itemCount < 0) {
    err(kLogEvent, messages::kBlockNegativeCount, context.addressText,
        gate.itemCount);
    return kFailed;
  }
  // V blocks need only a count within kLongestVBlock; they have no alignment rule.
  if (gate.area == kAreaV) return gate.itemCount <= kLongestVBlock ? kSuccess : kFailed;

  // Any other area works on whole bytes, so both the start address and the count must be multiples
  // of 8; for example, address 16 with count 24 passes, and address 12 fails.
  if (gate.itemCount > kLongestBitBlock) return kFailed;
  if (!IsMultipleOf8(gate.address)) {
    err(kLogEvent, messages::kBlockIllegalAddress, gate.text);
    return kFailed;
  }
  if (!IsMultipleOf8(gate.itemCount)) {
    err(kLogEvent, messages::kBlockRefused, gate.text);
    return kFailed;
  }
  return kSuccess;
}

}  // namespace orndal
