// The command line: the command table's records, the options every command
// takes, and parsing one command's arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/orndal/traffic_trace.h"

namespace orndal::tool {

struct CommandOption {
  std::string_view name;       // "--block"
  std::string_view valueName;  // "N"; empty for a flag
  std::string_view help;
};

struct Invocation;

struct ToolCommand {
  std::string_view name;
  std::string_view arguments;    // "GATE [--block N]"
  std::string_view summary;      // one line, for the overview
  std::string_view description;  // shown by --help
  std::span<const CommandOption> options;
  size_t minimumArguments;
  size_t maximumArguments;
  int (*run)(Invocation& invocation);
};

// Options that every command takes.
struct CommonOptions {
  int32_t vpi = 1;
  std::string directory = ".";
  std::string driver;            // empty: the driver beside the tool
  uint16_t deviceTimeout = 200;  // milliseconds, passed at Init
  bool verbose = false;
  TrafficTraceOptions traffic;  // --trace, --pcap FILE
};

struct Invocation {
  const ToolCommand* command = nullptr;
  CommonOptions common;
  std::vector<std::string> arguments;
  std::map<std::string, std::string, std::less<>> options;  // the command's own, by name

  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
  std::string Value(std::string_view name, std::string fallback = "") const;
  // The option's value as an integer from `low` to `high` (decimal, 0x, 0
  // octal); `fallback` when it is not given. On a bad value, says so and
  // returns empty.
  std::optional<int64_t> Integer(std::string_view name, int64_t low, int64_t high, int64_t fallback) const;
};

// Parses the arguments after the command name. Returns -1 when the command is
// to run, otherwise the exit code (0 after --help, kExitUsage after an error,
// which is reported on standard error).
int ParseCommandLine(const ToolCommand& command, int argc, char** argv, Invocation* invocation);

void PrintCommandHelp(const ToolCommand& command, std::FILE* out);

// "orndal: error: ..." on standard error; returns `code`.
int Fail(int code, const std::string& message);
// A usage error, with the way to the command's help.
int UsageError(const ToolCommand* command, const std::string& message);

}  // namespace orndal::tool
