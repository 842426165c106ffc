// orndal serve: the gates' reads feed the live values, the web server shows
// them, and writes from the page go to the driver between two reads.
#include "tools/orndal/serve/serve.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/orndal/exit_codes.h"
#include "tools/orndal/gates.h"
#include "tools/orndal/serve/listen_address.h"
#include "tools/orndal/serve/live_values.h"
#include "tools/orndal/serve/web_server.h"
#include "tools/orndal/session.h"

namespace orndal::tool {
namespace {

using namespace std::chrono_literals;

volatile std::sig_atomic_t interruptedBy = 0;

void OnInterrupt(int signal) { interruptedBy = signal; }

std::string TypeOf(const Gate& gate) { return gate.IsBit() ? "bit" : "u16"; }

// Reads every gate once per interval through one driver instance, and writes
// between two reads; the instance's calls never overlap.
class SessionPoller {
 public:
  SessionPoller(Session& session, std::vector<Gate> gates, serve::LiveValues& values, int64_t intervalMs)
      : session_(session), gates_(std::move(gates)), values_(values), interval_(intervalMs) {}

  void Run(const std::atomic<bool>& stop) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t sweep = 1; !stop; ++sweep) {
      for (size_t i = 0; i < gates_.size() && !stop; ++i) ReadOne(i);
      const auto next = start + std::chrono::milliseconds(interval_ * sweep);
      while (!stop && std::chrono::steady_clock::now() < next) std::this_thread::sleep_for(10ms);
    }
  }

  serve::WriteOutcome Write(const serve::WriteRequest& request) {
    const Gate& gate = gates_[request.gate];
    const std::optional<int64_t> number = ParseUserNumber(request.value);
    std::optional<uint16_t> word;
    if (number) word = gate.IsBit() ? (*number == 0 || *number == 1 ? std::optional<uint16_t>(*number) : std::nullopt)
                                    : ToWord(*number);
    if (!word) {
      return {400,
              "'" + request.value + "' does not fit " + gate.text +
                  (gate.IsBit() ? ": a bit takes 0 or 1" : ": a word takes 0 to 65535, or -32768 to -1"),
              ""};
    }
    TransferOutcome outcome;
    {
      std::lock_guard<std::mutex> hold(driverCalls_);
      outcome = session_.Write(gate, {*word});
    }
    if (outcome.result != 0) {
      return {502,
              "the driver could not write " + gate.text + " (result " + std::to_string(outcome.result) + ")" +
                  (outcome.lastDetail.empty() ? "" : ": " + outcome.lastDetail),
              ""};
    }
    return {200, "", std::to_string(*word)};
  }

 private:
  void ReadOne(size_t index) {
    const Gate& gate = gates_[index];
    serve::Sample sample;
    sample.gate = index;
    sample.time = std::chrono::system_clock::now();
    std::vector<uint16_t> words;
    TransferOutcome outcome;
    {
      std::lock_guard<std::mutex> hold(driverCalls_);
      outcome = session_.Read(gate, &words);
    }
    sample.milliseconds = outcome.milliseconds;
    sample.ok = outcome.result == 0 && !words.empty();
    if (sample.ok) {
      sample.text = std::to_string(words[0]);
      sample.number = words[0];
    } else {
      sample.message = outcome.lastDetail.empty() ? "the read failed with result " + std::to_string(outcome.result)
                                                  : outcome.lastDetail;
    }
    values_.Record(sample);
  }

  Session& session_;
  const std::vector<Gate> gates_;
  serve::LiveValues& values_;
  const int64_t interval_;
  std::mutex driverCalls_;
};

}  // namespace

int RunServe(Invocation& invocation) {
  const std::optional<int64_t> interval = invocation.Integer("--interval", 20, 86400000, 1000);
  const std::optional<int64_t> history = invocation.Integer("--history", 1, 1440, 10);
  if (!interval || !history) return kExitUsage;
  serve::ListenAddress listen;
  if (invocation.Has("--listen")) {
    std::string error;
    const std::optional<serve::ListenAddress> given = serve::ParseListenAddress(invocation.Value("--listen"), &error);
    if (!given) return UsageError(invocation.command, error);
    listen = *given;
  }

  Session session(invocation.common, stderr);
  std::vector<Gate> gates;
  if (const int failed = session.StartTransfers(invocation.arguments, std::nullopt, &gates); failed != kExitOk) {
    return failed;
  }
  std::vector<serve::ServedGate> served;
  for (const Gate& gate : gates) {
    for (const serve::ServedGate& earlier : served) {
      if (earlier.text == gate.text) return UsageError(invocation.command, "the gate " + gate.text + " is given twice");
    }
    served.push_back({gate.text, gate.ElementName(), TypeOf(gate), gate.IsBit()});
  }

  serve::ServerSettings settings;
  settings.listen = listen;
  settings.allowWrite = invocation.Has("--allow-write");
  settings.intervalMs = *interval;
  settings.historyMinutes = *history;
  settings.token = serve::MakeToken();
  if (settings.token.empty()) {
    return Fail(kExitSetupFailed, "the system's random source gave no bytes for the page's token");
  }
  settings.chart = serve::FindChartLibrary();
  if (settings.chart.directory.empty()) {
    std::fprintf(stderr,
                 "orndal: warning: no chart library (dygraph.min.js, Debian package libjs-dygraphs): the page shows "
                 "the table without the chart\n");
  }

  serve::LiveValues values(std::move(served), std::chrono::minutes(*history));
  SessionPoller poller(session, gates, values, *interval);
  serve::WebServer server(values, settings,
                          [&poller](const serve::WriteRequest& request) { return poller.Write(request); });
  std::string error;
  if (!server.Bind(&error)) return Fail(kExitSetupFailed, error);
  if (!serve::IsLoopback(server.listen().host)) {
    std::fprintf(stderr,
                 "orndal: warning: listening on %s, not on loopback: the PLCs become %s from that network "
                 "for anyone who has the address with its token\n",
                 server.listen().Authority().c_str(), settings.allowWrite ? "readable and writable" : "readable");
  }

  std::printf("%s\n", server.PageAddress().c_str());
  std::fflush(stdout);

  interruptedBy = 0;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  std::atomic<bool> stop{false};
  std::thread polling([&] { poller.Run(stop); });
  std::thread serving([&] { server.Run(); });
  while (interruptedBy == 0) std::this_thread::sleep_for(20ms);

  // A read of a station that does not answer holds its thread for seconds:
  // the program ends without waiting for it (and without Shutdown, which
  // loses nothing at the PLC).
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(128 + interruptedBy);
}

}  // namespace orndal::tool
