/*
 * Polls gates on one thread per station, each with a Session of its own that shares the table
 * session's driver. Prepare parses the gates against the table session, groups them by station and
 * opens the workers. Start launches the threads; each thread runs RunWorker, which waits on a
 * clock shared through start_, reads its station's gates while holding the worker's calls mutex,
 * and passes each outcome to Record. Record updates rows_ under lock_ and then calls onEvent_
 * outside the lock. WaitForRound, LatestRound and Finished read the workers' round counts under
 * lock_, woken through progressed_, and Write takes a worker's calls mutex so that it falls
 * between two of that station's reads.
 */
#include "tools/orndal/poll/poll.h"

#include <algorithm>
#include <set>

#include "driver/shared/transfer_limits.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/host/gate_preparation.h"

namespace orndal::tool {

// The state of one station: its session, the indices into gates_ of the gates on that station, and
// its thread.
struct Poller::Worker {
  StationEntry station;
  std::unique_ptr<Session> session;
  std::vector<size_t> gates;
  std::thread thread;
  // Written while calls is held, and read by the progress listener, which runs during the
  // session's driver call.
  size_t currentGate = 0;  // the gate being read, for progress
  // One driver call at a time: the station's reads, and writes from other threads.
  std::mutex calls;
  // Guarded by the poller's lock:
  int64_t pastRound = 0;  // rounds done or skipped
  bool finished = false;
};

Poller::Poller(const SessionSettings& options, std::FILE* messages, std::string prefix)
    : options_(options), messages_(messages), prefix_(std::move(prefix)) {}

// With stopping_ set, each loop exits at its next check: the 20 ms sleep slices, or before the
// next gate. Each join then waits at most for the read in progress, and the sessions are reset
// only after every thread has ended.
Poller::~Poller() {
  stopping_ = true;
  for (auto& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
  for (auto& worker : workers_) {
    // Shutdown's messages belong to the station's log.
    worker->session->log().Attach();
    worker->session.reset();
  }
}

// The table session must be Init'ed before the gates are parsed, since PrepareTypedGate resolves
// them through it. On the first failure this returns, and any workers already made are shut down
// by the destructor.
int Poller::Prepare(const std::vector<GateArgument>& gateArguments, std::optional<int32_t> count, std::optional<ValueType> type) {
  table_ = std::make_unique<Session>(options_, messages_, prefix_);
  if (const int failed = table_->Open(); failed != kExitOk) return failed;
  if (const int failed = table_->Init(false); failed != kExitOk) return failed;
  // A std::set lists each station once, in ascending order, so workers_ ends up sorted by station
  // number.
  std::set<int32_t> stations;
  for (const GateArgument& gateArgument : gateArguments) {
    TypedGate typed;
    std::string report;
    if (const int rejected = PrepareTypedGate(*table_, gateArgument, count, type, &typed, &report); rejected != kExitOk) {
      std::fputs(report.c_str(), stderr);
      return rejected;
    }
    gates_.push_back(typed);
    stations.insert(typed.gate.station);
  }
  for (const int32_t station : stations) {
    auto worker = std::make_unique<Worker>();
    worker->station = {station, table_->StationAddress(station)};
    worker->session = std::make_unique<Session>(options_, messages_, prefix_, table_->driver());
    if (const int failed = worker->session->Open(); failed != kExitOk) return failed;
    if (const int failed = worker->session->InitWithStations(true, {worker->station}); failed != kExitOk) return failed;
    for (size_t gate = 0; gate < gates_.size(); ++gate) {
      if (gates_[gate].gate.station == station) worker->gates.push_back(gate);
    }
    workers_.push_back(std::move(worker));
  }
  table_->log().Attach();
  // One row per value of each gate, in gate order, so a gate's rows lie next to each other; a gate
  // with 3 values gives rows for values 0, 1 and 2.
  for (size_t gate = 0; gate < gates_.size(); ++gate) {
    for (int32_t value = 0; value < gates_[gate].values; ++value) {
      PollRow row;
      row.gate = gate;
      row.value = value;
      row.element = gates_[gate].ElementOf(value);
      row.state = "waiting";
      rows_.push_back(row);
    }
  }
  return kExitOk;
}

std::string Poller::StationAddress(int32_t station) const { return table_ != nullptr ? table_->StationAddress(station) : ""; }

std::vector<PollRow> Poller::Rows() const {
  std::lock_guard<std::mutex> hold(lock_);
  return rows_;
}

uint64_t Poller::Failures() const {
  std::lock_guard<std::mutex> hold(lock_);
  return failures_;
}

void Poller::HoldMessages(bool held) {
  for (auto& worker : workers_) worker->session->log().SetHeld(held);
}

// marks_ is filled by Start, so before Start the bound on marks_.size() yields no messages. The
// stable sort keeps each station's own order among messages with equal times.
std::vector<DriverMessage> Poller::MessagesSinceStart() const {
  std::vector<DriverMessage> messages;
  for (size_t i = 0; i < workers_.size() && i < marks_.size(); ++i) {
    const MessageLog& log = workers_[i]->session->log();
    for (DriverMessage& message : log.Since(marks_[i])) {
      if (log.Shows(message.level)) messages.push_back(std::move(message));
    }
  }
  std::stable_sort(messages.begin(), messages.end(),
                   [](const DriverMessage& a, const DriverMessage& b) { return a.when < b.when; });
  return messages;
}

void Poller::Start(const PollSettings& settings, std::function<void(const PollEvent&)> onEvent) {
  settings_ = settings;
  onEvent_ = std::move(onEvent);
  start_ = std::chrono::steady_clock::now();
  // The marks are taken before any thread runs, so the messages of the first round count as
  // since-start.
  for (auto& worker : workers_) marks_.push_back(worker->session->log().Mark());
  for (auto& worker : workers_) {
    Worker* own = worker.get();
    worker->thread = std::thread([this, own] { RunWorker(*own); });
  }
}

void Poller::RunWorker(Worker& worker) {
  Session& session = *worker.session;
  session.log().Attach();
  // Runs on this worker's thread inside a driver call. It copies the current gate's rows under
  // lock_ and calls onEvent_ only after releasing the lock.
  session.SetProgressListener([this, &worker](const TransferProgress& progress) {
    PollEvent event;
    event.kind = PollEvent::kProgress;
    event.gate = worker.currentGate;
    event.failure = ProgressLine(progress);
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (PollRow& row : rows_) {
        if (row.gate != worker.currentGate) continue;
        row.state = progress.state + ", attempt " + std::to_string(progress.attempt) + " of " +
                    std::to_string(kTransferAttempts);
        event.rows.push_back(row);
      }
    }
    if (onEvent_) onEvent_(event);
  });

  const auto interval = std::chrono::milliseconds(settings_.intervalMs);
  // With count 0 the rounds go on until stopping_ is set.
  for (int64_t round = 1; !stopping_ && (settings_.count == 0 || round <= settings_.count);) {
    // Round n is due at start_ + interval × (n − 1); at 1000 ms, round 3 is due 2000 ms after
    // Start. The sleep is cut into slices of 20 ms or less so that stopping_ is seen quickly.
    const auto due = start_ + interval * (round - 1);
    while (!stopping_ && std::chrono::steady_clock::now() < due) {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(20), due - std::chrono::steady_clock::now()));
    }
    for (const size_t gate : worker.gates) {
      if (stopping_) break;
      std::vector<uint16_t> words;
      const auto requested = std::chrono::system_clock::now();
      TransferOutcome outcome;
      {
        std::lock_guard<std::mutex> call(worker.calls);
        worker.currentGate = gate;
        outcome = session.Read(gates_[gate].gate, &words);
      }
      Record(worker, gate, round, outcome, words, requested);
    }
    // A round whose whole interval passed while this one ran is skipped, not
    // made up; the round whose interval runs now starts at once.
    int64_t next = round + 1;
    // Example at 1000 ms: if round 1 ends 2500 ms after start, elapsed / interval is 2, so next
    // becomes 3 and round 2 is skipped. An interval of 0 is left out of this step because it would
    // divide by a zero duration.
    if (settings_.intervalMs > 0) {
      const auto elapsed = std::chrono::steady_clock::now() - start_;
      next = std::max<int64_t>(next, static_cast<int64_t>(elapsed / interval) + 1);
    }
    // Keeps pastRound at count or below; with count 5 and a computed next of 7, next becomes 6 and
    // pastRound becomes 5.
    if (settings_.count != 0) next = std::min<int64_t>(next, settings_.count + 1);
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Skipped rounds count as past, so in the example above a WaitForRound(2) returns as soon as
      // round 1 has ended.
      worker.pastRound = next - 1;
    }
    progressed_.notify_all();
    round = next;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Lets WaitForRound return for rounds that this worker will never reach once it has stopped.
    worker.finished = true;
  }
  progressed_.notify_all();
  session.log().Detach();
}

void Poller::Record(Worker& worker, size_t gate, int64_t round, const TransferOutcome& outcome,
                    const std::vector<uint16_t>& words, std::chrono::system_clock::time_point requested) {
  const TypedGate& typed = gates_[gate];
  PollEvent event;
  event.kind = PollEvent::kSample;
  event.gate = gate;
  event.round = round;
  // The failure text is built before the lock is taken, to keep the time spent holding it short.
  if (outcome.result != 0) {
    const std::string where = "station " + StationNumber(typed.gate.station) + " (" + worker.station.address + ")";
    event.failure = where + " " +
                    (outcome.lastFailure ? DescribeFailure(*outcome.lastFailure) : std::string("failing")) +
                    ": result " + std::to_string(outcome.result) + " after " + std::to_string(outcome.attempts) +
                    " attempts";
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Counts failed reads, not failed rows; a gate with four values adds one.
    if (outcome.result != 0) ++failures_;
    for (PollRow& row : rows_) {
      if (row.gate != gate) continue;
      row.lastRequest = requested;
      row.lastMs = outcome.milliseconds;
      row.lastResult = outcome.result;
      row.changed = false;
      if (outcome.result == 0) {
        ++row.good;
        const DecodedValue shown = typed.Decode(words, row.value);
        // Compares decoded text, so a raw change that decodes to the same text does not count as
        // changed.
        row.changed = !row.hasValue || shown.text != row.shown.text;
        if (row.changed) row.lastChange = requested;
        row.hasValue = true;
        row.shown = shown;
        row.hex = typed.RawHex(words, row.value);
        row.state = shown.warning.empty() ? "ok" : "ok, " + shown.warning;
      } else {
        ++row.bad;
        row.state = "failed: " + (outcome.lastFailure ? DescribeFailure(*outcome.lastFailure)
                                                        : "result " + std::to_string(outcome.result));
      }
      event.rows.push_back(row);
    }
  }
  if (onEvent_) onEvent_(event);
}

// The predicate is checked before waiting, so this returns at once if every worker is already past
// the round. A WakeWaiters call bumps wakes_ and ends the wait with false even when the round is
// not done.
bool Poller::WaitForRound(int64_t round, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> hold(lock_);
  const uint64_t wakes = wakes_;
  bool done = false;
  progressed_.wait_until(hold, deadline, [&] {
    done = std::all_of(workers_.begin(), workers_.end(),
                       [&](const auto& worker) { return worker->finished || worker->pastRound >= round; });
    return done || wakes_ != wakes;
  });
  return done;
}

void Poller::WakeWaiters() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++wakes_;
  }
  progressed_.notify_all();
}

// With count 0 the threads run until stopping_ is set.
void Poller::Wait() {
  for (auto& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

// The maximum over all workers, so this follows the quickest station.
int64_t Poller::LatestRound() const {
  std::lock_guard<std::mutex> hold(lock_);
  int64_t latest = 0;
  for (const auto& worker : workers_) latest = std::max(latest, worker->pastRound);
  return latest;
}

bool Poller::Finished() const {
  std::lock_guard<std::mutex> hold(lock_);
  return std::all_of(workers_.begin(), workers_.end(), [](const auto& worker) { return worker->finished; });
}

}  // namespace orndal::tool

namespace orndal::tool {

// The worker is found by station number; every station named in gates_ got a worker in Prepare.
int Poller::Write(size_t gate, int32_t value, const std::vector<uint16_t>& words, std::string* report) {
  if (gate >= gates_.size()) return kExitUsage;
  const TypedGate& typed = gates_[gate];
  Worker* worker = nullptr;
  for (auto& candidate : workers_) {
    if (candidate->station.station == typed.gate.station) worker = candidate.get();
  }
  if (worker == nullptr) return kExitUsage;
  // The value's own elements: the gate itself, or a part of its block.
  const std::string text = value == 0 && typed.values == 1
                               ? typed.gate.text
                               : StationNumber(typed.gate.station) + typed.gate.ElementName(value * typed.ElementsPerValue());
  // Counts values from the words given; 6 words of a 2-word type make 3 values, and a type with 0
  // words counts as 1.
  const int32_t values = InfoOf(typed.type).words == 0 ? 1 : static_cast<int32_t>(words.size()) / InfoOf(typed.type).words;

  // calls is held from Attach to Detach, so the station's thread cannot start a read until the
  // write and its log attachment are done.
  std::lock_guard<std::mutex> call(worker->calls);
  Session& session = *worker->session;
  // This thread's driver calls speak to the station's log while they last.
  session.log().Attach();
  // Any progress events raised during the write name this gate.
  worker->currentGate = gate;
  TypedGate target;
  // The type was judged when the gate was prepared.
  int result = PrepareWriteGate(session, text, typed.type, TypeSource::kDefault, std::max(values, 1),
                                static_cast<int32_t>(words.size()), &target, report);
  if (result == kExitOk) {
    const TransferOutcome outcome = session.Write(target.gate, words);
    if (outcome.result != 0) {
      *report = "station " + StationNumber(typed.gate.station) + " (" + worker->station.address + ") " +
                (outcome.lastFailure ? DescribeFailure(*outcome.lastFailure) : std::string("failing")) +
                ": the write of " + target.gate.text + " ended with result " + std::to_string(outcome.result) +
                " after " + std::to_string(outcome.attempts) + " attempts";
      result = kExitTransferFailed;
    }
  }
  session.log().Detach();
  return result;
}

}  // namespace orndal::tool

