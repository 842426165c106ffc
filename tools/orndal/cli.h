// The command line: the command table's records, the options that commands
// share, and what a command declares of its own. CLI11 parses it (in cli.cpp
// only); commands see plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/orndal/host/message_log.h"
#include "tools/orndal/host/station_source.h"
#include "tools/orndal/host/traffic_trace.h"

namespace CLI {
class App;
}

namespace orndal::tool {

// Options that commands share. Which of them a command takes, its record says.
struct CommonOptions {
  int32_t vpi = 1;
  std::string directory = ".";
  bool directoryGiven = false;
  std::vector<StationEntry> stations;  // --station: a private station file instead of --dir
  std::string driver;                  // empty: the driver beside the tool
  uint16_t deviceTimeout = 200;        // milliseconds, passed at Init
  Verbosity verbosity = Verbosity::kNormal;
  TrafficTraceOptions traffic;         // --trace, --pcap FILE
};

// The shared options a command takes, as a set of bits.
enum CommonOption : unsigned {
  kVpiOption = 1u << 0,       // --vpi N
  kStationFileOptions = 1u << 1,  // --dir DIR, --station NN=ADDRESS
  kTimeoutOption = 1u << 2,   // --timeout MS
  kDriverOption = 1u << 3,    // --driver PATH
  kTrafficOptions = 1u << 4,  // --trace, --pcap FILE
  // Commands that talk to PLCs take all of them.
  kPlcOptions = kVpiOption | kStationFileOptions | kTimeoutOption | kDriverOption | kTrafficOptions,
};

// What a command declares of its own: its options and arguments, bound to
// variables of the command's that hold them once the line is parsed.
class OptionSet {
 public:
  explicit OptionSet(CLI::App* app) : app_(app) {}
  void Flag(const std::string& names, const std::string& help, bool* target);
  void Text(const std::string& name, const std::string& valueName, const std::string& help,
            std::optional<std::string>* target);
  // A whole number from `low` to `high`, decimal, 0x or 0b.
  void Integer(const std::string& name, const std::string& valueName, const std::string& help, int64_t low,
               int64_t high, std::optional<int64_t>* target);
  // The command's arguments; at least `minimum` of them.
  void Arguments(const std::string& valueName, const std::string& help, std::vector<std::string>* target,
                 size_t minimum);

 private:
  CLI::App* app_;
};

struct Invocation;

struct ToolCommand {
  std::string_view name;
  std::string_view arguments;    // "GATE... [--block N]"
  std::string_view summary;      // one line, for the overview
  std::string_view description;  // shown by --help
  unsigned commonOptions;        // CommonOption bits
  void (*declare)(OptionSet& options);
  int (*run)(Invocation& invocation);
};

struct Invocation {
  const ToolCommand* command = nullptr;
  CommonOptions common;
};

// Parses the command line and runs the command; returns the exit code.
int RunCommandLine(int argc, char** argv);

// "orndal: error: ..." on standard error; returns `code`.
int Fail(int code, const std::string& message);
// A usage error, with the way to the command's help.
int UsageError(const ToolCommand* command, const std::string& message);

}  // namespace orndal::tool
