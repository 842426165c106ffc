// orndal serve: a live page of gates in the browser.
#include <cstdint>

#include "tools/orndal/command_table.h"
#include "tools/orndal/serve/serve.h"

namespace orndal::tool {
namespace {

constexpr CommandOption kOptions[] = {
    {"--listen", "ADDRESS:PORT", "where the page is served (default 127.0.0.1:8020; port 0: any free port)"},
    {"--interval", "MS", "time from one read of the gates to the next (default 1000)"},
    {"--history", "MINUTES", "how far back the chart and the CSV file reach (default 10)"},
    {"--allow-write", "", "offer a write control per gate on the page, and accept POST /api/write"},
};

}  // namespace

const ToolCommand kServeCommand = {
    "serve",
    "GATE... [--listen ADDRESS:PORT] [--interval MS] [--history MINUTES] [--allow-write]",
    "show gates live on a page in the browser, with a trend chart",
    "Polls the gates as 'orndal poll' does and serves a page that shows them: a\n"
    "table (value, quality with the driver's last message, time of the last change,\n"
    "good and bad reads, duration of the last read), a trend chart of the last\n"
    "--history minutes with zoom and pause (bits as steps), and a link that downloads\n"
    "the history as CSV. The page is updated by Server-Sent Events as values arrive.\n"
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
    "Ctrl-C stops it.",
    kOptions,
    1,
    SIZE_MAX,
    RunServe,
};

}  // namespace orndal::tool
