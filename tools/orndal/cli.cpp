/*
 * Builds the tool's command line on CLI11 and runs the command it names. CommandLine makes one
 * subcommand for each entry of the command table: the entry's declare adds its own options through
 * OptionSet, and AddCommonOptions adds the shared ones its record asks for. CLI11 stores option
 * texts in a CommandLineParser, whose checks run only after the whole line has parsed, so range,
 * station and file errors use the tool's own wording. RunCommandLine handles "help", turns CLI11's
 * parse errors into usage errors and then calls the chosen command's run. HelpFormatter replaces
 * CLI11's help layout, and the Describe functions return the same option texts that help shows.
 */
#include "tools/orndal/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "orndal/version.h"
#include "tools/orndal/commands/command_table.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/gates/typed_value.h"
#include "tools/orndal/host/traffic_trace.h"
#include "tools/orndal/output/output.h"

namespace orndal::tool {
namespace {

// Group names double as keys: help and the Describe functions select options by matching these
// strings exactly.
constexpr char kOwnGroup[] = "Options";
constexpr char kCommonGroup[] = "Common options";

// `target` is written only when the text parses and lies in range. For example, --timeout with
// "0", low 1 and high 65535 gives "--timeout takes a number from 1 to 65535, not '0'".
std::string NumberCheck(const std::string& name, const std::string& text, int64_t low, int64_t high,
                        std::optional<int64_t>* target) {
  const std::optional<int64_t> value = ParseInteger(text);
  if (!value || *value < low || *value > high) {
    return name + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" + text + "'";
  }
  *target = value;
  return "";
}

// Help text starts at column 25 and wraps before column 80.
constexpr size_t kHelpWidth = 80;
constexpr size_t kHelpIndent = 25;

// "  --name VALUE" and its help, the help's words wrapped within the width.
std::string Wrapped(const std::string& left, const std::string& help) {
  std::string out = left;
  size_t column = left.size();
  // A left part of 25 characters or more puts the help on the next line. "  --timeout MS" is 14
  // characters, so its help is padded out to column 25 on the same line.
  if (column + 1 > kHelpIndent) {
    out += "\n";
    column = 0;
  }
  std::string word;
  auto put = [&] {
    if (word.empty()) return;
    // Only words after the first one on a help line can wrap. A word longer than 55 characters
    // therefore overflows the width instead of leaving an empty line.
    if (column > kHelpIndent && column + 1 + word.size() > kHelpWidth) {
      out += "\n";
      column = 0;
    }
    // After a line break `column` is 0, so the word is padded out to the indent; on a line already
    // at or past the indent, a single space separates words.
    if (column < kHelpIndent) {
      out += std::string(kHelpIndent - column, ' ');
      column = kHelpIndent;
    } else {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    word.clear();
  };
  // Only spaces split words, and runs of spaces give empty words that `put` skips. Other
  // characters, newlines included, stay inside a word.
  for (char c : help) {
    if (c == ' ') {
      put();
    } else {
      word += c;
    }
  }
  put();
  return out + "\n";
}

// Joins two words so that Filled never breaks a line between them. It turns back into a real space
// after the split, and it has the same width as a space.
constexpr char kUnbreakableSpace = '\x01';

// `text` in lines of at most `width` columns, broken at spaces only.
std::string Filled(const std::string& text, size_t width) {
  std::string out;
  size_t column = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    std::replace(word.begin(), word.end(), kUnbreakableSpace, ' ');
    // The first word of a line never wraps, so a word wider than `width` stands on a line of its
    // own. Each single space is kept as a separator, so doubled spaces survive.
    if (column > 0 && column + 1 + word.size() > width) {
      out += "\n";
      column = 0;
    }
    if (column > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    start = end + 1;
  }
  return out + "\n";
}

// "Exit codes: 0 done, 1 a transfer failed, ...": a code stays on the line of
// its meaning's first word.
std::string ExitCodesSentence() {
  std::string out;
  for (const ExitCodeMeaning& exit : kExitCodeMeanings) {
    // Each code is joined to its meaning's first word by kUnbreakableSpace, for example "0" with
    // "done", so that Filled keeps them together on one line.
    out += (out.empty() ? "Exit codes: " : ", ") + std::to_string(exit.code) + kUnbreakableSpace +
           std::string(exit.meaning);
  }
  return out + ".";
}

// The options of `group` as help shows them, in the order declared.
std::vector<OptionText> OptionTexts(const CLI::App& app, const std::string& group) {
  std::vector<OptionText> texts;
  for (const CLI::Option* option : app.get_options()) {
    // Positional arguments and options of other groups are left out. Short names come before long
    // ones, giving for example "-v, --verbose".
    if (option->get_group() != group || option->get_positional()) continue;
    OptionText& text = texts.emplace_back();
    for (const std::string& name : option->get_snames()) text.names.push_back("-" + name);
    for (const std::string& name : option->get_lnames()) text.names.push_back("--" + name);
    text.valueName = option->get_option_text();
    text.help = option->get_description();
  }
  return texts;
}

// Help in the tool's own layout: usage, description, then each group of
// options with its value names.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    // An app whose name matches no command, such as the top-level "orndal", gets the overview.
    const ToolCommand* command = FindCommand(app->get_name());
    if (command == nullptr) return Overview();
    std::string out = "Usage: orndal " + std::string(command->name) + " " + std::string(command->arguments) + "\n\n" +
                      std::string(command->description) + "\n";
    // Own options are listed before common ones. A group with no options is left out together with
    // its heading.
    for (const char* group : {kOwnGroup, kCommonGroup}) {
      std::string lines;
      for (const OptionText& option : OptionTexts(*app, group)) {
        std::string names = option.Names();
        if (!option.valueName.empty()) names += " " + option.valueName;
        lines += Wrapped("  " + names, option.help);
      }
      if (!lines.empty()) out += "\n" + std::string(group) + ":\n" + lines;
    }
    return out;
  }

  static std::string Overview() {
    std::string out =
        "Usage: orndal COMMAND [options] [arguments]\n"
        "\n"
        "Loads the ORNDAL driver (liborndal32.so) as an HMI host does and runs its commands.\n"
        "\n"
        "Commands:\n";
    for (const ToolCommand* command : AllCommands()) {
      // The name and summary are string_views and need not be null-terminated, hence the explicit
      // lengths. Names are padded to 9 columns, and snprintf cuts any line past 255 characters.
      char line[256];
      std::snprintf(line, sizeof line, "  %-9.*s %.*s\n", static_cast<int>(command->name.size()), command->name.data(),
                    static_cast<int>(command->summary.size()), command->summary.data());
      out += line;
    }
    out +=
        "\n"
        "Options go before or after the arguments, in any order.\n"
        "'orndal COMMAND --help' shows a command's arguments and options;\n"
        "'orndal --version' the version.\n" +
        Filled(ExitCodesSentence(), kHelpWidth) +
        "Ctrl-C ends any command at once; ending without Shutdown loses nothing at the PLC.\n";
    return out;
  }
};

void AddVerbosity(CLI::App& app, SessionSettings* common, const char* group) {
  // Both flags write to the same field. Because of `excludes`, CLI11 rejects giving both flags
  // together. The top-level app and each subcommand add these flags over the same settings.
  auto* verbose = app.add_flag_callback("-v,--verbose", [common] { common->verbosity = Verbosity::kVerbose; },
                                        "also show the driver's detail messages (level 8); level 32 is always shown");
  auto* quiet = app.add_flag_callback("-q,--quiet", [common] { common->verbosity = Verbosity::kQuiet; },
                                      "print only results: no driver messages or progress (errors still)");
  verbose->group(group);
  quiet->group(group);
  verbose->excludes(quiet);
}

// "--station 01=A 02=B": each --station takes one station, so 02=B would be
// taken for an operand. Says how to write it, or nothing.
std::string StationWithoutItsOption(int argc, char** argv) {
  // Scans the raw words for a station written as a second value, e.g. "--station 01=A 02=B". Here
  // `next` points at "02=B", which parses as a station, so the hint is returned. Only the first
  // such case is reported, and the parse error text is not used.
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view word = argv[i];
    int next = 0;
    if (word == "--station") {
      next = i + 2;
    } else if (word.starts_with("--station=")) {
      next = i + 1;
    }
    if (next == 0 || next >= argc) continue;
    std::string ignored;
    if (ParseStationOption(argv[next], &ignored)) {
      return "--station takes one station each time: write --station " + std::string(argv[next]) + " for another";
    }
  }
  return "";
}

std::string RequiredText(const ToolCommand& command) {
  return "'orndal " + std::string(command.name) + "' needs " + std::string(command.arguments);
}

}  // namespace

// One parse of the command line: where CLI11 leaves the option values, and
// the checks of those values, run once the whole line is parsed so that every
// message is the tool's own. Each check returns an error text, or nothing.
class CommandLineParser {
 public:
  // A place for an option's text, kept as long as the parser.
  std::string& NewText() { return texts_.emplace_back(); }
  std::vector<std::string>& NewTextList() { return lists_.emplace_back(); }

  // A check of a subcommand's option, run only when that subcommand was given.
  void AddCheck(const CLI::App& app, std::function<std::string()> check) {
    // Holds `app` by reference, so the app must live as long as the checks; CommandLine keeps both
    // side by side. A subcommand that was not given reports nothing.
    checks_.push_back([&app, check = std::move(check)]() -> std::string { return app.parsed() ? check() : ""; });
  }

  // An option that takes a whole number from `low` to `high`, stored once the
  // line is parsed and the number checked.
  void AddNumber(CLI::App& app, const char* group, const std::string& name, const std::string& valueName,
                 const std::string& help, int64_t low, int64_t high, std::function<void(int64_t)> store) {
    std::string& text = NewText();
    auto* option = app.add_option(name, text, help)->option_text(valueName)->group(group);
    // The check only reads the text if the option was given. `store` is called only when
    // NumberCheck accepted the value, and in that case the error is empty.
    AddCheck(app, [option, name, &text, low, high, store]() -> std::string {
      if (option->count() == 0) return "";
      std::optional<int64_t> value;
      const std::string error = NumberCheck(name, text, low, high, &value);
      if (value) store(*value);
      return error;
    });
  }

  // The first check's error, or nothing.
  std::string Check() const {
    // Checks run in the order they were added, and the first error stops the run.
    for (const std::function<std::string()>& check : checks_) {
      if (std::string error = check(); !error.empty()) return error;
    }
    return "";
  }

 private:
  // CLI11 options and check lambdas hold references into these elements. emplace_back on a deque
  // leaves existing elements where they are, while a vector could move them as it grows.
  std::deque<std::string> texts_;  // deques: the addresses stay put
  std::deque<std::vector<std::string>> lists_;
  std::vector<std::function<std::string()>> checks_;
};

namespace {

// The shared options, for the commands whose record names them. A new one
// that every command talking to PLCs takes goes in with kPlcOptions' bits.
void AddCommonOptions(CommandLineParser& parser, CLI::App& app, unsigned which, SessionSettings* common) {
  // `which` is the command record's bit set of shared options.
  if (which & kVpiOption) {
    parser.AddNumber(app, kCommonGroup, "--vpi", "N", "driver instance number; the station file is ornDAL<N>.int (default 1)", 0,
                    99999, [common](int64_t vpi) { common->vpi = static_cast<int32_t>(vpi); });
  }
  if (which & kStationFileOptions) {
    auto* dir = app.add_option_function<std::string>(
                       "--dir",
                       [common](const std::string& directory) {
                         common->directory = directory;
                         common->directoryGiven = true;
                       },
                       "directory of the station file (default: the current directory)")
                    ->option_text("DIR")
                    ->group(kCommonGroup);
    // The list lives in the parser, so its address stays valid for CLI11 and for the check below.
    std::vector<std::string>* given = &parser.NewTextList();
    auto* stations = app.add_option("--station", *given,
                                    "a station for this run, as in 01=192.168.1.20; one --station per station: "
                                    "the tool writes a private station file and removes it at the end")
                         ->option_text("NN=ADDRESS")
                         ->group(kCommonGroup)
                         // One value each time: the words after it are the command's operands.
                         ->allow_extra_args(false);
    // A run uses either the station file in --dir or stations given on the line, not both.
    stations->excludes(dir);
    // Each text is parsed in order and appended to common->stations. A repeat is rejected using
    // the text before '=': "--station 01=A --station 01=B" gives "--station names station 01
    // twice".
    parser.AddCheck(app, [given, common]() -> std::string {
      for (const std::string& text : *given) {
        std::string error;
        const std::optional<StationEntry> entry = ParseStationOption(text, &error);
        if (!entry) return error;
        for (const StationEntry& earlier : common->stations) {
          if (earlier.station == entry->station) return "--station names station " + text.substr(0, text.find('=')) + " twice";
        }
        common->stations.push_back(*entry);
      }
      return "";
    });
  }
  if (which & kTimeoutOption) {
    // The range 1 to 65535 fits exactly into the uint16_t it is stored as.
    parser.AddNumber(app, kCommonGroup, "--timeout", "MS",
                    "device time-out in ms passed at Init (default 200; the driver raises values below 50)", 1, 65535,
                    [common](int64_t timeout) { common->deviceTimeout = static_cast<uint16_t>(timeout); });
  }
  if (which & kDriverOption) {
    app.add_option("--driver", common->driver, "driver library to load (default: the one beside this program)")
        ->option_text("PATH")
        ->group(kCommonGroup);
  }
  if (which & kTrafficOptions) {
    app.add_flag("--trace", common->traffic.text,
                 "show every datagram to and from the PLCs on standard error, decoded and in hex")
        ->group(kCommonGroup);
    auto* pcap = app.add_option("--pcap", common->traffic.pcapPath,
                                "write every datagram to and from the PLCs to FILE as a pcap capture")
                     ->option_text("FILE")
                     ->group(kCommonGroup);
    // An empty name would otherwise mean "no capture" and lose it unseen.
    parser.AddCheck(app, [pcap, common]() -> std::string {
      return pcap->count() > 0 && common->traffic.pcapPath.empty() ? "--pcap needs a file name" : "";
    });
  }
  AddVerbosity(app, common, kCommonGroup);
  // Setting the help flag again on the subcommand files it under Common options in that command's
  // help.
  app.set_help_flag("-h,--help", "show this help")->group(kCommonGroup);
}

// The program's whole command line: a subcommand for each command of the
// table, with its own options and the shared ones it takes.
struct CommandLine {
  CLI::App app{"orndal", "orndal"};
  CommandLineParser parser;
  Invocation invocation;
  // Maps subcommands to table entries and back. `runs` holds what each command's declare returned,
  // to be called after a successful parse.
  std::map<const CLI::App*, const ToolCommand*> commands;
  std::map<const ToolCommand*, CommandRun> runs;
  std::map<const ToolCommand*, const CLI::App*> subcommands;

  CommandLine() {
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_help_flag("-h,--help", "show this help");
    app.set_version_flag("--version", std::string("orndal ") + ORNDAL_VERSION);
    app.require_subcommand(1);
    AddVerbosity(app, &invocation.common, kCommonGroup);
    for (const ToolCommand* command : AllCommands()) {
      CLI::App* sub = app.add_subcommand(std::string(command->name), std::string(command->summary));
      // Integer options that the command declares through OptionSet reach `parser` and are checked
      // like the common ones.
      OptionSet options(sub, &parser);
      runs[command] = command->declare(options);
      AddCommonOptions(parser, *sub, command->commonOptions, &invocation.common);
      commands[sub] = command;
      subcommands[command] = sub;
    }
  }
};

}  // namespace

std::string OptionText::Names() const {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

std::vector<CommandText> DescribeCommands() {
  // Builds a whole command line only to read its option texts; nothing is parsed.
  const CommandLine line;
  std::vector<CommandText> described;
  for (const ToolCommand* command : AllCommands()) {
    const CLI::App& sub = *line.subcommands.at(command);
    described.push_back({command, OptionTexts(sub, kOwnGroup), OptionTexts(sub, kCommonGroup)});
  }
  return described;
}

std::vector<OptionText> DescribeCommonOptions() {
  CLI::App app;
  CommandLineParser parser;
  SessionSettings ignored;
  // Every option a PLC command can take, added to a bare app. Their values go into a settings
  // object that is then discarded.
  AddCommonOptions(parser, app, kPlcOptions, &ignored);
  return OptionTexts(app, kCommonGroup);
}

void OptionSet::Flag(const std::string& names, const std::string& help, bool* target) {
  // The flag writes to `target` during parsing, without a check.
  app_->add_flag(names, *target, help)->group(kOwnGroup);
}

void OptionSet::Text(const std::string& name, const std::string& valueName, const std::string& help,
                     std::optional<std::string>* target) {
  app_->add_option_function<std::string>(name, [target](const std::string& value) { *target = value; }, help)
      ->option_text(valueName)
      ->group(kOwnGroup);
}

void OptionSet::Integer(const std::string& name, const std::string& valueName, const std::string& help, int64_t low,
                        int64_t high, std::optional<int64_t>* target) {
  parser_->AddNumber(*app_, kOwnGroup, name, valueName, help, low, high, [target](int64_t value) { *target = value; });
}

void OptionSet::Arguments(const std::string& valueName, const std::string& help, std::vector<std::string>* target,
                          size_t minimum) {
  auto* option = app_->add_option(valueName, *target, help);
  // CLI11 reports a missing required positional as RequiredError, which RunCommandLine turns into
  // RequiredText.
  if (minimum > 0) option->required();
}

int RunCommandLine(int argc, char** argv) {
  if (argc < 2) {
    // No command at all: the overview goes to standard error with the usage exit code.
    std::fputs(HelpFormatter::Overview().c_str(), stderr);
    return kExitUsage;
  }
  // "orndal help [COMMAND]", as well as --help.
  if (std::string_view(argv[1]) == "help") {
    // "help COMMAND" is rerun as "COMMAND --help". A missing or unknown command prints the
    // overview to standard output and succeeds.
    if (argc > 2 && FindCommand(argv[2]) != nullptr) {
      char* words[] = {argv[0], argv[2], const_cast<char*>("--help")};
      return RunCommandLine(3, words);
    }
    std::fputs(HelpFormatter::Overview().c_str(), stdout);
    return kExitOk;
  }

  CommandLine line;
  CLI::App& app = line.app;
  std::map<const CLI::App*, const ToolCommand*>& commands = line.commands;
  CommandLineParser& parser = line.parser;

  const ToolCommand* chosen = nullptr;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    // Shows the given subcommand's help, or the top-level help, which HelpFormatter renders as the
    // overview.
    std::fputs((parsed.empty() ? app.help() : parsed.front()->help()).c_str(), stdout);
    return kExitOk;
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    const CLI::App* sub = parsed.empty() ? nullptr : parsed.front();
    const ToolCommand* command = sub != nullptr ? commands[sub] : nullptr;
    if (command == nullptr) {
      // No subcommand was recognised. A leftover word that does not start with '-' is reported as
      // a command, any other as an option.
      const std::vector<std::string> extras = app.remaining();
      if (!extras.empty() && extras.front()[0] != '-') return UsageError(nullptr, "unknown command '" + extras.front() + "'");
      if (!extras.empty()) return UsageError(nullptr, "unknown option '" + extras.front() + "'");
      return UsageError(nullptr, error.what());
    }
    const std::string name(command->name);
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
      const std::vector<std::string> extras = sub->remaining();
      const std::string first = extras.empty() ? "" : extras.front();
      // A dash followed by a digit, as in "-5", is treated as an argument rather than an option.
      // "-x" gives "unknown option", while "-5" and a lone "-" give "takes no argument".
      if (!first.empty() && first[0] == '-' && first.size() > 1 && !(first[1] >= '0' && first[1] <= '9')) {
        return UsageError(command, "unknown option '" + first + "' for 'orndal " + name + "'");
      }
      return UsageError(command, "'orndal " + name + "' takes no argument '" + first + "'");
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) return UsageError(command, RequiredText(*command));
    return UsageError(command, error.what());
  }
  // require_subcommand(1) leaves exactly one subcommand parsed here.
  for (const auto& [sub, command] : commands) {
    if (sub->parsed()) chosen = command;
  }
  // A command that takes operands accepts the stray "02=B" as one, so this is caught only now. It
  // runs before the value checks, so its hint is the message shown.
  if (const std::string error = StationWithoutItsOption(argc, argv); !error.empty()) return UsageError(chosen, error);
  if (const std::string error = parser.Check(); !error.empty()) return UsageError(chosen, error);
  line.invocation.command = chosen;
  // By now the option callbacks and checks have filled invocation.common.
  const int exitCode = line.runs[chosen](line.invocation);
  // The command's sessions have closed the capture by now.
  return exitCode == kExitOk && CaptureLost() ? kExitCaptureLost : exitCode;
}

}  // namespace orndal::tool
