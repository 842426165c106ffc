/*
 * Formats a message printf-style and hands the text and its level to a sink the host may replace,
 * by default standard error. err copies the binding under bindingMutex and calls the sink after
 * releasing it, so a sink may call err or TalmexSetSink itself.
 */
#include "orndal/talmex.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

void WriteToStandardError(int level, const char* text, void*) {
  std::fprintf(stderr, "[%d] %s\n", level, text);
}

struct SinkBinding {
  TalmexSink sink = WriteToStandardError;
  void* user = nullptr;
};

std::mutex bindingMutex;
SinkBinding binding;

SinkBinding CurrentBinding() {
  std::lock_guard<std::mutex> lock(bindingMutex);
  return binding;
}

}  // namespace

extern "C" TALMEX_API int err(int level, const char* format, ...) {
  char text[TALMEX_MESSAGE_MAX] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  const SinkBinding target = CurrentBinding();
  target.sink(level, text, target.user);
  // The length is that of the text as cut to fit TALMEX_MESSAGE_MAX, 0 for a null format.
  return static_cast<int>(std::strlen(text));
}

extern "C" TALMEX_API void TalmexSetSink(TalmexSink sink, void* user) {
  std::lock_guard<std::mutex> lock(bindingMutex);
  binding = sink != nullptr ? SinkBinding{sink, user} : SinkBinding{};
}
