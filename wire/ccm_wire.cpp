/*
 * Converts between the Header struct and the 16-byte header that starts each datagram, with
 * multi-byte fields little-endian and the data following directly. Both directions use the same
 * offsets: function at 3, sequence at 4, data type at 8, address at 10, byte count at 12, status
 * at 14. Byte 9 is written as zero and never read back. The name functions serve traces.
 */
#include "wire/ccm_wire.h"

#include <cstring>

namespace hei::wire {
namespace {

void Put16(uint8_t* at, uint16_t value) {
  // Low byte first: 0x1234 is stored as 0x34, then 0x12.
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, static_cast<uint16_t>(value));
  Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

uint32_t Get32(const uint8_t* at) { return Get16(at) | (static_cast<uint32_t>(Get16(at + 2)) << 16); }

}  // namespace

size_t Encode(const Header& header, const uint8_t* data, size_t dataSize, uint8_t* out) {
  out[0] = kMagic0;
  out[1] = kMagic1;
  out[2] = kVersion;
  out[3] = header.function;
  Put32(out + 4, header.sequence);
  out[8] = header.dataType;
  out[9] = 0;
  Put16(out + 10, header.address);
  Put16(out + 12, header.byteCount);
  Put16(out + 14, header.status);
  // Skipped when dataSize is zero, so data may be null.
  if (dataSize != 0) {
    std::memcpy(out + kHeaderSize, data, dataSize);
  }
  return kHeaderSize + dataSize;
}

bool DecodeHeader(const uint8_t* datagram, size_t size, Header* header) {
  // Only the length, magic and version are checked; the data that follows is not measured here.
  if (size < kHeaderSize || datagram[0] != kMagic0 || datagram[1] != kMagic1 ||
      datagram[2] != kVersion) {
    return false;
  }
  header->function = datagram[3];
  header->sequence = Get32(datagram + 4);
  header->dataType = datagram[8];
  header->address = Get16(datagram + 10);
  header->byteCount = Get16(datagram + 12);
  header->status = Get16(datagram + 14);
  return true;
}

size_t DataSizeOf(const Header& header) {
  switch (header.function) {
    case kWriteRequest:
      return header.byteCount;
    case kReadReply:
      // A read reply with a nonzero status carries no data.
      return header.status == kOk ? header.byteCount : 0;
    default:
      return 0;
  }
}

const char* FunctionName(uint8_t function) {
  switch (function) {
    case kReadRequest: return "read request";
    case kWriteRequest: return "write request";
    case kReadReply: return "read reply";
    case kWriteReply: return "write reply";
    default: return nullptr;
  }
}

const char* DataTypeName(uint8_t dataType) {
  switch (dataType) {
    case kVMemory: return "V memory";
    case kInputBits: return "input bits";
    case kOutputBits: return "output bits";
    default: return nullptr;
  }
}

const char* StatusName(uint16_t status) {
  switch (status) {
    case kOk: return "ok";
    case kAddressOutOfRange: return "address out of range";
    case kUnknownDataType: return "unknown data type";
    case kBadByteCount: return "bad byte count";
    case kBadLength: return "bad length";
    // Undefined statuses up to kMaxStatus read as "other"; larger ones give null, which marks the
    // reply as malformed.
    default: return status <= kMaxStatus ? "other" : nullptr;
  }
}

}  // namespace hei::wire
