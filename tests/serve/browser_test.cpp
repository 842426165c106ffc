// The page of orndal serve in a real browser: Debian's headless Chromium,
// driven through chromedriver, against stations simulated in the test.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "serve_harness.h"
#include "webdriver.h"

namespace orndal_serve_test {
namespace {

using namespace std::chrono_literals;
using dl205sim::Area;

// One bound shared by every wait in these tests; each wait returns as soon as its condition holds,
// so it only matters when the page or the station lags.
constexpr auto kPatience = 30s;  // for the browser and a sweep or two

class ServeBrowser : public ServeTest {
 protected:
  void SetUp() override {
    ServeTest::SetUp();
    std::string failure;
    // An ASSERT in SetUp ends the test before its body when the browser cannot be started, and the
    // reason reaches the report.
    ASSERT_TRUE(browser_.Start(&failure)) << failure;
  }

  // The text of the first element that `css` selects, or empty.
  std::optional<std::string> Text(const std::string& css) {
    std::string failure;
    // Dumping the selector as JSON turns it into a quoted, escaped JavaScript string literal, so
    // quotes inside selectors such as tr[data-gate="..."] cannot break the script.
    const std::optional<nlohmann::json> text =
        browser_.Run("const e = document.querySelector(" + nlohmann::json(css).dump() +
                         "); return e === null ? null : e.textContent;",
                     &failure);
    // A missing element comes back as JSON null, and a failed script as no value; both give an
    // empty result.
    if (!text || !text->is_string()) return std::nullopt;
    return text->get<std::string>();
  }

  bool TextIs(const std::string& css, const std::string& expected) { return Text(css) == expected; }

  // The latest value the chart holds for its `column`-th gate, and how many
  // rows it has; null while there is no chart.
  nlohmann::json Chart(int column) {
    std::string failure;
    // The script walks rows from newest to oldest and stops at the first value that is neither
    // null nor NaN, so a failed read at the end does not hide the last good one; column 0 is the
    // time, as the labels checked below show.
    return browser_
        .Run("const chart = window.orndalPage && window.orndalPage.chart();"
             "if (!chart) return null;"
             "let latest = null;"
             "for (let row = chart.numRows() - 1; row >= 0 && latest === null; row--) {"
             "  const value = chart.getValue(row, " + std::to_string(column) + ");"
             "  if (value !== null && !Number.isNaN(value)) latest = value;"
             "}"
             "return {rows: chart.numRows(), latest: latest,"
             "        labels: chart.getLabels(), canvases: document.querySelectorAll('#chart canvas').length};",
             &failure)
        .value_or(nullptr);
  }

  Browser browser_;
};

TEST_F(ServeBrowser, ShowsTheStationsValuesInTheTableAndTheChartAndWritesThroughThePage) {
  // 02000 is an octal literal in C++ (1024 decimal), matching the element name V2000 checked
  // below.
  station(1).WriteElement(Area::kV, 02000, 4321);
  const RunningServe serve = StartServe({"01V02000", "01C0005", "--interval", "200", "--allow-write"});
  std::string failure;
  ASSERT_TRUE(browser_.Open(serve.url, &failure)) << failure;

  // The trailing space makes each prefix a descendant selector, so appending "td.value" selects
  // the cell inside that gate's row.
  const std::string word = "tr[data-gate=\"01V02000\"] ";
  const std::string bit = "tr[data-gate=\"01C0005\"] ";
  // Waiting for the first value proves a sweep has run and the page has fetched it; on timeout the
  // cell text and the server's standard error go into the report.
  ASSERT_TRUE(WaitUntil([&] { return TextIs(word + "td.value", "4321"); }, kPatience))
      << Text(word + "td.value").value_or("(no cell)") << "\n" << serve.process->Err();
  EXPECT_TRUE(TextIs(word + "td.element", "V2000"));
  EXPECT_TRUE(TextIs(word + "td.type", "u16"));
  EXPECT_TRUE(TextIs(word + "td.quality", "good"));
  EXPECT_TRUE(TextIs(bit + "td.value", "0"));
  EXPECT_TRUE(TextIs("#connection", "live"));
  // The token has left the address bar.
  EXPECT_EQ(browser_.Run("return window.location.href;", &failure).value_or(""), "http://" + serve.Authority() + "/");

  // A value that changes at the PLC appears in the table and in the chart.
  station(1).WriteElement(Area::kV, 02000, 777);
  station(1).WriteElement(Area::kC, 5, 1);
  EXPECT_TRUE(WaitUntil([&] { return TextIs(word + "td.value", "777") && TextIs(bit + "td.value", "1"); }, kPatience));
  // At least four rows show that several sweeps have reached the chart, not only the first, and
  // the latest value must be the one just written.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const nlohmann::json chart = Chart(1);
        return chart.is_object() && chart["rows"].get<int>() >= 4 && chart["latest"] == 777;
      },
      kPatience))
      << Chart(1).dump();
  const nlohmann::json chart = Chart(2);
  EXPECT_EQ(chart["latest"], 1);
  EXPECT_EQ(chart["labels"], nlohmann::json::array({"Time", "01V02000 (u16)", "01C0005"}));
  EXPECT_GE(chart["canvases"].get<int>(), 1);

  // Paused, the chart keeps its points while the table goes on; resumed, it catches up.
  ASSERT_TRUE(browser_.Click("#pause", &failure)) << failure;
  // The row count at the moment of pausing is the baseline that must not grow until the chart is
  // resumed.
  const int paused = Chart(1)["rows"].get<int>();
  const std::string good = Text(word + "td.good").value_or("");
  // The good-read counter changing shows a new sweep reached the table while paused;
  // value_or(good) counts a missing cell as unchanged, so the wait fails rather than passes.
  EXPECT_TRUE(WaitUntil([&] { return Text(word + "td.good").value_or(good) != good; }, kPatience));
  EXPECT_EQ(Chart(1)["rows"].get<int>(), paused);
  EXPECT_TRUE(TextIs("#pause", "Resume"));
  ASSERT_TRUE(browser_.Click("#pause", &failure)) << failure;
  EXPECT_TRUE(WaitUntil([&] { return Chart(1)["rows"].get<int>() > paused; }, kPatience));

  // Writing through the page's control asks first, then writes at the PLC.
  ASSERT_TRUE(browser_.Type(word + "td.write input", "2468", &failure)) << failure;
  ASSERT_TRUE(browser_.Click(word + "td.write button", &failure)) << failure;
  std::optional<std::string> question;
  // The lambda stores the dialog text as it polls, so the question can be compared once the wait
  // succeeds.
  ASSERT_TRUE(WaitUntil([&] { return (question = browser_.DialogText()).has_value(); }, kPatience));
  EXPECT_EQ(*question, "Write 2468 (u16) to 01V02000 at the PLC?");
  ASSERT_TRUE(browser_.AcceptDialog(&failure)) << failure;
  // The write must reach the simulated station itself, and then come back to the page both as the
  // result message and as the next read value.
  EXPECT_TRUE(WaitUntil([&] { return station(1).ReadElement(Area::kV, 02000) == 2468; }, kPatience));
  EXPECT_TRUE(WaitUntil([&] { return TextIs(word + "td.write .result", "written: 2468"); }, kPatience))
      << Text(word + "td.write .result").value_or("");
  EXPECT_TRUE(WaitUntil([&] { return TextIs(word + "td.value", "2468"); }, kPatience));

  // A refused value is said next to the control, and nothing is written.
  ASSERT_TRUE(browser_.Type(bit + "td.write input", "7", &failure)) << failure;
  ASSERT_TRUE(browser_.Click(bit + "td.write button", &failure)) << failure;
  ASSERT_TRUE(WaitUntil([&] { return browser_.DialogText().has_value(); }, kPatience));
  ASSERT_TRUE(browser_.AcceptDialog(&failure)) << failure;
  EXPECT_TRUE(WaitUntil(
      [&] { return Text(bit + "td.write .result").value_or("").find("does not fit") != std::string::npos; },
      kPatience))
      << Text(bit + "td.write .result").value_or("");
  EXPECT_EQ(station(1).ReadElement(Area::kC, 5), 1);

  // SERVE_ARTIFACTS is a directory the build defines; the screenshot stays there for a person to
  // look at.
  const std::filesystem::path shot = std::filesystem::path(SERVE_ARTIFACTS) / "serve-page.png";
  ASSERT_TRUE(browser_.Screenshot(shot, &failure)) << failure;
  std::ifstream png(shot, std::ios::binary);
  char signature[8] = {};
  png.read(signature, sizeof signature);
  // The first eight bytes are the standard PNG signature, and the file must be larger than 10000
  // bytes.
  EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(std::filesystem::file_size(shot), 10000u);
}

TEST_F(ServeBrowser, WithoutAllowWriteThePageOffersNoWriteControl) {
  station(1).WriteElement(Area::kV, 02000, 55);
  const RunningServe serve = StartServe({"01V02000", "--interval", "200"});
  std::string failure;
  ASSERT_TRUE(browser_.Open(serve.url, &failure)) << failure;
  ASSERT_TRUE(WaitUntil([&] { return TextIs("tr[data-gate=\"01V02000\"] td.value", "55"); }, kPatience));
  // Mapping to outerHTML makes a failure print the write elements that should not exist, and an
  // empty array is the pass.
  EXPECT_EQ(browser_.Run("return Array.from(document.querySelectorAll('#values td.write, #values input, #values button'))"
                         ".map((e) => e.outerHTML);",
                         &failure),
            nlohmann::json::array());
  EXPECT_EQ(browser_.Run("return document.getElementById('write-heading').hidden;", &failure), true);
}

TEST_F(ServeBrowser, APageOpenedWithoutTheTokenShowsNothingOfThePlc) {
  station(1).WriteElement(Area::kV, 02000, 4242);
  const RunningServe serve = StartServe({"01V02000", "--interval", "200"});
  std::string failure;
  // The address carries no token, unlike serve.url, so the page must say so and show none of the
  // station's values, such as 4242.
  ASSERT_TRUE(browser_.Open("http://" + serve.Authority() + "/", &failure)) << failure;
  const std::optional<nlohmann::json> body = browser_.Run("return document.body.textContent;", &failure);
  ASSERT_TRUE(body.has_value()) << failure;
  EXPECT_NE(body->get<std::string>().find("no token"), std::string::npos) << *body;
  EXPECT_EQ(body->get<std::string>().find("4242"), std::string::npos) << *body;
}

}  // namespace
}  // namespace orndal_serve_test
