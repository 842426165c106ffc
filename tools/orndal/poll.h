// Reading gates again and again: a live table on a terminal, or one record
// per read for files and pipes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/orndal/gates.h"
#include "tools/orndal/session.h"

namespace orndal::tool {

enum class PollFormat {
  kLive,   // a table redrawn in place (a terminal)
  kTable,  // the table printed after every sample
  kCsv,    // one line per read, with a header line
  kJson,   // one JSON object per read and line
};

struct PollSettings {
  int64_t intervalMs = 1000;
  int64_t count = 0;  // samples; 0 until interrupted
  PollFormat format = PollFormat::kTable;
  std::string indent;  // before every line of the table
};

struct PollRow {
  Gate gate;
  bool hasValue = false;
  uint16_t value = 0;
  std::chrono::system_clock::time_point lastChange{};
  std::chrono::system_clock::time_point lastRequest{};
  uint64_t good = 0;
  uint64_t bad = 0;
  double lastMs = 0;
  int32_t lastResult = 0;
};

class Poller {
 public:
  Poller(Session& session, const std::vector<Gate>& gates, const PollSettings& settings, std::FILE* out);

  // Runs the samples; `beforeSample`, when given, runs before each one with
  // its number (from 1). Returns kExitOk when every read succeeded.
  int Run(const std::function<void(int64_t sample)>& beforeSample = {});

  const std::vector<PollRow>& rows() const { return rows_; }

  // The table of the rows as they stand.
  std::string Table(const std::string& indent = "") const;

 private:
  void Sample(int64_t sample);
  void Draw(int64_t sample);

  Session& session_;
  PollSettings settings_;
  std::FILE* out_;
  std::vector<PollRow> rows_;
  int drawnLines_ = 0;
  uint64_t messageMark_ = 0;
  uint64_t failures_ = 0;
};

}  // namespace orndal::tool
