/*
 * Implements the orndal serial-port calls for tests, with each call appending a CallRecord to a
 * file-local log and returning the matching answer from a file-local Answers script. A test calls
 * Reset, adjusts the answers through Script(), runs the code under test, then inspects Calls() for
 * arguments or Sequence() for the order of call kinds. The log and script are process-wide and are
 * only cleared by Reset, so records from one scenario stay visible to the next until a test
 * resets.
 */
#include "fake_comm_port.h"

namespace fake_port {

namespace {

// One script and one log shared by every fake call below; Reset restores the Answers defaults, so
// createFile goes back to 0x0000BEEF.
Answers answers;
std::vector<CallRecord> calls;

}  // namespace

void Reset() {
  answers = Answers{};
  calls.clear();
}

Answers& Script() { return answers; }

const std::vector<CallRecord>& Calls() { return calls; }

// Drops the arguments and keeps only the call kinds, so a test can compare the whole order of
// calls with one vector equality.
std::vector<Call> Sequence() {
  std::vector<Call> sequence;
  for (const CallRecord& record : calls) sequence.push_back(record.call);
  return sequence;
}

}  // namespace fake_port

namespace orndal {

using fake_port::Call;
using fake_port::CallRecord;

namespace {

// Appends first and returns a reference to the stored element, so the caller fills in its
// arguments in place; the reference stays valid only until the next push_back.
CallRecord& Record(Call call, PortHandle handle = 0) {
  CallRecord record;
  record.call = call;
  record.handle = handle;
  fake_port::calls.push_back(record);
  return fake_port::calls.back();
}

}  // namespace

PortHandle PortCreateFile(const char* name, uint32_t desiredAccess, uint32_t shareMode,
                          uint32_t creationDisposition, uint32_t flagsAndAttributes) {
  CallRecord& record = Record(Call::kCreateFile);
  record.name = name;
  record.args = {desiredAccess, shareMode, creationDisposition, flagsAndAttributes};
  return fake_port::answers.createFile;
}

bool PortGetCommState(PortHandle handle, CommDcb* dcb) {
  CallRecord& record = Record(Call::kGetCommState, handle);
  // Records the DCB as the caller passed it before any overwrite, so tests can check the DCBlength
  // the caller set up.
  record.dcb = *dcb;
  // Only a successful call fills in the reported DCB; a scripted failure leaves the caller's DCB
  // as it was.
  if (fake_port::answers.getCommState) *dcb = fake_port::answers.reported;
  return fake_port::answers.getCommState;
}

bool PortSetCommTimeouts(PortHandle handle, const CommTimeouts* timeouts) {
  CallRecord& record = Record(Call::kSetCommTimeouts, handle);
  record.timeouts = *timeouts;
  return fake_port::answers.setCommTimeouts;
}

bool PortSetCommState(PortHandle handle, const CommDcb* dcb) {
  CallRecord& record = Record(Call::kSetCommState, handle);
  record.dcb = *dcb;
  return fake_port::answers.setCommState;
}

bool PortSetupComm(PortHandle handle, uint32_t inQueueSize, uint32_t outQueueSize) {
  CallRecord& record = Record(Call::kSetupComm, handle);
  record.args = {inQueueSize, outQueueSize};
  return fake_port::answers.setupComm;
}

bool PortCloseHandle(PortHandle handle) {
  // No per-call data beyond the handle, which tests use to tell whether the old or the new port
  // was closed.
  Record(Call::kCloseHandle, handle);
  return fake_port::answers.closeHandle;
}

}  // namespace orndal
