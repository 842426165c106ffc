// How a poll is shown: a table redrawn in place on a terminal, the table
// printed once per round into a file or pipe, or one CSV or JSON record per
// value read, each with an ISO 8601 time stamp and the typed value.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/orndal/host/interrupt.h"
#include "tools/orndal/poll/poll.h"

namespace orndal::tool {

enum class PollFormat {
  kLive,   // a table redrawn in place (a terminal)
  kTable,  // the table printed after every round
  kCsv,    // one line per value read, with a header line
  kJson,   // one JSON object per value read and line
};

// A row of a poll's table: GATE, ELEMENT, VALUE, HEX, LAST CHANGE, GOOD,
// BAD, LAST READ, TOOK and STATE.
inline constexpr size_t kPollColumnCount = 10;
using PollCells = std::array<std::string, kPollColumnCount>;

// What one screen of the live table shows, whatever the terminal's size.
struct LiveScreen {
  std::string heading;  // "Polling 3 gates every 1000 ms", cut where the width is short
  std::string sample;   // "sample 4 of 10", after the heading and kept while it fits
  std::string hint;     // follows where the width leaves room
  std::vector<PollCells> rows;
  std::vector<std::string> messages;  // the driver's latest, oldest first
};

// The lines of `screen` on a terminal `width` characters wide and `height`
// lines high: none wider than width - 1 (a console may wrap as soon as the
// last column is written), no more than `height`. The columns that matter
// least give way first (LAST READ, HEX, TOOK, LAST CHANGE, GOOD, BAD,
// ELEMENT, then STATE, cut before it goes); GATE and VALUE stay. Rows that
// do not fit are counted in a last line; the driver's messages take the
// lines that the rows leave.
std::vector<std::string> LayOutLiveScreen(const LiveScreen& screen, int width, int height,
                                          const std::string& indent = "");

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
  std::vector<PollCells> Cells() const;
  void Draw(int64_t round);
  // The live screen, drawn over the last one from the terminal's top line.
  void DrawLive(const std::string& heading, const std::string& sample);
  void WriteRecords(const PollEvent& event);

  Poller& poller_;
  PollFormat format_;
  PollSettings settings_;
  std::FILE* out_;
  bool quiet_;
  std::string indent_;
  bool drawn_ = false;
  bool interrupted_ = false;  // guarded by OutputLock()
  bool csvHeaderWritten_ = false;
  std::unique_ptr<CleanupOnInterrupt> terminal_;
  std::unique_ptr<OnTerminalResize> resized_;
};

}  // namespace orndal::tool
