// One driver instance as the tool runs it: load the driver, make the
// instance, Init it where its station file is (the user's directory, or a
// private one for --station), expand and parse gates, move data with progress
// while the driver retries, shut down, and explain to the user whatever goes
// wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/orndal/gates/gate_hint.h"
#include "tools/orndal/gates/gate_text.h"
#include "tools/orndal/host/driver_host.h"
#include "tools/orndal/host/message_log.h"
#include "tools/orndal/host/session_settings.h"
#include "tools/orndal/host/station_source.h"
#include "tools/orndal/host/traffic_trace.h"
#include "tools/orndal/host/transfer_messages.h"

namespace orndal::tool {

struct TransferOutcome {
  int32_t result = 0;
  double milliseconds = 0;
  int attempts = 0;                          // counted from the driver's retry messages
  int timeouts = 0;                          // attempts that failed because no reply came
  std::string lastDetail;                    // the last level-8 failure of the transfer, its code in words
  std::optional<AttemptFailure> lastFailure;

  // No attempt got an answer: nothing answers at the station's address (as
  // far as this transfer knows), unlike a station that answered with a refusal.
  bool EveryAttemptTimedOut() const { return attempts > 0 && timeouts == attempts; }
};

// While the driver retries: the attempt about to start and the state the
// station was found in by the one before.
struct TransferProgress {
  int32_t station = 0;
  std::string address;
  int attempt = 0;     // 2 to kTransferAttempts
  std::string state;   // "not answering", "refusing (rc = ...)"
};

// "station 03 (127.0.0.99) not answering, attempt 5 of 20"
std::string ProgressLine(const TransferProgress& progress);
// "03"
std::string StationNumber(int32_t station);

class Session {
 public:
  // The driver's messages are shown on `messages`, each line after `prefix`.
  // Sessions of one process may share one loaded driver.
  Session(const SessionSettings& options, std::FILE* messages, std::string prefix = "",
          std::shared_ptr<DriverLibrary> driver = nullptr);
  ~Session();  // shuts the instance down if Init opened communications

  // Loads the driver (unless shared) and starts the traffic trace when asked,
  // and makes the instance. 0, or an exit code after saying why.
  int Open();

  const SessionSettings& options() const { return options_; }
  const std::shared_ptr<DriverLibrary>& driver() const { return driver_; }
  DriverInstance& instance() { return *instance_; }
  MessageLog& log() { return log_; }

  // Where Init read the station file, for the user.
  std::string StationFileDescription() const;
  std::filesystem::path Directory() const;
  // The station's address text from the context's table; empty when the
  // station is not configured (or outside 1 to 19).
  std::string StationAddress(int32_t station) const;
  std::vector<StationEntry> ConfiguredStations() const;

  // Init where the options say: the --station entries in a private station
  // file, or the file of --dir. 0, or an exit code after saying why.
  int Init(bool commsEnabled);
  // Init on a private station file of exactly these stations.
  int InitWithStations(bool commsEnabled, const std::vector<StationEntry>& stations);

  // The full text of a gate as typed (V2000, 3C5). 0, or kExitGateRejected
  // with the reason in `report`.
  int Expand(const std::string& typed, std::string* full, std::string* report) const;

  // ParseGate (no block count) or ParseBlock. `type` defaults to the gate
  // type of the text's area. On rejection the result is kExitGateRejected
  // and `report` receives lines that say so under `heading` (default: an
  // error line), with the driver's messages and a hint fitting the notation
  // the user wrote the gate in.
  int Parse(const std::string& text, std::optional<int32_t> type, std::optional<int32_t> blockCount, Gate* gate,
            std::string* report, const std::string& heading = "", GateNotation notation = GateNotation::kDriver);

  // One Read or Write of the gate's values (itemCount of them).
  TransferOutcome Read(const Gate& gate, std::vector<uint16_t>* values);
  TransferOutcome Write(const Gate& gate, const std::vector<uint16_t>& values);
  // Called on this session's thread before each retry of a transfer.
  void SetProgressListener(std::function<void(const TransferProgress&)> listener);
  // Progress lines on standard error (none when quiet).
  void ShowProgressOnStderr();
  // Says which station failed and how, and when every attempt timed out, the
  // likely causes; returns kExitTransferFailed.
  int ReportTransferFailure(const Gate& gate, bool write, const TransferOutcome& outcome, std::FILE* report) const;
  // Says that `gate` was not tried because its station let every attempt of
  // an earlier transfer of the same command time out; returns kExitTransferFailed.
  int ReportNotTried(const Gate& gate, bool write, std::FILE* report) const;

  // Shutdown (command 11), once, when Init opened communications.
  void Shutdown();

 private:
  int InitIn(bool commsEnabled, const std::filesystem::path& directory);
  TransferOutcome Transfer(const Gate& gate, bool write, std::vector<uint16_t>& slots);
  // For a station at `address` that let every attempt time out: nothing
  // answers there, or a real module is being asked through our HEI library.
  std::string TimeoutHint(const std::string& address) const;
  void OnMessage(const DriverMessage& message);

  SessionSettings options_;
  MessageLog log_;
  std::shared_ptr<DriverLibrary> driver_;
  std::unique_ptr<DriverInstance> instance_;
  std::unique_ptr<TrafficTrace> traffic_;  // after driver_: unhooked before this session lets the driver go
  bool open_ = false;
  bool privateFile_ = false;
  std::optional<AttemptFailure> lastFailure_;
  std::function<void(const TransferProgress&)> progress_;
};

// The slots of a TransferBlock's value array for `count` values, and where
// the values sit in them: one value travels in the second slot.
size_t ValueSlots(int32_t count);
size_t FirstValueSlot(int32_t count);

}  // namespace orndal::tool
