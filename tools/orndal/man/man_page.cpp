/*
 * Builds the orndal man page by copying a roff template line by line. Each whole-line marker is
 * replaced with roff generated from the command descriptions, option help and exit-code table, and
 * each @VERSION@ is replaced with the version string. Escaped and TextLine keep arbitrary text
 * from being read as roff escapes or requests. FilledSource wraps words into source lines, and
 * Described turns a help text's blank and indented lines into .PP and .nf/.fi blocks. ManPage
 * counts how often each marker is used and fails on any marker that is unknown, missing or
 * repeated.
 */
#include "tools/orndal/man/man_page.h"

#include <map>
#include <vector>

#include "orndal/version.h"
#include "tools/orndal/cli.h"
#include "tools/orndal/commands/command.h"
#include "tools/orndal/exit_codes.h"

namespace orndal::tool {
namespace {

// Source lines of the page stay within this width, for readable diffs.
constexpr size_t kSourceWidth = 78;

// Plain text as roff prints it: a backslash as itself, a dash as a minus
// sign (so that options copied from the page work).
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      // In roff, \e prints a backslash; a bare backslash would start an escape sequence.
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// A source line that roff must not take for a request.
std::string TextLine(const std::string& line) {
  // A source line starting with '.' or '\'' is a roff control line; the zero-width \& in front
  // makes it text, so ".nf" becomes "\&.nf".
  return !line.empty() && (line[0] == '.' || line[0] == '\'') ? "\\&" + line + "\n" : line + "\n";
}

// A paragraph's words in source lines within the width.
std::string FilledSource(const std::string& words) {
  std::string out;
  std::string line;
  size_t start = 0;
  while (start < words.size()) {
    // Words are split on single spaces, so "a  b" yields "a", an empty word (skipped below) and
    // "b".
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    // Escaping comes before measuring, so the width counts source characters: "-v" is measured as
    // the three characters of "\-v".
    const std::string word = Escaped(std::string_view(words).substr(start, end - start));
    start = end + 1;
    if (word.empty()) continue;
    // A line is flushed only when it already holds a word, so a word longer than kSourceWidth
    // still gets a line of its own.
    if (!line.empty() && line.size() + 1 + word.size() > kSourceWidth) {
      out += TextLine(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += TextLine(line);
  return out;
}

// A help text laid out for the terminal, as roff: its blank lines part
// paragraphs, its indented lines (examples, tables) stay as they are, the
// other lines are filled to the reader's width.
std::string Described(std::string_view help) {
  std::string out;
  std::string paragraph;
  bool verbatim = false;
  auto endParagraph = [&] {
    if (!paragraph.empty()) out += FilledSource(paragraph);
    paragraph.clear();
  };
  size_t start = 0;
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string_view::npos) end = help.size();
    const std::string_view line = help.substr(start, end - start);
    start = end + 1;
    // Two leading spaces make a line verbatim. The pending paragraph is flushed first to keep the
    // order, and .nf is written only on entering a run of such lines.
    if (line.starts_with("  ")) {
      endParagraph();
      if (!verbatim) out += ".nf\n";
      verbatim = true;
      out += TextLine(Escaped(line));
      continue;
    }
    // Leaving a verbatim run turns filling back on before the next text or blank line.
    if (verbatim) out += ".fi\n";
    verbatim = false;
    if (line.empty()) {
      endParagraph();
      // Each blank line, consecutive ones included, writes its own .PP.
      out += ".PP\n";
      continue;
    }
    // The help's own line breaks are joined with spaces here and refilled to kSourceWidth by
    // FilledSource.
    paragraph += (paragraph.empty() ? "" : " ") + std::string(line);
  }
  endParagraph();
  // A help text that ends inside a verbatim run still switches filling back on for what follows
  // it.
  if (verbatim) out += ".fi\n";
  return out;
}

// "\fB\-v\fR, \fB\-\-verbose\fR \fIN\fR"
std::string OptionTag(const OptionText& option) {
  std::string tag;
  for (const std::string& name : option.names) tag += (tag.empty() ? "" : ", ") + ("\\fB" + Escaped(name) + "\\fR");
  if (!option.valueName.empty()) tag += " \\fI" + Escaped(option.valueName) + "\\fR";
  return tag;
}

std::string OptionList(const std::vector<OptionText>& options) {
  std::string out;
  // .TP makes the option tag a hanging label, with its filled help as the indented body.
  for (const OptionText& option : options) out += ".TP\n" + TextLine(OptionTag(option)) + FilledSource(option.help);
  return out;
}

std::string Synopsis() {
  std::string out;
  for (const CommandText& described : DescribeCommands()) {
    // .br separates the synopsis lines, with none before the first.
    if (!out.empty()) out += ".br\n";
    out += TextLine("\\fBorndal " + Escaped(described.command->name) + "\\fR " + Escaped(described.command->arguments));
  }
  return out;
}

std::string Commands() {
  std::string out;
  for (const CommandText& described : DescribeCommands()) {
    const ToolCommand& command = *described.command;
    out += ".SS\n" + TextLine(Escaped("orndal " + std::string(command.name) + " " + std::string(command.arguments)));
    out += Described(command.description);
    if (!described.own.empty()) out += ".PP\nOptions:\n" + OptionList(described.own);
    std::string common;
    for (const OptionText& option : described.common) {
      for (const std::string& name : option.names) {
        // Only the long "--" names of the common options are listed; short names are left out.
        if (name.starts_with("--")) common += (common.empty() ? "" : ", ") + name;
      }
    }
    out += ".PP\n" + FilledSource("Common options: " + common + ".");
  }
  return out;
}

std::string ExitStatus() {
  std::string out;
  for (const ExitCodeMeaning& exit : kExitCodeMeanings) {
    out += ".TP\n.B " + std::to_string(exit.code) + "\n" + FilledSource(std::string(exit.meaning));
  }
  return out;
}

}  // namespace

std::optional<std::string> ManPage(std::string_view pageTemplate, std::string* error) {
  // Captureless lambdas convert to the plain function pointers the map holds.
  const std::map<std::string, std::string (*)()> sections = {
      {"@SYNOPSIS@", Synopsis},
      {"@COMMANDS@", Commands},
      {"@COMMON_OPTIONS@", [] { return OptionList(DescribeCommonOptions()); }},
      {"@EXIT_STATUS@", ExitStatus},
  };
  std::map<std::string, int> used;
  std::string out;
  size_t start = 0;
  while (start < pageTemplate.size()) {
    size_t end = pageTemplate.find('\n', start);
    if (end == std::string_view::npos) end = pageTemplate.size();
    std::string line(pageTemplate.substr(start, end - start));
    start = end + 1;
    // The whole line, trailing text included, must equal a marker's name exactly to be found.
    if (line.starts_with("@")) {
      const auto section = sections.find(line);
      if (section == sections.end()) {
        *error = "unknown marker " + line;
        return std::nullopt;
      }
      // The count is checked after the loop, so a repeated marker is rendered each time it appears
      // before the error is returned.
      ++used[line];
      out += section->second();
      continue;
    }
    for (size_t at = line.find("@VERSION@"); at != std::string::npos; at = line.find("@VERSION@")) {
      // 9 is the length of "@VERSION@"; the loop repeats until no occurrence is left.
      line.replace(at, 9, ORNDAL_VERSION);
    }
    // Each line gets its line feed back, so a final line without one still ends with one in the
    // output.
    out += line + "\n";
  }
  for (const auto& [marker, render] : sections) {
    // operator[] yields 0 for a marker that never appeared, which reports it as missing.
    if (used[marker] != 1) {
      *error = marker + (used[marker] == 0 ? " is missing" : " is given more than once");
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace orndal::tool
