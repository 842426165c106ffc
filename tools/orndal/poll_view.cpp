/*
 * Turns a Poller's rows and events into output in one of four forms. OnEvent runs as reads end: it
 * writes CSV or JSON records at once, or puts retry progress on standard error. Follow runs on the
 * caller's thread and waits for each round, then calls Draw, which builds the heading, the Table
 * of every row and, when live, the latest driver messages. Every write happens under OutputLock(),
 * so records, progress lines and redraws do not interleave. A live view hides the cursor from
 * construction to destruction, and it counts the lines it printed so the next draw can move up
 * over them.
 */
#include "tools/orndal/poll_view.h"

#include <nlohmann/json.hpp>

#include <thread>

#include "tools/orndal/text_table.h"

namespace orndal::tool {
namespace {

// At most this many driver messages appear under the live table, the newest ones; with 10
// messages, those from index 4 on are shown.
constexpr int kLiveMessageLines = 6;
// Escape sequences for DEC private mode 25, which hides and shows the cursor.
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";

// Text for the TOOK column with two decimals: 3.14159 becomes "3.14 ms".
std::string Milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", ms);
  return text;
}

// Quotes a field only when it holds a comma, quote or newline, and doubles each quote inside it:
// a"b,c becomes "a""b,c". Plain text passes unchanged.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

PollView::PollView(Poller& poller, PollFormat format, const PollSettings& settings, std::FILE* out, bool quiet,
                   std::string indent)
    : poller_(poller), format_(format), settings_(settings), out_(out), quiet_(quiet), indent_(std::move(indent)) {
  // Only live output touches the terminal; the other formats install no interrupt handler and
  // write no escapes.
  if (format_ != PollFormat::kLive) return;
  // Ctrl-C leaves the cursor shown and the prompt on a line of its own.
  terminal_ = std::make_unique<CleanupOnInterrupt>([out] {
    std::lock_guard<std::mutex> hold(OutputLock());
    std::fprintf(out, "%s\n", kShowCursor);
    std::fflush(out);
  });
  // The cursor stays hidden until the destructor or the interrupt handler writes kShowCursor.
  std::lock_guard<std::mutex> hold(OutputLock());
  std::fputs(kHideCursor, out_);
  std::fflush(out_);
}

PollView::~PollView() {
  if (format_ != PollFormat::kLive) return;
  std::lock_guard<std::mutex> hold(OutputLock());
  std::fputs(kShowCursor, out_);
  std::fflush(out_);
}

void PollView::OnEvent(const PollEvent& event) {
  // Progress goes to standard error, never to out_, so CSV and JSON records stay parseable. In
  // live mode it is left out altogether, because a stray line would throw off the count of lines
  // the redraw moves up over.
  if (event.kind == PollEvent::kProgress && format_ != PollFormat::kLive && !quiet_) {
    std::lock_guard<std::mutex> hold(OutputLock());
    std::fprintf(stderr, "%s orndal: %s\n", TimeOfDay(std::chrono::system_clock::now()).c_str(), event.failure.c_str());
    std::fflush(stderr);
  }
  // Only CSV and JSON turn samples into records; the table forms read the rows later through
  // Table().
  if (event.kind == PollEvent::kSample && (format_ == PollFormat::kCsv || format_ == PollFormat::kJson)) {
    WriteRecords(event);
  }
}

void PollView::WriteRecords(const PollEvent& event) {
  const TypedGate& typed = poller_.gates()[event.gate];
  std::lock_guard<std::mutex> hold(OutputLock());
  // The header is written under the lock and before any record, so it is always the first line,
  // and it is written only once.
  if (format_ == PollFormat::kCsv && !csvHeaderWritten_) {
    std::fprintf(out_, "sample,time,gate,element,station,area,address,type,ok,value,hex,result,changed,good,bad,ms\n");
    csvHeaderWritten_ = true;
  }
  for (const PollRow& row : event.rows) {
    // A lastResult of 0 marks a successful read. Otherwise value and hex are left empty in CSV or
    // null or absent in JSON, and result carries the code.
    const bool ok = row.lastResult == 0;
    const std::string time = IsoTime(row.lastRequest);
    // The address of this value's first element: a gate at 100, value index 3 and 2 elements per
    // value give 106.
    const int32_t address = typed.gate.address + row.value * typed.ElementsPerValue();
    // A bit gate is typed "bit", whatever the name of its type.
    const std::string type = typed.gate.IsBit() ? "bit" : std::string(InfoOf(typed.type).name);
    char ms[32];
    // Three decimals, used as CSV text and parsed into the JSON number, so both formats carry the
    // same rounded time.
    std::snprintf(ms, sizeof ms, "%.3f", row.lastMs);
    if (format_ == PollFormat::kCsv) {
      // The fields follow the header's order. The counts are cast to match %lld and %llu, whatever
      // the widths of int64_t and uint64_t.
      std::fprintf(out_, "%lld,%s,%s,%s,%d,%s,%d,%s,%s,%s,%s,%d,%s,%llu,%llu,%s\n", static_cast<long long>(event.round),
                   time.c_str(), typed.gate.text.c_str(), CsvField(row.element).c_str(), typed.gate.station,
                   typed.gate.memoryArea->letters, address, type.c_str(), ok ? "true" : "false",
                   ok ? CsvField(row.shown.text).c_str() : "", ok ? CsvField(row.hex).c_str() : "", row.lastResult,
                   row.changed ? "true" : "false", static_cast<unsigned long long>(row.good),
                   static_cast<unsigned long long>(row.bad), ms);
    } else {
      // ordered_json keeps keys in insertion order, so each JSON record lists its fields as the
      // CSV header does.
      nlohmann::ordered_json record;
      record["sample"] = event.round;
      record["time"] = time;
      record["gate"] = typed.gate.text;
      record["element"] = row.element;
      record["station"] = typed.gate.station;
      record["area"] = typed.gate.memoryArea->letters;
      record["address"] = address;
      record["type"] = type;
      record["ok"] = ok;
      if (!ok) {
        record["value"] = nullptr;
      } else if (row.shown.number) {
        record["value"] = nlohmann::ordered_json::parse(row.shown.text);
      } else {
        record["value"] = row.shown.text;
      }
      // An empty hex is left out rather than written as "".
      if (ok && !row.hex.empty()) record["hex"] = row.hex;
      record["result"] = row.lastResult;
      record["changed"] = row.changed;
      record["good"] = row.good;
      record["bad"] = row.bad;
      record["ms"] = nlohmann::ordered_json::parse(ms);
      if (ok && !row.shown.warning.empty()) record["warning"] = row.shown.warning;
      if (!ok) record["error"] = event.failure;
      std::fprintf(out_, "%s\n", record.dump().c_str());
    }
  }
  // One flush per event, so a reader at the other end of a pipe sees each batch as soon as it is
  // written.
  std::fflush(out_);
}

std::string PollView::Table() const {
  TextTable table({"GATE", "ELEMENT", ">VALUE", "HEX", "LAST CHANGE", ">GOOD", ">BAD", "LAST READ", ">TOOK", "STATE"});
  for (const PollRow& row : poller_.Rows()) {
    // A time point at the epoch means it never happened and shows as "-". TOOK also shows "-"
    // until the first request.
    table.Add({poller_.gates()[row.gate].gate.text, row.element, row.hasValue ? row.shown.text : "-", row.hex,
               row.lastChange.time_since_epoch().count() != 0 ? TimeOfDay(row.lastChange) : "-",
               std::to_string(row.good), std::to_string(row.bad),
               row.lastRequest.time_since_epoch().count() != 0 ? TimeOfDay(row.lastRequest) : "-",
               row.lastRequest.time_since_epoch().count() != 0 ? Milliseconds(row.lastMs) : "-", row.state});
  }
  return table.Render(indent_);
}

void PollView::Draw(int64_t round) {
  // Live, the heading follows the quickest station; in print, the round shown.
  if (format_ == PollFormat::kLive) round = std::max(round, poller_.LatestRound());
  std::string screen;
  const size_t gates = poller_.gates().size();
  const size_t stations = poller_.stationCount();
  // With 3 gates, 2 stations, 1000 ms, round 4, a count of 10 and live output this gives "Polling
  // 3 gates on 2 stations every 1000 ms: sample 4 of 10  (Ctrl-C stops)". With one station the
  // "on" part is dropped.
  std::string heading = "Polling " + std::to_string(gates) + " gate" + (gates == 1 ? "" : "s") +
                        (stations > 1 ? " on " + std::to_string(stations) + " stations" : "") + " every " +
                        std::to_string(settings_.intervalMs) + " ms: sample " + std::to_string(round) +
                        (settings_.count > 0 ? " of " + std::to_string(settings_.count) : "") +
                        (format_ == PollFormat::kLive ? "  (Ctrl-C stops)" : "");
  screen += indent_ + heading + "\n";
  screen += Table();
  if (format_ == PollFormat::kLive) {
    // The driver's messages stay below the table, the latest ones last.
    const std::vector<DriverMessage> messages = poller_.MessagesSinceStart();
    std::string lines;
    const size_t first = messages.size() > kLiveMessageLines ? messages.size() - kLiveMessageLines : 0;
    for (size_t m = first; m < messages.size(); ++m) lines += indent_ + FormatMessage(messages[m]) + "\n";
    if (!lines.empty()) screen += indent_ + "Driver messages:\n" + lines;
  } else {
    // A blank line separates the tables of successive rounds.
    screen += "\n";
  }
  std::lock_guard<std::mutex> hold(OutputLock());
  // Moves up by the lines of the last draw and erases to the end of the screen, so the new screen
  // replaces the old one in place.
  if (format_ == PollFormat::kLive && drawnLines_ > 0) std::fprintf(out_, "\x1b[%dA\x1b[J", drawnLines_);
  drawnLines_ = 0;
  // Every newline of this screen is counted, and that count is the distance the next live draw
  // moves up.
  for (char c : screen) drawnLines_ += c == '\n';
  std::fputs(screen.c_str(), out_);
  std::fflush(out_);
}

void PollView::Follow(const std::function<void(int64_t round)>& afterRound) {
  const auto interval = std::chrono::milliseconds(settings_.intervalMs);
  // A round is shown once every station is past it, or, with a station that
  // is still busy, a moment after the next round was due.
  const auto grace = std::max<std::chrono::milliseconds>(interval, std::chrono::milliseconds(200));
  // CSV and JSON records are written by OnEvent, so here rounds only pace afterRound. Without
  // afterRound the loop does not run and Follow just waits. A count of 0 means no limit.
  if (format_ == PollFormat::kCsv || format_ == PollFormat::kJson) {
    for (int64_t round = 1; afterRound && (settings_.count == 0 || round <= settings_.count); ++round) {
      poller_.WaitForRound(round, std::chrono::steady_clock::time_point::max());
      afterRound(round);
    }
    poller_.Wait();
    return;
  }
  if (format_ == PollFormat::kLive) poller_.HoldMessages(true);
  for (int64_t round = 1; settings_.count == 0 || round <= settings_.count; ++round) {
    const bool last = settings_.count != 0 && round == settings_.count;
    // The last round waits without limit. Round k is given until start + interval × k + grace:
    // with 1000 ms and round 3, that is the start plus 4000 ms.
    const auto deadline = last ? std::chrono::steady_clock::time_point::max() : poller_.startTime() + interval * round + grace;
    if (format_ == PollFormat::kLive) {
      // Redrawn while the round runs, so that retries show.
      while (!poller_.WaitForRound(round, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)))) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        Draw(round);
      }
    } else {
      poller_.WaitForRound(round, deadline);
    }
    // afterRound runs before the round is drawn.
    if (afterRound) afterRound(round);
    Draw(round);
  }
  poller_.Wait();
  if (format_ == PollFormat::kLive) poller_.HoldMessages(false);
}

}  // namespace orndal::tool
