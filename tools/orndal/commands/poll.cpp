// orndal poll: read gates again and again.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver/shared/transfer_limits.h"
#include "tools/orndal/commands/command_table.h"
#include "tools/orndal/commands/gate_arguments.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/host/host_platform.h"
#include "tools/orndal/poll/poll.h"
#include "tools/orndal/poll/poll_view.h"

namespace orndal::tool {
namespace {

// Count and block are optional so that a missing option can fall back to its default below.
struct Arguments {
  std::vector<std::string> gates;
  std::optional<int64_t> interval, count, block;
  std::optional<std::string> format, type;
};

void DeclareArguments(OptionSet& options, Arguments& arguments) {
  options.Arguments("GATE", "a gate, as for read; GATE:N reads N values, GATE:TYPE shows them as TYPE",
                    &arguments.gates, 1);
  // An interval of 0 is allowed here, unlike serve's minimum of 20 ms; count starts at 1 because 0
  // is kept for "no limit".
  options.Integer("--interval", "MS", "time from one sample to the next (default 1000)", 0, 86400000,
                  &arguments.interval);
  options.Integer("--count", "K", "stop after K samples (default: run until Ctrl-C)", 1, INT32_MAX, &arguments.count);
  options.Text("--format", "F", "table (default; live on a terminal), csv or json (one record per value read)",
               &arguments.format);
  options.Integer("--block", "N", "read N values from each GATE on (a block gate)", 1, kLongestBitBlock, &arguments.block);
  options.Text("--type", "T", "show V words as T: " + ValueTypeNames() + " (default u16)", &arguments.type);
}

// The order is fixed: format, gates, then the poller. Any usage error returns before a driver
// instance or thread exists.
int Run(Invocation& invocation, const Arguments& arguments) {
  PollSettings settings;
  settings.intervalMs = arguments.interval.value_or(1000);
  // A count of 0 means no option was given, which by the option's help is the default of running
  // until Ctrl-C.
  settings.count = arguments.count.value_or(0);
  const std::string formatName = arguments.format.value_or("table");
  PollFormat format = PollFormat::kTable;
  if (formatName == "table") {
    // "table" turns into a live redrawn table only when stdout is a terminal; piped or redirected,
    // the same name prints the whole table after each sample.
    format = IsInteractiveTerminal(stdout) ? PollFormat::kLive : PollFormat::kTable;
  } else if (formatName == "csv") {
    format = PollFormat::kCsv;
  } else if (formatName == "json") {
    format = PollFormat::kJson;
  } else {
    return UsageError(invocation.command, "--format is table, csv or json, not '" + formatName + "'");
  }
  std::optional<ValueType> type;
  std::vector<GateArgument> gateArguments;
  // ParseGateArguments has already printed the reason when it refuses, so only its status is
  // passed on.
  if (const int refused = ParseGateArguments(invocation.command->name, arguments.gates, arguments.type, &gateArguments, &type);
      refused != kExitOk) {
    return refused;
  }
  // Without --block the value stays nullopt, so Prepare receives no block length rather than zero.
  const std::optional<int32_t> block =
      arguments.block ? std::optional<int32_t>(static_cast<int32_t>(*arguments.block)) : std::nullopt;

  Poller poller(invocation.common);
  if (const int failed = poller.Prepare(gateArguments, block, type); failed != kExitOk) return failed;
  // The view is built from the prepared poller and is told whether output is quiet; it is built
  // before Start so that no event arrives without a listener.
  PollView view(poller, format, settings, stdout, invocation.common.verbosity == Verbosity::kQuiet);
  // The callback captures view by reference, so the view must outlive every event the poller can
  // send; both live to the end of Run. Follow runs after Start.
  poller.Start(settings, [&view](const PollEvent& event) { view.OnEvent(event); });
  view.Follow();

  // Failures are counted by the poller across all stations; only a nonzero count changes the exit
  // status.
  if (const uint64_t failures = poller.Failures(); failures > 0) {
    uint64_t reads = 0;
    for (const PollRow& row : poller.Rows()) {
      // Good and bad are summed only over rows whose value field is 0. The message then reads, for
      // instance, "3 of 40 reads failed".
      if (row.value == 0) reads += row.good + row.bad;
    }
    return Fail(kExitTransferFailed, std::to_string(failures) + " of " + std::to_string(reads) + " reads failed");
  }
  return kExitOk;
}

CommandRun Declare(OptionSet& options) { return DeclareWith<Arguments>(options, DeclareArguments, Run); }

}  // namespace

// The help text promises exit 130 on Ctrl-C; Run itself only returns kExitOk or
// kExitTransferFailed after the view returns.
const ToolCommand kPollCommand = {
    "poll",
    "GATE... [--interval MS] [--count K] [--format table|csv|json] [--block N] [--type T]",
    "read gates repeatedly: a live table, or CSV or JSON records",
    "Reads the gates once per interval until --count samples are taken or Ctrl-C.\n"
    "Each station has a driver instance of its own on a thread of its own (Init'ed\n"
    "one after another, each from a private station file of its one station), so a\n"
    "station that does not answer marks only its own rows bad and holds up no other.\n"
    "A station busy for the whole interval of a sample skips that sample.\n"
    "\n"
    "Gates, --block and --type are as for read; GATE:N and GATE:TYPE (V2000:2:f32)\n"
    "set them per gate.\n"
    "\n"
    "On a terminal the table is redrawn in place: value, time of the last change,\n"
    "good and bad reads, time and duration of the last read, the state (with the\n"
    "driver's attempt while it retries), and the driver's latest messages. It keeps\n"
    "to the window's size, also when that changes: in a narrow one the columns that\n"
    "matter least go first (last read, hex, took, last change, good, bad, element,\n"
    "then the state, cut before it goes), and rows that do not fit are counted in\n"
    "a last line. Written to a file or pipe, the whole table is printed after each\n"
    "sample. --format csv and --format json write one record per value read, for\n"
    "other programs: sample, time (ISO 8601, UTC, with milliseconds), gate, element,\n"
    "station, area, address, type, ok, value (typed; null in JSON when the read\n"
    "failed), hex (the raw words), result, changed, good, bad and ms; JSON adds\n"
    "warning and error.\n"
    "Ctrl-C ends the poll at once (exit 130) and leaves the terminal clean.",
    kPlcOptions,
    Declare,
};

}  // namespace orndal::tool
