// orndal serve: the poller's reads feed the live values, the web server shows
// them, and writes from the page go to the station's driver instance between
// two of its reads.
#include "tools/orndal/serve/serve.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/orndal/commands/gate_arguments.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/gates/gate_text.h"
#include "tools/orndal/gates/typed_value.h"
#include "tools/orndal/output/output.h"
#include "tools/orndal/poll/poll.h"
#include "tools/orndal/serve/listen_address.h"
#include "tools/orndal/serve/live_values.h"
#include "tools/orndal/serve/web_server.h"

namespace orndal::tool {
namespace {

// A row of the page: one value of one gate.
struct ServedRow {
  // Index into poller.gates(): the gate this row's value belongs to.
  size_t gate = 0;
  // Which value of that gate this row is, numbered as in the poller's rows.
  int32_t value = 0;
};

// The value as a number for the chart: the shown number, or for hex, bin
// and raw BCD the words' number; none for text.
std::optional<double> ChartNumber(const DecodedValue& shown) {
  // A numeric display is parsed back from its own text with strtod, so the chart plots what the
  // table shows.
  if (shown.number) return std::strtod(shown.text.c_str(), nullptr);
  // Any other display gets a number only when its text reads as an integer through ParseInteger.
  // Anything else, such as text, is charted as null.
  if (const std::optional<int64_t> whole = ParseInteger(shown.text)) return static_cast<double>(*whole);
  return std::nullopt;
}

// Bit gates are named "bit" whatever type was given; all others take their type's name. Both the
// duplicate check and the write route's "type" comparison match against this name.
std::string TypeName(const TypedGate& typed) {
  return typed.gate.IsBit() ? "bit" : std::string(InfoOf(typed.type).name);
}

}  // namespace

int RunServe(std::string_view command, const SessionSettings& sessionSettings, const ServeOptions& options) {
  serve::ListenAddress listen;
  // Without --listen, the default-constructed ListenAddress is used.
  if (options.listen) {
    std::string error;
    const std::optional<serve::ListenAddress> given = serve::ParseListenAddress(*options.listen, &error);
    if (!given) return UsageError(command, error);
    listen = *given;
  }
  std::optional<ValueType> type;
  std::vector<GateArgument> gateArguments;
  if (const int refused = ParseGateArguments(command, options.gates, options.type, &gateArguments, &type);
      refused != kExitOk) {
    return refused;
  }

  // Prepare must succeed before Rows() and gates() are read below.
  Poller poller(sessionSettings);
  if (const int failed = poller.Prepare(gateArguments, std::nullopt, type); failed != kExitOk) return failed;

  // Each value of each gate is a row, named by the full text of its first element.
  std::vector<serve::ServedGate> served;
  std::vector<ServedRow> rows;
  // rowOf maps a poll row's (gate, value) to its served index for the poll callback. rows works
  // the other way, indexed like served, for the write handler.
  std::map<std::pair<size_t, int32_t>, size_t> rowOf;
  for (const PollRow& row : poller.Rows()) {
    const TypedGate& typed = poller.gates()[row.gate];
    std::string text = typed.gate.text;
    // A gate read as several values gets one name per value: the element at offset row.value times
    // ElementsPerValue, expanded again with the station's number. For example, value 2 of a type
    // that takes two elements names offset 4.
    if (typed.values > 1) {
      text = ExpandGate(StationNumber(typed.gate.station) + typed.gate.ElementName(row.value * typed.ElementsPerValue()),
                        typed.gate.station)
                 .text;
    }
    const std::string typeName = TypeName(typed);
    // The same text under the same type twice is refused; the same text under two types becomes
    // two rows.
    for (const serve::ServedGate& earlier : served) {
      if (earlier.text == text && earlier.type == typeName) {
        return UsageError(command, "the gate " + text + " as " + typeName + " is given twice");
      }
    }
    rowOf[{row.gate, row.value}] = served.size();
    served.push_back({text, row.element, typeName, typed.gate.IsBit()});
    rows.push_back({row.gate, row.value});
  }

  serve::ServerSettings settings;
  settings.listen = listen;
  settings.allowWrite = options.allowWrite;
  settings.intervalMs = options.intervalMs;
  settings.historyMinutes = options.historyMinutes;
  settings.token = serve::MakeToken();
  // Without a token, the pre-routing check would refuse every request, so the run stops here.
  if (settings.token.empty()) {
    return Fail(kExitSetupFailed, "the system's random source gave no bytes for the page's token");
  }
  settings.chart = serve::FindChartLibrary();
  if (settings.chart.directory.empty()) {
    PrintWarning(stderr,
                 "no chart library (dygraph.min.js, Debian package libjs-dygraphs): the page shows "
                 "the table without the chart");
  }

  serve::LiveValues values(served, std::chrono::minutes(options.historyMinutes));
  // Runs on a server thread for each accepted write. request.gate comes from FindGate, so it
  // indexes rows and served directly.
  const auto write = [&](const serve::WriteRequest& request) -> serve::WriteOutcome {
    const ServedRow& row = rows[request.gate];
    const TypedGate& typed = poller.gates()[row.gate];
    std::string error;
    // EncodeValue refuses by returning an empty word list, with the reason in error.
    const std::vector<uint16_t> words = EncodeValue(typed.type, request.value, &error);
    if (words.empty()) return {400, error, ""};
    const std::string& name = served[request.gate].text;
    // A bit's single word must be 0 or 1.
    if (typed.gate.IsBit() && words[0] > 1) return {400, "'" + request.value + "' does not fit " + name + ": a bit takes 0 or 1", ""};
    // The value must fit the words that one value of the gate takes; for example, a type that
    // encodes to 2 words cannot go to a gate with 1 element per value.
    if (words.size() > static_cast<size_t>(typed.ElementsPerValue())) {
      return {400,
              "'" + request.value + "' does not fit " + name + ": it takes " + std::to_string(words.size()) +
                  " words, the gate's value " + std::to_string(typed.ElementsPerValue()),
              ""};
    }
    std::string report;
    const int result = poller.Write(row.gate, row.value, words, &report);
    // A failed transfer means the PLC side failed (502); any other refusal from Write is reported
    // as a bad request (400).
    if (result == kExitTransferFailed) return {502, report, ""};
    if (result != kExitOk) return {400, report, ""};
    // The answer decodes the words that were sent, so the page sees the value as the gate shows it
    // rather than the text that was typed.
    return {200, "", typed.gate.IsBit() ? std::to_string(words[0]) : DecodeValue(typed.type, words).text};
  };
  serve::WebServer server(values, settings, write);
  std::string error;
  if (!server.Bind(&error)) return Fail(kExitSetupFailed, error);
  if (!serve::IsLoopback(server.listen().host)) {
    PrintWarning(stderr, "listening on " + server.listen().Authority() + ", not on loopback: the PLCs become " +
                             (settings.allowWrite ? "readable and writable" : "readable") +
                             " from that network for anyone who has the address with its token");
  }
  // The page address carries the token. It is flushed at once so that a program reading stdout
  // through a pipe sees it before the server blocks.
  std::printf("%s\n", server.PageAddress().c_str());
  std::fflush(stdout);

  PollSettings polling;
  polling.intervalMs = options.intervalMs;
  // The callback runs on the poller's thread and touches only values, whose Record and Note may be
  // called from any thread.
  poller.Start(polling, [&](const PollEvent& event) {
    for (const PollRow& row : event.rows) {
      const auto found = rowOf.find({row.gate, row.value});
      // Rows that the page does not serve are skipped.
      if (found == rowOf.end()) continue;
      // A progress event is a note between reads, such as the driver retrying, and not a sample.
      if (event.kind == PollEvent::kProgress) {
        values.Note(found->second, event.failure);
        continue;
      }
      serve::Sample sample;
      sample.gate = found->second;
      sample.time = row.lastRequest;
      // A lastResult of 0 marks a good read. A failed read carries only the event's failure text
      // and no value.
      sample.ok = row.lastResult == 0;
      sample.milliseconds = row.lastMs;
      if (sample.ok) {
        sample.text = row.shown.text;
        sample.number = ChartNumber(row.shown);
        sample.message = row.shown.warning;
      } else {
        sample.message = event.failure;
      }
      values.Record(sample);
    }
  });
  // Until Ctrl-C, which ends the program (exit 130) with the private station
  // files removed, without waiting for a read of a station that does not answer.
  server.Run();
  // Run returns only once the server has stopped, and reaching this line is reported as a setup
  // failure.
  return Fail(kExitSetupFailed, "the web server stopped");
}

}  // namespace orndal::tool
