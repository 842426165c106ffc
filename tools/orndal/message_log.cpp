/*
 * Collects the driver's messages. Attach passes Deliver to TalmexSetSink with this object as user
 * data, so each message reaches Receive. Receive stamps the message with the current time, prints
 * it unless the log is held or the level is filtered, and appends it to a bounded deque. next_
 * numbers messages from zero over the log's whole life, so Mark and Since address messages by
 * number even after the oldest have been dropped. The destructor resets the sink only if Attach
 * ran.
 */
#include "tools/orndal/message_log.h"

#include <ctime>

#include "orndal/talmex.h"

namespace orndal::tool {
namespace {

void Deliver(int level, const char* text, void* user) {
  // A null text becomes an empty string, so a std::string is never built from a null pointer.
  static_cast<MessageLog*>(user)->Receive(level, text != nullptr ? text : "");
}

std::string Format(std::chrono::system_clock::time_point when, const char* pattern) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  // to_time_t drops the fraction of the second, so the milliseconds come from the epoch count
  // modulo 1000.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  char text[64] = "";
  // If localtime fails, the text stays empty and the result is only ".mmm".
  if (const std::tm* local = std::localtime(&seconds)) {
    std::strftime(text, sizeof text, pattern, local);
  }
  char full[80];
  // For "14:03:07" and 412 ms this gives "14:03:07.412".
  std::snprintf(full, sizeof full, "%s.%03d", text, static_cast<int>(millis));
  return full;
}

}  // namespace

std::string TimeOfDay(std::chrono::system_clock::time_point when) { return Format(when, "%H:%M:%S"); }

std::string IsoTime(std::chrono::system_clock::time_point when) { return Format(when, "%Y-%m-%dT%H:%M:%S"); }

std::string FormatMessage(const DriverMessage& message) {
  return TimeOfDay(message.when) + " [" + std::to_string(message.level) + "] " + message.text;
}

MessageLog::MessageLog(std::FILE* out, bool verbose, std::string prefix)
    : out_(out), verbose_(verbose), prefix_(std::move(prefix)) {}

MessageLog::~MessageLog() {
  if (attached_) TalmexSetSink(nullptr, nullptr);
}

void MessageLog::Attach() {
  TalmexSetSink(Deliver, this);
  attached_ = true;
}

void MessageLog::Receive(int level, const char* text) {
  DriverMessage message{level, text, std::chrono::system_clock::now()};
  // A message is shown before it is stored. Held or filtered messages are still kept for Since.
  if (!held_ && Shows(level)) Show(message, out_, prefix_);
  kept_.push_back(std::move(message));
  ++next_;
  // At most kKept (4096) messages are kept; next_ keeps counting past the dropped ones.
  if (kept_.size() > kKept) kept_.pop_front();
}

void MessageLog::Show(const DriverMessage& message, std::FILE* out, const std::string& prefix) const {
  std::fprintf(out, "%s%s\n", prefix.c_str(), FormatMessage(message).c_str());
  std::fflush(out);
}

std::vector<DriverMessage> MessageLog::Since(uint64_t mark) const {
  // This is the number of the oldest kept message. With next_ 5000 and 4096 kept, first is 904, so
  // Since(100) starts at 904 and Since(4999) returns one message.
  const uint64_t first = next_ - kept_.size();
  std::vector<DriverMessage> result;
  for (uint64_t n = mark > first ? mark : first; n < next_; ++n) result.push_back(kept_[n - first]);
  return result;
}

int MessageLog::CountSince(uint64_t mark, const std::string& part) const {
  int count = 0;
  for (const DriverMessage& message : Since(mark)) {
    if (message.text.find(part) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace orndal::tool
