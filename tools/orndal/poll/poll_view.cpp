#include "tools/orndal/poll/poll_view.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <thread>

#include "tools/orndal/host/host_platform.h"
#include "tools/orndal/output/output.h"
#include "tools/orndal/output/text_table.h"

namespace orndal::tool {
namespace {

constexpr int kLiveMessageLines = 6;
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kCursorHome[] = "\x1b[H";
constexpr char kClearToLineEnd[] = "\x1b[K";
constexpr char kClearToScreenEnd[] = "\x1b[J";
// A terminal that cannot tell its size, nor COLUMNS and LINES, is taken for this.
constexpr int kUsualColumns = 80;
constexpr int kUsualLines = 24;
// The heading is cut down to this before it gives up room for the sample.
constexpr size_t kShortestHeading = 8;  // "Polling~"

// Headings, and how each column gives way in a narrow terminal (the highest
// rank goes first): the time of the last read is about now, HEX repeats the
// value, GATE and VALUE are what the table is for.
struct PollColumnText {
  const char* heading;
  ColumnFit fit;
};
constexpr std::array<PollColumnText, kPollColumnCount> kPollColumns = {{
    {"GATE", {0, 0}},
    {"ELEMENT", {2, 0}},
    {">VALUE", {0, 10}},
    {"HEX", {7, 0}},
    {"LAST CHANGE", {5, 0}},
    {">GOOD", {4, 0}},
    {">BAD", {3, 0}},
    {"LAST READ", {8, 0}},
    {">TOOK", {6, 0}},
    {"STATE", {1, 16}},
}};

TextTable PollTable(const std::vector<PollCells>& rows) {
  std::vector<std::string> headings;
  for (const PollColumnText& column : kPollColumns) headings.emplace_back(column.heading);
  TextTable table(headings);
  for (const PollCells& cells : rows) table.Add(std::vector<std::string>(cells.begin(), cells.end()));
  return table;
}

// The terminal's size, or what COLUMNS and LINES say, or the usual one.
void ScreenSize(std::FILE* out, int* columns, int* lines) {
  if (TerminalSize(out, columns, lines)) return;
  auto number = [](const char* name, int otherwise) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : otherwise;
  };
  *columns = number("COLUMNS", kUsualColumns);
  *lines = number("LINES", kUsualLines);
}

std::string Milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", ms);
  return text;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::vector<std::string> LayOutLiveScreen(const LiveScreen& screen, int width, int height, const std::string& indent) {
  std::vector<std::string> lines;
  if (width < 2 || height < 1) return lines;
  const size_t room = static_cast<size_t>(width) - 1;
  const size_t lineCount = static_cast<size_t>(height);
  const std::string heading = indent + screen.heading;
  const std::string sample = ": " + screen.sample;
  if (TextWidth(heading + sample + screen.hint) <= room) {
    lines.push_back(heading + sample + screen.hint);
  } else if (TextWidth(sample) + kShortestHeading <= room) {
    lines.push_back(CutToWidth(heading, room - TextWidth(sample)) + sample);
  } else {
    lines.push_back(CutToWidth(heading + sample, room));
  }
  if (lineCount == 1) return lines;

  // Below the heading and the table's own heading: the rows, or as many as
  // fit with a line that counts the others.
  const size_t rowRoom = lineCount - 2;
  const bool allRows = screen.rows.size() <= rowRoom;
  const size_t shownRows = allRows ? screen.rows.size() : (rowRoom > 0 ? rowRoom - 1 : 0);
  std::vector<ColumnFit> fits;
  for (const PollColumnText& column : kPollColumns) fits.push_back(column.fit);
  const std::vector<PollCells> shown(screen.rows.begin(), screen.rows.begin() + static_cast<std::ptrdiff_t>(shownRows));
  for (std::string& line : PollTable(shown).Fit(room, fits, indent)) lines.push_back(std::move(line));
  if (!allRows) {
    if (rowRoom > 0) {
      const size_t more = screen.rows.size() - shownRows;
      lines.push_back(CutToWidth(indent + "... and " + std::to_string(more) + " more row" + (more == 1 ? "" : "s"), room));
    }
    return lines;
  }
  // The driver's messages, the latest ones, in the lines that are left.
  const size_t left = rowRoom - shownRows;
  if (screen.messages.empty() || left < 2) return lines;
  lines.push_back(CutToWidth(indent + "Driver messages:", room));
  const size_t count = std::min(screen.messages.size(), left - 1);
  for (size_t m = screen.messages.size() - count; m < screen.messages.size(); ++m) {
    lines.push_back(CutToWidth(indent + screen.messages[m], room));
  }
  return lines;
}

PollView::PollView(Poller& poller, PollFormat format, const PollSettings& settings, std::FILE* out, bool quiet,
                   std::string indent)
    : poller_(poller), format_(format), settings_(settings), out_(out), quiet_(quiet), indent_(std::move(indent)) {
  if (format_ != PollFormat::kLive) return;
  // Ctrl-C leaves the cursor shown and the prompt on a line of its own,
  // with no screen drawn after that while the program ends.
  terminal_ = std::make_unique<CleanupOnInterrupt>([this] {
    std::lock_guard<std::mutex> hold(OutputLock());
    interrupted_ = true;
    std::fprintf(out_, "%s\n", kShowCursor);
    std::fflush(out_);
  });
  // A new size is drawn at once, not at the next redraw.
  resized_ = std::make_unique<OnTerminalResize>([&poller] { poller.WakeWaiters(); });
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
  if (event.kind == PollEvent::kProgress && format_ != PollFormat::kLive && !quiet_) {
    std::lock_guard<std::mutex> hold(OutputLock());
    std::fprintf(stderr, "%s orndal: %s\n", TimeOfDay(std::chrono::system_clock::now()).c_str(), event.failure.c_str());
    std::fflush(stderr);
  }
  if (event.kind == PollEvent::kSample && (format_ == PollFormat::kCsv || format_ == PollFormat::kJson)) {
    WriteRecords(event);
  }
}

void PollView::WriteRecords(const PollEvent& event) {
  const TypedGate& typed = poller_.gates()[event.gate];
  std::lock_guard<std::mutex> hold(OutputLock());
  if (format_ == PollFormat::kCsv && !csvHeaderWritten_) {
    std::fprintf(out_, "sample,time,gate,element,station,area,address,type,ok,value,hex,result,changed,good,bad,ms\n");
    csvHeaderWritten_ = true;
  }
  for (const PollRow& row : event.rows) {
    const bool ok = row.lastResult == 0;
    const std::string time = IsoTime(row.lastRequest);
    const int32_t address = typed.gate.address + row.value * typed.ElementsPerValue();
    const std::string type = typed.gate.IsBit() ? "bit" : std::string(InfoOf(typed.type).name);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", row.lastMs);
    if (format_ == PollFormat::kCsv) {
      std::fprintf(out_, "%lld,%s,%s,%s,%d,%s,%d,%s,%s,%s,%s,%d,%s,%llu,%llu,%s\n", static_cast<long long>(event.round),
                   time.c_str(), typed.gate.text.c_str(), CsvField(row.element).c_str(), typed.gate.station,
                   typed.gate.memoryArea->letters, address, type.c_str(), ok ? "true" : "false",
                   ok ? CsvField(row.shown.text).c_str() : "", ok ? CsvField(row.hex).c_str() : "", row.lastResult,
                   row.changed ? "true" : "false", static_cast<unsigned long long>(row.good),
                   static_cast<unsigned long long>(row.bad), ms);
    } else {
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
  std::fflush(out_);
}

std::vector<PollCells> PollView::Cells() const {
  std::vector<PollCells> cells;
  for (const PollRow& row : poller_.Rows()) {
    const bool read = row.lastRequest.time_since_epoch().count() != 0;
    cells.push_back({poller_.gates()[row.gate].gate.text, row.element, row.hasValue ? row.shown.text : "-", row.hex,
                     row.lastChange.time_since_epoch().count() != 0 ? TimeOfDay(row.lastChange) : "-",
                     std::to_string(row.good), std::to_string(row.bad), read ? TimeOfDay(row.lastRequest) : "-",
                     read ? Milliseconds(row.lastMs) : "-", row.state});
  }
  return cells;
}

std::string PollView::Table() const { return PollTable(Cells()).Render(indent_); }

void PollView::Draw(int64_t round) {
  // Live, the heading follows the quickest station; in print, the round shown.
  if (format_ == PollFormat::kLive) round = std::max(round, poller_.LatestRound());
  const size_t gates = poller_.gates().size();
  const size_t stations = poller_.stationCount();
  const std::string heading = "Polling " + std::to_string(gates) + " gate" + (gates == 1 ? "" : "s") +
                              (stations > 1 ? " on " + std::to_string(stations) + " stations" : "") + " every " +
                              std::to_string(settings_.intervalMs) + " ms";
  const std::string sample =
      "sample " + std::to_string(round) + (settings_.count > 0 ? " of " + std::to_string(settings_.count) : "");
  if (format_ == PollFormat::kLive) return DrawLive(heading, sample);
  const std::string screen = indent_ + heading + ": " + sample + "\n" + Table() + "\n";
  std::lock_guard<std::mutex> hold(OutputLock());
  std::fputs(screen.c_str(), out_);
  std::fflush(out_);
}

void PollView::DrawLive(const std::string& heading, const std::string& sample) {
  LiveScreen screen;
  screen.heading = heading;
  screen.sample = sample;
  screen.hint = "  (Ctrl-C stops)";
  screen.rows = Cells();
  // The driver's messages stay below the table, the latest ones last.
  const std::vector<DriverMessage> messages = poller_.MessagesSinceStart();
  const size_t first = messages.size() > kLiveMessageLines ? messages.size() - kLiveMessageLines : 0;
  for (size_t m = first; m < messages.size(); ++m) screen.messages.push_back(FormatMessage(messages[m]));
  int columns = 0;
  int lines = 0;
  ScreenSize(out_, &columns, &lines);

  // From the top line down, each line over the old one and the rest of the
  // screen cleared; never a line feed on the last line, so nothing scrolls
  // and the heading is on the screen once, whatever size it has now.
  std::string text;
  // The first time, what the terminal showed moves into its history.
  if (!drawn_) text.append(static_cast<size_t>(lines), '\n');
  drawn_ = true;
  text += kCursorHome;
  const std::vector<std::string> shown = LayOutLiveScreen(screen, columns, lines, indent_);
  for (size_t n = 0; n < shown.size(); ++n) text += shown[n] + kClearToLineEnd + (n + 1 < shown.size() ? "\n" : "");
  text += kClearToScreenEnd;
  std::lock_guard<std::mutex> hold(OutputLock());
  if (interrupted_) return;
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

void PollView::Follow(const std::function<void(int64_t round)>& afterRound) {
  const auto interval = std::chrono::milliseconds(settings_.intervalMs);
  // A round is shown once every station is past it, or, with a station that
  // is still busy, a moment after the next round was due.
  const auto grace = std::max<std::chrono::milliseconds>(interval, std::chrono::milliseconds(200));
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
    if (afterRound) afterRound(round);
    Draw(round);
  }
  poller_.Wait();
  if (format_ == PollFormat::kLive) {
    // What follows starts below the table.
    {
      std::lock_guard<std::mutex> hold(OutputLock());
      if (!interrupted_) std::fputs("\n", out_);
      std::fflush(out_);
    }
    poller_.HoldMessages(false);
  }
}

}  // namespace orndal::tool
