// The driver's messages as the host receives them through TALMEX's sink: each
// kept with its level and the time it arrived, shown as it comes (level 32
// unless quiet, level 8 when verbose) or held back to be shown in a report.
// The sink is one for the process; each message goes to the log of the
// thread whose driver call caused it, so instances on several threads keep
// their messages apart.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orndal::tool {

enum class Verbosity {
  kQuiet,    // no driver messages
  kNormal,   // level 32
  kVerbose,  // levels 8 and 32
};

struct DriverMessage {
  int level = 0;
  std::string text;
  std::chrono::system_clock::time_point when;
};

// "14:03:07.412"
std::string TimeOfDay(std::chrono::system_clock::time_point when);
// "2024-05-17T12:03:07.412Z": UTC, ISO 8601 with milliseconds.
std::string IsoTime(std::chrono::system_clock::time_point when);
// "14:03:07.412 [32] ORNDAL: ..."
std::string FormatMessage(const DriverMessage& message);

class MessageLog {
 public:
  // Messages are shown on `out`, each line after `prefix`.
  MessageLog(std::FILE* out, Verbosity verbosity, std::string prefix = "");
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // The messages of the driver calls that the calling thread makes from now
  // on come to this log, until Detach or the end of the log.
  void Attach();
  void Detach();

  // While held, messages are kept but not shown.
  void SetHeld(bool held);
  bool Shows(int level) const;
  // Called on the receiving thread with every message as it arrives.
  void SetListener(std::function<void(const DriverMessage&)> listener);

  // A position in the stream of messages, and what came after it.
  uint64_t Mark() const;
  std::vector<DriverMessage> Since(uint64_t mark) const;

  void Show(const DriverMessage& message, std::FILE* out, const std::string& prefix) const;
  // Shows a message where this log shows its messages.
  void Echo(const DriverMessage& message) const { Show(message, out_, prefix_); }

  void Receive(int level, const char* text);

 private:
  static constexpr size_t kKept = 4096;

  std::FILE* out_;
  Verbosity verbosity_;
  std::string prefix_;
  mutable std::mutex lock_;
  bool held_ = false;
  std::function<void(const DriverMessage&)> listener_;
  std::deque<DriverMessage> kept_;
  uint64_t next_ = 0;  // number of the next message
};

}  // namespace orndal::tool
