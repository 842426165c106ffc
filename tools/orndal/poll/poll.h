// Reading gates again and again, one driver instance per station, each on a
// thread of its own: a station that does not answer holds up its own rows
// only. The instances are Init'ed one after another, each in a private
// directory with a station file of its one station, so their Init messages
// and retries stay apart. Samples reach the caller through a callback, on the
// station's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/orndal/gates/gate_text.h"
#include "tools/orndal/gates/typed_gate.h"
#include "tools/orndal/host/session.h"

namespace orndal::tool {

// One value of one gate, as last read.
struct PollRow {
  size_t gate = 0;   // index into Poller::gates()
  int32_t value = 0;  // the value's index within its gate
  std::string element;
  bool hasValue = false;
  DecodedValue shown;
  std::string hex;
  bool changed = false;  // by the last read
  std::chrono::system_clock::time_point lastChange{};
  std::chrono::system_clock::time_point lastRequest{};
  uint64_t good = 0;
  uint64_t bad = 0;
  double lastMs = 0;
  int32_t lastResult = 0;
  std::string state;  // "ok", "failed: ...", or the driver's attempt while it retries
};

// What happened: a read of a gate ended (its rows are new), or the driver
// is about to retry it.
struct PollEvent {
  enum Kind { kSample, kProgress } kind = kSample;
  size_t gate = 0;
  int64_t round = 0;
  std::vector<PollRow> rows;  // the gate's rows after the event
  std::string failure;        // kSample that failed: why, in words; kProgress: the progress line
};

struct PollSettings {
  int64_t intervalMs = 1000;
  int64_t count = 0;  // rounds; 0 until interrupted
};

class Poller {
 public:
  // The instances' messages are shown on `messages`, each line after `prefix`.
  explicit Poller(const SessionSettings& options, std::FILE* messages = stderr, std::string prefix = "");
  ~Poller();  // stops and shuts every instance down

  // Loads the driver, reads the station table (Init with communications off
  // where the options say), parses every gate there, and Inits one instance
  // per station that the gates name. 0, or an exit code after saying why.
  int Prepare(const std::vector<GateArgument>& gateArguments, std::optional<int32_t> count, std::optional<ValueType> type);

  const std::vector<TypedGate>& gates() const { return gates_; }
  size_t stationCount() const { return workers_.size(); }
  std::string StationAddress(int32_t station) const;
  std::vector<PollRow> Rows() const;
  // The driver's messages of every instance since Run began that the
  // options show, oldest first.
  std::vector<DriverMessage> MessagesSinceStart() const;
  // Holds every instance's messages back from standard error (a live table shows them).
  void HoldMessages(bool held);

  // Starts every station's thread: rounds on a common clock, `interval`
  // apart; a station still busy when a round is due skips it.
  void Start(const PollSettings& settings, std::function<void(const PollEvent&)> onEvent);
  // Blocks until every station has done round `round` (or skipped it, or
  // finished), or until `deadline`. False on the deadline.
  bool WaitForRound(int64_t round, std::chrono::steady_clock::time_point deadline);
  // Ends the WaitForRound calls waiting now as if their deadline had come
  // (a live view redraws at once when the terminal changes size).
  void WakeWaiters();
  // Blocks until every station's thread has finished its rounds.
  void Wait();
  bool Finished() const;
  // The highest sample any station has taken (or skipped).
  int64_t LatestRound() const;
  std::chrono::steady_clock::time_point startTime() const { return start_; }
  uint64_t Failures() const;

  // Writes `words` (values of the gate's type, encoded) to gate `gate` from
  // its value `value` on, through the station's instance, between two of its
  // reads; any thread. 0, kExitTransferFailed, or another exit code, with
  // the reason in `report`.
  int Write(size_t gate, int32_t value, const std::vector<uint16_t>& words, std::string* report);

 private:
  struct Worker;
  void RunWorker(Worker& worker);
  void Record(Worker& worker, size_t gate, int64_t round, const TransferOutcome& outcome,
              const std::vector<uint16_t>& words, std::chrono::system_clock::time_point requested);

  SessionSettings options_;
  std::FILE* messages_;
  std::string prefix_;
  std::unique_ptr<Session> table_;  // the station table, communications off
  std::vector<TypedGate> gates_;
  std::vector<std::unique_ptr<Worker>> workers_;
  PollSettings settings_;
  std::function<void(const PollEvent&)> onEvent_;
  std::chrono::steady_clock::time_point start_{};
  std::vector<uint64_t> marks_;
  std::atomic<bool> stopping_{false};

  mutable std::mutex lock_;  // rows_, the workers' round counts, failures_, wakes_
  std::condition_variable progressed_;
  std::vector<PollRow> rows_;
  uint64_t failures_ = 0;
  uint64_t wakes_ = 0;
};

}  // namespace orndal::tool
