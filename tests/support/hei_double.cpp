/*
 * Implements the HEI C functions for tests. Each call is appended to a process-wide log with its
 * arguments and a copy of the record's bytes, then returns the next result code queued for that
 * function, or 0. CCM requests that return 0 write into, or read from, a byte map keyed by data
 * type and address. All of this lives in one static State that is shared by every caller until
 * Reset replaces it.
 */
#include "hei_double.h"

#include <algorithm>
#include <deque>

namespace hei_double {
namespace {

struct State {
  std::vector<CallRecord> calls;
  std::map<Call, std::deque<int>> queued;
  // Bytes by (data type, address); the address is 32 bits wide, so runs past 0xFFFF get keys of
  // their own.
  std::map<std::pair<uint8_t, uint32_t>, uint8_t> memory;
};

State& state() {
  static State s;
  return s;
}

int NextResult(Call call) {
  // operator[] creates an empty queue the first time a function is called, and an empty queue
  // answers 0.
  auto& queue = state().queued[call];
  if (queue.empty()) return 0;
  const int code = queue.front();
  queue.pop_front();
  return code;
}

// The returned reference is to the last log entry and stays valid only until the next push_back
// into calls.
CallRecord& Record(Call call, const void* record, size_t recordSize, std::vector<int32_t> args) {
  CallRecord entry{call, record, {}, std::move(args), {}};
  if (record != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    // The bytes are copied at call time, so later changes to the caller's record don't show in the
    // log.
    entry.recordBytes.assign(bytes, bytes + recordSize);
  }
  state().calls.push_back(std::move(entry));
  return state().calls.back();
}

}  // namespace

// Assigning a fresh State clears the log, the queues and the memory together.
void Reset() { state() = State{}; }
const std::vector<CallRecord>& Calls() { return state().calls; }

std::vector<CallRecord> CallsOf(Call call) {
  std::vector<CallRecord> found;
  for (const CallRecord& entry : state().calls) {
    if (entry.call == call) found.push_back(entry);
  }
  return found;
}

// The codes go after any that are still queued for that function.
void QueueResults(Call call, std::vector<int> codes) {
  for (int code : codes) state().queued[call].push_back(code);
}

void SetMemory(uint8_t type, uint16_t address, std::vector<uint8_t> bytes) {
  // address + i is computed in size_t before it becomes the key, so a write of 2 bytes at 0xFFFF
  // fills keys 0xFFFF and 0x10000 without wrapping to 0.
  for (size_t i = 0; i < bytes.size(); ++i) state().memory[{type, address + i}] = bytes[i];
}

std::vector<uint8_t> Memory(uint8_t type, uint16_t address, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) {
    const auto found = state().memory.find({type, address + i});
    bytes[i] = found == state().memory.end() ? 0 : found->second;
  }
  return bytes;
}

}  // namespace hei_double

using hei_double::Call;

extern "C" {

int HEIOpen(uint16_t version) {
  hei_double::Record(Call::kOpen, nullptr, 0, {version});
  return hei_double::NextResult(Call::kOpen);
}

int HEIOpenTransport(HeiTransport* transport, uint16_t version, uint32_t networkAddress) {
  hei_double::Record(Call::kOpenTransport, transport, sizeof *transport,
                     {version, static_cast<int32_t>(networkAddress)});
  return hei_double::NextResult(Call::kOpenTransport);
}

int HEIOpenDevice(HeiTransport* transport, HeiDevice* device, uint16_t version, uint16_t timeoutMs,
                  uint16_t retries, int32_t useAddressedBroadcast) {
  auto& entry = hei_double::Record(Call::kOpenDevice, device, sizeof *device,
                                   {version, timeoutMs, retries, useAddressedBroadcast});
  // The transport pointer's low 32 bits go in front, so args read transport, version, timeout,
  // retries, broadcast flag.
  entry.args.insert(entry.args.begin(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(transport)));
  return hei_double::NextResult(Call::kOpenDevice);
}

int HEICCMRequest(HeiDevice* device, int32_t write, uint8_t dataType, uint16_t address, uint16_t byteCount,
                  uint8_t* buffer) {
  auto& entry = hei_double::Record(Call::kCcmRequest, device, sizeof *device, {write, dataType, address, byteCount});
  // The call is logged before its code is taken, so a scripted failure is still recorded but moves
  // no data and leaves entry.data empty.
  const int code = hei_double::NextResult(Call::kCcmRequest);
  if (code != 0) return code;
  if (write) {
    // The written bytes are kept both in the log and in memory, so a later read sees them.
    entry.data.assign(buffer, buffer + byteCount);
    hei_double::SetMemory(dataType, address, entry.data);
  } else {
    entry.data = hei_double::Memory(dataType, address, byteCount);
    std::copy(entry.data.begin(), entry.data.end(), buffer);  // a read of 0 bytes copies nothing
  }
  return 0;
}

int HEICloseDevice(HeiDevice* device) {
  hei_double::Record(Call::kCloseDevice, device, sizeof *device, {});
  return hei_double::NextResult(Call::kCloseDevice);
}

int HEICloseTransport(HeiTransport* transport) {
  hei_double::Record(Call::kCloseTransport, transport, sizeof *transport, {});
  return hei_double::NextResult(Call::kCloseTransport);
}

int HEIClose(void) {
  hei_double::Record(Call::kClose, nullptr, 0, {});
  return hei_double::NextResult(Call::kClose);
}

}  // extern "C"
