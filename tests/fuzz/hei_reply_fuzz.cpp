// The HEI library's reply path: the real exchange of one request
// (stand_ins/hei/library/exchange.cpp) over a stand-in socket layer that
// delivers what the input describes, datagram by datagram, and lets a wait's
// time pass without waiting. A check of its own applies the rules of
// docs/hei-wire-protocol.md ("which datagram is the reply") to every datagram
// delivered, and the exchange must agree with it: the result, the number of
// sends, what every send carried, and what the read buffer holds.
//
// Input: four bytes of request (direction and retries, data type, address,
// byte count, which send the socket refuses), then events, one after the
// other, until the input ends (after that every wait times out):
//   kind % 4 == 0  the wait of the current send times out
//   kind % 4 == 1  a reply made from the request, changed as a mask byte says
//   kind % 4 == 2  raw bytes: a 16-bit length, then the bytes (cycled)
//   kind % 4 == 3  the receive call fails
// (kind / 4) % 3 picks the sender of a datagram: the module, another address
// on its port, or the module's address on another port.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_target.h"
#include "orndal/hei32.h"
#include "stand_ins/hei/library/channel_table.h"
#include "stand_ins/hei/library/exchange.h"
#include "wire/net/udp_socket.h"

namespace {

constexpr hei::net::Endpoint kModule{{127, 0, 0, 2}, 0x7070};
constexpr hei::net::Endpoint kOtherAddress{{127, 0, 0, 3}, 0x7070};
constexpr hei::net::Endpoint kOtherPort{{127, 0, 0, 2}, 0x7071};
constexpr uint16_t kTimeoutMs = 40;
constexpr size_t kHeader = 16;
constexpr uint8_t kDataTypes[] = {0x31, 0x32, 0x33};

uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t Le32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}
void PutLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// What the request asks, as the caller gave it.
struct Request {
  bool write;
  uint8_t dataType;
  uint16_t address;
  uint16_t byteCount;
  uint16_t retries;
  const uint8_t* buffer;  // the caller's data for a write
};

// The outcome the wire document prescribes.
struct Expected {
  bool decided = false;
  int result = HEI_TIMEOUT;
  std::vector<uint8_t> data;  // a successful read's bytes
};

// The stand-in socket layer's state for one exchange.
struct Wire {
  const uint8_t* input = nullptr;
  size_t size = 0;
  size_t at = 0;
  Request request{};
  int refusedSend = -1;
  std::vector<std::vector<uint8_t>> sent;
  uint32_t sequence = 0;
  hei::net::Clock::time_point now{};
  Expected expected;
  uint8_t dataCounter = 0;

  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? input[at++] : 0; }
};

Wire wire;

// The request every send must carry, byte by byte as the document lays it out.
void CheckRequest(const std::vector<uint8_t>& datagram) {
  const Request& r = wire.request;
  FUZZ_CHECK(datagram.size() == kHeader + (r.write ? r.byteCount : 0u));
  FUZZ_CHECK(datagram[0] == 0x48 && datagram[1] == 0x43 && datagram[2] == 0x01);
  FUZZ_CHECK(datagram[3] == (r.write ? 0x01 : 0x00));
  FUZZ_CHECK(datagram[8] == r.dataType && datagram[9] == 0);
  FUZZ_CHECK(Le16(&datagram[10]) == r.address && Le16(&datagram[12]) == r.byteCount);
  FUZZ_CHECK(Le16(&datagram[14]) == 0);
  if (r.write) FUZZ_CHECK(std::memcmp(&datagram[kHeader], r.buffer, r.byteCount) == 0);
  // Every send repeats the first one, sequence number included.
  if (!wire.sent.empty()) FUZZ_CHECK(datagram == wire.sent.front());
}

// The document's rules for the reply, applied to one datagram as delivered.
bool IsTheReply(const std::vector<uint8_t>& d, size_t reportedSize, const hei::net::Endpoint& from) {
  const Request& r = wire.request;
  if (!(from == kModule) || reportedSize != d.size() || d.size() < kHeader) return false;
  if (d[0] != 0x48 || d[1] != 0x43 || d[2] != 0x01) return false;
  if (d[3] != ((r.write ? 0x01 : 0x00) | 0x80)) return false;
  if (Le32(&d[4]) != wire.sequence || d[8] != r.dataType || Le16(&d[10]) != r.address ||
      Le16(&d[12]) != r.byteCount) {
    return false;
  }
  const uint16_t status = Le16(&d[14]);
  if (status > 0x0FFF) return false;
  const size_t dataBytes = (!r.write && status == 0) ? r.byteCount : 0;
  return d.size() == kHeader + dataBytes;
}

// A reply made from the request, then changed field by field.
std::vector<uint8_t> MadeReply() {
  const Request& r = wire.request;
  std::vector<uint8_t> d(wire.sent.front().begin(), wire.sent.front().begin() + kHeader);
  d[3] |= 0x80;
  if (!r.write) {
    for (uint16_t i = 0; i < r.byteCount; ++i) d.push_back(static_cast<uint8_t>(wire.dataCounter * 37 + i));
    ++wire.dataCounter;
  }
  const uint8_t mask = wire.Byte();
  if (mask & 0x01) d[3] = wire.Byte();
  if (mask & 0x02) {
    const uint32_t sequence = Le32(&d[4]) + static_cast<uint32_t>(static_cast<int8_t>(wire.Byte()));
    for (int i = 0; i < 4; ++i) d[4 + i] = static_cast<uint8_t>(sequence >> (8 * i));
  }
  if (mask & 0x04) d[8] = wire.Byte();
  if (mask & 0x08) PutLe16(&d[10], static_cast<uint16_t>(Le16(&d[10]) + static_cast<int8_t>(wire.Byte())));
  if (mask & 0x10) {
    const uint8_t low = wire.Byte();
    PutLe16(&d[12], static_cast<uint16_t>(low | wire.Byte() << 8));
  }
  if (mask & 0x20) {
    const uint8_t low = wire.Byte();
    PutLe16(&d[14], static_cast<uint16_t>(low | wire.Byte() << 8));
  }
  if (mask & 0x40) {
    const int change = static_cast<int8_t>(wire.Byte());
    d.resize(static_cast<size_t>(std::max(0, static_cast<int>(d.size()) + change)), 0xA5);
  }
  if (mask & 0x80) {
    const uint8_t index = wire.Byte();
    const uint8_t flip = wire.Byte();
    if (!d.empty()) d[index % d.size()] ^= flip;
  }
  return d;
}

std::vector<uint8_t> RawDatagram() {
  const uint8_t low = wire.Byte();
  const size_t length = static_cast<size_t>(low | wire.Byte() << 8) % 2048;
  std::vector<uint8_t> d(length);
  const size_t from = wire.at;
  for (size_t i = 0; i < length; ++i) {
    d[i] = wire.size > from ? wire.input[from + i % (wire.size - from)] : 0;
  }
  wire.at = std::min(wire.size, from + length);
  return d;
}

}  // namespace

// The stand-in socket layer.
namespace hei::net {

Clock::time_point Now() { return wire.now; }
bool Startup() { return true; }
void Cleanup() {}
SocketHandle OpenUdp(const Endpoint&) { return 3; }
void Close(SocketHandle) {}
bool LocalEndpoint(SocketHandle, Endpoint*) { return false; }
bool WaitReadable(SocketHandle, int) { return false; }
Receive ReceiveFrom(SocketHandle, uint8_t*, size_t, size_t*, Endpoint*) { return Receive::kEmpty; }

bool SendTo(SocketHandle, const uint8_t* data, size_t size, const Endpoint& to) {
  FUZZ_CHECK(!wire.expected.decided);  // nothing is sent once the outcome is known
  FUZZ_CHECK(to == kModule);
  std::vector<uint8_t> datagram(data, data + size);
  CheckRequest(datagram);
  if (wire.sent.empty()) wire.sequence = Le32(&datagram[4]);
  wire.sent.push_back(std::move(datagram));
  FUZZ_CHECK(wire.sent.size() <= 1u + wire.request.retries);
  if (static_cast<int>(wire.sent.size()) - 1 == wire.refusedSend) {
    wire.expected = Expected{true, HEI_SOCKET_ERROR, {}};
    return false;
  }
  return true;
}

Receive ReceiveWithin(SocketHandle, int timeoutMs, uint8_t* buffer, size_t capacity, size_t* size,
                      Endpoint* from) {
  // Once a datagram answered the request, the exchange must not wait on.
  FUZZ_CHECK(!wire.expected.decided);
  FUZZ_CHECK(!wire.sent.empty() && timeoutMs >= 0 && timeoutMs <= kTimeoutMs);
  const uint8_t kind = wire.More() ? wire.Byte() : 0;
  if (kind % 4 == 0) {
    wire.now += std::chrono::milliseconds(std::max(timeoutMs, 1));
    if (wire.sent.size() == 1u + wire.request.retries) wire.expected.decided = true;  // time-out
    return Receive::kEmpty;
  }
  if (kind % 4 == 3) {
    wire.expected = Expected{true, HEI_SOCKET_ERROR, {}};
    return Receive::kFailed;
  }
  const Endpoint senders[] = {kModule, kOtherAddress, kOtherPort};
  *from = senders[(kind / 4) % 3];
  const std::vector<uint8_t> datagram = kind % 4 == 1 ? MadeReply() : RawDatagram();
  // As the POSIX layer reports it: the datagram's full length, its head in the buffer.
  *size = datagram.size();
  if (!datagram.empty()) std::memcpy(buffer, datagram.data(), std::min(capacity, datagram.size()));
  const std::vector<uint8_t> seen(buffer, buffer + std::min(capacity, datagram.size()));
  if (IsTheReply(seen, *size, *from)) {
    const uint16_t status = Le16(&seen[14]);
    wire.expected.decided = true;
    wire.expected.result = status == 0 ? HEI_OK : HEI_PLC_ERROR_BASE + status;
    if (status == 0 && !wire.request.write) wire.expected.data.assign(seen.begin() + kHeader, seen.end());
  }
  return Receive::kDatagram;
}

}  // namespace hei::net

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  wire = Wire{};
  wire.input = data;
  wire.size = size;
  wire.at = 4;
  Request& r = wire.request;
  r.write = data[0] & 1;
  r.retries = (data[0] >> 1) & 3;
  wire.refusedSend = (data[0] >> 3) & 15;  // 4 to 15: no send is refused
  r.dataType = kDataTypes[data[1] % 3];
  r.address = static_cast<uint16_t>(data[2] << 8 | data[1]);
  r.byteCount = static_cast<uint16_t>(data[3] + 1);

  // The caller's buffer, exactly as long as the request: a byte past it is a fault.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[r.byteCount]);
  for (uint16_t i = 0; i < r.byteCount; ++i) buffer[i] = static_cast<uint8_t>(0xC3 ^ i);
  const std::vector<uint8_t> before(buffer.get(), buffer.get() + r.byteCount);
  r.buffer = before.data();

  hei::DeviceState device{};
  device.magic = hei::kDeviceMagic;
  std::memcpy(device.peer, kModule.octets.data(), 4);
  device.peerPort = kModule.port;
  device.timeoutMs = kTimeoutMs;
  device.retries = r.retries;
  // A new channel each time: no module starts out quiet.
  hei::Channel channel(hei::net::OpenUdp(hei::net::Endpoint{}), hei::net::Endpoint{});
  const int result =
      hei::Exchange(channel, device, r.write, r.dataType, r.address, r.byteCount, buffer.get());

  FUZZ_CHECK(wire.expected.decided);
  FUZZ_CHECK(result == wire.expected.result);
  const std::vector<uint8_t> after(buffer.get(), buffer.get() + r.byteCount);
  if (result == HEI_OK && !r.write) {
    FUZZ_CHECK(after == wire.expected.data);
  } else {
    FUZZ_CHECK(after == before);  // a failed request, or a write, leaves the buffer alone
  }
  // Every request takes a sequence number of its own.
  static uint32_t lastSequence = 0;
  static bool any = false;
  FUZZ_CHECK(!any || wire.sequence != lastSequence);
  lastSequence = wire.sequence;
  any = true;
  return 0;
}

// Inputs for the replay: replies as the module makes them, each field changed
// alone, the other senders, time-outs and junk.
const FuzzReplayGrammar* ReplayGrammar() {
  static const FuzzReplayGrammar grammar{
      4,
      {std::string("\x01\x00", 2), std::string("\x01\x00", 2), std::string("\x05\x00", 2),
       std::string("\x09\x00", 2), std::string(1, '\0'), std::string(1, '\0'), "\x03",
       std::string("\x01\x01\x80", 3), std::string("\x01\x01\x00", 3), "\x01\x02\x01",
       "\x01\x02\xFF", "\x01\x04\x32", "\x01\x08\x01", std::string("\x01\x10\x01\x00", 4),
       std::string("\x01\x20\x01\x00", 4), std::string("\x01\x20\xFF\x0F", 4),
       std::string("\x01\x20\x00\x10", 4), "\x01\x40\x01", "\x01\x40\xFF", "\x01\x40\x80",
       std::string("\x01\x80\x00\x01", 4), "\x01\x80\x02\x01", std::string("\x02\x10\x00", 3),
       std::string("\x02\x00\x01", 3), std::string("\x02\x11\x01", 3), "HC\x01\x80"}};
  return &grammar;
}
