// The module's side of a request, apart from sockets and faults.
#include "sim/src/memory.h"

namespace dl205sim {

bool DecodeRequest(const uint8_t* datagram, size_t size, wire::Header* request) {
  return size <= wire::kMaxDatagram && wire::DecodeHeader(datagram, size, request) &&
         (request->function == wire::kReadRequest || request->function == wire::kWriteRequest);
}

size_t EncodeReply(const wire::Header& request, uint16_t status, const uint8_t* data, uint8_t* out) {
  wire::Header reply = request;
  reply.function = request.function | wire::kReplyFlag;
  reply.status = status;
  return wire::Encode(reply, data, wire::DataSizeOf(reply), out);
}

}  // namespace dl205sim
