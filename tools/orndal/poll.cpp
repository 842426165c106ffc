/*
 * Polls a list of gates repeatedly through a Session and reports each read, either as CSV or JSON
 * lines or as a table that is redrawn after each sample. Run installs a SIGINT handler that only
 * sets a flag, marks the message log, and holds its messages in live mode. It then loops:
 * beforeSample, then Sample, which reads every gate and updates its PollRow, then Draw for the
 * table formats. Deadlines are measured from a fixed start, so the schedule does not drift. Run
 * restores the previous handler and returns the transfer-failure exit code if any read failed.
 */
#include "tools/orndal/poll.h"

#include <csignal>
#include <cstdio>
#include <thread>

#include "tools/orndal/exit_codes.h"
#include "tools/orndal/text_table.h"

namespace orndal::tool {
namespace {

// volatile sig_atomic_t is the type a signal handler may write. The flag is checked before each
// gate's read and during every wait.
volatile std::sig_atomic_t interrupted = 0;

// The handler only sets the flag; the loops notice it and stop.
void OnInterrupt(int) { interrupted = 1; }

constexpr int kLiveMessageLines = 6;

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", ms);
  return text;
}

}  // namespace

Poller::Poller(Session& session, const std::vector<Gate>& gates, const PollSettings& settings, std::FILE* out)
    : session_(session), settings_(settings), out_(out) {
  for (const Gate& gate : gates) rows_.push_back(PollRow{gate});
}

std::string Poller::Table(const std::string& indent) const {
  TextTable table({"GATE", "ELEMENT", ">VALUE", "HEX", "LAST CHANGE", ">GOOD", ">BAD", "LAST READ", ">TOOK", "STATE"});
  for (const PollRow& row : rows_) {
    const bool word = !row.gate.IsBit();
    // Hex is shown only for word gates that have a value; bit gates show only the decimal value.
    table.Add({row.gate.text, row.gate.ElementName(), row.hasValue ? std::to_string(row.value) : "-",
               row.hasValue && word ? Hex16(row.value) : "",
               row.lastChange.time_since_epoch().count() != 0 ? TimeOfDay(row.lastChange) : "-",
               std::to_string(row.good), std::to_string(row.bad),
               row.lastRequest.time_since_epoch().count() != 0 ? TimeOfDay(row.lastRequest) : "-",
               Milliseconds(row.lastMs), row.lastResult == 0 ? "ok" : "failed, result " + std::to_string(row.lastResult)});
  }
  return table.Render(indent);
}

void Poller::Sample(int64_t sample) {
  // Run numbers samples from 1, so the CSV header is printed once, before the first sample's
  // lines.
  if (settings_.format == PollFormat::kCsv && sample == 1) {
    std::fprintf(out_, "sample,time,gate,element,station,area,address,ok,value,result,changed,good,bad,ms\n");
  }
  for (PollRow& row : rows_) {
    // A Ctrl-C stops the sample partway, leaving the later gates unread for that sample.
    if (interrupted) break;
    std::vector<uint16_t> values;
    row.lastRequest = std::chrono::system_clock::now();
    const TransferOutcome outcome = session_.Read(row.gate, &values);
    row.lastMs = outcome.milliseconds;
    row.lastResult = outcome.result;
    bool changed = false;
    // A read counts as good only with result 0 and at least one value; only the first value is
    // used.
    if (outcome.result == 0 && !values.empty()) {
      ++row.good;
      // The first good read always counts as a change.
      changed = !row.hasValue || row.value != values[0];
      if (changed) row.lastChange = row.lastRequest;
      row.hasValue = true;
      row.value = values[0];
    } else {
      ++row.bad;
      // failures_ counts across the whole run and decides Run's exit code.
      ++failures_;
    }
    const bool ok = outcome.result == 0;
    const std::string time = IsoTime(row.lastRequest);
    char ms[32];
    // Machine output gives three decimals of a millisecond; the table shows two.
    std::snprintf(ms, sizeof ms, "%.3f", outcome.milliseconds);
    if (settings_.format == PollFormat::kCsv) {
      std::fprintf(out_, "%lld,%s,%s,%s,%d,%s,%d,%s,%s,%d,%s,%llu,%llu,%s\n", static_cast<long long>(sample),
                   time.c_str(), row.gate.text.c_str(), row.gate.ElementName().c_str(), row.gate.station,
                   row.gate.memoryArea->letters, row.gate.address, ok ? "true" : "false",
                   ok ? std::to_string(row.value).c_str() : "", outcome.result, changed ? "true" : "false",
                   static_cast<unsigned long long>(row.good), static_cast<unsigned long long>(row.bad), ms);
    } else if (settings_.format == PollFormat::kJson) {
      std::fprintf(out_,
                   "{\"sample\":%lld,\"time\":%s,\"gate\":%s,\"element\":%s,\"station\":%d,\"area\":%s,"
                   "\"address\":%d,\"ok\":%s,\"value\":%s,\"result\":%d,\"changed\":%s,\"good\":%llu,\"bad\":%llu,"
                   "\"ms\":%s}\n",
                   static_cast<long long>(sample), JsonText(time).c_str(), JsonText(row.gate.text).c_str(),
                   JsonText(row.gate.ElementName()).c_str(), row.gate.station,
                   JsonText(row.gate.memoryArea->letters).c_str(), row.gate.address, ok ? "true" : "false",
                   ok ? std::to_string(row.value).c_str() : "null", outcome.result, changed ? "true" : "false",
                   static_cast<unsigned long long>(row.good), static_cast<unsigned long long>(row.bad), ms);
    }
    // The flush after each gate lets a reader of a pipe see each line as soon as its read is done.
    std::fflush(out_);
  }
}

void Poller::Draw(int64_t sample) {
  std::string screen;
  char heading[160];
  // For example: "Polling 3 gates every 500 ms: sample 7 of 10  (Ctrl-C stops)".
  std::snprintf(heading, sizeof heading, "Polling %zu gate%s every %lld ms: sample %lld%s%s\n", rows_.size(),
                rows_.size() == 1 ? "" : "s", static_cast<long long>(settings_.intervalMs),
                static_cast<long long>(sample),
                settings_.count > 0 ? (" of " + std::to_string(settings_.count)).c_str() : "",
                settings_.format == PollFormat::kLive ? "  (Ctrl-C stops)" : "");
  screen += settings_.indent + heading;
  screen += Table(settings_.indent);
  if (settings_.format == PollFormat::kLive) {
    // The driver's messages stay below the table, the latest ones last.
    const std::vector<DriverMessage> messages = session_.log().Since(messageMark_);
    int shown = 0;
    std::string lines;
    // This walks from the newest message backwards, skipping filtered levels, and prepends each
    // one, so the last kLiveMessageLines shown messages appear oldest first.
    for (auto m = messages.rbegin(); m != messages.rend() && shown < kLiveMessageLines; ++m) {
      if (!session_.log().Shows(m->level)) continue;
      lines = settings_.indent + FormatMessage(*m) + "\n" + lines;
      ++shown;
    }
    if (!lines.empty()) screen += settings_.indent + "Driver messages:\n" + lines;
    // ESC[nA moves the cursor up n lines and ESC[J clears to the end of the screen, so the new
    // screen replaces the previous one. drawnLines_ counts the line feeds of what was printed.
    if (drawnLines_ > 0) std::fprintf(out_, "\x1b[%dA\x1b[J", drawnLines_);
    drawnLines_ = 0;
    for (char c : screen) drawnLines_ += c == '\n';
  } else {
    // In table mode the screens are not overwritten; a blank line separates one sample's table
    // from the next.
    screen += "\n";
  }
  std::fputs(screen.c_str(), out_);
  std::fflush(out_);
}

int Poller::Run(const std::function<void(int64_t sample)>& beforeSample) {
  interrupted = 0;
  const auto previous = std::signal(SIGINT, OnInterrupt);
  const bool live = settings_.format == PollFormat::kLive;
  messageMark_ = session_.log().Mark();
  // In live mode messages are held so they cannot scroll the table away; Draw shows them from the
  // log instead.
  if (live) session_.log().SetHeld(true);

  const auto start = std::chrono::steady_clock::now();
  int64_t sample = 1;
  // A count of 0 means the polling runs until Ctrl-C.
  for (; !interrupted && (settings_.count == 0 || sample <= settings_.count); ++sample) {
    if (beforeSample) beforeSample(sample);
    Sample(sample);
    if (settings_.format == PollFormat::kLive || settings_.format == PollFormat::kTable) Draw(sample);
    // There is no wait after the last sample.
    if (settings_.count != 0 && sample == settings_.count) break;
    // Sample n's wait ends at start + n * interval. With 500 ms, a second sample that ends at 700
    // ms waits until 1000 ms, and a late sample skips its wait instead of shifting every later
    // one.
    const auto next = start + std::chrono::milliseconds(settings_.intervalMs * sample);
    while (!interrupted && std::chrono::steady_clock::now() < next) {
      // Sleeping in slices of at most 20 ms lets a Ctrl-C end the wait within about that time.
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(20), next - std::chrono::steady_clock::now()));
    }
  }

  if (live) session_.log().SetHeld(false);
  // If installing the handler failed, the default action is restored in its place.
  std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
  if (failures_ > 0) {
    uint64_t reads = 0;
    // Every read counts as either good or bad, so the total is their sum over all rows.
    for (const PollRow& row : rows_) reads += row.good + row.bad;
    std::fprintf(stderr, "orndal: error: %llu of %llu reads failed\n", static_cast<unsigned long long>(failures_),
                 static_cast<unsigned long long>(reads));
    return kExitTransferFailed;
  }
  return kExitOk;
}

}  // namespace orndal::tool
