// The server's parts in the test process: --listen's address, the live
// values with their history, and the token.
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tools/orndal/host/message_log.h"

#include "tools/orndal/serve/listen_address.h"
#include "tools/orndal/serve/live_values.h"
#include "tools/orndal/serve/web_server.h"

namespace orndal_serve_test {
namespace {

using namespace std::chrono_literals;
using orndal::tool::serve::AcceptsHost;
using orndal::tool::serve::AcceptsOrigin;
using orndal::tool::serve::CsvField;
using orndal::tool::serve::IsLoopback;
using orndal::tool::serve::ListenAddress;
using orndal::tool::serve::LiveValues;
using orndal::tool::serve::MakeToken;
using orndal::tool::serve::ParseListenAddress;
using orndal::tool::serve::Sample;
using orndal::tool::serve::ServedGate;

TEST(ServeListen, AcceptsAddressesWithAndWithoutPort) {
  struct Case {
    const char* text;
    const char* host;
    int port;
  };
  for (const Case& c : {Case{"127.0.0.1:8020", "127.0.0.1", 8020}, Case{"127.0.0.5:0", "127.0.0.5", 0},
                        Case{"192.168.1.20", "192.168.1.20", 8020}, Case{":9000", "127.0.0.1", 9000},
                        Case{"0.0.0.0:65535", "0.0.0.0", 65535}}) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto listen = ParseListenAddress(c.text, &error);
    ASSERT_TRUE(listen.has_value()) << error;
    EXPECT_EQ(listen->host, c.host);
    EXPECT_EQ(listen->port, c.port);
  }
}

TEST(ServeListen, RefusesWhatIsNoIpv4AddressAndPort) {
  // Refused: host names, ports above 65535, empty or trailing-junk ports, three or five parts, a
  // leading zero in a part, parts above 255, IPv6, negative parts and the empty string; each error
  // must name --listen.
  for (const char* text : {"localhost:8020", "127.0.0.1:65536", "127.0.0.1:", "127.0.0.1:80x", "1.2.3:80",
                           "1.2.3.4.5:80", "127.0.0.01:80", "256.0.0.1:80", "[::1]:8020", "127.0.0.-1:80", ""}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(ParseListenAddress(text, &error).has_value());
    EXPECT_NE(error.find("--listen"), std::string::npos) << error;
  }
}

// The names a browser on this machine sends for the server, and the names
// of pages that point elsewhere at it (DNS rebinding).
TEST(ServeListen, HostAndOriginNameTheListeningAddressOrLocalhost) {
  std::string error;
  const ListenAddress loopback = *ParseListenAddress("127.0.0.3:8020", &error);
  const ListenAddress port80 = *ParseListenAddress("127.0.0.1:80", &error);
  const ListenAddress lan = *ParseListenAddress("192.168.1.20:8020", &error);
  struct Case {
    const ListenAddress* listen;
    const char* host;
    bool accepted;
  };
  // A loopback listener takes its own address or "localhost" in any letter case, with its own port
  // or none; another port, another loopback address, a trailing dot, a longer name or an empty
  // header are refused, and a LAN listener does not take "localhost".
  const Case hosts[] = {
      {&loopback, "127.0.0.3:8020", true},     {&loopback, "127.0.0.3", true},
      {&loopback, "localhost:8020", true},     {&loopback, "localhost", true},
      {&loopback, "LocalHost:8020", true},     {&loopback, "127.0.0.3:8021", false},
      {&loopback, "localhost:8021", false},    {&loopback, "127.0.0.1:8020", false},
      {&loopback, "localhost.:8020", false},   {&loopback, "localhost.evil.example:8020", false},
      {&loopback, "evil.example:8020", false}, {&loopback, "127.0.0.3:", false},
      {&loopback, "127.0.0.3:80x", false},     {&loopback, "", false},
      {&port80, "localhost", true},            {&port80, "127.0.0.1", true},
      {&lan, "192.168.1.20:8020", true},       {&lan, "localhost:8020", false},
  };
  for (const Case& c : hosts) {
    SCOPED_TRACE(c.listen->Authority() + " Host: " + c.host);
    EXPECT_EQ(AcceptsHost(*c.listen, c.host), c.accepted);
  }
  // Origin is stricter than Host: the scheme must be http, the port must be written unless it is
  // 80, and the literal "null" origin is refused.
  const Case origins[] = {
      {&loopback, "http://127.0.0.3:8020", true},  {&loopback, "http://localhost:8020", true},
      {&loopback, "http://127.0.0.3", false},      {&loopback, "http://localhost", false},
      {&loopback, "https://localhost:8020", false}, {&loopback, "http://evil.example:8020", false},
      {&loopback, "null", false},                  {&port80, "http://localhost", true},
      {&port80, "http://127.0.0.1", true},         {&port80, "http://127.0.0.1:8020", false},
  };
  for (const Case& c : origins) {
    SCOPED_TRACE(c.listen->Authority() + " Origin: " + c.host);
    EXPECT_EQ(AcceptsOrigin(*c.listen, c.host), c.accepted);
  }
}

TEST(ServeListen, OnlyTheLoopbackNetworkCountsAsThisMachine) {
  for (const char* host : {"127.0.0.1", "127.0.0.2", "127.255.255.254"}) EXPECT_TRUE(IsLoopback(host)) << host;
  for (const char* host : {"0.0.0.0", "192.168.1.20", "10.0.0.127", "128.0.0.1"}) EXPECT_FALSE(IsLoopback(host)) << host;
}

TEST(ServeToken, IsFreshHexadecimalOfSixteenBytes) {
  std::set<std::string> seen;
  // Fifty tokens must each be 32 lowercase hex digits, and the set must end with fifty distinct
  // entries.
  for (int i = 0; i < 50; ++i) {
    const std::string token = MakeToken();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

class ServeLiveValues : public ::testing::Test {
 protected:
  // Text and number are filled only for a good read, as a failed read has no value; the fixed 1.5
  // ms appears as "1.500" in the CSV test.
  static Sample Read(size_t gate, std::chrono::system_clock::time_point time, bool ok, double value,
                     std::string message = "") {
    Sample sample;
    sample.gate = gate;
    sample.time = time;
    sample.ok = ok;
    if (ok) {
      sample.text = std::to_string(static_cast<int>(value));
      sample.number = value;
    }
    sample.message = std::move(message);
    sample.milliseconds = 1.5;
    return sample;
  }

  // Fixed at construction, so every sample time in a test is an offset from one instant.
  std::chrono::system_clock::time_point start_ = std::chrono::system_clock::now();
  // Gate 0 is a u16 word and gate 1 a bit, with ten minutes of history.
  LiveValues values_{{ServedGate{"01V02000", "V2000", "u16", false}, ServedGate{"01C0005", "C5", "bit", true}}, 10min};
};

TEST_F(ServeLiveValues, CountsReadsAndMarksOnlyRealChanges) {
  // The repeated 7 is no change, so last_change stays unset until the 8 at three seconds; good
  // counts three reads, bad one, and the last good read clears the message.
  values_.Record(Read(0, start_, true, 7));
  values_.Record(Read(0, start_ + 1s, true, 7));
  values_.Record(Read(0, start_ + 2s, false, 0, "ORNDAL: Read Request Failed. Timeout error. VPI 1, Station 1"));
  values_.Record(Read(0, start_ + 3s, true, 8));

  const nlohmann::json gate = values_.Snapshot()["gates"][0];
  EXPECT_EQ(gate["gate"], "01V02000");
  EXPECT_EQ(gate["element"], "V2000");
  EXPECT_EQ(gate["type"], "u16");
  EXPECT_EQ(gate["text"], "8");
  EXPECT_EQ(gate["value"], 8);
  EXPECT_EQ(gate["quality"], "good");
  EXPECT_EQ(gate["message"], "");
  EXPECT_EQ(gate["good"], 3);
  EXPECT_EQ(gate["bad"], 1);
  EXPECT_EQ(gate["last_change"], orndal::tool::IsoTime(start_ + 3s));
  EXPECT_EQ(gate["last_read"], orndal::tool::IsoTime(start_ + 3s));

  // A gate never recorded reports "waiting" with null text and null last change.
  const nlohmann::json untouched = values_.Snapshot()["gates"][1];
  EXPECT_EQ(untouched["quality"], "waiting");
  EXPECT_TRUE(untouched["text"].is_null());
  EXPECT_TRUE(untouched["last_change"].is_null());
}

TEST_F(ServeLiveValues, ABadReadKeepsTheLastValueAndShowsTheDriversMessage) {
  // After the failure the quality and message follow the failed read, but the text and last change
  // stay those of the good read at start_.
  values_.Record(Read(1, start_, true, 1));
  values_.Record(Read(1, start_ + 1s, false, 0, "ORNDAL: Read Request Failed. Timeout error. VPI 1, Station 1"));
  const nlohmann::json gate = values_.Snapshot()["gates"][1];
  EXPECT_EQ(gate["quality"], "bad");
  EXPECT_EQ(gate["message"], "ORNDAL: Read Request Failed. Timeout error. VPI 1, Station 1");
  EXPECT_EQ(gate["text"], "1");
  EXPECT_EQ(gate["last_change"], orndal::tool::IsoTime(start_));
}

TEST_F(ServeLiveValues, PointsAfterASequenceNumberAreTheNewOnesWithGapsForFailures) {
  values_.Record(Read(0, start_, true, 7));
  uint64_t latest = 0;
  // Sequence 0 comes before every sample, so the first call returns everything and sets latest.
  EXPECT_EQ(values_.PointsAfter(0, &latest).size(), 1u);
  const uint64_t seen = latest;
  values_.Record(Read(1, start_ + 1s, true, 1));
  values_.Record(Read(0, start_ + 2s, false, 0, "failed"));
  // Points come as [milliseconds since epoch, gate index, value], with null as the value of a
  // failed read so the chart shows a gap.
  const nlohmann::json points = values_.PointsAfter(seen, &latest);
  ASSERT_EQ(points.size(), 2u);
  const auto ms = [](std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  EXPECT_EQ(points[0], nlohmann::json::array({ms(start_ + 1s), 1, 1}));
  EXPECT_EQ(points[1], nlohmann::json::array({ms(start_ + 2s), 0, nullptr}));
  // Each Record raised the sequence by one, so two new points move latest by two, and asking again
  // from latest returns nothing.
  EXPECT_EQ(latest, seen + 2);
  EXPECT_TRUE(values_.PointsAfter(latest, &latest).empty());
}

TEST_F(ServeLiveValues, HistoryKeepsOnlyTheLastMinutes) {
  LiveValues values({ServedGate{"01V00001", "V1", "u16", false}}, 2min);
  // The value equals the minute, so points[i][2] names the minute a point came from.
  for (int minute = 0; minute <= 5; ++minute) values.Record(Read(0, start_ + std::chrono::minutes(minute), true, minute));
  uint64_t latest = 0;
  const nlohmann::json points = values.PointsAfter(0, &latest);
  // Minutes 3, 4 and 5: nothing older than two minutes before the latest read.
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0][2], 3);
  EXPECT_EQ(points[2][2], 5);
  // The CSV history is trimmed by the same window.
  const std::string csv = values.HistoryCsv();
  EXPECT_EQ(csv.find(orndal::tool::IsoTime(start_ + 2min)), std::string::npos);
  EXPECT_NE(csv.find(orndal::tool::IsoTime(start_ + 3min)), std::string::npos);
}

TEST_F(ServeLiveValues, CsvHasOneLinePerReadAndQuotesTheDriversText) {
  values_.Record(Read(0, start_, true, 4660));
  values_.Record(Read(1, start_ + 1s, false, 0, "ORNDAL: \"odd\", text"));
  // A header, then one CRLF-ended line per read; a bad read has an empty value, and the message is
  // quoted, its quotes doubled, because it holds quotes and a comma.
  EXPECT_EQ(values_.HistoryCsv(),
            "time,gate,element,type,quality,value,ms,message\r\n" + orndal::tool::IsoTime(start_) +
                ",01V02000,V2000,u16,good,4660,1.500,\r\n" + orndal::tool::IsoTime(start_ + 1s) +
                ",01C0005,C5,bit,bad,,1.500,\"ORNDAL: \"\"odd\"\", text\"\r\n");
}

TEST(ServeCsv, QuotesOnlyWhatNeedsIt) {
  // Quoting happens only for a comma, a double quote or a newline.
  EXPECT_EQ(CsvField("01V02000"), "01V02000");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
}

TEST_F(ServeLiveValues, FindsGatesByTheirFullTextInAnyLetterCase) {
  // Matching ignores letter case but must cover the whole text: "01V2000" is not "01V02000", and
  // the empty string matches nothing.
  EXPECT_EQ(values_.FindGate("01V02000"), 0u);
  EXPECT_EQ(values_.FindGate("01c0005"), 1u);
  EXPECT_FALSE(values_.FindGate("01V2000").has_value());
  EXPECT_FALSE(values_.FindGate("").has_value());
}

TEST_F(ServeLiveValues, AWaiterWakesForANewSample) {
  const uint64_t seen = values_.sequence();
  // The sample is recorded 50 ms after the wait starts, so WaitForNews has to block and be woken
  // rather than find it already there.
  std::thread reader([&] {
    std::this_thread::sleep_for(50ms);
    values_.Record(Read(0, start_, true, 1));
  });
  // Generous: the wait ends with the sample, long before this bound.
  EXPECT_EQ(values_.WaitForNews(seen, 20s), seen + 1);
  // Joining before the fixture ends keeps the thread from touching values_ after it is destroyed.
  reader.join();
}

}  // namespace
}  // namespace orndal_serve_test
