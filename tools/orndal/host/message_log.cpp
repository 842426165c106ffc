/*
 * Routes TALMEX's single process-wide sink to per-thread MessageLogs. Attach installs the sink
 * once and makes this log the calling thread's target. Deliver hands each message to the target of
 * the thread that produced it, or, when that thread has none, prints non-detail messages straight
 * to stderr. Receive keeps a bounded, numbered history, shows a message when the log is not held
 * and the verbosity allows it, and calls the listener. Mark and Since let a caller collect what
 * arrived between two points.
 */
#include "tools/orndal/host/message_log.h"

#include <ctime>

#include "driver/shared/host_log.h"
#include "orndal/talmex.h"
#include "tools/orndal/output/output.h"

namespace orndal::tool {
namespace {

// thread_local is what keeps the messages of instances on different threads apart.
thread_local MessageLog* threadLog = nullptr;

void Deliver(int level, const char* text, void*) {
  const char* safe = text != nullptr ? text : "";
  if (threadLog != nullptr) {
    threadLog->Receive(level, safe);
    return;
  }
  // A message of a thread without a log: the events only.
  if (level == kLogDetail) return;
  // The shared output lock keeps this line from interleaving with the tool's other output.
  std::lock_guard<std::mutex> hold(OutputLock());
  std::fprintf(stderr, "%s\n", FormatMessage({level, safe, std::chrono::system_clock::now()}).c_str());
  std::fflush(stderr);
}

void SetSinkOnce() {
  static std::once_flag once;
  // call_once lets several threads attach at the same time while the sink is installed only once.
  std::call_once(once, [] { TalmexSetSink(Deliver, nullptr); });
}

std::string Format(std::chrono::system_clock::time_point when, const char* pattern, bool utc) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  char text[64] = "";
  std::tm parts{};
#ifdef _WIN32
  const bool converted = (utc ? gmtime_s(&parts, &seconds) : localtime_s(&parts, &seconds)) == 0;
#else
  const bool converted = (utc ? gmtime_r(&seconds, &parts) : localtime_r(&seconds, &parts)) != nullptr;
#endif
  // If the conversion fails, `text` stays empty and the result still carries the milliseconds.
  if (converted) std::strftime(text, sizeof text, pattern, &parts);
  char full[80];
  // For example, "14:03:07" and 412 give "14:03:07.412"; UTC adds "Z".
  std::snprintf(full, sizeof full, "%s.%03d%s", text, static_cast<int>(millis), utc ? "Z" : "");
  return full;
}

}  // namespace

std::string TimeOfDay(std::chrono::system_clock::time_point when) { return Format(when, "%H:%M:%S", false); }

std::string IsoTime(std::chrono::system_clock::time_point when) { return Format(when, "%Y-%m-%dT%H:%M:%S", true); }

std::string FormatMessage(const DriverMessage& message) {
  return TimeOfDay(message.when) + " [" + std::to_string(message.level) + "] " + message.text;
}

MessageLog::MessageLog(std::FILE* out, Verbosity verbosity, std::string prefix)
    : out_(out), verbosity_(verbosity), prefix_(std::move(prefix)) {}

MessageLog::~MessageLog() { Detach(); }

void MessageLog::Attach() {
  SetSinkOnce();
  threadLog = this;
}

void MessageLog::Detach() {
  // This clears the target only when it is this log, so another log attached later on the same
  // thread stays attached.
  if (threadLog == this) threadLog = nullptr;
}

void MessageLog::SetHeld(bool held) {
  std::lock_guard<std::mutex> hold(lock_);
  held_ = held;
}

bool MessageLog::Shows(int level) const {
  if (verbosity_ == Verbosity::kQuiet) return false;
  // Quiet shows nothing; detail messages are shown only when verbose.
  return level != kLogDetail || verbosity_ == Verbosity::kVerbose;
}

void MessageLog::SetListener(std::function<void(const DriverMessage&)> listener) {
  std::lock_guard<std::mutex> hold(lock_);
  listener_ = std::move(listener);
}

void MessageLog::Receive(int level, const char* text) {
  DriverMessage message{level, text, std::chrono::system_clock::now()};
  std::function<void(const DriverMessage&)> listener;
  bool show = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The decision and the listener copy are taken under the lock, but showing and the listener
    // call happen after it is released, so a listener can call Mark or Since without deadlock.
    show = !held_ && Shows(level);
    listener = listener_;
    kept_.push_back(message);
    ++next_;
    // At most kKept of the newest messages are kept, while next_ goes on counting every message.
    if (kept_.size() > kKept) kept_.pop_front();
  }
  if (show) Show(message, out_, prefix_);
  if (listener) listener(message);
}

void MessageLog::Show(const DriverMessage& message, std::FILE* out, const std::string& prefix) const {
  std::lock_guard<std::mutex> hold(OutputLock());
  std::fprintf(out, "%s%s\n", prefix.c_str(), FormatMessage(message).c_str());
  std::fflush(out);
}

uint64_t MessageLog::Mark() const {
  std::lock_guard<std::mutex> hold(lock_);
  return next_;
}

std::vector<DriverMessage> MessageLog::Since(uint64_t mark) const {
  std::lock_guard<std::mutex> hold(lock_);
  // `first` is the number of the oldest kept message. With next_ at 5000 and 4096 kept, first is
  // 904, so a mark of 100 yields messages from 904 on, and the older ones are gone. A mark at or
  // past next_ yields nothing.
  const uint64_t first = next_ - kept_.size();
  std::vector<DriverMessage> result;
  for (uint64_t n = mark > first ? mark : first; n < next_; ++n) result.push_back(kept_[n - first]);
  return result;
}

}  // namespace orndal::tool
