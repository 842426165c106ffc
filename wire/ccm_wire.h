// The datagrams that carry CCM requests over UDP between our HEI library and
// the module side, which dl205sim serves: this project's own protocol, not the
// module maker's. docs/hei-wire-protocol.md describes every byte; both ends
// (library and simulator) encode and decode through this file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orndal/hei32.h"

namespace hei::wire {

inline constexpr uint16_t kModulePort = HEI_MODULE_PORT;

inline constexpr uint8_t kMagic0 = 0x48;  // 'H'
inline constexpr uint8_t kMagic1 = 0x43;  // 'C'
inline constexpr uint8_t kVersion = 1;

inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kMaxData = 256;
inline constexpr size_t kMaxDatagram = kHeaderSize + kMaxData;

// Byte 3 of the header.
inline constexpr uint8_t kReadRequest = 0x00;
inline constexpr uint8_t kWriteRequest = 0x01;
inline constexpr uint8_t kReplyFlag = 0x80;
inline constexpr uint8_t kReadReply = kReadRequest | kReplyFlag;
inline constexpr uint8_t kWriteReply = kWriteRequest | kReplyFlag;

// CCM data types.
inline constexpr uint8_t kVMemory = HEI_CCM_V_MEMORY;
inline constexpr uint8_t kInputBits = HEI_CCM_INPUT_BITS;
inline constexpr uint8_t kOutputBits = HEI_CCM_OUTPUT_BITS;

// Status of a reply: 0 or the module's reason for refusing the request.
// Statuses run from 1 to kMaxStatus; a reply with a larger one is malformed.
enum Status : uint16_t {
  kOk = 0,
  kAddressOutOfRange = 0x0001,  // the bytes asked for do not all lie in the data type's memory
  kUnknownDataType = 0x0002,    // not 0x31, 0x32 or 0x33
  kBadByteCount = 0x0003,       // byte count 0 or above 256
  kBadLength = 0x0004,          // datagram length does not agree with the header
};
inline constexpr uint16_t kMaxStatus = 0x0FFF;

struct Header {
  uint8_t function = kReadRequest;
  uint32_t sequence = 0;
  uint8_t dataType = 0;
  uint16_t address = 0;
  uint16_t byteCount = 0;
  uint16_t status = kOk;
};

inline bool IsKnownDataType(uint8_t dataType) {
  return dataType == kVMemory || dataType == kInputBits || dataType == kOutputBits;
}

// Writes the header and `dataSize` bytes of `data` (may be null when 0) into
// `out`, which holds at least kHeaderSize + dataSize bytes. Returns the
// datagram's length.
size_t Encode(const Header& header, const uint8_t* data, size_t dataSize, uint8_t* out);

// Reads the header of a datagram. false when the datagram is shorter than a
// header or does not carry this protocol's magic and version.
bool DecodeHeader(const uint8_t* datagram, size_t size, Header* header);

// The number of data bytes that follow a well-formed header: the byte count
// for a write request and for a successful read reply, 0 otherwise.
size_t DataSizeOf(const Header& header);

// The names docs/hei-wire-protocol.md gives the header's values, for traces:
// "read request", "V memory", "address out of range" (statuses 5 to kMaxStatus
// are "other"). Null for a value the protocol does not define.
const char* FunctionName(uint8_t function);
const char* DataTypeName(uint8_t dataType);
const char* StatusName(uint16_t status);

}  // namespace hei::wire
