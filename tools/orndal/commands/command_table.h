// Every command of the tool, by name. Each command's code, help text and
// options are in <name>.cpp beside this file.
#pragma once

#include <span>
#include <string_view>

#include "tools/orndal/commands/command.h"

namespace orndal::tool {

extern const ToolCommand kInfoCommand;
extern const ToolCommand kStationsCommand;
extern const ToolCommand kParseCommand;
extern const ToolCommand kReadCommand;
extern const ToolCommand kWriteCommand;
extern const ToolCommand kPollCommand;
extern const ToolCommand kServeCommand;
extern const ToolCommand kSerialCommand;
extern const ToolCommand kDemoCommand;

std::span<const ToolCommand* const> AllCommands();
const ToolCommand* FindCommand(std::string_view name);

}  // namespace orndal::tool
