// orndal serial: the serial line commands SerialOpen, SerialReconfigure and
// SerialClose, run in order on one instance.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/orndal/commands/command_table.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/host/session.h"

namespace orndal::tool {
namespace {

// One set of line settings serves every open and reconfigure step; the steps differ only in action
// and port.
struct Arguments {
  std::vector<std::string> steps;
  std::optional<int64_t> baud, bits, lines, hold;
  std::optional<std::string> parity, stop;
};

void DeclareArguments(OptionSet& options, Arguments& arguments) {
  options.Arguments("STEP", "open PORT, reconfigure PORT or close", &arguments.steps, 1);
  // The ranges here make ReadSettings' narrowing exact: the baud rate fits uint16, bits fit uint8,
  // and lines fit uint16.
  options.Integer("--baud", "N", "baud rate, up to 65535 (default 9600)", 1, 65535, &arguments.baud);
  options.Integer("--bits", "N", "data bits, 5 to 8 (default 8)", 5, 8, &arguments.bits);
  options.Text("--parity", "P", "none, odd, even, mark or space (default none)", &arguments.parity);
  options.Text("--stop", "S", "stop bits: 1, 1.5 or 2 (default 1)", &arguments.stop);
  options.Integer("--lines", "FLAGS", "DTR and RTS control flags of the context (default 0: both off)", 0, 0xFFFF,
                  &arguments.lines);
  options.Integer("--hold", "MS", "keep the port open this long after the last step (default 0)", 0, 3600000,
                  &arguments.hold);
}

// Parity holds an index into none, odd, even, mark, space (0 to 4). Stop holds 0, 1 or 2 for 1,
// 1.5 or 2 stop bits, the codes put into the driver's structures.
struct LineSettings {
  uint16_t baud = 9600;
  uint8_t bits = 8;
  uint8_t parity = 0;
  uint8_t stop = 0;
  uint16_t lines = 0;
};

// Returns nullopt after printing the usage error, so the caller only maps it to kExitUsage.
std::optional<LineSettings> ReadSettings(const Invocation& invocation, const Arguments& arguments) {
  LineSettings settings;
  settings.baud = static_cast<uint16_t>(arguments.baud.value_or(9600));
  settings.bits = static_cast<uint8_t>(arguments.bits.value_or(8));
  settings.lines = static_cast<uint16_t>(arguments.lines.value_or(0));

  const std::string parities[] = {"none", "odd", "even", "mark", "space"};
  const std::string parity = arguments.parity.value_or("none");
  bool known = false;
  // The position of the matching name is the parity code: "even" gives 2. The five names differ,
  // so at most one matches.
  for (uint8_t p = 0; p < 5; ++p) {
    if (parity == parities[p]) settings.parity = p, known = true;
  }
  if (!known) {
    UsageError(invocation.command, "--parity is none, odd, even, mark or space, not '" + parity + "'");
    return std::nullopt;
  }
  const std::string stop = arguments.stop.value_or("1");
  // Stop bits are matched as text, so "1.0" or "2.0" is refused rather than read as a number.
  if (stop == "1") {
    settings.stop = 0;
  } else if (stop == "1.5") {
    settings.stop = 1;
  } else if (stop == "2") {
    settings.stop = 2;
  } else {
    UsageError(invocation.command, "--stop is 1, 1.5 or 2, not '" + stop + "'");
    return std::nullopt;
  }
  return settings;
}

// Builds the usual short form: COM1 at 19200 baud, 8 bits, odd parity and 1 stop bit gives "COM1
// 19200 8O1". The indexing relies on ReadSettings having kept parity at 0 to 4 and stop at 0 to 2.
std::string Describe(const std::string& port, const LineSettings& s) {
  static const char kParity[] = "NOEMS";
  static const char* const kStop[] = {"1", "1.5", "2"};
  return port + " " + std::to_string(s.baud) + " " + std::to_string(s.bits) + kParity[s.parity] + kStop[s.stop];
}

// Close steps carry an empty port; open and reconfigure always carry the word after them.
struct Step {
  std::string action;
  std::string port;
};

// All step words are checked before the driver opens, so a bad step or port name is refused
// without touching any port.
int Run(Invocation& invocation, const Arguments& arguments) {
  std::vector<Step> steps;
  const auto& words = arguments.steps;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "close") {
      steps.push_back({"close", ""});
    } else if (words[i] == "open" || words[i] == "reconfigure") {
      // Open and reconfigure take the next word as their port, so "open COM1 close" is two steps,
      // while "open" as the last word is an error.
      if (i + 1 >= words.size()) return UsageError(invocation.command, words[i] + " needs a PORT");
      const std::string& port = words[++i];
      // A name shorter than ORNDAL_PORT_NAME_SIZE leaves at least one zero byte after it in the
      // fixed-size portName buffers it is copied into.
      if (port.empty() || port.size() >= ORNDAL_PORT_NAME_SIZE) {
        return UsageError(invocation.command, "a port name has 1 to " + std::to_string(ORNDAL_PORT_NAME_SIZE - 1) +
                                                  " characters: '" + port + "'");
      }
      // Here i already points at the port, so words[i - 1] is the action word.
      steps.push_back({words[i - 1], port});
    } else {
      return UsageError(invocation.command, "unknown step '" + words[i] + "': open PORT, reconfigure PORT or close");
    }
  }
  // Settings are read after the steps, so a bad step word is reported before a bad --parity or
  // --stop.
  const std::optional<LineSettings> settings = ReadSettings(invocation, arguments);
  const int64_t hold = arguments.hold.value_or(0);
  if (!settings) return kExitUsage;

  Session session(invocation.common, stderr);
  if (const int failed = session.Open(); failed != kExitOk) return failed;
  // No Init is sent: the serial commands run on the freshly opened instance with its context.
  DriverInstance& instance = session.instance();
  DriverContext& context = *instance.context();
  // The host's part of the serial settings: the driver never writes lineFlags.
  context.serialPort.lineFlags = settings->lines;

  int exitCode = kExitOk;
  // Each step prints its padded name and the driver's result, and on success whether serialHandle
  // shows a port open. A failure sets kExitSetupFailed but the remaining steps still run.
  auto report = [&](const std::string& what, int32_t result) {
    std::printf("%-44s result %d%s\n", what.c_str(), result,
                result == 0 ? (context.serialHandle != 0 ? ", port open" : ", no port open") : ", failed");
    if (result != 0) exitCode = kExitSetupFailed;
  };
  for (const Step& step : steps) {
    if (step.action == "open") {
      // SerialOpen takes its settings from the context, where the host puts them.
      SerialPortConfig& port = context.serialPort;
      // The name buffer is zeroed first, so a shorter name after a longer one in an earlier open
      // leaves no old characters behind.
      std::memset(port.portName, 0, sizeof port.portName);
      std::memcpy(port.portName, step.port.data(), step.port.size());
      port.baudRate = settings->baud;
      port.byteSize = settings->bits;
      port.stopBits = settings->stop;
      port.parity = settings->parity;
      report("SerialOpen " + Describe(step.port, *settings), instance.SerialOpen());
    } else if (step.action == "reconfigure") {
      // Value-initialising params zeroes portName, so the copied name ends in zero without a
      // memset.
      SerialReconfigureParams params{};
      std::memcpy(params.portName, step.port.data(), step.port.size());
      params.baudRate = settings->baud;
      params.byteSize = settings->bits;
      params.stopBits = settings->stop;
      params.parity = settings->parity;
      report("SerialReconfigure " + Describe(step.port, *settings), instance.SerialReconfigure(params));
    } else {
      report("SerialClose", instance.SerialClose());
    }
  }
  // The hold only waits while a port is open; after a failed open or a final close it returns at
  // once.
  if (hold > 0 && context.serialHandle != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
  }
  // A port left open by the steps is closed here, and a failure of this close also sets the exit
  // status.
  if (context.serialHandle != 0) report("SerialClose (the port is left open no longer)", instance.SerialClose());
  return exitCode;
}

CommandRun Declare(OptionSet& options) { return DeclareWith<Arguments>(options, DeclareArguments, Run); }

}  // namespace

// Only kVpiOption and kDriverOption apply: serial needs an instance number and a driver, but no
// station file.
const ToolCommand kSerialCommand = {
    "serial",
    "STEP... [--baud N] [--bits N] [--parity P] [--stop S] [--lines FLAGS] [--hold MS]",
    "open, reconfigure and close a serial port through the driver",
    "Runs the steps in order on one instance and prints each command's result:\n"
    "  open PORT         put PORT and the line settings into the context, SerialOpen\n"
    "  reconfigure PORT  SerialReconfigure with PORT and the line settings\n"
    "  close             SerialClose\n"
    "A port still open after the last step is closed. PORT is a device name of at\n"
    "most 11 characters: COM1 (the first serial port), ttyUSB0, /dev/pts/3, or NUL,\n"
    "the null device, which opens without settings.\n"
    "\n"
    "Example: orndal serial open COM1 --baud 19200 --parity odd reconfigure COM2 close",
    kVpiOption | kDriverOption,
    Declare,
};

}  // namespace orndal::tool
