// Collects what the driver logs through TALMEX while it is alive. Instances
// may log from several threads: the lines are kept under a lock.
#pragma once

#include <cstddef>
#include <mutex>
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

  std::vector<LogLine> lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  // The texts alone, without their levels.
  std::vector<std::string> texts() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> texts;
    for (const LogLine& line : lines_) texts.push_back(line.text);
    return texts;
  }
  // How many lines contain `part`.
  size_t count(const std::string& part) const {
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = 0;
    for (const LogLine& line : lines_) count += line.text.find(part) != std::string::npos;
    return count;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
  }

 private:
  static void Receive(int level, const char* text, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    std::lock_guard<std::mutex> guard(self->lock_);
    self->lines_.push_back({level, text});
  }
  mutable std::mutex lock_;
  std::vector<LogLine> lines_;
};
