// Every line in which the tool itself speaks of a problem: "orndal: error: ..."
// and "orndal: warning: ...", the error that ends a command with its exit
// code, and the lock that keeps the lines of several threads whole.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace orndal::tool {

// Serialises lines written to standard error and standard output by several
// threads: the driver's messages, progress lines, records.
std::mutex& OutputLock();

// "orndal: error: MESSAGE\n" and "orndal: warning: MESSAGE\n", for reports
// that are put together before they are shown.
std::string ErrorLine(std::string_view message);
std::string WarningLine(std::string_view message);
// The same without the line feed, for a caller that adds more to the line.
std::string WarningText(std::string_view message);

// The line on `out` as it is, for a caller that holds OutputLock() or runs
// where no other thread writes.
void PrintError(std::FILE* out, std::string_view message);
void PrintWarning(std::FILE* out, std::string_view message);

// The error line on standard error; returns `code`.
int Fail(int code, const std::string& message);
// A usage error, with the way to the command's help (to the overview's for
// an empty `command`); returns the usage exit code.
int UsageError(std::string_view command, const std::string& message);

}  // namespace orndal::tool
