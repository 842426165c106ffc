// Every command of the tool, by name. Each command's code, help text and
// options are in commands/<name>.cpp.
#pragma once

#include <span>
#include <string_view>

#include "tools/orndal/cli.h"

namespace orndal::tool {

extern const CommandSpec kInfoCommand;
extern const CommandSpec kStationsCommand;
extern const CommandSpec kParseCommand;
extern const CommandSpec kReadCommand;
extern const CommandSpec kWriteCommand;
extern const CommandSpec kPollCommand;
extern const CommandSpec kSerialCommand;
extern const CommandSpec kDemoCommand;

std::span<const CommandSpec* const> AllCommands();
const CommandSpec* FindCommand(std::string_view name);

}  // namespace orndal::tool
