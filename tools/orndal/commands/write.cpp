// orndal write: Init, parse, Write (command 7), Shutdown.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver/shared/transfer_limits.h"
#include "tools/orndal/commands/command_table.h"
#include "tools/orndal/commands/gate_arguments.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/gates/typed_gate.h"
#include "tools/orndal/host/gate_preparation.h"
#include "tools/orndal/host/session.h"
#include "tools/orndal/output/text_table.h"

namespace orndal::tool {
namespace {

// The positional words, gate text first and then each value as typed, plus the optional --type
// text; Run reads both.
struct Arguments {
  std::vector<std::string> words;  // GATE VALUE...
  std::optional<std::string> type;
};

// Registers the positional words and --type into the Arguments that Run later receives.
void DeclareArguments(OptionSet& options, Arguments& arguments) {
  options.Arguments("GATE VALUE",
                    "the gate, as for read (GATE:N and GATE:TYPE too), then one value or several (a block)",
                    &arguments.words, 2);
  options.Text("--type", "T", "the values' type: " + ValueTypeNames() + " (default u16)", &arguments.type);
}

int Run(Invocation& invocation, const Arguments& arguments) {
  // Guards arguments.words[0] and the value loop below: with fewer than two words there is no
  // gate, or no value to write.
  if (arguments.words.size() < 2) return UsageError(invocation.command, "'orndal write' needs GATE VALUE...");
  const std::string& text = arguments.words[0];
  std::vector<GateArgument> gateArguments;
  std::optional<ValueType> optionType;
  // Only the gate text goes through the gate parser, as a one-element list, and front() below
  // reads the entry it parsed. Any code other than kExitOk is already the exit code.
  if (const int bad = ParseGateArguments(invocation.command->name, {text}, arguments.type, &gateArguments, &optionType);
      bad != kExitOk) {
    return bad;
  }
  const GateArgument& gateArgument = gateArguments.front();
  TypeSource source = TypeSource::kDefault;
  // TypeOf settles the type from GATE:TYPE, --type or the default, and records in source which one
  // decided; source is passed on to PrepareWriteGate.
  const ValueType type = TypeOf(gateArgument, optionType, &source);
  // A type whose InfoOf reports zero words is the text type: the number of words comes from the
  // text, not from the type.
  const bool ascii = InfoOf(type).words == 0;
  // values counts typed values, not words: V2000:f32 1.5 gives values 1 but two words.
  const int32_t values = static_cast<int32_t>(arguments.words.size() - 1);
  // The count says how many values follow; for ascii, as for read, how many words the text fills.
  if (gateArgument.count && !ascii && *gateArgument.count != values) {
    return UsageError(invocation.command, text + " takes " + std::to_string(*gateArgument.count) +
                                              (*gateArgument.count == 1 ? " value" : " values") + ", not " +
                                              std::to_string(values) + ": give as many as the count says");
  }
  std::vector<uint16_t> words;
  for (size_t i = 1; i < arguments.words.size(); ++i) {
    std::string error;
    // Each value encodes to one or more 16-bit words, appended in order. An empty result means
    // EncodeValue failed and filled error, and the first bad value ends the command.
    const std::vector<uint16_t> encoded = EncodeValue(type, arguments.words[i], &error);
    if (encoded.empty()) return UsageError(invocation.command, error);
    words.insert(words.end(), encoded.begin(), encoded.end());
  }
  // For ascii with a count, text longer than the count is refused and shorter text is padded with
  // zero words: text that encodes to 3 words under V2000:4:ascii gets one zero word appended.
  if (gateArgument.count && ascii) {
    const size_t room = static_cast<size_t>(*gateArgument.count);
    if (words.size() > room) {
      return UsageError(invocation.command, "the text takes " + std::to_string(words.size()) + " words; " + text +
                                                " holds " + std::to_string(room));
    }
    words.resize(room, 0);  // the rest of the words: NUL characters
  }
  // The cap applies to the total word count of any write. It is checked before a session opens, so
  // an oversize write never reaches the driver.
  if (words.size() > static_cast<size_t>(kLongestBitBlock)) {
    return UsageError(invocation.command,
                      "at most " + std::to_string(kLongestBitBlock) + " elements go in one write");
  }

  // Open and then Init(true) must both succeed before the gate is prepared or written; each
  // returns its own exit code on failure.
  Session session(invocation.common, stderr);
  if (const int failed = session.Open(); failed != kExitOk) return failed;
  if (const int failed = session.Init(true); failed != kExitOk) return failed;
  session.ShowProgressOnStderr();

  // One value of one word is a single gate; anything more is a block.
  TypedGate typed;
  std::string report;
  // Both the value count and the word count go in, so the preparation can tell a single gate from
  // a block. On rejection, the report goes to stderr and its code is returned.
  if (const int rejected = PrepareWriteGate(session, gateArgument.gate, type, source, values,
                                            static_cast<int32_t>(words.size()), &typed, &report);
      rejected != kExitOk) {
    std::fputs(report.c_str(), stderr);
    return rejected;
  }
  // Only the prepared gate knows whether its area is a bit area, so the 0-or-1 check waits until
  // here. arguments.words[i + 1] skips the gate text to name the typed value.
  if (typed.gate.IsBit()) {
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] > 1) {
        return UsageError(invocation.command, typed.gate.ElementName(static_cast<int>(i)) +
                                                  " is a bit: it takes 0 or 1, not " + arguments.words[i + 1]);
      }
    }
  }

  const TransferOutcome outcome = session.Write(typed.gate, words);
  // Any nonzero result goes to ReportTransferFailure, whose return value becomes the exit code.
  if (outcome.result != 0) return session.ReportTransferFailure(typed.gate, true, outcome, stderr);
  // Quiet mode prints nothing to stdout after a successful write.
  if (invocation.common.verbosity == Verbosity::kQuiet) return kExitOk;

  TextTable table({"GATE", "ELEMENT", ">WRITTEN", "HEX"});
  // One row per value, not per word: Decode and RawHex pick each value's words out of words by its
  // index.
  for (int32_t value = 0; value < typed.values; ++value) {
    table.Add({typed.gate.text, typed.ElementOf(value), typed.Decode(words, value).text, typed.RawHex(words, value)});
  }
  std::fputs(table.Render().c_str(), stdout);
  return kExitOk;
}

// DeclareWith ties DeclareArguments and Run to one Arguments instance.
CommandRun Declare(OptionSet& options) { return DeclareWith<Arguments>(options, DeclareArguments, Run); }

}  // namespace

// The write command's table entry: name, synopsis, summary, long help, the PLC option set, and
// Declare, which wires the command's options to Run.
const ToolCommand kWriteCommand = {
    "write",
    "GATE[:N][:TYPE] VALUE... [--type T]",
    "write values to a gate (Init, ParseGate or ParseBlock, Write, Shutdown)",
    "Sends Init with communications on, parses GATE, writes the values with Write\n"
    "(command 7), and shuts the instance down. One VALUE of one word writes the\n"
    "single gate; several values, or a 32-bit one, write a block from GATE on\n"
    "(ParseBlock). GATE may be short, as for read: V2000, 3C5.\n"
    "\n"
    "GATE:TYPE gives the values' type for this gate, as --type does (V2000:f32 1.5);\n"
    "GATE:N says how many values follow, and the tool refuses any other number\n"
    "(V2000:3 1 2 3). For ascii N is the words the text fills, the rest with NUL\n"
    "characters, as read V2000:N:ascii shows them.\n"
    "\n"
    "Values are decimal unless written with 0x (hexadecimal) or 0b (binary); a\n"
    "leading zero does not make a number octal. --type says what they are: u16\n"
    "(default, 0 to 65535), s16 (-32768 to 32767), hex, bin, bcd (0 to 9999), u32,\n"
    "s32, bcd32 (0 to 99999999) and f32 (3.25, -1.5e3) over two words, low word at\n"
    "the lower address, or ascii (a text, two characters a word). Bits take 0 or 1,\n"
    "and no type: a type named for a bit gate is refused. A single bit is written\n"
    "by the driver as a read of its byte, the change, and a write of the byte.\n"
    "Ctrl-C ends the command at once (exit 130): a request reached the PLC whole or\n"
    "not at all.",
    kPlcOptions,
    Declare,
};

}  // namespace orndal::tool
