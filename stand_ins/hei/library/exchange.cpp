#include "stand_ins/hei/library/exchange.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include "stand_ins/hei/library/trace.h"
#include "wire/ccm_wire.h"

namespace hei {
namespace {

using net::Clock;

// Whether the datagram is the reply to `request`: every field that the reply
// echoes must agree, the status must be a valid one and the length must be
// exactly what the header announces. On a match, `*result` is the request's
// result and a successful read has copied its data into `buffer`.
bool Answers(const wire::Header& request, const uint8_t* datagram, size_t size, uint8_t* buffer,
             int* result) {
  wire::Header reply;
  if (!wire::DecodeHeader(datagram, size, &reply)) {
    return false;
  }
  if (reply.function != (request.function | wire::kReplyFlag) ||
      reply.sequence != request.sequence || reply.dataType != request.dataType ||
      reply.address != request.address || reply.byteCount != request.byteCount ||
      reply.status > wire::kMaxStatus || size != wire::kHeaderSize + wire::DataSizeOf(reply)) {
    return false;
  }
  if (reply.status != wire::kOk) {
    *result = HEI_PLC_ERROR_BASE + reply.status;
    return true;
  }
  if (reply.function == wire::kReadReply) {
    std::memcpy(buffer, datagram + wire::kHeaderSize, reply.byteCount);
  }
  *result = HEI_OK;
  return true;
}

// Whether a datagram from the module is a reply of this protocol, whatever
// request it answers: a sign that the module is there.
bool IsReplyOfTheProtocol(const uint8_t* datagram, size_t size) {
  wire::Header header;
  return wire::DecodeHeader(datagram, size, &header) && (header.function & wire::kReplyFlag) != 0;
}

// Waits for the reply from `peer`: first the whole `timeoutMs`, then, after
// anything else that arrived (other senders, replies to earlier requests,
// duplicates, malformed datagrams, all dropped), what is left of it until
// `sentAt` + `timeoutMs`. The clock is read again only after such a datagram,
// so a reply that comes first costs no clock reading. `*heardFrom` is set when
// a reply of the protocol came from `peer` all the same.
bool AwaitReply(const Channel& channel, const net::Endpoint& peer, const wire::Header& request,
                uint8_t* buffer, Clock::time_point sentAt, uint16_t timeoutMs, int* result, bool* heardFrom) {
  uint8_t datagram[wire::kMaxDatagram + 1];
  int waitMs = timeoutMs;
  for (;;) {
    size_t size = 0;
    net::Endpoint from;
    const net::Receive received =
        net::ReceiveWithin(channel.socket(), waitMs, datagram, sizeof datagram, &size, &from);
    if (received == net::Receive::kFailed) {
      *result = HEI_SOCKET_ERROR;
      return true;
    }
    if (received == net::Receive::kDatagram) {
      const size_t kept = size < sizeof datagram ? size : sizeof datagram;
      TraceDatagram(HEI_TRACE_RECEIVED, datagram, kept, size, from, channel.local());
      if (from == peer) {
        if (Answers(request, datagram, size, buffer, result)) {
          return true;
        }
        if (IsReplyOfTheProtocol(datagram, kept)) {
          *heardFrom = true;
        }
      }
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::microseconds>(net::Now() - sentAt).count();
    const int64_t leftUs = int64_t{timeoutMs} * 1000 - waited;
    if (leftUs <= 0) {
      return false;
    }
    waitMs = static_cast<int>((leftUs + 999) / 1000);
  }
}

}  // namespace

int Exchange(Channel& channel, const DeviceState& device, bool write, uint8_t dataType,
             uint16_t address, uint16_t byteCount, uint8_t* buffer) {
  std::lock_guard<Lock> guard(channel.requestLock());
  // Datagrams left from earlier requests stay queued: the wait drops them,
  // since none carries this request's sequence number.
  const net::SocketHandle socket = channel.socket();

  wire::Header request;
  request.function = write ? wire::kWriteRequest : wire::kReadRequest;
  request.sequence = NextSequence();
  request.dataType = dataType;
  request.address = address;
  request.byteCount = byteCount;
  uint8_t datagram[wire::kMaxDatagram];
  const size_t size =
      wire::Encode(request, write ? buffer : nullptr, write ? byteCount : 0, datagram);

  net::Endpoint peer;
  std::memcpy(peer.octets.data(), device.peer, 4);
  peer.port = device.peerPort;

  // A module that let its last request go unanswered gets one send per
  // request until it shows a sign of life: a station that is down costs one
  // time-out per request, not 1 + retries of them.
  const bool wasQuiet = channel.IsQuiet(peer);
  bool heardFrom = false;
  // Every send repeats the same datagram, sequence number included: a late
  // reply to an earlier send of this request answers it as well as the last.
  for (uint32_t send = 0;; ++send) {
    if (!net::SendTo(socket, datagram, size, peer)) {
      return HEI_SOCKET_ERROR;
    }
    const Clock::time_point sentAt = net::Now();
    TraceDatagram(HEI_TRACE_SENT, datagram, size, size, peer, channel.local());
    int result = HEI_TIMEOUT;
    if (AwaitReply(channel, peer, request, buffer, sentAt, device.timeoutMs, &result, &heardFrom)) {
      if (result != HEI_SOCKET_ERROR) channel.SetQuiet(peer, false);
      return result;
    }
    const uint32_t sends = wasQuiet && !heardFrom ? 1u : 1u + device.retries;
    if (send + 1 >= sends) break;
  }
  channel.SetQuiet(peer, !heardFrom);
  return HEI_TIMEOUT;
}

}  // namespace hei
