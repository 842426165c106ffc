// orndal read: Init, parse, Read (command 5), Shutdown.
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/shared/transfer_limits.h"
#include "tools/orndal/commands/command_table.h"
#include "tools/orndal/commands/gate_arguments.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/gates/typed_gate.h"
#include "tools/orndal/host/gate_preparation.h"
#include "tools/orndal/host/session.h"
#include "tools/orndal/output/output.h"
#include "tools/orndal/output/text_table.h"

namespace orndal::tool {
namespace {

// Block and type apply to every gate that names none of its own, with GATE:N and GATE:TYPE.
struct Arguments {
  std::vector<std::string> gates;
  std::optional<int64_t> block;
  std::optional<std::string> type;
};

void DeclareArguments(OptionSet& options, Arguments& arguments) {
  options.Arguments("GATE", "a gate, as 01V02000, V2000, X17 or 3C5; GATE:N and GATE:TYPE as for poll",
                    &arguments.gates, 1);
  options.Integer("--block", "N", "read N values from each GATE on (a block gate)", 1, kLongestBitBlock, &arguments.block);
  options.Text("--type", "T", "show V words as T: " + ValueTypeNames() + " (default u16)", &arguments.type);
}

// Gate arguments are checked before the driver opens, and every gate is prepared before any is
// read, so a rejected gate stops the command before any PLC traffic.
int Run(Invocation& invocation, const Arguments& arguments) {
  std::optional<ValueType> type;
  std::vector<GateArgument> gateArguments;
  if (const int bad = ParseGateArguments(invocation.command->name, arguments.gates, arguments.type, &gateArguments, &type);
      bad != kExitOk) {
    return bad;
  }
  const std::optional<int32_t> block =
      arguments.block ? std::optional<int32_t>(static_cast<int32_t>(*arguments.block)) : std::nullopt;

  Session session(invocation.common, stderr);
  if (const int failed = session.Open(); failed != kExitOk) return failed;
  // Communications on: unlike parse, this Init connects to the stations, because Read must reach
  // them.
  if (const int failed = session.Init(true); failed != kExitOk) return failed;
  // Progress, such as each retry attempt, goes to stderr so that stdout carries only the values.
  session.ShowProgressOnStderr();
  std::vector<TypedGate> gates;
  for (const GateArgument& gateArgument : gateArguments) {
    TypedGate gate;
    std::string report;
    // The first rejected gate ends the command with its report; gates after it are not even
    // prepared.
    if (const int rejected = PrepareTypedGate(session, gateArgument, block, type, &gate, &report); rejected != kExitOk) {
      std::fputs(report.c_str(), stderr);
      return rejected;
    }
    gates.push_back(gate);
  }

  // Quiet output is the bare values, one per line, with no header or element column.
  const bool quiet = invocation.common.verbosity == Verbosity::kQuiet;
  TextTable table({"GATE", "ELEMENT", ">VALUE", "HEX"});
  std::string bare;
  int exitCode = kExitOk;
  // A station that let every attempt time out would cost each of its other
  // gates the same 20 waits: they are not tried.
  std::set<int32_t> silentStations;
  for (const TypedGate& typed : gates) {
    // A station already marked silent has its gate reported as not tried, and that report sets the
    // exit status without a read.
    if (silentStations.count(typed.gate.station) != 0) {
      exitCode = session.ReportNotTried(typed.gate, false, stderr);
      continue;
    }
    std::vector<uint16_t> words;
    const TransferOutcome outcome = session.Read(typed.gate, &words);
    // Any nonzero result skips decoding this gate. The station is marked silent only when every
    // attempt timed out, so other failures still let its later gates be tried.
    if (outcome.result != 0) {
      exitCode = session.ReportTransferFailure(typed.gate, false, outcome, stderr);
      if (outcome.EveryAttemptTimedOut()) silentStations.insert(typed.gate.station);
      continue;
    }
    // Each gate yields typed.values rows from one read; Decode picks the words of value index
    // value. A warning, such as a BCD digit above 9, goes to stderr but the row is still shown.
    for (int32_t value = 0; value < typed.values; ++value) {
      const DecodedValue shown = typed.Decode(words, value);
      if (!shown.warning.empty()) {
        PrintWarning(stderr, typed.ElementOf(value) + " holds " + shown.warning);
      }
      table.Add({typed.gate.text, typed.ElementOf(value), shown.text, typed.RawHex(words, value)});
      bare += shown.text + "\n";
    }
  }
  // Output is written once, after all gates, so failure reports on stderr come before any value.
  // Quiet prints the bare text even when it is empty; otherwise an empty table prints nothing.
  std::fputs(quiet ? bare.c_str() : table.rows() > 0 ? table.Render().c_str() : "", stdout);
  return exitCode;
}

CommandRun Declare(OptionSet& options) { return DeclareWith<Arguments>(options, DeclareArguments, Run); }

}  // namespace

// The help text gives the retry cost (20 attempts, 100 ms apart) that motivates skipping silent
// stations.
const ToolCommand kReadCommand = {
    "read",
    "GATE... [--block N] [--type T]",
    "read gates from their PLCs (Init, ParseGate or ParseBlock, Read, Shutdown)",
    "Sends Init with communications on, parses each GATE, reads it with Read\n"
    "(command 5), and shuts the instance down. Prints one row per value: the full\n"
    "gate text sent, the element, the value and the raw words in hexadecimal.\n"
    "\n"
    "A gate may leave out the station (then station 01, or the only station\n"
    "configured) and the zero padding: V2000 is 01V02000, 3C5 is 03C0005. Element\n"
    "numbers are octal, as on the PLC.\n"
    "\n"
    "--type shows V words as: u16 (default), s16, hex, bin, bcd (four digits; a word\n"
    "with a digit above 9 is shown as hex with a warning), u32, s32, bcd32 or f32\n"
    "(two words, the low word at the lower address: f32 at V2000 takes V2000 and\n"
    "V2001), or ascii (two characters a word, the first in the low byte). Bits are\n"
    "0 or 1: a type named for a bit gate is refused.\n"
    "--block N reads N values from GATE on (ParseBlock): up to 128 V words, or a\n"
    "multiple of 8 bits from an element whose octal number ends in 0. GATE:N and\n"
    "GATE:TYPE (V2000:4:f32) set both for one gate.\n"
    "\n"
    "A station that does not answer costs the driver's 20 attempts, 100 ms apart,\n"
    "each waiting for the device time-out (--timeout); the tool shows each attempt.\n"
    "Once every attempt at one of its gates has timed out, the station's other\n"
    "gates in the command are reported as not read, without trying them; the\n"
    "gates of other stations are still read.\n"
    "Ctrl-C ends the command at once (exit 130): nothing is lost at the PLC.",
    kPlcOptions,
    Declare,
};

}  // namespace orndal::tool
