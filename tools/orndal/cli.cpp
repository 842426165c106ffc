#include "tools/orndal/cli.h"

#include "tools/orndal/exit_codes.h"
#include "tools/orndal/gates.h"

namespace orndal::tool {
namespace {

constexpr CommandOption kCommonOptions[] = {
    {"--vpi", "N", "driver instance number; the station file is ornDAL<N>.int (default 1)"},
    {"--dir", "DIR", "directory of the station file (default: the current directory)"},
    {"--driver", "PATH", "driver library to load (default: the one beside this program)"},
    {"--timeout", "MS", "device time-out in ms passed at Init (default 200; the driver raises values below 50)"},
    {"-v", "", "also show the driver's detail messages (level 8); level 32 is always shown"},
    {"--trace", "", "show every datagram to and from the PLCs on standard error, decoded and in hex"},
    {"--pcap", "FILE", "write every datagram to and from the PLCs to FILE as a pcap capture"},
    {"--help", "", "show this help"},
};

bool LooksLikeNumber(std::string_view text) {
  return text.size() > 1 && text[0] == '-' && text[1] >= '0' && text[1] <= '9';
}

const CommandOption* FindOption(std::span<const CommandOption> options, std::string_view name) {
  for (const CommandOption& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

void PrintOptions(std::span<const CommandOption> options, std::FILE* out) {
  for (const CommandOption& option : options) {
    std::string left = std::string(option.name);
    if (!option.valueName.empty()) left += " " + std::string(option.valueName);
    std::fprintf(out, "  %-18s %.*s\n", left.c_str(), static_cast<int>(option.help.size()), option.help.data());
  }
}

}  // namespace

std::string Invocation::Value(std::string_view name, std::string fallback) const {
  const auto found = options.find(name);
  return found != options.end() ? found->second : fallback;
}

std::optional<int64_t> Invocation::Integer(std::string_view name, int64_t low, int64_t high, int64_t fallback) const {
  const auto found = options.find(name);
  if (found == options.end()) return fallback;
  const std::optional<int64_t> value = ParseUserNumber(found->second);
  if (!value || *value < low || *value > high) {
    UsageError(command, std::string(name) + " takes a number from " + std::to_string(low) + " to " +
                            std::to_string(high) + ", not '" + found->second + "'");
    return std::nullopt;
  }
  return value;
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "orndal: error: %s\n", message.c_str());
  return code;
}

int UsageError(const ToolCommand* command, const std::string& message) {
  std::fprintf(stderr, "orndal: error: %s\n", message.c_str());
  if (command != nullptr) {
    std::fprintf(stderr, "Try 'orndal %.*s --help'.\n", static_cast<int>(command->name.size()), command->name.data());
  } else {
    std::fprintf(stderr, "Try 'orndal --help'.\n");
  }
  return kExitUsage;
}

void PrintCommandHelp(const ToolCommand& command, std::FILE* out) {
  std::fprintf(out, "Usage: orndal %.*s %.*s\n\n", static_cast<int>(command.name.size()), command.name.data(),
               static_cast<int>(command.arguments.size()), command.arguments.data());
  std::fprintf(out, "%.*s\n", static_cast<int>(command.description.size()), command.description.data());
  if (!command.options.empty()) {
    std::fprintf(out, "\nOptions:\n");
    PrintOptions(command.options, out);
  }
  std::fprintf(out, "\nCommon options:\n");
  PrintOptions(kCommonOptions, out);
}

int ParseCommandLine(const ToolCommand& command, int argc, char** argv, Invocation* invocation) {
  invocation->command = &command;
  bool onlyArguments = false;
  for (int i = 0; i < argc; ++i) {
    std::string_view word = argv[i];
    if (onlyArguments || word.empty() || word[0] != '-' || word == "-" || LooksLikeNumber(word)) {
      invocation->arguments.emplace_back(word);
      continue;
    }
    if (word == "--") {
      onlyArguments = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      PrintCommandHelp(command, stdout);
      return kExitOk;
    }
    if (word == "-v" || word == "--verbose") {
      invocation->common.verbose = true;
      continue;
    }
    if (word == "--trace") {
      invocation->common.traffic.text = true;
      continue;
    }
    std::string name(word);
    std::optional<std::string> value;
    if (const size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const CommandOption* option = FindOption(kCommonOptions, name);
    const bool common = option != nullptr;
    if (!common) option = FindOption(command.options, name);
    if (option == nullptr) return UsageError(&command, "unknown option '" + name + "' for 'orndal " + std::string(command.name) + "'");
    if (option->valueName.empty()) {
      if (value) return UsageError(&command, name + " takes no value");
      invocation->options[name] = "";
      continue;
    }
    if (!value) {
      if (i + 1 >= argc) return UsageError(&command, name + " needs a value (" + std::string(option->valueName) + ")");
      value = argv[++i];
    }
    if (!common) {
      invocation->options[name] = *value;
      continue;
    }
    if (name == "--vpi") {
      const std::optional<int64_t> vpi = ParseUserNumber(*value);
      if (!vpi || *vpi < 0 || *vpi > 99999) return UsageError(&command, "--vpi takes an instance number from 0 to 99999, not '" + *value + "'");
      invocation->common.vpi = static_cast<int32_t>(*vpi);
    } else if (name == "--dir") {
      invocation->common.directory = *value;
    } else if (name == "--driver") {
      invocation->common.driver = *value;
    } else if (name == "--pcap") {
      invocation->common.traffic.pcapPath = *value;
    } else if (name == "--timeout") {
      const std::optional<int64_t> timeout = ParseUserNumber(*value);
      if (!timeout || *timeout < 1 || *timeout > 65535) return UsageError(&command, "--timeout takes milliseconds from 1 to 65535, not '" + *value + "'");
      invocation->common.deviceTimeout = static_cast<uint16_t>(*timeout);
    }
  }
  const size_t count = invocation->arguments.size();
  if (count < command.minimumArguments) {
    return UsageError(&command, "'orndal " + std::string(command.name) + "' needs " + std::string(command.arguments));
  }
  if (count > command.maximumArguments) {
    return UsageError(&command, "'orndal " + std::string(command.name) + "' takes no argument '" +
                                    invocation->arguments[command.maximumArguments] + "'");
  }
  return -1;
}

}  // namespace orndal::tool
