/*
 * Builds and prints the tool's error and warning lines, with fixed prefixes. The string builders
 * serve callers that assemble a report before showing it. PrintError and PrintWarning write
 * without taking a lock. Fail and UsageError take OutputLock themselves, write to standard error
 * and return the exit code for the caller to pass back. OutputLock is one process-wide mutex,
 * created on first use.
 */
#include "tools/orndal/output/output.h"

#include "tools/orndal/exit_codes.h"

namespace orndal::tool {
namespace {

constexpr std::string_view kErrorPrefix = "orndal: error: ";
constexpr std::string_view kWarningPrefix = "orndal: warning: ";

std::string Prefixed(std::string_view prefix, std::string_view message) {
  std::string line(prefix);
  line += message;
  return line;
}

}  // namespace

std::mutex& OutputLock() {
  // The static pointer is initialised exactly once, on the first call, even when several threads
  // make that call at the same time.
  static std::mutex* lock = new std::mutex;  // never destroyed: threads may print while the program ends
  return *lock;
}

std::string ErrorLine(std::string_view message) { return Prefixed(kErrorPrefix, message) + "\n"; }

std::string WarningLine(std::string_view message) { return WarningText(message) + "\n"; }

std::string WarningText(std::string_view message) { return Prefixed(kWarningPrefix, message); }

void PrintError(std::FILE* out, std::string_view message) { std::fputs(ErrorLine(message).c_str(), out); }

void PrintWarning(std::FILE* out, std::string_view message) { std::fputs(WarningLine(message).c_str(), out); }

int Fail(int code, const std::string& message) {
  std::lock_guard<std::mutex> hold(OutputLock());
  PrintError(stderr, message);
  // The flush happens under the lock, so the whole line is written before another thread can
  // print.
  std::fflush(stderr);
  return code;
}

int UsageError(std::string_view command, const std::string& message) {
  // One lock covers both the error line and the hint, so the hint directly follows its error.
  std::lock_guard<std::mutex> hold(OutputLock());
  PrintError(stderr, message);
  if (!command.empty()) {
    // %.*s with an explicit length is needed because a string_view need not end with a null byte.
    std::fprintf(stderr, "Try 'orndal %.*s --help'.\n", static_cast<int>(command.size()), command.data());
  } else {
    std::fprintf(stderr, "Try 'orndal --help'.\n");
  }
  return kExitUsage;
}

}  // namespace orndal::tool
