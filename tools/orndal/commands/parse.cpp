// orndal parse: have the driver check and decode gate texts (ParseGate, or
// ParseBlock with --block).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/orndal/commands/command_table.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/gates/gate_hint.h"
#include "tools/orndal/gates/typed_value.h"
#include "tools/orndal/host/session.h"
#include "tools/orndal/output/text_table.h"

namespace orndal::tool {
namespace {

// Block stays int64 as the option parser gives it; its range of 0 to 65535 makes the later
// narrowing to int32 exact.
struct Arguments {
  std::vector<std::string> gates;
  std::optional<std::string> type;
  std::optional<int64_t> block;
};

void DeclareArguments(OptionSet& options, Arguments& arguments) {
  options.Arguments("GATE", "a gate text, sent exactly as written", &arguments.gates, 1);
  // Bit and word are names for gate type numbers (6 and 1) that the driver takes; any other int32
  // is sent as given, unchecked here.
  options.Text("--type", "T", "gate type sent with a single gate: a number, 'bit' (6) or 'word' (1); default by area",
               &arguments.type);
  options.Integer("--block", "N", "parse a block gate of N elements (ParseBlock)", 0, 65535, &arguments.block);
}

// The --type text is resolved before the session opens, so a bad type is a usage error with no
// driver loaded.
int Run(Invocation& invocation, const Arguments& arguments) {
  std::optional<int32_t> type;
  if (arguments.type) {
    const std::string& text = *arguments.type;
    // The names are tested before the number, and a number outside int32 is refused rather than
    // cut: "4294967296" parses but gives a usage error.
    const std::optional<int64_t> number = ParseInteger(text);
    if (text == "bit") {
      type = ORNDAL_GATE_TYPE_BIT;
    } else if (text == "word") {
      type = kWordGateType;
    } else if (number && *number >= INT32_MIN && *number <= INT32_MAX) {
      type = static_cast<int32_t>(*number);
    } else {
      return UsageError(invocation.command, "--type takes a number, 'bit' or 'word', not '" + text + "'");
    }
  }
  std::optional<int32_t> block;
  if (arguments.block) block = static_cast<int32_t>(*arguments.block);

  Session session(invocation.common, stderr);
  if (const int failed = session.Open(); failed != kExitOk) return failed;
  // Communications stay off: ParseGate and ParseBlock only need the station table that Init fills
  // from the file.
  if (const int failed = session.Init(false); failed != kExitOk) return failed;

  TextTable table({"GATE", ">STATION", "IP ADDRESS", "AREA", ">CODE", "KIND", ">OCTAL", ">DECIMAL", ">ITEMS"});
  std::vector<std::string> rejected;
  int exitCode = kExitOk;
  for (const std::string& text : arguments.gates) {
    Gate gate;
    std::string report;
    // Session.Parse sends ParseBlock when block is set, else ParseGate with type. On refusal,
    // report holds the rejection heading built from the text and the driver's messages.
    const int parsed = session.Parse(text, type, block, &gate, &report, text + ": rejected");
    std::string full;
    std::string ignored;
    // The hint is added only when the driver refused the text and the tool's own expansion gives
    // something else. "V2000" is refused, expands to "01V02000", and gains that hint; a refused
    // full text expands to itself and gets none.
    if (parsed != kExitOk && session.Expand(text, &full, &ignored) == kExitOk && full != text) {
      // An HMI sends its texts as they are: only the tool's own commands expand.
      report += "  hint: " + FullTextHint(text, full) + "\n";
    }
    if (parsed == kExitOk) {
      // Both octal and decimal columns come from the same gate.address; the IP address is looked
      // up in the session's station table by the parsed station number.
      table.Add({text, std::to_string(gate.station), session.StationAddress(gate.station), gate.memoryArea->letters,
                 std::to_string(gate.area), gate.IsBit() ? "bit" : "word", Octal(gate.address),
                 std::to_string(gate.address), std::to_string(gate.itemCount)});
    } else {
      // Rejections follow the table, in the order of the gates.
      exitCode = parsed;
      rejected.push_back(report);
    }
  }
  // All accepted gates print first as one table, even when refusals are interleaved with them;
  // rejection reports go to stdout too, after it.
  if (table.rows() > 0) std::fputs(table.Render().c_str(), stdout);
  for (const std::string& lines : rejected) std::fputs(lines.c_str(), stdout);
  return exitCode;
}

CommandRun Declare(OptionSet& options) { return DeclareWith<Arguments>(options, DeclareArguments, Run); }

}  // namespace

// kPlcOptions gives parse the same station and connection options as read, though it opens no
// connection.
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
    "the bit areas and 1 in V unless --type says otherwise. Each GATE goes to the\n"
    "driver exactly as written, as an HMI sends it: the short forms that read, write\n"
    "and poll take (V2000, 3C5) are refused here, with the full text as a hint.",
    kPlcOptions,
    Declare,
};

}  // namespace orndal::tool
