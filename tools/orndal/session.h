// One run of the tool against the driver: load it, make one instance, Init
// it in the station file's directory, parse gates, move data, shut down, and
// explain to the user whatever goes wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/orndal/cli.h"
#include "tools/orndal/driver_host.h"
#include "tools/orndal/gates.h"
#include "tools/orndal/message_log.h"
#include "tools/orndal/traffic_trace.h"

namespace orndal::tool {

inline constexpr int kDriverAttempts = 20;  // how often Read and Write try

struct TransferOutcome {
  int32_t result = 0;
  double milliseconds = 0;
  int attempts = 0;             // counted from the driver's retry messages
  int timeouts = 0;             // attempts that failed because no reply came
  std::string lastDetail;       // the last level-8 message of the transfer
};

class Session {
 public:
  // The driver's messages are shown on `messages`, each line after `prefix`.
  Session(const CommonOptions& options, std::FILE* messages, std::string prefix = "");
  ~Session();  // shuts the instance down if Init opened communications

  // Loads the driver, starts the traffic trace when asked, and makes the
  // instance. 0, or an exit code after saying why.
  int Open();

  const CommonOptions& options() const { return options_; }
  DriverLibrary& driver() { return *driver_; }
  DriverInstance& instance() { return *instance_; }
  MessageLog& log() { return log_; }

  std::string StationFileName() const;
  std::filesystem::path Directory() const;
  // The station's address text from the context's table; empty when the
  // station is not configured (or outside 1 to 19).
  std::string StationAddress(int32_t station) const;

  // Init in the station file's directory. 0, or an exit code after saying why.
  int Init(bool commsEnabled);

  // ParseGate (no block count) or ParseBlock. `type` defaults to the gate
  // type of the text's area. On rejection the result is kExitGateRejected
  // and `report` receives lines that say so under `heading` (default: an
  // error line), with the driver's messages and a hint.
  int Parse(const std::string& text, std::optional<int32_t> type, std::optional<int32_t> blockCount, Gate* gate,
            std::string* report, const std::string& heading = "");

  // Open, Init with communications on, and parse every text, as a block of
  // `blockCount` when given. 0, or an exit code after saying why.
  int StartTransfers(const std::vector<std::string>& texts, std::optional<int32_t> blockCount,
                     std::vector<Gate>* gates);

  // One Read or Write of the gate's values (itemCount of them).
  TransferOutcome Read(const Gate& gate, std::vector<uint16_t>* values);
  TransferOutcome Write(const Gate& gate, const std::vector<uint16_t>& values);
  // Says which station failed and how, and when every attempt timed out, the
  // likely causes; returns kExitTransferFailed.
  int ReportTransferFailure(const Gate& gate, bool write, const TransferOutcome& outcome, std::FILE* report) const;

  // Shutdown (command 11), once, when Init opened communications.
  void Shutdown();

 private:
  TransferOutcome Transfer(const Gate& gate, bool write, std::vector<uint16_t>& slots);
  // For a station at `address` that let every attempt time out: nothing
  // answers there, or a real module is being asked through our HEI library.
  std::string TimeoutHint(const std::string& address) const;

  CommonOptions options_;
  MessageLog log_;
  std::unique_ptr<DriverLibrary> driver_;
  std::unique_ptr<DriverInstance> instance_;
  std::unique_ptr<TrafficTrace> traffic_;  // after driver_: unhooked before the driver unloads
  bool open_ = false;
};

// The slots of a TransferBlock's value array for `count` values, and where
// the values sit in them: one value travels in the second slot.
size_t ValueSlots(int32_t count);
size_t FirstValueSlot(int32_t count);

}  // namespace orndal::tool
