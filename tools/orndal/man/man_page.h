// orndal(1), made from its prose (a roff template) and the texts that the
// tool's help prints: each command's synopsis and description, each option's
// help, the exit codes. Each of them is written once, in the tool.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orndal::tool {

// The template with its markers replaced, or nothing when a marker is missing,
// given twice or unknown (the reason in *error). Markers, each on a line of
// its own: @SYNOPSIS@, @COMMANDS@, @COMMON_OPTIONS@, @EXIT_STATUS@; and
// @VERSION@ anywhere.
std::optional<std::string> ManPage(std::string_view pageTemplate, std::string* error);

}  // namespace orndal::tool
