/*
 * Runs one driver instance for the tool. Open loads the driver (unless one was handed in), starts
 * the traffic trace, and makes the instance. Init points the instance at a station file, either
 * the user's directory or a private one written from --station entries. Parse and Expand turn gate
 * text into a Gate, and Read and Write move values through Transfer, which counts attempts and
 * timeouts from the driver messages logged since a mark. Messages also reach OnMessage through the
 * log's listener, which keeps the last attempt failure and reports progress on each retry. Open
 * must come before Init, Parse and the transfers, since they all use instance_.
 */
#include "tools/orndal/host/session.h"

#include <chrono>
#include <cstring>
#include <system_error>

#include "driver/shared/host_log.h"
#include "driver/shared/transfer_limits.h"
#include "orndal/hei32.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/gates/gate_reach.h"
#include "tools/orndal/gates/gate_text.h"
#include "tools/orndal/host/host_platform.h"
#include "tools/orndal/output/output.h"

namespace orndal::tool {

// Never fewer than two slots, so the single-value slot always exists: a count of 1 gives 2, 5
// gives 5, and 0 or a negative count still gives 2.
size_t ValueSlots(int32_t count) { return count > 2 ? static_cast<size_t>(count) : 2; }
size_t FirstValueSlot(int32_t count) { return count == 1 ? ORNDAL_SINGLE_VALUE_SLOT : 0; }

// Only 0 to 9 get the leading zero: 3 gives "03", 12 gives "12", -1 stays "-1".
std::string StationNumber(int32_t station) { return (station >= 0 && station < 10 ? "0" : "") + std::to_string(station); }

// The "of" figure is always kTransferAttempts, not the number of attempts this transfer will
// really make.
std::string ProgressLine(const TransferProgress& progress) {
  return "station " + StationNumber(progress.station) + " (" + progress.address + ") " + progress.state +
         ", attempt " + std::to_string(progress.attempt) + " of " + std::to_string(kTransferAttempts);
}

// The listener captures this, so every message the log receives reaches OnMessage for as long as
// the session lives.
Session::Session(const SessionSettings& options, std::FILE* messages, std::string prefix,
                 std::shared_ptr<DriverLibrary> driver)
    : options_(options), log_(messages, options.verbosity, std::move(prefix)), driver_(std::move(driver)) {
  log_.SetListener([this](const DriverMessage& message) { OnMessage(message); });
}

// Shutdown runs while the listener is still set, so its messages still reach OnMessage; clearing
// the listener afterwards leaves the log no callback into this session.
Session::~Session() {
  Shutdown();
  log_.SetListener(nullptr);
}

int Session::Open() {
  // The sink first: the driver may speak as soon as it runs.
  log_.Attach();
  // A driver handed to the constructor is neither loaded again nor traced here.
  if (driver_ == nullptr) {
    const std::string path = options_.driver.empty() ? DefaultDriverPath() : options_.driver;
    std::string error;
    driver_ = DriverLibrary::Load(path, &error);
    if (driver_ == nullptr) return Fail(kExitSetupFailed, "cannot load the driver " + path + ": " + error);
    // One trace for the driver: the sessions that share it are traced with it.
    if (options_.traffic.any()) {
      traffic_ = TrafficTrace::Start(driver_->handle(), options_.traffic, stderr, &error);
      // A trace that cannot start ends the session with kExitUsage, unlike a driver that cannot
      // load.
      if (traffic_ == nullptr) return Fail(kExitUsage, error);
    }
  }
  instance_ = std::make_unique<DriverInstance>(*driver_, options_.vpi);
  // A null context is reported as a layout mismatch, quoting the driver's size beside
  // sizeof(DriverContext); instance_ stays set.
  if (instance_->context() == nullptr) {
    return Fail(kExitSetupFailed, "the driver asks for a " + std::to_string(instance_->contextSize()) +
                                      "-byte context; this tool knows the " + std::to_string(sizeof(DriverContext)) +
                                      "-byte layout");
  }
  return kExitOk;
}

std::string Session::StationFileDescription() const {
  // privateFile_ is set only by InitWithStations, whose directory is gone once Init has returned,
  // so there is no path to show.
  if (privateFile_) return "a private station file made from --station";
  return (Directory() / StationFileName(options_.vpi)).string();
}

// Falls back to the option's text as given when absolute() fails. With "." in /srv/plc: absolute
// gives "/srv/plc/.", lexically_normal gives "/srv/plc/", and the trim gives "/srv/plc"; the root
// "/" is kept because it equals root_path().
std::filesystem::path Session::Directory() const {
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(options_.directory, failure);
  if (failure) return options_.directory;
  std::filesystem::path normal = absolute.lexically_normal();
  // "/srv/plc/." becomes "/srv/plc/": without the empty last part.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

// The table is filled by the driver at Init, so before then every station reads as empty. strnlen
// caps the read, so an entry using all ORNDAL_STATION_ADDRESS_SIZE bytes without a terminator
// still yields that many characters.
std::string Session::StationAddress(int32_t station) const {
  const DriverContext* context = instance_ != nullptr ? instance_->context() : nullptr;
  if (context == nullptr || station < 1 || station >= ORNDAL_STATION_COUNT) return "";
  return std::string(context->stationAddress[station], strnlen(context->stationAddress[station], ORNDAL_STATION_ADDRESS_SIZE));
}

// Stations come out in ascending number order, configured ones only.
std::vector<StationEntry> Session::ConfiguredStations() const {
  std::vector<StationEntry> stations;
  for (int32_t station = 1; station < ORNDAL_STATION_COUNT; ++station) {
    const std::string address = StationAddress(station);
    if (!address.empty()) stations.push_back({station, address});
  }
  return stations;
}

// --station entries take priority over --dir. The directory is checked here so that a missing one
// is reported as a usage error before the driver is called.
int Session::Init(bool commsEnabled) {
  if (!options_.stations.empty()) return InitWithStations(commsEnabled, options_.stations);
  std::error_code failure;
  if (!std::filesystem::is_directory(options_.directory, failure)) {
    return Fail(kExitUsage, "--dir " + options_.directory + ": no such directory");
  }
  return InitIn(commsEnabled, options_.directory);
}

int Session::InitWithStations(bool commsEnabled, const std::vector<StationEntry>& stations) {
  // An empty path means the private directory could not be made.
  PrivateDirectory directory;
  if (directory.path().empty()) return Fail(kExitSetupFailed, "cannot make a private directory for the station file");
  std::string error;
  if (!WriteStationFile(directory.path(), options_.vpi, stations, &error)) return Fail(kExitSetupFailed, error);
  privateFile_ = true;
  // Init reads the file and keeps nothing open: the directory goes right after.
  return InitIn(commsEnabled, directory.path());
}

// The driver's results map to exit codes: kNoDirectory is a usage error, 2 means no station file,
// and any other nonzero result means setup failed.
int Session::InitIn(bool commsEnabled, const std::filesystem::path& directory) {
  const int32_t result = instance_->Init(commsEnabled, options_.deviceTimeout, directory);
  if (result == DriverInstance::kNoDirectory) {
    return Fail(kExitUsage, "cannot enter the directory " + directory.string());
  }
  if (result == 2) {
    return Fail(kExitNoStationFile,
                "no station file " + StationFileName(options_.vpi) + " in " + Directory().string() +
                    " (Init returned 2). " + NoStationFileHint());
  }
  // open_ is set before the result is checked, so an Init that fails with some other code still
  // gets its Shutdown.
  if (commsEnabled) open_ = true;
  if (result != 0) return Fail(kExitSetupFailed, "Init returned " + std::to_string(result));
  return kExitOk;
}

// The default station depends on which stations have addresses, so Expand gives its intended
// result only after Init has filled the table. `report` is appended to, never replaced.
int Session::Expand(const std::string& typed, std::string* full, std::string* report) const {
  const int defaultStation = DefaultStation([this](int station) { return !StationAddress(station).empty(); });
  const ExpandedGate expanded = ExpandGate(typed, defaultStation);
  if (!expanded.error.empty()) {
    *report += ErrorLine("gate " + typed + " refused: " + expanded.error);
    return kExitGateRejected;
  }
  *full = expanded.text;
  return kExitOk;
}

int Session::Parse(const std::string& text, std::optional<int32_t> type, std::optional<int32_t> blockCount,
                   Gate* gate, std::string* report, const std::string& heading, GateNotation notation) {
  gate->text = text;
  gate->block = blockCount.has_value();
  gate->itemCount = blockCount.value_or(1);
  // DefaultGateType is evaluated even when `type` is given.
  gate->dataType = type.value_or(DefaultGateType(text));

  GateAddress address{};
  // address.text points into gate->text, which must not change until the driver call has returned.
  address.text = gate->text.c_str();
  address.dataType = gate->dataType;
  address.itemCount = gate->itemCount;

  // While held, the driver's messages are kept back rather than shown; Since(mark) then collects
  // exactly the ones this parse produced. On success they are echoed at the levels shown, and on
  // failure they go into the report instead.
  const uint64_t mark = log_.Mark();
  log_.SetHeld(true);
  const int32_t result = gate->block ? instance_->ParseBlock(address) : instance_->ParseGate(address);
  log_.SetHeld(false);
  const std::vector<DriverMessage> messages = log_.Since(mark);

  // These fields are copied back whether the parse succeeded or not.
  gate->station = address.station;
  gate->area = address.area;
  gate->address = address.address;
  gate->memoryArea = FindAreaByCode(address.area);
  if (result == 0) {
    for (const DriverMessage& message : messages) {
      if (log_.Shows(message.level)) log_.Echo(message);
    }
    // Said whatever else is shown or kept quiet: the gate reaches memory that is not its own.
    if (const std::string warning = OtherMemoryWarning(*gate); !warning.empty()) {
      std::fprintf(stderr, "%s\n", warning.c_str());
    }
    return kExitOk;
  }

  const std::string command = gate->block ? "ParseBlock" : "ParseGate";
  const std::string returned = " (" + command + " returned " + std::to_string(result) + ")";
  *report += heading.empty() ? ErrorLine("the driver rejected gate " + text + returned) : heading + returned + "\n";
  for (const DriverMessage& message : messages) *report += "  driver: " + FormatMessage(message) + "\n";
  if (messages.empty()) *report += "  driver: (no message)\n";

  std::string hint;
  // The first two characters, when both are digits, give the station: "05V2000" gives 5. If
  // station 5 has no address, the hint points at the station file rather than the gate's notation.
  // Text not starting with two digits gives station 0, which falls to the notation hint.
  const bool stationRead = text.size() >= 2 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9';
  const int32_t station = stationRead ? (text[0] - '0') * 10 + (text[1] - '0') : 0;
  if (station >= 1 && station < ORNDAL_STATION_COUNT && StationAddress(station).empty()) {
    hint = UnconfiguredStationHint(text.substr(0, 2), StationFileName(options_.vpi));
  } else {
    hint = RejectionHint(text, notation, gate->dataType, gate->itemCount, gate->block);
  }
  if (!hint.empty()) *report += "  hint: " + hint + "\n";
  return kExitGateRejected;
}

// Only detail-level messages count. A failure message is remembered; a later retry message then
// reports progress for it as attempt retry + 1 (retry 4 gives attempt 5). Nothing is reported
// without a listener or before a failure has been seen.
void Session::OnMessage(const DriverMessage& message) {
  if (message.level != kLogDetail) return;
  if (std::optional<AttemptFailure> failure = ParseAttemptFailure(message.text)) {
    lastFailure_ = failure;
    return;
  }
  const std::optional<int> retry = ParseRetry(message.text);
  if (!retry || !progress_ || !lastFailure_) return;
  progress_({lastFailure_->station, StationAddress(lastFailure_->station), *retry + 1, DescribeFailure(*lastFailure_)});
}

void Session::SetProgressListener(std::function<void(const TransferProgress&)> listener) {
  progress_ = std::move(listener);
}

void Session::ShowProgressOnStderr() {
  if (options_.verbosity == Verbosity::kQuiet) return;
  // The shared output lock keeps a progress line from interleaving with other output.
  SetProgressListener([](const TransferProgress& progress) {
    std::lock_guard<std::mutex> hold(OutputLock());
    std::fprintf(stderr, "%s orndal: %s\n", TimeOfDay(std::chrono::system_clock::now()).c_str(),
                 ProgressLine(progress).c_str());
    std::fflush(stderr);
  });
}

TransferOutcome Session::Transfer(const Gate& gate, bool write, std::vector<uint16_t>& slots) {
  TransferBlock block{};
  block.text = gate.text.c_str();
  block.station = gate.station;
  block.area = gate.area;
  block.address = gate.address;
  block.dataType = gate.dataType;
  block.itemCount = gate.itemCount;
  // The driver reads or writes through this pointer, so `slots` must stay alive and unresized
  // until the call returns.
  block.values = slots.data();

  // Cleared so that a failure from an earlier transfer cannot be reported for this one; OnMessage
  // refills it during the call.
  lastFailure_.reset();
  const uint64_t mark = log_.Mark();
  const auto start = std::chrono::steady_clock::now();
  TransferOutcome outcome;
  outcome.result = write ? instance_->Write(block) : instance_->Read(block);
  outcome.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Each retry message of the catalogue starts one more attempt.
  outcome.attempts = 1;
  // Retry messages are counted at any level, but failure details only at detail level. Three retry
  // messages give 4 attempts. lastDetail is overwritten each time, so the last failure wins. Each
  // failure flagged as a timeout adds one to timeouts, which EveryAttemptTimedOut compares against
  // attempts.
  for (const DriverMessage& message : log_.Since(mark)) {
    if (ParseRetry(message.text)) ++outcome.attempts;
    if (message.level != kLogDetail) continue;
    if (const std::optional<AttemptFailure> failure = ParseAttemptFailure(message.text)) {
      outcome.lastDetail = ExplainCodes(message.text);
      if (failure->timeout) ++outcome.timeouts;
    }
  }
  outcome.lastFailure = lastFailure_;
  return outcome;
}

TransferOutcome Session::Read(const Gate& gate, std::vector<uint16_t>* values) {
  std::vector<uint16_t> slots(ValueSlots(gate.itemCount), 0);
  const TransferOutcome outcome = Transfer(gate, false, slots);
  // `values` is left untouched unless the result is 0. With an itemCount of 1, two slots are read
  // and the one value is taken from the single-value slot; with 3, slots 0 to 2 are taken.
  if (outcome.result == 0) {
    const size_t first = FirstValueSlot(gate.itemCount);
    values->assign(slots.begin() + static_cast<std::ptrdiff_t>(first),
                   slots.begin() + static_cast<std::ptrdiff_t>(first) + gate.itemCount);
  }
  return outcome;
}

TransferOutcome Session::Write(const Gate& gate, const std::vector<uint16_t>& values) {
  std::vector<uint16_t> slots(ValueSlots(gate.itemCount), 0);
  const size_t first = FirstValueSlot(gate.itemCount);
  // Values beyond the slots are dropped and missing ones stay 0: an itemCount of 3 with two values
  // writes v0, v1, 0.
  for (size_t i = 0; i < values.size() && first + i < slots.size(); ++i) slots[first + i] = values[i];
  return Transfer(gate, true, slots);
}

int Session::ReportTransferFailure(const Gate& gate, bool write, const TransferOutcome& outcome,
                                   std::FILE* report) const {
  const std::string where = "station " + StationNumber(gate.station) + " (" + StationAddress(gate.station) + ")";
  const std::string action = std::string(write ? "writing " : "reading ") + gate.text;
  // Retries are attempts minus one: 4 attempts read as "3 retries".
  const std::string tries = "the driver tried " + std::to_string(outcome.attempts) + " times, " + std::to_string(kRetryPauseMilliseconds) + " ms apart (" +
                            std::to_string(outcome.attempts - 1) + " retries), and gave up with result " +
                            std::to_string(outcome.result);
  std::string what;
  const std::optional<AttemptFailure>& failure = outcome.lastFailure;
  // A timeout is checked first, then an uninitialised connection, then result 1 as a refusal;
  // anything else gets the generic wording.
  if (failure && failure->timeout) {
    what = where + " did not answer " + action;
  } else if (failure && failure->notInitialised) {
    what = where + " has no open connection for " + action;
  } else if (outcome.result == 1) {
    what = where + " refused " + action;
  } else {
    what = action + " failed at " + where;
  }
  // The lock is held across every line so the report stays in one piece.
  std::lock_guard<std::mutex> hold(OutputLock());
  PrintError(report, what + ": " + tries);
  if (!outcome.lastDetail.empty()) std::fprintf(report, "  last failure: %s\n", outcome.lastDetail.c_str());
  if (outcome.EveryAttemptTimedOut()) std::fputs(TimeoutHint(StationAddress(gate.station)).c_str(), report);
  std::fflush(report);
  return kExitTransferFailed;
}

int Session::ReportNotTried(const Gate& gate, bool write, std::FILE* report) const {
  std::lock_guard<std::mutex> hold(OutputLock());
  PrintError(report, gate.text + " not " + (write ? "written" : "read") + ": station " + StationNumber(gate.station) +
                         " (" + StationAddress(gate.station) + ") did not answer");
  std::fflush(report);
  return kExitTransferFailed;
}

std::string Session::TimeoutHint(const std::string& address) const {
  const HeiLibraryInUse hei = driver_->HeiLibrary();
  const std::string unreachable = "nothing answers at " + address +
                                  ": the module is off or unreachable, or a firewall drops UDP port " +
                                  std::to_string(HEI_MODULE_PORT);
  const std::string loaded = "The HEI library loaded: " + (hei.path.empty() ? std::string("unknown") : hei.path) +
                             " ('orndal info').";
  // The plain hint is used when the loaded HEI library is not this project's; with this project's
  // library, it also raises that a real module is being asked.
  if (!hei.IsOurs()) return "  hint: every attempt timed out: " + unreachable + ".\n        " + loaded + "\n";
  return "  hint: every attempt timed out. The two likely causes:\n"
         "        - " + unreachable + ";\n"
         "        - it is a real module, which this project's HEI library cannot reach: it speaks only its own\n"
         "          protocol, the one dl205sim serves. A real module needs the module maker's HEI library.\n"
         "        " + loaded + "\n"
         "        More in the README, \"Deploying on a Windows host\".\n";
}

void Session::Shutdown() {
  // open_ is cleared before the call, so a second Shutdown, such as the destructor's after an
  // explicit one, does nothing.
  if (!open_ || instance_ == nullptr) return;
  open_ = false;
  instance_->Shutdown();
}

}  // namespace orndal::tool
