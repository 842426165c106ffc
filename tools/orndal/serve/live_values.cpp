/*
 * Keeps the latest state of each served gate and a rolling history of reads for the serve page.
 * Record updates a GateState and appends a Point under lock_, then wakes the waiters on news_;
 * Note changes only a message. Both raise sequence_ by one, so points stay in increasing sequence
 * order, which PointsAfter's binary search depends on. Snapshot, PointsAfter and HistoryCsv take
 * the same lock and render the state as JSON or CSV. WaitForNews blocks until the sequence passes
 * what the caller has seen, a timeout expires, or Wake is called.
 */
#include "tools/orndal/serve/live_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/orndal/host/message_log.h"

namespace orndal::tool::serve {
namespace {

// However short the interval, the history stays within this many reads.
constexpr size_t kMostPoints = 200000;

int64_t EpochMilliseconds(std::chrono::system_clock::time_point when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

nlohmann::json TimeOrNull(std::chrono::system_clock::time_point when) {
  // A time point at the epoch means never, and is sent as null.
  if (when.time_since_epoch().count() == 0) return nullptr;
  return IsoTime(when);
}

// Whole numbers as JSON integers (1234, not 1234.0).
nlohmann::json NumberJson(double number) {
  // Below 9.0e15 every whole double is exact as an int64_t: 1234.0 becomes 1234, while 1234.5, NaN
  // and infinities stay doubles.
  if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15) {
    return static_cast<int64_t>(number);
  }
  return number;
}

// An ASCII case-insensitive comparison, so FindGate finds "D100" when asked for "d100".
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

std::string Milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ms);
  return text;
}

}  // namespace

// A carriage return also forces quotes, because history rows end in "\r\n".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

LiveValues::LiveValues(std::vector<ServedGate> gates, std::chrono::minutes history)
    : gates_(std::move(gates)), history_(history), states_(gates_.size()) {}

std::optional<size_t> LiveValues::FindGate(const std::string& text) const {
  for (size_t i = 0; i < gates_.size(); ++i) {
    if (SameText(gates_[i].text, text)) return i;
  }
  return std::nullopt;
}

void LiveValues::Record(const Sample& sample) {
  // A sample for an unknown gate is dropped, so every stored point indexes gates_.
  if (sample.gate >= gates_.size()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    GateState& state = states_[sample.gate];
    state.read = true;
    state.ok = sample.ok;
    state.lastRead = sample.time;
    state.milliseconds = sample.milliseconds;
    state.message = sample.message;
    if (sample.ok) {
      ++state.good;
      // lastChange moves on the first good value or when the text differs. A failed read keeps the
      // last value and lastChange.
      if (!state.hasValue || state.text != sample.text) state.lastChange = sample.time;
      state.hasValue = true;
      state.text = sample.text;
      state.number = sample.number;
    } else {
      ++state.bad;
    }
    // The pre-increment gives the first point sequence 1, so PointsAfter(0) returns every point
    // kept.
    points_.push_back(Point{++sequence_, sample});
    Trim(sample.time);
  }
  // Waiters are notified after the lock is released.
  news_.notify_all();
}

void LiveValues::Note(size_t gate, const std::string& message) {
  if (gate >= gates_.size()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    states_[gate].message = message;
    // The page hears of it with the next event, which carries no point for it.
    ++sequence_;
  }
  news_.notify_all();
}

void LiveValues::Trim(std::chrono::system_clock::time_point now) {
  const auto oldest = now - history_;
  // Drops from the front every point older than history_ before the newest sample, or beyond
  // kMostPoints. With 10 minutes of history, a sample at 12:00 drops the points before 11:50.
  while (!points_.empty() && (points_.size() > kMostPoints || points_.front().sample.time < oldest)) {
    points_.pop_front();
  }
}

nlohmann::json LiveValues::Snapshot() const {
  std::lock_guard<std::mutex> hold(lock_);
  nlohmann::json list = nlohmann::json::array();
  for (size_t i = 0; i < gates_.size(); ++i) {
    const ServedGate& gate = gates_[i];
    const GateState& state = states_[i];
    nlohmann::json entry = {
        {"gate", gate.text},
        {"element", gate.element},
        {"type", gate.type},
        {"bit", gate.bit},
        {"text", state.hasValue ? nlohmann::json(state.text) : nlohmann::json(nullptr)},
        {"value", state.hasValue && state.number ? NumberJson(*state.number) : nlohmann::json(nullptr)},
        {"quality", !state.read ? "waiting" : state.ok ? "good" : "bad"},
        {"message", state.message},
        {"last_change", TimeOrNull(state.lastChange)},
        {"last_read", TimeOrNull(state.lastRead)},
        {"good", state.good},
        {"bad", state.bad},
        {"ms", state.read ? nlohmann::json(std::round(state.milliseconds * 1000) / 1000) : nlohmann::json(nullptr)},
    };
    list.push_back(std::move(entry));
  }
  // The sequence lets the page ask PointsAfter for everything newer than this snapshot.
  return {{"sequence", sequence_}, {"gates", std::move(list)}};
}

nlohmann::json LiveValues::PointsAfter(uint64_t sequence, uint64_t* latest) const {
  std::lock_guard<std::mutex> hold(lock_);
  nlohmann::json points = nlohmann::json::array();
  // Binary search for the first point with a sequence above the one given.
  const auto first = std::lower_bound(points_.begin(), points_.end(), sequence + 1,
                                      [](const Point& point, uint64_t wanted) { return point.sequence < wanted; });
  for (auto point = first; point != points_.end(); ++point) {
    const Sample& sample = point->sample;
    nlohmann::json value = nullptr;
    // A failed read is a gap in its line.
    if (sample.ok && sample.number && std::isfinite(*sample.number)) value = NumberJson(*sample.number);
    // Each point is [epoch milliseconds, gate index, value or null].
    points.push_back({EpochMilliseconds(sample.time), sample.gate, std::move(value)});
  }
  *latest = sequence_;
  return points;
}

std::string LiveValues::HistoryCsv() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::string csv = "time,gate,element,type,quality,value,ms,message\r\n";
  for (const Point& point : points_) {
    const Sample& sample = point.sample;
    // Record accepts only gates below gates_.size(), so this index is in range.
    const ServedGate& gate = gates_[sample.gate];
    csv += IsoTime(sample.time) + "," + CsvField(gate.text) + "," + CsvField(gate.element) + "," +
           CsvField(gate.type) + "," + (sample.ok ? "good" : "bad") + "," + (sample.ok ? CsvField(sample.text) : "") +
           "," + Milliseconds(sample.milliseconds) + "," + CsvField(sample.message) + "\r\n";
  }
  return csv;
}

uint64_t LiveValues::sequence() const {
  std::lock_guard<std::mutex> hold(lock_);
  return sequence_;
}

uint64_t LiveValues::WaitForNews(uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(lock_);
  // Remembering wakes_ lets Wake release this waiter even when no new sequence has arrived.
  const uint64_t wakes = wakes_;
  news_.wait_for(hold, timeout, [&] { return sequence_ > seen || wakes_ != wakes; });
  // Equals `seen` when the wait ended by timeout or Wake without news.
  return sequence_;
}

void LiveValues::Wake() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++wakes_;
  }
  news_.notify_all();
}

}  // namespace orndal::tool::serve
