// The command line: parses it against the command table and runs the command,
// and describes it, for the help and the man page alike.
#pragma once

#include <string>
#include <vector>

namespace orndal::tool {

struct ToolCommand;

// Parses the command line and runs the command; returns the exit code.
int RunCommandLine(int argc, char** argv);

// An option as the help shows it.
struct OptionText {
  std::vector<std::string> names;  // "-v", "--verbose"
  std::string valueName;           // "N", or empty for a flag
  std::string help;
  std::string Names() const;  // "-v, --verbose"
};

// A command with the texts of its own options and of the shared ones it takes.
struct CommandText {
  const ToolCommand* command;
  std::vector<OptionText> own;
  std::vector<OptionText> common;
};

// Every command of the table, in its order.
std::vector<CommandText> DescribeCommands();
// Every shared option, in the order the commands' help lists them.
std::vector<OptionText> DescribeCommonOptions();

}  // namespace orndal::tool
