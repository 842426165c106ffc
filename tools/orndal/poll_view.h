// How a poll is shown: a table redrawn in place on a terminal, the table
// printed once per round into a file or pipe, or one CSV or JSON record per
// value read, each with an ISO 8601 time stamp and the typed value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/orndal/interrupt.h"
#include "tools/orndal/poll.h"

namespace orndal::tool {

enum class PollFormat {
  kLive,   // a table redrawn in place (a terminal)
  kTable,  // the table printed after every round
  kCsv,    // one line per value read, with a header line
  kJson,   // one JSON object per value read and line
};

class PollView {
 public:
  // Progress lines of retries go to standard error unless `quiet`; a live
  // table shows them in its rows instead.
  PollView(Poller& poller, PollFormat format, const PollSettings& settings, std::FILE* out, bool quiet,
           std::string indent = "");
  ~PollView();

  // For Poller::Start: writes the records of CSV and JSON as reads end.
  void OnEvent(const PollEvent& event);
  // Shows the rounds until the poller is done: redraws a live table while it
  // runs, prints the table per round, or waits while records are written.
  // `afterRound`, when given, runs once every station is past round k.
  void Follow(const std::function<void(int64_t round)>& afterRound = {});

  // The table of the rows as they stand.
  std::string Table() const;

 private:
  void Draw(int64_t round);
  void WriteRecords(const PollEvent& event);

  Poller& poller_;
  PollFormat format_;
  PollSettings settings_;
  std::FILE* out_;
  bool quiet_;
  std::string indent_;
  int drawnLines_ = 0;
  bool csvHeaderWritten_ = false;
  std::unique_ptr<CleanupOnInterrupt> terminal_;
};

}  // namespace orndal::tool
