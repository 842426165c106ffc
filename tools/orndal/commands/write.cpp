// orndal write: Init, parse, Write (command 7), Shutdown.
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

int Run(Invocation& invocation) {
  const std::string text = invocation.arguments[0];
  std::vector<uint16_t> values;
  std::vector<int64_t> typed;
  for (size_t i = 1; i < invocation.arguments.size(); ++i) {
    const std::string& word = invocation.arguments[i];
    const std::optional<int64_t> number = ParseUserNumber(word);
    if (!number) {
      return UsageError(invocation.command, "'" + word + "' is not a number (decimal, 0x hexadecimal or 0 octal)");
    }
    const std::optional<uint16_t> value = ToWord(*number);
    if (!value) {
      return UsageError(invocation.command, "the value " + word + " does not fit 16 bits (0 to 65535, or -32768 to -1)");
    }
    typed.push_back(*number);
    values.push_back(*value);
  }
  if (values.size() > 2048) return UsageError(invocation.command, "at most 2048 values go in one write");

  Session session(invocation.common, stderr);
  if (const int failed = session.Open(); failed != kExitOk) return failed;
  if (const int failed = session.Init(true); failed != kExitOk) return failed;

  // One value is a single gate; several are a block of that many.
  Gate gate;
  std::string report;
  const std::optional<int32_t> block =
      values.size() > 1 ? std::optional<int32_t>(static_cast<int32_t>(values.size())) : std::nullopt;
  if (const int rejected = session.Parse(text, std::nullopt, block, &gate, &report); rejected != kExitOk) {
    std::fputs(report.c_str(), stderr);
    return rejected;
  }
  if (gate.IsBit()) {
    for (size_t i = 0; i < typed.size(); ++i) {
      if (typed[i] != 0 && typed[i] != 1) {
        return UsageError(invocation.command, gate.ElementName(static_cast<int>(i)) + " is a bit: it takes 0 or 1, not " +
                                                  invocation.arguments[i + 1]);
      }
    }
  }

  const TransferOutcome outcome = session.Write(gate, values);
  if (outcome.result != 0) return session.ReportTransferFailure(gate, true, outcome, stderr);

  TextTable table({"GATE", "ELEMENT", ">WRITTEN", "HEX"});
  for (size_t i = 0; i < values.size(); ++i) {
    table.Add({gate.text, gate.ElementName(static_cast<int>(i)), std::to_string(values[i]),
               gate.IsBit() ? "" : Hex16(values[i])});
  }
  std::fputs(table.Render().c_str(), stdout);
  return kExitOk;
}

}  // namespace

const ToolCommand kWriteCommand = {
    "write",
    "GATE VALUE...",
    "write values to a gate (Init, ParseGate or ParseBlock, Write, Shutdown)",
    "Sends Init with communications on, parses GATE, writes the values with Write\n"
    "(command 7), and shuts the instance down. One VALUE writes the single gate;\n"
    "several write a block of that many elements from GATE on (ParseBlock).\n"
    "\n"
    "Values are typed as decimal (4660), hexadecimal (0x1234) or octal with a leading\n"
    "0 (011064), and must fit 16 bits: 0 to 65535, or -32768 to -1 for the two's\n"
    "complement. Bits take 0 or 1. A single bit is written by the driver as a read\n"
    "of its byte, the change, and a write of the byte.",
    {},
    2,
    SIZE_MAX,
    Run,
};

}  // namespace orndal::tool
