// orndal serve over plain HTTP, as other programs use it: the values, the
// event stream, the history, writes, and every refusal once.
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "serve_harness.h"

namespace orndal_serve_test {
namespace {

using namespace std::chrono_literals;
using dl205sim::Area;

constexpr auto kPatience = 20s;  // for conditions that hold after a sweep or two

class ServeApi : public ServeTest {
 protected:
  // /api/values with the token, or empty when the request failed.
  static std::optional<nlohmann::json> Values(const RunningServe& serve) {
    // Uses a fresh client on each call. A transport failure or a status other than 200 gives
    // nullopt, so callers polling through WaitUntil just try again.
    auto client = serve.Client();
    const httplib::Result result = client->Get("/api/values", {{"X-Orndal-Token", serve.token}});
    if (!result || result->status != 200) return std::nullopt;
    return nlohmann::json::parse(result->body);
  }

  // True only once the gate reports quality "good" and the expected text. A missing reply counts
  // as false, so this can be polled until the first sweep lands.
  static bool GateShows(const RunningServe& serve, size_t gate, const std::string& text) {
    const std::optional<nlohmann::json> values = Values(serve);
    return values && (*values)["gates"][gate]["quality"] == "good" && (*values)["gates"][gate]["text"] == text;
  }
};

// Gates in full form: station 01, the area, and the element in octal. The literal 02000 is V2000
// in octal, and C0005 is shown as C5. The test waits for both gates, checks the fixed fields, and
// then waits for a change on the station to appear.
TEST_F(ServeApi, ValuesShowWhatTheStationHoldsAndFollowAChange) {
  station(1).WriteElement(Area::kV, 02000, 4321);
  station(1).WriteElement(Area::kC, 5, 1);
  const RunningServe serve = StartServe({"01V02000", "01C0005", "--interval", "100"});
  ASSERT_TRUE(WaitUntil([&] { return GateShows(serve, 0, "4321") && GateShows(serve, 1, "1"); }, kPatience))
      << Values(serve).value_or(nullptr).dump() << serve.process->Err();

  const nlohmann::json values = *Values(serve);
  // The server was started without --allow-write, and interval_ms echoes the --interval of 100.
  EXPECT_EQ(values["allow_write"], false);
  EXPECT_EQ(values["interval_ms"], 100);
  EXPECT_EQ(values["history_minutes"], 10);
  const nlohmann::json word = values["gates"][0];
  EXPECT_EQ(word["gate"], "01V02000");
  EXPECT_EQ(word["element"], "V2000");
  EXPECT_EQ(word["type"], "u16");
  EXPECT_EQ(word["value"], 4321);
  EXPECT_EQ(word["bad"], 0);
  EXPECT_GE(word["good"].get<int>(), 1);
  EXPECT_TRUE(word["last_change"].is_string());
  EXPECT_GE(word["ms"].get<double>(), 0.0);
  const nlohmann::json bit = values["gates"][1];
  EXPECT_EQ(bit["gate"], "01C0005");
  EXPECT_EQ(bit["element"], "C5");
  EXPECT_EQ(bit["type"], "bit");
  EXPECT_EQ(bit["bit"], true);

  station(1).WriteElement(Area::kV, 02000, 4322);
  EXPECT_TRUE(WaitUntil([&] { return GateShows(serve, 0, "4322"); }, kPatience));
}

TEST_F(ServeApi, TheEventStreamStartsWithTheHistoryAndBringsEachSweep) {
  station(1).WriteElement(Area::kV, 02000, 99);
  const RunningServe serve = StartServe({"01V02000", "--interval", "100"});
  ASSERT_TRUE(WaitUntil([&] { return GateShows(serve, 0, "99"); }, kPatience));

  std::vector<nlohmann::json> events;
  std::string pending;
  auto client = serve.Client();
  // The first callback checks the status and the content type. The second gathers chunks, because
  // a chunk may end in the middle of an event; an event ends at a blank line, and only its "data:
  // " payload is parsed.
  const httplib::Result result = client->Get(
      "/api/events", {{"X-Orndal-Token", serve.token}},
      [&](const httplib::Response& response) {
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.get_header_value("Content-Type"), "text/event-stream");
        return true;
      },
      [&](const char* data, size_t length) {
        pending.append(data, length);
        // Loops so that one chunk carrying several events yields all of them, and any unfinished
        // tail stays in pending.
        for (size_t end; (end = pending.find("\n\n")) != std::string::npos;) {
          const std::string event = pending.substr(0, end);
          pending.erase(0, end + 2);
          if (event.rfind("data: ", 0) == 0) events.push_back(nlohmann::json::parse(event.substr(6)));
        }
        return events.size() < 3;  // then the client hangs up
      });
  ASSERT_EQ(events.size(), 3u);
  // The first event replays the history with reset true. Its newest point carries 0 at index 1 and
  // the station's value 99 at index 2.
  EXPECT_EQ(events[0]["reset"], true);
  EXPECT_FALSE(events[0]["points"].empty());
  EXPECT_EQ(events[0]["points"].back()[1], 0);
  EXPECT_EQ(events[0]["points"].back()[2], 99);
  // Later events have reset false and carry the current values. The time at index 0 of their first
  // point is checked against the previous event's last point.
  for (size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["reset"], false);
    EXPECT_FALSE(events[i]["points"].empty());
    EXPECT_EQ(events[i]["values"]["gates"][0]["text"], "99");
    // Each event brings only what came after the one before.
    EXPECT_GT(events[i]["points"].front()[0].get<int64_t>(), events[i - 1]["points"].back()[0].get<int64_t>());
  }
}

TEST_F(ServeApi, HistoryDownloadsAsCsvWithOneLinePerRead) {
  station(1).WriteElement(Area::kV, 02000, 1234);
  // The 50 ms interval fills the history quickly. Waiting for the bit gate's good count to reach 2
  // ensures that both gates have at least two recorded reads.
  const RunningServe serve = StartServe({"01V02000", "01C0005", "--interval", "50"});
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto values = Values(serve);
        return values && (*values)["gates"][1]["good"].get<int>() >= 2;
      },
      kPatience));
  auto client = serve.Client();
  const httplib::Result result = client->Get("/api/history.csv", {{"X-Orndal-Token", serve.token}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_NE(result->get_header_value("Content-Disposition").find("attachment; filename=\"orndal-history-"),
            std::string::npos);
  const std::vector<std::string> lines = orndal_tool_test::Lines(result->body);
  ASSERT_GE(lines.size(), 5u);
  // The CSV lines end in CRLF, so the header compared here keeps its carriage return.
  EXPECT_EQ(lines[0], "time,gate,element,type,quality,value,ms,message\r");
  int words = 0, bits = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find(",01V02000,V2000,u16,good,1234,") != std::string::npos) ++words;
    if (lines[i].find(",01C0005,C5,bit,good,0,") != std::string::npos) ++bits;
  }
  EXPECT_GE(words, 2) << result->body;
  EXPECT_GE(bits, 2) << result->body;
  // Every data line must be one of the two gates' good reads, so no bad reads or other rows may
  // appear.
  EXPECT_EQ(static_cast<size_t>(words + bits), lines.size() - 1) << result->body;
}

// Fetching "/" with the token in the query returns the page and sets a cookie whose name includes
// the port, so servers on different ports keep separate cookies.
TEST_F(ServeApi, ThePageAddressSetsACookieThatCarriesTheToken) {
  const RunningServe serve = StartServe({"01V02000"});
  auto client = serve.Client();
  const httplib::Result page = client->Get(("/?token=" + serve.token).c_str());
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200) << page->body;
  EXPECT_NE(page->body.find("<table id=\"values\">"), std::string::npos);
  const std::string cookie = page->get_header_value("Set-Cookie");
  const std::string name = "orndal_token_" + std::to_string(serve.port);
  EXPECT_EQ(cookie, name + "=" + serve.token + "; Path=/; HttpOnly; SameSite=Strict");

  // The cookie alone authorizes the API and the page's assets, even when it sits among other
  // cookies.
  for (const char* path : {"/api/values", "/page.js", "/page.css", "/lib/dygraph.min.js"}) {
    const httplib::Result result = client->Get(path, {{"Cookie", "other=1; " + name + "=" + serve.token}});
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 200) << path << ": " << result->body;
  }
  // The token in the address counts for the page only.
  const httplib::Result values = client->Get(("/api/values?token=" + serve.token).c_str());
  ASSERT_TRUE(values);
  EXPECT_EQ(values->status, 401);
}

// Each case posts JSON with the token and the server's own Origin. A lower-case area letter, a
// hexadecimal string and a boolean bit are all accepted, and "written" reports the result in
// decimal: 0x1234 is 4660.
TEST_F(ServeApi, WritesWithTheTokenAndAllowWrite) {
  station(1).WriteElement(Area::kV, 02000, 1);
  const RunningServe serve = StartServe({"01V02000", "01C0005", "--allow-write"});
  auto client = serve.Client();
  struct Case {
    const char* body;
    Area area;
    uint32_t element;
    uint16_t expected;
    const char* written;
  };
  for (const Case& c : {Case{R"({"gate": "01V02000", "value": 1500, "type": "u16"})", Area::kV, 02000, 1500, "1500"},
                        Case{R"({"gate": "01v02000", "value": "0x1234"})", Area::kV, 02000, 0x1234, "4660"},
                        Case{R"({"gate": "01C0005", "value": 1, "type": "bit"})", Area::kC, 5, 1, "1"},
                        Case{R"({"gate": "01C0005", "value": false})", Area::kC, 5, 0, "0"}}) {
    SCOPED_TRACE(c.body);
    const httplib::Result result = client->Post("/api/write", {{"X-Orndal-Token", serve.token}, {"Origin", serve.Origin()}},
                                                c.body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    const nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
    EXPECT_EQ(answer.value("written", ""), c.written) << result->body;
    EXPECT_EQ(station(1).ReadElement(c.area, c.element), c.expected);
  }
}

// A browser that opened the page as localhost sends that name, as Host and
// in the Origin of its writes.
TEST_F(ServeApi, AnswersToLocalhostAsToItsAddress) {
  const RunningServe serve = StartServe({"01V02000", "--allow-write"});
  const std::string port = std::to_string(serve.port);
  auto client = serve.Client();
  // Four Host forms are accepted: localhost with the port, localhost alone, the server's
  // authority, and its bare host.
  for (const std::string& host : {"localhost:" + port, std::string("localhost"), serve.Authority(), serve.host}) {
    SCOPED_TRACE("Host: " + host);
    const httplib::Result values = client->Get("/api/values", {{"X-Orndal-Token", serve.token}, {"Host", host}});
    ASSERT_TRUE(values);
    EXPECT_EQ(values->status, 200) << values->body;
  }
  // A write whose Host and Origin both name localhost on the server's port is accepted, as a
  // browser on localhost would send it.
  const httplib::Result written =
      client->Post("/api/write",
                   {{"X-Orndal-Token", serve.token}, {"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}},
                   R"({"gate": "01V02000", "value": 2468})", "application/json");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->status, 200) << written->body;
  EXPECT_EQ(station(1).ReadElement(Area::kV, 02000), 2468);
}

TEST_F(ServeApi, ShortGatesAndTypedValuesAsPollTakesThem) {
  station(1).WriteElement(Area::kV, 02000, 0xFFFE);  // -2 as s16
  station(1).WriteElement(Area::kV, 02002, 0x1234);  // BCD 1234
  // Short gates leave out the station and leading zeros and may add a type after a colon. They
  // come back in full form, with f32 covering V2004 and V2005.
  const RunningServe serve = StartServe({"V2000:s16", "V2002:bcd", "V2004:f32", "C5", "--allow-write"});
  ASSERT_TRUE(WaitUntil([&] { return GateShows(serve, 0, "-2") && GateShows(serve, 1, "1234"); }, kPatience))
      << Values(serve).value_or(nullptr).dump() << serve.process->Err();
  const nlohmann::json values = *Values(serve);
  EXPECT_EQ(values["gates"][0]["gate"], "01V02000");
  EXPECT_EQ(values["gates"][0]["type"], "s16");
  EXPECT_EQ(values["gates"][0]["value"], -2);
  EXPECT_EQ(values["gates"][1]["type"], "bcd");
  EXPECT_EQ(values["gates"][2]["gate"], "01V02004");
  EXPECT_EQ(values["gates"][2]["element"], "V2004-V2005");
  EXPECT_EQ(values["gates"][2]["type"], "f32");
  EXPECT_EQ(values["gates"][3]["gate"], "01C0005");

  auto client = serve.Client();
  // This write carries no Origin header and is still accepted.
  const httplib::Result written = client->Post("/api/write", {{"X-Orndal-Token", serve.token}},
                                               R"({"gate": "01V02004", "value": 3.25, "type": "f32"})",
                                               "application/json");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->status, 200) << written->body;
  // Low word at the lower address.
  EXPECT_EQ(station(1).ReadElement(Area::kV, 02004), 0x0000);
  // 3.25 as an IEEE 754 single is 0x40500000, so V2004 gets the low word 0x0000 and V2005 the high
  // word 0x4050.
  EXPECT_EQ(station(1).ReadElement(Area::kV, 02005), 0x4050);
  EXPECT_TRUE(WaitUntil([&] { return GateShows(serve, 2, "3.25"); }, kPatience));

  const httplib::Result refused = client->Post("/api/write", {{"X-Orndal-Token", serve.token}},
                                               R"({"gate": "01V02002", "value": 12345})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400) << refused->body;
  EXPECT_EQ(station(1).ReadElement(Area::kV, 02002), 0x1234);
}

struct Refusal {
  const char* what;
  bool writable;  // sent to the server started with --allow-write
  const char* method;
  const char* path;
  httplib::Headers headers;  // besides the token (unless "token" is false) and Host
  // When true, the server's own token is added as X-Orndal-Token; the "wrong token" case leaves
  // this false and sends its own header instead.
  bool token;
  std::string host;  // empty: the server's own
  std::string body;
  const char* contentType;
  int status;
  const char* error;  // a part of the JSON error
};

// Each case goes to the server chosen by writable. After all of them, V2000 still holds 777 and C5
// is 0, which shows that no refused request wrote anything.
TEST_F(ServeApi, RefusesWhatItMustAndWritesNothingThen) {
  station(1).WriteElement(Area::kV, 02000, 777);
  const RunningServe writable = StartServe({"01V02000", "01C0005", "--allow-write"});
  const RunningServe readOnly = StartServe({"01V02000", "01C0005"});
  const std::string good = R"({"gate": "01V02000", "value": 1, "type": "u16"})";
  const std::vector<Refusal> refusals = {
      {"no token", false, "GET", "/api/values", {}, false, "", "", "", 401, "no token"},
      {"no token for the page", false, "GET", "/", {}, false, "", "", "", 401, "no token"},
      {"a wrong token", false, "GET", "/api/values", {{"X-Orndal-Token", std::string(32, '0')}}, false, "", "", "",
       401, "wrong token"},
      {"no token on a write", true, "POST", "/api/write", {}, false, "", good, "application/json", 401, "no token"},
      {"a foreign Host", false, "GET", "/api/values", {}, true, "plc.example.com:8020", "", "", 403, "Host"},
      {"a name pointed at loopback as Host", true, "POST", "/api/write", {}, true, "localhost.plc.example.com",
       good, "application/json", 403, "Host"},
      {"localhost on another port as Host", false, "GET", "/api/values", {}, true, "localhost:1", "", "", 403,
       "Host"},
      {"a foreign Origin", true, "POST", "/api/write", {{"Origin", "http://plc.example.com"}}, true, "", good,
       "application/json", 403, "origin"},
      {"no --allow-write", false, "POST", "/api/write", {}, true, "", good, "application/json", 403,
       "--allow-write"},
      {"a body that is no JSON", true, "POST", "/api/write", {}, true, "", "{gate: 01V02000", "application/json", 400,
       "no JSON"},
      {"a JSON array", true, "POST", "/api/write", {}, true, "", "[1, 2]", "application/json", 400, "no JSON"},
      {"a body that is too big", true, "POST", "/api/write", {}, true, "",
       R"({"gate": "01V02000", "value": 1, "pad": ")" + std::string(5000, 'x') + "\"}", "application/json", 400,
       "at most 4096"},
      {"a text body", true, "POST", "/api/write", {}, true, "", good, "text/plain", 400, "Content-Type"},
      {"an unknown gate", true, "POST", "/api/write", {}, true, "", R"({"gate": "01V02001", "value": 1})",
       "application/json", 400, "not one this page serves"},
      {"no gate", true, "POST", "/api/write", {}, true, "", R"({"value": 1})", "application/json", 400, "\"gate\""},
      {"no value", true, "POST", "/api/write", {}, true, "", R"({"gate": "01V02000"})", "application/json", 400,
       "\"value\""},
      {"a value out of range", true, "POST", "/api/write", {}, true, "", R"({"gate": "01V02000", "value": 70000})",
       "application/json", 400, "does not fit"},
      {"a bit that is no bit", true, "POST", "/api/write", {}, true, "", R"({"gate": "01C0005", "value": 2})",
       "application/json", 400, "does not fit"},
      {"another type", true, "POST", "/api/write", {}, true, "",
       R"({"gate": "01V02000", "value": 1, "type": "f32"})", "application/json", 400, "served as u16"},
      {"no such page", false, "GET", "/api/nothing", {}, true, "", "", "", 404, "no such page"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    const RunningServe& serve = refusal.writable ? writable : readOnly;
    httplib::Headers headers = refusal.headers;
    if (refusal.token) headers.emplace("X-Orndal-Token", serve.token);
    // An empty host in a case means the server's own authority, so only the Host cases send a
    // foreign name.
    headers.emplace("Host", refusal.host.empty() ? serve.Authority() : refusal.host);
    auto client = serve.Client();
    // Only GET and POST occur in the table; anything other than "GET" is posted with the case's
    // body and content type.
    const httplib::Result result = std::string(refusal.method) == "GET"
                                       ? client->Get(refusal.path, headers)
                                       : client->Post(refusal.path, headers, refusal.body, refusal.contentType);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, refusal.status) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    const nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << result->body;
    // A missing "error" key reads as an empty string. It contains none of the non-empty fragments,
    // so the check fails.
    EXPECT_NE(answer.value("error", "").find(refusal.error), std::string::npos) << result->body;
  }
  EXPECT_EQ(station(1).ReadElement(Area::kV, 02000), 777);
  EXPECT_EQ(station(1).ReadElement(Area::kC, 5), 0);
}

TEST_F(ServeApi, ListensOnLoopbackPort8020UnlessToldOtherwise) {
  ChildProcess serve(ORNDAL_TOOL, {"serve", "V2000", "--station", "01=" + AddressOf(1)});
  const std::optional<std::string> line = serve.FirstLine(20s);
  if (line) {
    EXPECT_EQ(line->rfind("http://127.0.0.1:8020/?token=", 0), 0u) << *line;
  } else {
    // Another program has the port: the refusal names the default address.
    ASSERT_TRUE(serve.WaitForExit(20s).has_value());
    EXPECT_NE(serve.Err().find("cannot listen on 127.0.0.1:8020"), std::string::npos) << serve.Err();
  }
  // In neither case may a warning about the listening address appear.
  EXPECT_EQ(serve.Err().find("warning: listening"), std::string::npos) << serve.Err();
}

class ServeTwoStations : public ServeApi {
 protected:
  void SetUp() override { StartStations(2); }
};

// Station 02 is silent, so its reads time out and are retried, while an event stream stays open on
// another thread.
TEST_F(ServeTwoStations, CtrlCEndsItAtOnceWhileAStationDoesNotAnswer) {
  dl205sim::Faults silent;
  silent.silent = true;
  station(2).SetFaults(silent);
  station(1).WriteElement(Area::kV, 02000, 5);
  RunningServe serve = StartServe({"01V02000", "02V02000", "--interval", "100"});
  // A browser's stream is open, and a read of station 02 waits for its time-out.
  std::thread stream([&] {
    auto client = serve.Client();
    // The receiver never returns false, so the request lasts until the server ends the stream; the
    // join after SIGINT depends on that.
    client->Get("/api/events", {{"X-Orndal-Token", serve.token}}, [](const char*, size_t) { return true; });
  });
  ASSERT_TRUE(WaitUntil([&] { return GateShows(serve, 0, "5"); }, kPatience)) << serve.process->Err();
  // Confirms that a request reached station 02 and went unanswered before the checks rely on its
  // retries.
  ASSERT_TRUE(WaitUntil([&] { return station(2).stats().droppedRequests > 0; }, kPatience));
  // Station 02 holds back none of station 01's reads, and the page hears of its retries.
  const int before = Values(serve).value()["gates"][0]["good"].get<int>();
  EXPECT_TRUE(WaitUntil(
      [&] {
        const nlohmann::json values = Values(serve).value();
        return values["gates"][0]["good"].get<int>() >= before + 5 &&
               values["gates"][1]["message"].get<std::string>().find("not answering, attempt") != std::string::npos;
      },
      kPatience))
      << Values(serve).value_or(nullptr).dump();
  EXPECT_EQ(Values(serve).value()["gates"][1]["quality"], "waiting");

  const auto start = std::chrono::steady_clock::now();
  serve.process->Signal(SIGINT);
  const std::optional<int> status = serve.process->WaitForExit(5s);
  const auto took = std::chrono::steady_clock::now() - start;
  stream.join();
  ASSERT_TRUE(status.has_value());
  // 130 is 128 plus SIGINT's number 2, the exit status for an end by that signal.
  EXPECT_EQ(*status, 130);
  // At once, not when the read ends (20 attempts of the default 200 ms time-out
  // and their pauses, about 6 s): the bound leaves a loaded machine room.
  EXPECT_LT(took, 2s) << std::chrono::duration<double, std::milli>(took).count() << " ms";
}

}  // namespace
}  // namespace orndal_serve_test
