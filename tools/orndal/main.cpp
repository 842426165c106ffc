// orndal: the command-line host of the ORNDAL driver.
#include <cstdio>
#include <string_view>

#include "orndal/version.h"
#include "tools/orndal/command_table.h"
#include "tools/orndal/exit_codes.h"

namespace {

using namespace orndal::tool;

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "Usage: orndal COMMAND [options] [arguments]\n"
               "\n"
               "Loads the ORNDAL driver (liborndal32.so) as an HMI host does and runs its commands.\n"
               "\n"
               "Commands:\n");
  for (const ToolCommand* command : AllCommands()) {
    std::fprintf(out, "  %-9.*s %.*s\n", static_cast<int>(command->name.size()), command->name.data(),
                 static_cast<int>(command->summary.size()), command->summary.data());
  }
  std::fprintf(out,
               "\n"
               "'orndal COMMAND --help' shows a command's arguments and options;\n"
               "'orndal --version' the version.\n"
               "Exit codes: 0 done, 1 a transfer failed, 2 bad command line, 3 gate rejected,\n"
               "4 no station file, 5 driver or port could not be opened.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    if (argc > 2) {
      if (const ToolCommand* command = FindCommand(argv[2])) {
        PrintCommandHelp(*command, stdout);
        return kExitOk;
      }
    }
    PrintOverview(stdout);
    return kExitOk;
  }
  if (name == "--version") {
    std::printf("orndal %s\n", ORNDAL_VERSION);
    return kExitOk;
  }
  const ToolCommand* command = FindCommand(name);
  if (command == nullptr) {
    return UsageError(nullptr, "unknown command '" + std::string(name) + "'");
  }
  Invocation invocation;
  const int parsed = ParseCommandLine(*command, argc - 2, argv + 2, &invocation);
  if (parsed >= 0) return parsed;
  return command->run(invocation);
}
