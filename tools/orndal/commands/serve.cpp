// orndal serve: a live page of gates in the browser.
#include <optional>
#include <string>
#include <vector>

#include "tools/orndal/commands/command_table.h"
#include "tools/orndal/gates/typed_value.h"
#include "tools/orndal/serve/serve.h"

namespace orndal::tool {
namespace {

// Interval and history stay optional so that Run can fill in their defaults; allowWrite is off
// unless --allow-write is given.
struct Arguments {
  std::vector<std::string> gates;
  std::optional<int64_t> interval, history;
  std::optional<std::string> listen, type;
  bool allowWrite = false;
};

void DeclareArguments(OptionSet& options, Arguments& arguments) {
  options.Arguments("GATE", "a gate, as for poll; GATE:N serves N values, GATE:TYPE shows them as TYPE",
                    &arguments.gates, 1);
  options.Text("--listen", "ADDRESS:PORT", "where the page is served (default 127.0.0.1:8020; port 0: any free port)",
               &arguments.listen);
  // The interval floor is 20 ms here, whereas poll allows 0; history is limited to 1 to 1440
  // minutes.
  options.Integer("--interval", "MS", "time from one read of the gates to the next (default 1000)", 20, 86400000,
                  &arguments.interval);
  options.Integer("--history", "MINUTES", "how far back the chart and the CSV file reach (default 10)", 1, 1440,
                  &arguments.history);
  options.Text("--type", "T", "show V words as T: " + ValueTypeNames() + " (default u16)", &arguments.type);
  options.Flag("--allow-write", "offer a write control per gate on the page, and accept POST /api/write",
               &arguments.allowWrite);
}

// Gates and type are passed on as the texts given, not parsed here; RunServe gets the command's
// name with them. A missing --listen stays nullopt, to be replaced by the default address named in
// the option's help.
int Run(Invocation& invocation, const Arguments& arguments) {
  ServeOptions options;
  options.gates = arguments.gates;
  options.type = arguments.type;
  options.intervalMs = arguments.interval.value_or(1000);
  options.historyMinutes = arguments.history.value_or(10);
  options.listen = arguments.listen;
  options.allowWrite = arguments.allowWrite;
  return RunServe(invocation.command->name, invocation.common, options);
}

CommandRun Declare(OptionSet& options) { return DeclareWith<Arguments>(options, DeclareArguments, Run); }

}  // namespace

// The help text states the security rules of the page: the token on every request, refusal of
// other hosts and of POSTs from another origin.
const ToolCommand kServeCommand = {
    "serve",
    "GATE[:N][:TYPE]... [--listen ADDRESS:PORT] [--interval MS] [--history MINUTES] [--allow-write]",
    "show gates live on a page in the browser, with a trend chart",
    "Polls the gates as 'orndal poll' does (one driver instance per station, each on\n"
    "a thread of its own) and serves a page that shows them: a table (value,\n"
    "quality with the driver's last message, time of the last change, good and bad\n"
    "reads, duration of the last read), a trend chart of the last --history minutes\n"
    "with zoom and pause (bits as steps), and a link that downloads the history as\n"
    "CSV. Server-Sent Events bring every read to the page as it ends.\n"
    "\n"
    "The first line on standard output is the page's address with a token made for\n"
    "this run: open it in a browser on this machine. Every request needs the token\n"
    "(the page keeps it in a cookie; other programs send the header X-Orndal-Token);\n"
    "requests that name another host, and POSTs from another origin, are refused.\n"
    "\n"
    "The page listens on 127.0.0.1, reachable from this machine only. --listen with\n"
    "another address makes the PLCs readable (and with --allow-write writable) by\n"
    "anyone on that network who has the address with its token.\n"
    "\n"
    "The interface: GET /api/values (JSON), GET /api/events (event stream),\n"
    "GET /api/history.csv, and with --allow-write POST /api/write with the body\n"
    "{\"gate\": \"01V02000\", \"value\": 1234, \"type\": \"u16\"}.\n"
    "Ctrl-C ends it at once (exit 130).",
    kPlcOptions,
    Declare,
};

}  // namespace orndal::tool
