// orndal parse: have the driver check and decode gate texts (ParseGate, or
// ParseBlock with --block).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/orndal/command_table.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/session.h"
#include "tools/orndal/text_table.h"

namespace orndal::tool {
namespace {

constexpr CommandOption kOptions[] = {
    {"--type", "T", "gate type sent with a single gate: a number, 'bit' (6) or 'word' (1); default by area"},
    {"--block", "N", "parse a block gate of N elements (ParseBlock)"},
};

int Run(Invocation& invocation) {
  std::optional<int32_t> type;
  if (invocation.Has("--type")) {
    const std::string text = invocation.Value("--type");
    if (text == "bit") {
      type = ORNDAL_GATE_TYPE_BIT;
    } else if (text == "word") {
      type = kWordGateType;
    } else {
      const std::optional<int64_t> number = invocation.Integer("--type", INT32_MIN, INT32_MAX, 0);
      if (!number) return kExitUsage;
      type = static_cast<int32_t>(*number);
    }
  }
  std::optional<int32_t> block;
  if (invocation.Has("--block")) {
    const std::optional<int64_t> count = invocation.Integer("--block", 0, 65535, 1);
    if (!count) return kExitUsage;
    block = static_cast<int32_t>(*count);
  }

  Session session(invocation.common, stderr);
  if (const int failed = session.Open(); failed != kExitOk) return failed;
  if (const int failed = session.Init(false); failed != kExitOk) return failed;

  TextTable table({"GATE", ">STATION", "IP ADDRESS", "AREA", ">CODE", "KIND", ">OCTAL", ">DECIMAL", ">ITEMS"});
  std::vector<std::string> rejected;
  int exitCode = kExitOk;
  for (const std::string& text : invocation.arguments) {
    Gate gate;
    std::string report;
    const int parsed = session.Parse(text, type, block, &gate, &report, text + ": rejected");
    if (parsed == kExitOk) {
      table.Add({text, std::to_string(gate.station), session.StationAddress(gate.station), gate.memoryArea->letters,
                 std::to_string(gate.area), gate.IsBit() ? "bit" : "word", Octal(gate.address),
                 std::to_string(gate.address), std::to_string(gate.itemCount)});
    } else {
      // Rejections follow the table, in the order of the gates.
      exitCode = parsed;
      rejected.push_back(report);
    }
  }
  if (table.rows() > 0) std::fputs(table.Render().c_str(), stdout);
  for (const std::string& lines : rejected) std::fputs(lines.c_str(), stdout);
  return exitCode;
}

}  // namespace

const ToolCommand kParseCommand = {
    "parse",
    "GATE... [--type T] [--block N]",
    "check gate texts with the driver (ParseGate, ParseBlock)",
    "Loads the station file as Init does (communications off) and sends ParseGate\n"
    "(command 3) for each GATE, or ParseBlock (command 4) with --block. Prints the\n"
    "station, the memory area (letters and code) and the element address in octal\n"
    "and decimal, or the rejection with the driver's messages.\n"
    "\n"
    "A gate is a two-digit station (01 to 19), the area letters and the octal element\n"
    "number: 01X0017, 02V02000, 03CT0377. Single gates are sent with gate type 6 in\n"
    "the bit areas and 1 in V unless --type says otherwise.",
    kOptions,
    1,
    SIZE_MAX,
    Run,
};

}  // namespace orndal::tool
