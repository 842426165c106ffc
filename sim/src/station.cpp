// One simulated module: its socket, its thread and its PLC memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "wire/net/udp_socket.h"
#include "wire/ccm_wire.h"
#include "sim/simulator.h"
#include "sim/src/memory.h"

namespace dl205sim {

namespace wire = hei::wire;
namespace net = hei::net;
using Clock = std::chrono::steady_clock;

// A reply held back until `due`, with its encoded bytes and destination. Only the station thread
// creates or sends these.
struct Station::Pending {
  Clock::time_point due;
  net::Endpoint to;
  std::vector<uint8_t> datagram;
};

namespace {

// splitmix64: small, fast and good enough to decide which datagram to lose.
uint64_t NextRandom(uint64_t& state) {
  // Each call advances the state by a fixed step before mixing, so the same seed always yields the
  // same draws and the same faults.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits scaled by 2^-53 give a value in [0, 1), so a share of 1 always hits. A share of
// 0 or below returns before drawing, so it consumes no random state. Turning one fault on
// therefore shifts the draws seen by the faults after it.
bool Chance(uint64_t& state, double share) {
  if (share <= 0) {
    return false;
  }
  return static_cast<double>(NextRandom(state) >> 11) * 0x1.0p-53 < share;
}

// Chance is drawn even when delayMaxMs is 0. If the minimum exceeds the maximum, the maximum is
// used as a fixed delay: min 50, max 20 gives low 20 and span 0, so the delay is always 20 ms. Min
// 10 and max 30 gives 10 to 30 inclusive.
uint32_t DrawDelay(uint64_t& state, const Faults& faults) {
  if (!Chance(state, faults.delayShare) || faults.delayMaxMs == 0) {
    return 0;
  }
  const uint32_t low = std::min(faults.delayMinMs, faults.delayMaxMs);
  const uint32_t span = faults.delayMaxMs - low;
  return low + static_cast<uint32_t>(NextRandom(state) % (span + 1ull));
}

// "read " is padded to the width of "write" so log columns line up.
std::string Describe(const wire::Header& request) {
  char text[96];
  std::snprintf(text, sizeof text, "seq %08x %s type %02x addr %04x bytes %u", request.sequence,
                request.function == wire::kWriteRequest ? "write" : "read ", request.dataType,
                request.address, request.byteCount);
  return text;
}

}  // namespace

// A zero seed takes the clock, so runs are not repeatable then. silentLeft_ starts at
// silentRequests, so silence counts from the first request.
Station::Station(const StationOptions& options, std::shared_ptr<LogSink> log)
    : options_(options),
      log_(std::move(log)),
      memory_(std::make_unique<PlcMemory>()),
      randomState_(options.seed != 0
                       ? options.seed
                       : static_cast<uint64_t>(Clock::now().time_since_epoch().count())),
      silentLeft_(options.faults.silentRequests),
      socket_(net::kNoSocket) {}

// The thread is joined before the socket is closed, so Run never receives on a closed socket.
Station::~Station() {
  Halt();
  net::Close(socket_);
}

// The thread starts only after socket_ is bound, because Run uses it at once. With port 0 the
// bound port is read back so that address() and Find report the real one.
bool Station::Open(std::string* error) {
  if (!options_.address.IsLoopback()) {
    *error = options_.address.ToString() + " is not a loopback address (127.0.0.0/8)";
    return false;
  }
  net::Endpoint local;
  local.octets = options_.address.octets;
  local.port = options_.address.port;
  socket_ = net::OpenUdp(local);
  if (socket_ == net::kNoSocket) {
    *error = "cannot bind " + options_.address.ToString() + " (in use, or not a local address)";
    return false;
  }
  net::Endpoint bound;
  if (options_.address.port == 0 && net::LocalEndpoint(socket_, &bound)) {
    options_.address.port = bound.port;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Run exits without sending what is still pending, so held-back replies are dropped here.
void Station::Halt() {
  stopping_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
}

void Station::Log(const std::string& line) const {
  if (log_ && *log_) {
    (*log_)(options_.address.HostString() + " " + line);
  }
}

void Station::Run() {
  // The 64 spare bytes let an oversized datagram arrive with a size above kMaxDatagram, which
  // DecodeRequest then refuses.
  uint8_t datagram[wire::kMaxDatagram + 64];
  while (!stopping_) {
    int waitMs = 10;  // how soon a stop is noticed
    if (!pending_.empty()) {
      const auto next = std::min_element(pending_.begin(), pending_.end(),
                                         [](const Pending& a, const Pending& b) {
                                           return a.due < b.due;
                                         })->due;
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now()).count();
      // Waits until the earliest due reply, rounded up to whole milliseconds and capped at 10. For
      // example, 2500 µs left gives 3 ms, and an overdue reply gives 0.
      waitMs = std::clamp(static_cast<int>((left + 999) / 1000), 0, waitMs);
    }
    size_t size = 0;
    net::Endpoint from;
    if (net::ReceiveWithin(socket_, waitMs, datagram, sizeof datagram, &size, &from) ==
        net::Receive::kDatagram) {
      Handle(datagram, size, from.octets, from.port);
    }
    if (!pending_.empty()) {
      SendDue(false);
    }
  }
}

// Every decision and stats update happens under the lock; encoding and sending happen outside it.
// Random draws come in a fixed order: dropRequests, dropReplies, the delay, the duplicate, then
// the copy's delay.
void Station::Handle(const uint8_t* datagram, size_t size, const std::array<uint8_t, 4>& from,
                     uint16_t fromPort) {
  wire::Header request;
  if (!DecodeRequest(datagram, size, &request)) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++stats_.ignored;
    }
    Log("ignored a datagram of " + std::to_string(size) + " bytes");
    return;
  }

  uint16_t status = wire::kOk;
  uint8_t data[wire::kMaxData];
  // The log line costs more than serving the request: built only for a log.
  const bool logging = log_ && *log_;
  std::string outcome;
  bool answer = false;
  uint32_t delayMs = 0;
  uint32_t duplicateDelayMs = 0;
  bool duplicate = false;
  bool replyAtOnce = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++stats_.requests;
    const Faults& faults = options_.faults;
    // The countdown runs on every well-formed request, even while faults.silent also holds.
    // Ignored datagrams do not count.
    const bool silent = faults.silent || silentLeft_ > 0;
    if (silentLeft_ > 0) --silentLeft_;
    if (silent || Chance(randomState_, faults.dropRequests)) {
      ++stats_.droppedRequests;
      if (logging) outcome = silent ? "silent" : "request dropped";
    } else {
      // An injected status refuses the request without touching memory, and it is counted as
      // refused.
      if (faults.errorStatus != 0) {
        status = faults.errorStatus;
      } else {
        // data is filled only for a successful read. Serve checks the length against the header
        // before touching memory.
        status = memory_->Serve(request, datagram + wire::kHeaderSize, size, data);
      }
      ++(status == wire::kOk ? stats_.served : stats_.refused);
      if (logging) {
        char text[32];
        std::snprintf(text, sizeof text, status == wire::kOk ? "ok" : "status %03x", status);
        outcome = text;
      }
      if (Chance(randomState_, faults.dropReplies)) {
        ++stats_.droppedReplies;
        if (logging) outcome += ", reply dropped";
      } else {
        answer = true;
        delayMs = DrawDelay(randomState_, faults);
        duplicate = Chance(randomState_, faults.duplicateReplies);
        duplicateDelayMs = duplicate ? DrawDelay(randomState_, faults) : 0;
        // Each delayed datagram counts once, so a duplicated reply with both copies delayed adds
        // 2.
        stats_.delayed += (delayMs != 0) + (duplicateDelayMs != 0);
        stats_.duplicated += duplicate;
        // With nothing held back to keep in order, the reply goes out at
        // once; it is counted here, before it leaves, so that whoever
        // receives it sees it counted (pending_ is this thread's alone).
        replyAtOnce = delayMs == 0 && !duplicate && pending_.empty();
        stats_.repliesSent += replyAtOnce;
      }
    }
  }
  if (logging) {
    Log(Describe(request) + " -> " + outcome +
        (delayMs != 0 ? ", delayed " + std::to_string(delayMs) + " ms" : "") +
        (duplicate ? ", duplicated" : ""));
  }
  if (!answer) {
    return;
  }

  net::Endpoint to;
  to.octets = from;
  to.port = fromPort;
  uint8_t reply[wire::kMaxDatagram];
  const size_t length = EncodeReply(request, status, data, reply);
  if (replyAtOnce) {
    net::SendTo(socket_, reply, length, to);
    return;
  }

  Pending pending;
  pending.to = to;
  pending.datagram.assign(reply, reply + length);
  const Clock::time_point now = Clock::now();
  // The copy is queued before the original, and the stable sort keeps that order, so with equal
  // due times the copy leaves first.
  if (duplicate) {
    Pending copy = pending;
    copy.due = now + std::chrono::milliseconds(duplicateDelayMs);
    pending_.push_back(std::move(copy));
  }
  pending.due = now + std::chrono::milliseconds(delayMs);
  pending_.push_back(std::move(pending));
  // Sends at once any reply that was queued only to keep order behind earlier held-back ones and
  // is already due.
  SendDue(false);
}

// After the sort the due replies form a prefix, and `all` takes every reply regardless of its
// time. Replies stay in pending_ until they are sent, so a reply can never be both sent and kept.
void Station::SendDue(bool all) {
  const Clock::time_point now = Clock::now();
  // Replies go out in the order they fell due.
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Pending& a, const Pending& b) { return a.due < b.due; });
  size_t due = 0;
  while (due < pending_.size() && (all || pending_[due].due <= now)) {
    ++due;
  }
  if (due == 0) {
    return;
  }
  {
    // Counted before they leave, so that whoever receives one sees it counted.
    std::lock_guard<std::mutex> guard(lock_);
    stats_.repliesSent += due;
  }
  for (size_t i = 0; i < due; ++i) {
    net::SendTo(socket_, pending_[i].datagram.data(), pending_[i].datagram.size(), pending_[i].to);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(due));
}

uint16_t Station::ReadWord(uint16_t address) const {
  std::lock_guard<std::mutex> guard(lock_);
  // Address 0 has a word in memory but is never addressable, matching Serve and the image format.
  if (address < 1 || address > kLastVWord) {
    throw std::out_of_range("V-memory address outside the station's memory");
  }
  return memory_->words[address];
}

void Station::WriteWord(uint16_t address, uint16_t value) {
  std::lock_guard<std::mutex> guard(lock_);
  if (address < 1 || address > kLastVWord) {
    throw std::out_of_range("V-memory address outside the station's memory");
  }
  memory_->words[address] = value;
}

uint8_t Station::ReadByte(uint8_t dataType, uint16_t address) const {
  std::lock_guard<std::mutex> guard(lock_);
  const std::vector<uint8_t>& bytes = memory_->Bits(dataType);
  // Bits throws std::out_of_range for a data type other than 0x32 or 0x33, before this bound check
  // runs.
  if (address < 1 || address >= bytes.size()) {
    throw std::out_of_range("bit-memory address outside the station's memory");
  }
  return bytes[address];
}

void Station::WriteByte(uint8_t dataType, uint16_t address, uint8_t value) {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<uint8_t>& bytes = memory_->Bits(dataType);
  if (address < 1 || address >= bytes.size()) {
    throw std::out_of_range("bit-memory address outside the station's memory");
  }
  bytes[address] = value;
}

// Locate throws before any lock is taken. ReadWord or ReadByte then lock and check bounds again.
uint16_t Station::ReadElement(Area area, uint32_t element) const {
  const Location at = Locate(area, element);
  if (at.bit < 0) {
    return ReadWord(at.address);
  }
  return (ReadByte(at.dataType, at.address) >> at.bit) & 1u;
}

void Station::WriteElement(Area area, uint32_t element, uint16_t value) {
  const Location at = Locate(area, element);
  if (at.bit < 0) {
    WriteWord(at.address, value);
    return;
  }
  // A single lock covers the read-modify-write of the byte, so a concurrent write served on the
  // same byte cannot be lost between the read and the store. For example, Y element 9 with value 5
  // sets bit 1 of output byte 258.
  std::lock_guard<std::mutex> guard(lock_);
  uint8_t& byte = memory_->Bits(at.dataType)[at.address];
  byte = static_cast<uint8_t>(value != 0 ? byte | (1u << at.bit) : byte & ~(1u << at.bit));
}

void Station::ClearMemory() {
  std::lock_guard<std::mutex> guard(lock_);
  *memory_ = PlcMemory();
}

void Station::SetFaults(const Faults& faults) {
  std::lock_guard<std::mutex> guard(lock_);
  options_.faults = faults;
  // Restarts the silent countdown, so N counts from this call.
  silentLeft_ = faults.silentRequests;
}

Faults Station::faults() const {
  std::lock_guard<std::mutex> guard(lock_);
  return options_.faults;
}

StationStats Station::stats() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stats_;
}

}  // namespace dl205sim
