#include "tools/orndal/commands/command_table.h"

namespace orndal::tool {
namespace {

// In the order the overview lists them.
const ToolCommand* const kCommands[] = {
    &kInfoCommand,   // commands/info.cpp
    &kStationsCommand,  // commands/stations.cpp
    &kParseCommand,  // commands/parse.cpp
    &kReadCommand,   // commands/read.cpp
    &kWriteCommand,  // commands/write.cpp
    &kPollCommand,   // commands/poll.cpp
    &kServeCommand,  // commands/serve.cpp
    &kSerialCommand, // commands/serial.cpp
    &kDemoCommand,   // commands/demo.cpp
};

}  // namespace

std::span<const ToolCommand* const> AllCommands() { return kCommands; }

const ToolCommand* FindCommand(std::string_view name) {
  for (const ToolCommand* command : kCommands) {
    if (command->name == name) return command;
  }
  return nullptr;
}

}  // namespace orndal::tool
