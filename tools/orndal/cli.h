// The command line: parses it against the command table and runs the command.
#pragma once

namespace orndal::tool {

// Parses the command line and runs the command; returns the exit code.
int RunCommandLine(int argc, char** argv);

}  // namespace orndal::tool
