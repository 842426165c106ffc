// Collects what the driver logs through TALMEX while it is alive.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "orndal/talmex.h"

struct LogLine {
  int level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

inline void PrintTo(const LogLine& line, std::ostream* out) { *out << "[" << line.level << "] " << line.text; }

class LogCapture {
 public:
  LogCapture() { TalmexSetSink(&LogCapture::Receive, this); }
  ~LogCapture() { TalmexSetSink(nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  static void Receive(int level, const char* text, void* user) {
    static_cast<LogCapture*>(user)->lines_.push_back({level, text});
  }
  std::vector<LogLine> lines_;
};
