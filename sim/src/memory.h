// A station's PLC memory and how a CCM request is served on it: the module's
// side of docs/hei-wire-protocol.md, without sockets, faults or threads.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "wire/ccm_wire.h"
#include "sim/simulator.h"

namespace dl205sim {

namespace wire = hei::wire;

// Step 1 of the module's side: whether a datagram is a request of this
// protocol at all (length, magic, version, function). Anything else is
// ignored without an answer.
bool DecodeRequest(const uint8_t* datagram, size_t size, wire::Header* request);

// The reply to `request` with `status` into `out` (kMaxDatagram bytes): the
// request's header with the reply flag, and `data` for a successful read.
// Returns its length.
size_t EncodeReply(const wire::Header& request, uint16_t status, const uint8_t* data, uint8_t* out);

struct PlcMemory {
  std::vector<uint16_t> words = std::vector<uint16_t>(kLastVWord + 1u);
  std::vector<uint8_t> input = std::vector<uint8_t>(kLastInputByte + 1u);
  std::vector<uint8_t> output = std::vector<uint8_t>(kLastOutputByte + 1u);

  std::vector<uint8_t>& Bits(uint8_t dataType) {
    if (dataType == kInputBits) {
      return input;
    }
    if (dataType == kOutputBits) {
      return output;
    }
    throw std::out_of_range("not a bit memory data type");
  }

  // Serves one request on memory; the request's header is already checked to
  // be a read or write request of `size` bytes.
  uint16_t Serve(const wire::Header& request, const uint8_t* data, size_t size, uint8_t* reply) {
    if (request.byteCount == 0 || request.byteCount > wire::kMaxData) {
      return wire::kBadByteCount;
    }
    if (size != wire::kHeaderSize + wire::DataSizeOf(request)) {
      return wire::kBadLength;
    }
    if (!wire::IsKnownDataType(request.dataType)) {
      return wire::kUnknownDataType;
    }
    const bool write = request.function == wire::kWriteRequest;
    const uint32_t first = request.address;
    if (request.dataType == kVMemory) {
      // Bytes run through the words low byte first; an odd count ends on the
      // low byte of the last word.
      const uint32_t last = first + (request.byteCount + 1u) / 2u - 1u;
      if (first < 1 || last > kLastVWord) {
        return wire::kAddressOutOfRange;
      }
      for (uint32_t i = 0; i < request.byteCount; ++i) {
        uint16_t& word = words[first + i / 2];
        const unsigned shift = (i % 2) * 8;
        if (write) {
          word = static_cast<uint16_t>((word & ~(0xFFu << shift)) | (data[i] << shift));
        } else {
          reply[i] = static_cast<uint8_t>(word >> shift);
        }
      }
      return wire::kOk;
    }
    std::vector<uint8_t>& bytes = Bits(request.dataType);
    const uint32_t last = first + request.byteCount - 1u;
    if (first < 1 || last >= bytes.size()) {
      return wire::kAddressOutOfRange;
    }
    if (write) {
      std::copy(data, data + request.byteCount, bytes.begin() + first);
    } else {
      std::copy(bytes.begin() + first, bytes.begin() + last + 1, reply);
    }
    return wire::kOk;
  }
};

}  // namespace dl205sim
