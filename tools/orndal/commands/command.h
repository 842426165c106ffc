// A command of the tool as the command line knows it: its record (name,
// help, which shared options it takes) and what it declares of its own. Each
// run of the command line gives every command a fresh object for its options,
// so that nothing of one run is left over for the next. CLI11 parses the line
// (in cli.cpp only); commands see plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/orndal/host/session_settings.h"
#include "tools/orndal/output/output.h"

namespace CLI {
class App;
}

namespace orndal::tool {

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

class CommandLineParser;

// What a command declares of its own: its options and arguments, bound to
// variables of the command's options object that hold them once the line is
// parsed.
class OptionSet {
 public:
  OptionSet(CLI::App* app, CommandLineParser* parser) : app_(app), parser_(parser) {}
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
  CommandLineParser* parser_;
};

struct ToolCommand;

struct Invocation {
  const ToolCommand* command = nullptr;
  SessionSettings common;  // the shared options' values
};

// A command run with the options that its declaration bound.
using CommandRun = std::function<int(Invocation& invocation)>;

struct ToolCommand {
  std::string_view name;
  std::string_view arguments;    // "GATE... [--block N]"
  std::string_view summary;      // one line, for the overview
  std::string_view description;  // shown by --help
  unsigned commonOptions;        // CommonOption bits
  // Makes the command's options object, declares its options on `options`,
  // and returns the run that reads them.
  CommandRun (*declare)(OptionSet& options);
};

// A command's declaration for an options object of type `Arguments`:
// `declare` binds its members, `run` runs with them.
template <typename Arguments>
CommandRun DeclareWith(OptionSet& options, void (*declare)(OptionSet&, Arguments&),
                       int (*run)(Invocation&, const Arguments&)) {
  auto arguments = std::make_shared<Arguments>();
  declare(options, *arguments);
  return [arguments, run](Invocation& invocation) { return run(invocation, *arguments); };
}

// A usage error of `command` (of none: the overview), with the way to its help.
inline int UsageError(const ToolCommand* command, const std::string& message) {
  return UsageError(command != nullptr ? command->name : std::string_view(), message);
}

}  // namespace orndal::tool
