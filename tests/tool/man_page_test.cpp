// orndal(1) as man shows it says what the help says: every command's synopsis
// and description, every option's help and every exit code come through roff
// whole (dashes, quotes, indented examples); and a template that lacks a
// section, or names one twice or one that does not exist, makes no page.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tools/orndal/cli.h"
#include "tools/orndal/commands/command.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/man/man_page.h"
#include "work_dir.h"

namespace orndal::tool {
namespace {

// The real page's settings, with the four sections.
constexpr char kTemplate[] =
    ".TH ORNDAL 1 \"2026-12-13\" \"orndal @VERSION@\" \"ORNDAL\"\n.nh\n.ad l\n"
    ".SH SYNOPSIS\n@SYNOPSIS@\n.SH COMMANDS\n@COMMANDS@\n"
    ".SH \"COMMON OPTIONS\"\n@COMMON_OPTIONS@\n.SH \"EXIT STATUS\"\n@EXIT_STATUS@\n";

struct Rendering {
  std::string shown;
  std::string warnings;
};

// The page as man shows it, and what man and groff warn about.
Rendering Rendered(const std::string& page) {
  ScopedWorkDir dir;
  dir.Write("orndal.1", page);
  Rendering rendering;
  FILE* man = popen("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=200 man --warnings -l orndal.1 2>warnings", "r");
  if (man == nullptr) return rendering;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, man)) > 0;) rendering.shown.append(buffer, got);
  pclose(man);
  std::ifstream warnings(dir.path() / "warnings");
  std::getline(warnings, rendering.warnings, '\0');
  return rendering;
}

// Runs of blanks and line ends as one blank: man fills lines its own way.
std::string Words(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// "--block N read N values ...": an option's names, value and help.
std::string Entry(const OptionText& option) { return option.Names() + " " + option.valueName + " " + option.help; }

TEST(ManPage, ShowsEveryHelpTextAsTheHelpDoes) {
  std::string error;
  const std::optional<std::string> page = ManPage(kTemplate, &error);
  ASSERT_TRUE(page) << error;
  const Rendering rendering = Rendered(*page);
  EXPECT_EQ(rendering.warnings, "");
  const std::string shown = Words(rendering.shown);
  ASSERT_NE(shown.find("ORNDAL(1)"), std::string::npos) << shown;
  auto expectShown = [&shown](const std::string& text) {
    EXPECT_NE(shown.find(Words(text)), std::string::npos) << "not shown: " << text;
  };
  for (const CommandText& described : DescribeCommands()) {
    SCOPED_TRACE(described.command->name);
    expectShown("orndal " + std::string(described.command->name) + " " + std::string(described.command->arguments));
    // Paragraph by paragraph: the page parts them with a blank line of its own.
    const std::string description(described.command->description);
    for (size_t start = 0; start < description.size();) {
      size_t end = description.find("\n\n", start);
      if (end == std::string::npos) end = description.size();
      expectShown(description.substr(start, end - start));
      start = end + 2;
    }
    for (const OptionText& option : described.own) expectShown(Entry(option));
  }
  for (const OptionText& option : DescribeCommonOptions()) expectShown(Entry(option));
  for (const ExitCodeMeaning& exit : kExitCodeMeanings) {
    expectShown(std::to_string(exit.code) + " " + std::string(exit.meaning));
  }
}

TEST(ManPage, ATemplateWithoutEachSectionOnceMakesNoPage) {
  const struct {
    std::string pageTemplate;
    std::string error;
  } cases[] = {
      {"@SYNOPSIS@\n@COMMANDS@\n@COMMON_OPTIONS@\n", "@EXIT_STATUS@ is missing"},
      {"@SYNOPSIS@\n@COMMANDS@\n@COMMANDS@\n@COMMON_OPTIONS@\n@EXIT_STATUS@\n", "@COMMANDS@ is given more than once"},
      {"@SYNOPSIS@\n@COMMANDS@\n@OPTIONS@\n@COMMON_OPTIONS@\n@EXIT_STATUS@\n", "unknown marker @OPTIONS@"},
  };
  for (const auto& [pageTemplate, expected] : cases) {
    std::string error;
    EXPECT_FALSE(ManPage(pageTemplate, &error));
    EXPECT_EQ(error, expected);
  }
}

}  // namespace
}  // namespace orndal::tool
