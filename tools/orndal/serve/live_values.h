// What `orndal serve` knows of its gates: the latest read of each, counts and
// times, and the history of the last minutes for the chart and the CSV file.
// Pollers report samples from their threads; the web server reads snapshots
// and waits for news from its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orndal::tool::serve {

// A gate as the page lists it, fixed for the run.
struct ServedGate {
  std::string text;     // the full gate text sent to the driver, "01V02000"
  std::string element;  // "V2000"
  std::string type;     // the value type it is shown in: "u16", "bit", ...
  bool bit = false;     // drawn as steps
};

// One read of one gate, as a poller reports it.
struct Sample {
  size_t gate = 0;  // index among the served gates
  std::chrono::system_clock::time_point time;
  bool ok = false;
  std::string text;              // the value as shown
  std::optional<double> number;  // for the chart; empty for values that are no number
  std::string message;           // why the read failed; for a good read, a warning about the value
  double milliseconds = 0;       // how long the read took
};

class LiveValues {
 public:
  LiveValues(std::vector<ServedGate> gates, std::chrono::minutes history);

  const std::vector<ServedGate>& gates() const { return gates_; }
  // The gate whose full text is `text` (letter case aside); empty when none.
  std::optional<size_t> FindGate(const std::string& text) const;

  // Any thread.
  void Record(const Sample& sample);
  // What is going on with a gate between reads (the driver retrying it).
  void Note(size_t gate, const std::string& message);

  // Every gate's latest state: text, element, type, value, quality, times, counts.
  nlohmann::json Snapshot() const;
  // The chart's points recorded after `sequence` (all kept ones for 0):
  // [milliseconds since 1970, gate index, value or null] each, and the
  // sequence number of the latest.
  nlohmann::json PointsAfter(uint64_t sequence, uint64_t* latest) const;
  // The history as CSV: a header line, then one line per read, oldest first.
  std::string HistoryCsv() const;

  uint64_t sequence() const;
  // Waits until a sample after `seen` arrives, `timeout` passes or Wake is
  // called; returns the latest sequence number.
  uint64_t WaitForNews(uint64_t seen, std::chrono::milliseconds timeout) const;
  // Lets every waiter go (when the server stops).
  void Wake();

 private:
  struct GateState {
    bool read = false;  // at least one read ended
    bool ok = false;
    bool hasValue = false;
    std::string text;
    std::optional<double> number;
    std::string message;
    std::chrono::system_clock::time_point lastChange{};
    std::chrono::system_clock::time_point lastRead{};
    uint64_t good = 0;
    uint64_t bad = 0;
    double milliseconds = 0;
  };
  struct Point {
    uint64_t sequence;
    Sample sample;
  };

  void Trim(std::chrono::system_clock::time_point now);

  const std::vector<ServedGate> gates_;
  const std::chrono::minutes history_;
  mutable std::mutex lock_;
  mutable std::condition_variable news_;
  std::vector<GateState> states_;
  std::deque<Point> points_;
  uint64_t sequence_ = 0;
  uint64_t wakes_ = 0;
};

// A text as one CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

}  // namespace orndal::tool::serve
