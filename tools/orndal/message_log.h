// The driver's messages as the host receives them through TALMEX's sink: each
// kept with its level and the time it arrived, shown as it comes (level 32
// always, level 8 when verbose) or held back to be shown in a report.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace orndal::tool {

inline constexpr int kDetailLevel = 8;
inline constexpr int kEventLevel = 32;

struct DriverMessage {
  int level = 0;
  std::string text;
  std::chrono::system_clock::time_point when;
};

// "14:03:07.412"
std::string TimeOfDay(std::chrono::system_clock::time_point when);
// "2024-05-17T14:03:07.412"
std::string IsoTime(std::chrono::system_clock::time_point when);
// "14:03:07.412 [32] ORNDAL: ..."
std::string FormatMessage(const DriverMessage& message);

class MessageLog {
 public:
  // Messages are shown on `out`, each line after `prefix`.
  MessageLog(std::FILE* out, bool verbose, std::string prefix = "");
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // Receives the driver's messages from now on (TalmexSetSink); the
  // destructor gives the sink back to TALMEX's default.
  void Attach();

  // While held, messages are kept but not shown.
  void SetHeld(bool held) { held_ = held; }
  bool verbose() const { return verbose_; }
  bool Shows(int level) const { return level != kDetailLevel || verbose_; }

  // A position in the stream of messages, and what came after it.
  uint64_t Mark() const { return next_; }
  std::vector<DriverMessage> Since(uint64_t mark) const;
  // Messages after `mark` whose text contains `part`.
  int CountSince(uint64_t mark, const std::string& part) const;

  void Show(const DriverMessage& message, std::FILE* out, const std::string& prefix) const;
  // Shows a message where this log shows its messages.
  void Echo(const DriverMessage& message) const { Show(message, out_, prefix_); }

  void Receive(int level, const char* text);

 private:
  static constexpr size_t kKept = 4096;

  std::FILE* out_;
  bool verbose_;
  std::string prefix_;
  bool held_ = false;
  bool attached_ = false;
  std::deque<DriverMessage> kept_;
  uint64_t next_ = 0;  // number of the next message
};

}  // namespace orndal::tool
