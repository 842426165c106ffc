/*
 * Runs the tool against the driver library for one session and turns each failure into an exit
 * code and a message. Open loads the library, attaches the message sink and an optional traffic
 * trace, and builds the instance. Init then starts the instance in the station file's directory
 * and sets open_, so Shutdown (which the destructor also calls) runs at most once. Parse and
 * Transfer each take a mark in the message log before calling the driver, then read back only the
 * messages that call produced. From those they build reports, count attempts and spot timeouts.
 */
#include "tools/orndal/session.h"

#include <chrono>
#include <cstring>
#include <system_error>

#include "orndal/hei32.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/gate_reach.h"
#include "tools/orndal/host_platform.h"

namespace orndal::tool {

namespace {

// An attempt's failure as the driver logs it at level 8 ("... Timeout error. ...").
bool IsTimeout(const std::string& detail) { return detail.find("Timeout") != std::string::npos; }

}  // namespace

// At least two slots, so a single value has room past slot 0: count 5 gives 5 slots, count 1 or 0
// gives 2.
size_t ValueSlots(int32_t count) { return count > 2 ? static_cast<size_t>(count) : 2; }
// Only a count of exactly 1 moves the values to ORNDAL_SINGLE_VALUE_SLOT; every other count starts
// at slot 0.
size_t FirstValueSlot(int32_t count) { return count == 1 ? ORNDAL_SINGLE_VALUE_SLOT : 0; }

Session::Session(const CommonOptions& options, std::FILE* messages, std::string prefix)
    : options_(options), log_(messages, options.verbose, std::move(prefix)) {}

Session::~Session() { Shutdown(); }

int Session::Open() {
  const std::string path = options_.driver.empty() ? DefaultDriverPath() : options_.driver;
  // The sink first: the driver may speak as soon as it runs.
  log_.Attach();
  std::string error;
  driver_ = DriverLibrary::Load(path, &error);
  if (driver_ == nullptr) {
    return Fail(kExitSetupFailed, "cannot load the driver " + path + ": " + error);
  }
  if (options_.traffic.any()) {
    // The trace hooks the loaded library's handle, so it can only start after Load succeeded; its
    // refusal is reported as a usage error with the trace's own text.
    traffic_ = TrafficTrace::Start(driver_->handle(), options_.traffic, stderr, &error);
    if (traffic_ == nullptr) return Fail(kExitUsage, error);
  }
  instance_ = std::make_unique<DriverInstance>(*driver_, options_.vpi);
  // A null context means the driver's context size does not match this tool's DriverContext; the
  // message shows both sizes.
  if (instance_->context() == nullptr) {
    return Fail(kExitSetupFailed, "the driver asks for a " + std::to_string(instance_->contextSize()) +
                                      "-byte context; this tool knows the " + std::to_string(sizeof(DriverContext)) +
                                      "-byte layout");
  }
  return kExitOk;
}

std::string Session::StationFileName() const {
  char name[32];
  // %.2d pads the VPI to two digits: VPI 3 gives ornDAL03.int, and VPI 12 gives ornDAL12.int.
  std::snprintf(name, sizeof name, "ornDAL%.2d.int", options_.vpi);
  return name;
}

std::filesystem::path Session::Directory() const {
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(options_.directory, failure);
  // If the absolute path cannot be formed, the option's text is returned unchanged instead of
  // failing.
  if (failure) return options_.directory;
  std::filesystem::path normal = absolute.lexically_normal();
  // "/srv/plc/." becomes "/srv/plc/": without the empty last part.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

std::string Session::StationAddress(int32_t station) const {
  const DriverContext* context = instance_ != nullptr ? instance_->context() : nullptr;
  // Station 0, numbers from ORNDAL_STATION_COUNT up, and a missing instance or context all give an
  // empty string, so callers need only test for emptiness.
  if (context == nullptr || station < 1 || station >= ORNDAL_STATION_COUNT) return "";
  // strnlen stops at the entry's size, because a full entry need not end in a terminator.
  return std::string(context->stationAddress[station], strnlen(context->stationAddress[station], ORNDAL_STATION_ADDRESS_SIZE));
}

int Session::Init(bool commsEnabled) {
  std::error_code failure;
  // Checked before the driver is called, so a wrong --dir gets a plain usage error rather than a
  // driver result.
  if (!std::filesystem::is_directory(options_.directory, failure)) {
    return Fail(kExitUsage, "--dir " + options_.directory + ": no such directory");
  }
  const int32_t result = instance_->Init(commsEnabled, options_.deviceTimeout, options_.directory);
  if (result == DriverInstance::kNoDirectory) {
    return Fail(kExitUsage, "cannot enter the directory " + options_.directory);
  }
  // Init's result 2 is taken to mean the station file is missing, which the user can correct with
  // --dir or --vpi.
  if (result == 2) {
    return Fail(kExitNoStationFile,
                "no station file " + StationFileName() + " in " + Directory().string() +
                    " (Init returned 2). The driver reads it from the current directory at Init: use --dir DIR "
                    "or --vpi N, or write one (see 'orndal stations --help')");
  }
  // Set before the result check, so Shutdown still runs after an Init with communications on that
  // returned some other nonzero code.
  if (commsEnabled) open_ = true;
  if (result != 0) {
    return Fail(kExitSetupFailed, "Init returned " + std::to_string(result));
  }
  return kExitOk;
}

int Session::StartTransfers(const std::vector<std::string>& texts, std::optional<int32_t> blockCount,
                            std::vector<Gate>* gates) {
  if (const int failed = Open(); failed != kExitOk) return failed;
  if (const int failed = Init(true); failed != kExitOk) return failed;
  // Texts are parsed in order, and the first rejection ends the loop. Its report goes to stderr,
  // and the gates parsed before it stay in *gates.
  for (const std::string& text : texts) {
    Gate gate;
    std::string report;
    if (const int rejected = Parse(text, std::nullopt, blockCount, &gate, &report); rejected != kExitOk) {
      std::fputs(report.c_str(), stderr);
      return rejected;
    }
    gates->push_back(gate);
  }
  return kExitOk;
}

int Session::Parse(const std::string& text, std::optional<int32_t> type, std::optional<int32_t> blockCount,
                   Gate* gate, std::string* report, const std::string& heading) {
  // address.text points into gate->text, so the gate's copy of the text is made first and must
  // outlive the parse call.
  gate->text = text;
  gate->block = blockCount.has_value();
  gate->itemCount = blockCount.value_or(1);
  gate->dataType = type.value_or(DefaultGateType(text));

  GateAddress address{};
  address.text = gate->text.c_str();
  address.dataType = gate->dataType;
  address.itemCount = gate->itemCount;

  // The mark and the hold bracket the parse. Held messages are not echoed as they arrive, and
  // Since(mark) returns only this parse's messages. On success they are shown by level; on failure
  // they all go into the report.
  const uint64_t mark = log_.Mark();
  log_.SetHeld(true);
  const int32_t result = gate->block ? instance_->ParseBlock(address) : instance_->ParseGate(address);
  log_.SetHeld(false);
  const std::vector<DriverMessage> messages = log_.Since(mark);

  // The driver's station, area and address are copied back whether or not it accepted the text.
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
  const std::string returned = " (" + command + " returned " + std::to_string(result) + ")\n";
  *report += heading.empty() ? "orndal: error: the driver rejected gate " + text + returned : heading + returned;
  for (const DriverMessage& message : messages) *report += "  driver: " + FormatMessage(message) + "\n";
  if (messages.empty()) *report += "  driver: (no message)\n";

  std::string hint;
  // A text starting "07" gives station 7. If the table has no address for it, the hint names the
  // station file instead of calling RejectionHint. Fewer than two leading digits give station 0,
  // which the range test skips.
  const bool stationRead = text.size() >= 2 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9';
  const int32_t station = stationRead ? (text[0] - '0') * 10 + (text[1] - '0') : 0;
  if (station >= 1 && station < ORNDAL_STATION_COUNT && StationAddress(station).empty()) {
    hint = "station " + text.substr(0, 2) + " has no address in " + StationFileName() + " ('orndal stations' shows the table)";
  } else {
    hint = RejectionHint(text, gate->dataType, gate->itemCount, gate->block);
  }
  if (!hint.empty()) *report += "  hint: " + hint + "\n";
  return kExitGateRejected;
}

TransferOutcome Session::Transfer(const Gate& gate, bool write, std::vector<uint16_t>& slots) {
  TransferBlock block{};
  block.text = gate.text.c_str();
  block.station = gate.station;
  block.area = gate.area;
  block.address = gate.address;
  block.dataType = gate.dataType;
  block.itemCount = gate.itemCount;
  block.values = slots.data();

  const uint64_t mark = log_.Mark();
  const auto start = std::chrono::steady_clock::now();
  TransferOutcome outcome;
  outcome.result = write ? instance_->Write(block) : instance_->Read(block);
  outcome.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Each retry message is one more attempt: two "Read Retry" messages give 3 attempts.
  outcome.attempts = 1 + log_.CountSince(mark, write ? "Write Retry" : "Read Retry");
  for (const DriverMessage& message : log_.Since(mark)) {
    // Retry notices are skipped, so lastDetail ends as the last other detail-level message, and
    // timeouts counts those messages that mention a timeout.
    if (message.level == kDetailLevel && message.text.find("Retry") == std::string::npos) {
      outcome.lastDetail = message.text;
      if (IsTimeout(message.text)) ++outcome.timeouts;
    }
  }
  return outcome;
}

TransferOutcome Session::Read(const Gate& gate, std::vector<uint16_t>* values) {
  std::vector<uint16_t> slots(ValueSlots(gate.itemCount), 0);
  const TransferOutcome outcome = Transfer(gate, false, slots);
  if (outcome.result == 0) {
    const size_t first = FirstValueSlot(gate.itemCount);
    // itemCount 1 copies the one value from slot ORNDAL_SINGLE_VALUE_SLOT of a 2-slot array;
    // itemCount 4 copies slots 0 to 3. On failure *values is left as it was.
    values->assign(slots.begin() + static_cast<std::ptrdiff_t>(first),
                   slots.begin() + static_cast<std::ptrdiff_t>(first) + gate.itemCount);
  }
  return outcome;
}

TransferOutcome Session::Write(const Gate& gate, const std::vector<uint16_t>& values) {
  std::vector<uint16_t> slots(ValueSlots(gate.itemCount), 0);
  const size_t first = FirstValueSlot(gate.itemCount);
  // Values beyond the slots are dropped, and slots with no value stay 0.
  for (size_t i = 0; i < values.size() && first + i < slots.size(); ++i) slots[first + i] = values[i];
  return Transfer(gate, true, slots);
}

int Session::ReportTransferFailure(const Gate& gate, bool write, const TransferOutcome& outcome,
                                   std::FILE* report) const {
  // Stations below 10 get a leading zero: 7 shows as 07.
  const std::string station = (gate.station < 10 ? "0" : "") + std::to_string(gate.station);
  const std::string where = "station " + station + " (" + StationAddress(gate.station) + ")";
  const std::string action = std::string(write ? "writing " : "reading ") + gate.text;
  const std::string tries = "the driver tried " + std::to_string(outcome.attempts) + " times, 100 ms apart (" +
                            std::to_string(outcome.attempts - 1) + " retries), and gave up with result " +
                            std::to_string(outcome.result);
  std::string what;
  // The tests run in order. A timeout in the last detail wins over a missing connection, and
  // result 1 counts as a refusal only when the detail mentions neither.
  if (IsTimeout(outcome.lastDetail)) {
    what = where + " did not answer " + action;
  } else if (outcome.lastDetail.find("not initialized") != std::string::npos) {
    what = where + " has no open connection for " + action;
  } else if (outcome.result == 1) {
    what = where + " refused " + action;
  } else {
    what = action + " failed at " + where;
  }
  std::fprintf(report, "orndal: error: %s: %s\n", what.c_str(), tries.c_str());
  if (!outcome.lastDetail.empty()) std::fprintf(report, "  last failure: %s\n", outcome.lastDetail.c_str());
  // The hint follows only when every attempt's detail was a timeout, e.g. 20 attempts and 20
  // timeout messages.
  if (outcome.timeouts == outcome.attempts) std::fputs(TimeoutHint(StationAddress(gate.station)).c_str(), report);
  std::fflush(report);
  return kExitTransferFailed;
}

std::string Session::TimeoutHint(const std::string& address) const {
  // The wording depends on which HEI library the driver loaded. With another library, only the
  // unreachable address is offered; with the project's own, a real module on the far side is given
  // as a second cause.
  const HeiLibraryInUse hei = driver_->HeiLibrary();
  const std::string unreachable = "nothing answers at " + address +
                                  ": the module is off or unreachable, or a firewall drops UDP port " +
                                  std::to_string(HEI_MODULE_PORT);
  const std::string loaded = "The HEI library loaded: " + (hei.path.empty() ? std::string("unknown") : hei.path) +
                             " ('orndal info').";
  if (!hei.IsOurs()) return "  hint: every attempt timed out: " + unreachable + ".\n        " + loaded + "\n";
  return "  hint: every attempt timed out. The two likely causes:\n"
         "        - " + unreachable + ";\n"
         "        - it is a real module, which this project's HEI library cannot reach: it speaks only its own\n"
         "          protocol, the one dl205sim serves. A real module needs the module maker's HEI library.\n"
         "        " + loaded + "\n"
         "        More in the README, \"Deploying on a Windows host\".\n";
}

void Session::Shutdown() {
  if (!open_ || instance_ == nullptr) return;
  // Cleared before the call, so any later Shutdown, such as the destructor's, does nothing.
  open_ = false;
  instance_->Shutdown();
}

}  // namespace orndal::tool
