// orndal poll: read gates again and again.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/orndal/command_table.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/host_platform.h"
#include "tools/orndal/poll.h"
#include "tools/orndal/session.h"

namespace orndal::tool {
namespace {

constexpr CommandOption kOptions[] = {
    {"--interval", "MS", "time from one sample to the next (default 1000)"},
    {"--count", "K", "stop after K samples (default: run until Ctrl-C)"},
    {"--format", "F", "table (default; live on a terminal), csv or json (one record per read)"},
};

int Run(Invocation& invocation) {
  const std::optional<int64_t> interval = invocation.Integer("--interval", 0, 86400000, 1000);
  const std::optional<int64_t> count = invocation.Integer("--count", 1, INT32_MAX, 0);
  if (!interval || !count) return kExitUsage;
  PollSettings settings;
  settings.intervalMs = *interval;
  settings.count = *count;
  const std::string format = invocation.Value("--format", "table");
  if (format == "table") {
    settings.format = IsInteractiveTerminal(stdout) ? PollFormat::kLive : PollFormat::kTable;
  } else if (format == "csv") {
    settings.format = PollFormat::kCsv;
  } else if (format == "json") {
    settings.format = PollFormat::kJson;
  } else {
    return UsageError(invocation.command, "--format is table, csv or json, not '" + format + "'");
  }

  Session session(invocation.common, stderr);
  std::vector<Gate> gates;
  if (const int failed = session.StartTransfers(invocation.arguments, std::nullopt, &gates); failed != kExitOk) {
    return failed;
  }
  Poller poller(session, gates, settings, stdout);
  return poller.Run();
}

}  // namespace

const ToolCommand kPollCommand = {
    "poll",
    "GATE... [--interval MS] [--count K] [--format table|csv|json]",
    "read gates repeatedly: a live table, or CSV or JSON records",
    "Sends Init with communications on, parses each GATE, and reads the gates once\n"
    "per interval until --count samples are taken or Ctrl-C, then shuts down.\n"
    "\n"
    "On a terminal the table is redrawn in place: value, time of the last change,\n"
    "good and bad reads, time and duration of the last read, and the driver's latest\n"
    "messages. Written to a file or pipe, the table is printed after each sample.\n"
    "--format csv and --format json write one record per read, for other programs:\n"
    "sample, time, gate, element, station, area, address, ok, value (null in JSON\n"
    "when the read failed), result, changed, good, bad and ms.",
    kOptions,
    1,
    SIZE_MAX,
    Run,
};

}  // namespace orndal::tool
