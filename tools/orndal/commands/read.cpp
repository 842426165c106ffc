// orndal read: Init, parse, Read (command 5), Shutdown.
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
    {"--block", "N", "read N consecutive elements from each GATE (a block gate)"},
};

int Run(Invocation& invocation) {
  std::optional<int32_t> block;
  if (invocation.Has("--block")) {
    const std::optional<int64_t> count = invocation.Integer("--block", 1, 2048, 1);
    if (!count) return kExitUsage;
    block = static_cast<int32_t>(*count);
  }

  Session session(invocation.common, stderr);
  std::vector<Gate> gates;
  if (const int failed = session.StartTransfers(invocation.arguments, block, &gates); failed != kExitOk) {
    return failed;
  }

  TextTable table({"GATE", "ELEMENT", ">VALUE", "HEX"});
  int exitCode = kExitOk;
  for (const Gate& gate : gates) {
    std::vector<uint16_t> values;
    const TransferOutcome outcome = session.Read(gate, &values);
    if (outcome.result != 0) {
      exitCode = session.ReportTransferFailure(gate, false, outcome, stderr);
      continue;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      table.Add({gate.text, gate.ElementName(static_cast<int>(i)), std::to_string(values[i]),
                 gate.IsBit() ? "" : Hex16(values[i])});
    }
  }
  if (table.rows() > 0) std::fputs(table.Render().c_str(), stdout);
  return exitCode;
}

}  // namespace

const ToolCommand kReadCommand = {
    "read",
    "GATE... [--block N]",
    "read gates from their PLCs (Init, ParseGate or ParseBlock, Read, Shutdown)",
    "Sends Init with communications on, parses each GATE, reads it with Read\n"
    "(command 5), and shuts the instance down. Prints one row per element: bits as\n"
    "0 or 1, V words in decimal and hexadecimal. With --block N each GATE is the\n"
    "first element of a block of N (ParseBlock): up to 128 V words, or a multiple of\n"
    "8 bits from an element whose octal number ends in 0.\n"
    "\n"
    "A station that does not answer costs the driver's 20 attempts, 100 ms apart,\n"
    "each waiting for the device time-out (--timeout).",
    kOptions,
    1,
    SIZE_MAX,
    Run,
};

}  // namespace orndal::tool
