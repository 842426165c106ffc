/*
 * Drives headless Chromium through chromedriver over loopback HTTP. Start checks that both
 * programs are executable and launches chromedriver on port 0. It waits for chromedriver's output
 * to name the port it took, then opens a session with fixed flags and a fresh profile directory.
 * Every later method needs a successful Start, because each one sends a request through Command
 * using client_ and session_. Command turns transport errors, non-JSON answers and non-200
 * statuses into failure text, and returns only the answer's "value". The destructor deletes the
 * session first and then terminates chromedriver.
 */
#include "webdriver.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>

namespace orndal_serve_test {
namespace {

// The key under which WebDriver names an element.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// As the browser tests of this machine start Chromium: headless, and without
// the background traffic that a closed network refuses.
const char* const kChromiumFlags[] = {
    "--headless",          "--no-sandbox",        "--disable-gpu",
    "--disable-quic",      "--no-first-run",      "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--window-size=1280,900",
};

// Each alphabet digit adds 6 bits, and a byte is emitted whenever 8 or more bits are pending.
// Characters outside the alphabet, such as "=" or newlines, are skipped. For example, "TWE=" gives
// T=19 and W=22: the 12 pending bits emit (19<<6|22)>>4 = 77 ('M'). Then E=4 leaves 10 pending
// bits and emits 97 ('a'), so the result is "Ma". Older bits shift off the top of the 32-bit
// value, which never needs more than its lowest 13 bits.
std::string Base64Decode(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t digit = kDigits.find(c);
    if (digit == std::string::npos) continue;  // padding and line breaks
    bits = (bits << 6) | static_cast<uint32_t>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return bytes;
}

}  // namespace

Browser::~Browser() {
  if (!session_.empty()) {
    std::string ignored;
    // The DELETE goes through chromedriver, so it must happen before the driver is signalled. Any
    // error from it is discarded.
    Command("DELETE", "/session/" + session_, nullptr, &ignored);
  }
  if (driver_) {
    driver_->Signal(SIGTERM);
    driver_->WaitForExit(std::chrono::seconds(5));
  }
}

bool Browser::Start(std::string* failure) {
  for (const char* program : {kChromium, kChromeDriver}) {
    if (access(program, X_OK) != 0) {
      *failure = std::string(program) +
                 " is missing: the browser test needs Debian's chromium and chromium-driver ('./run test' installs "
                 "them)";
      return false;
    }
  }
  driver_ = std::make_unique<ChildProcess>(kChromeDriver, std::vector<std::string>{"--port=0"});
  int port = 0;
  // The wait ends either when the port line appears or when chromedriver has already exited. A
  // zero-length WaitForExit only polls, so a driver that died does not hold up the full 30
  // seconds.
  const bool ready = WaitUntil(
      [&] {
        std::smatch found;
        const std::string out = driver_->Out();
        if (std::regex_search(out, found, std::regex(R"(started successfully on port (\d+))"))) {
          port = std::stoi(found[1]);
          return true;
        }
        return driver_->WaitForExit(std::chrono::milliseconds(0)).has_value();
      },
      std::chrono::seconds(30));
  // The port check tells an early exit apart from a real start, because the lambda also returns
  // true when the driver is gone.
  if (!ready || port == 0) {
    *failure = "chromedriver did not start: " + driver_->Out() + driver_->Err();
    return false;
  }
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
  client_->set_connection_timeout(std::chrono::seconds(10));
  client_->set_read_timeout(std::chrono::seconds(60));

  nlohmann::json arguments = nlohmann::json::array();
  for (const char* flag : kChromiumFlags) arguments.push_back(flag);
  // Each Browser owns its own temporary profile, so no state carries over between browser
  // sessions.
  arguments.push_back("--user-data-dir=" + profile_.path().string());
  const nlohmann::json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "chrome"},
          {"goog:chromeOptions", {{"binary", kChromium}, {"args", arguments}}},
          // Dialogs stay open until the test answers them.
          {"unhandledPromptBehavior", "ignore"}}}}}};
  const std::optional<nlohmann::json> session = Command("POST", "/session", capabilities, failure);
  if (!session || !session->contains("sessionId")) {
    // If Command succeeded but the answer lacks a session id, failure is still empty, so a message
    // is supplied here.
    if (failure->empty()) *failure = "no session id from chromedriver";
    return false;
  }
  session_ = (*session)["sessionId"].get<std::string>();
  return true;
}

std::optional<nlohmann::json> Browser::Command(const std::string& method, const std::string& path,
                                               const nlohmann::json& body, std::string* failure) {
  // Any method other than GET or DELETE is sent as a POST. The body is only sent on POST; GET and
  // DELETE ignore it.
  httplib::Result result = method == "GET"      ? client_->Get(path.c_str())
                           : method == "DELETE" ? client_->Delete(path.c_str())
                                                : client_->Post(path.c_str(), body.dump(), "application/json");
  if (!result) {
    *failure = method + " " + path + ": no answer from chromedriver (" + httplib::to_string(result.error()) + ")";
    return std::nullopt;
  }
  // Parsing with exceptions disabled marks bad JSON as discarded instead of throwing. The JSON is
  // checked before the status, so WebDriver error answers can still report their "error" and
  // "message" fields.
  const nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
  if (answer.is_discarded() || !answer.contains("value")) {
    *failure = method + " " + path + ": not a WebDriver answer: " + result->body;
    return std::nullopt;
  }
  if (result->status != 200) {
    *failure = method + " " + path + ": " + answer["value"].value("error", "") + ": " +
               answer["value"].value("message", "");
    return std::nullopt;
  }
  return answer["value"];
}

bool Browser::Open(const std::string& url, std::string* failure) {
  return Command("POST", "/session/" + session_ + "/url", {{"url", url}}, failure).has_value();
}

std::optional<nlohmann::json> Browser::Run(const std::string& script, std::string* failure) {
  return Command("POST", "/session/" + session_ + "/execute/sync",
                 {{"script", script}, {"args", nlohmann::json::array()}}, failure);
}

std::optional<std::string> Browser::Find(const std::string& css, std::string* failure) {
  const std::optional<nlohmann::json> found =
      Command("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", css}}, failure);
  // When the answer has no element key, this returns empty and leaves *failure as it was.
  if (!found || !found->contains(kElementKey)) return std::nullopt;
  return (*found)[kElementKey].get<std::string>();
}

bool Browser::Click(const std::string& css, std::string* failure) {
  const std::optional<std::string> element = Find(css, failure);
  // The click is only sent if Find returned an element id. The optional returned by Command
  // converts to true exactly when it holds a value.
  return element && Command("POST", "/session/" + session_ + "/element/" + *element + "/click",
                            nlohmann::json::object(), failure);
}

bool Browser::Type(const std::string& css, const std::string& text, std::string* failure) {
  const std::optional<std::string> element = Find(css, failure);
  return element &&
         Command("POST", "/session/" + session_ + "/element/" + *element + "/value", {{"text", text}}, failure);
}

std::optional<std::string> Browser::DialogText() {
  std::string ignored;
  // Errors are swallowed here, so "no dialog open" simply comes back as empty.
  const std::optional<nlohmann::json> text = Command("GET", "/session/" + session_ + "/alert/text", nullptr, &ignored);
  if (!text || !text->is_string()) return std::nullopt;
  return text->get<std::string>();
}

bool Browser::AcceptDialog(std::string* failure) {
  return Command("POST", "/session/" + session_ + "/alert/accept", nlohmann::json::object(), failure).has_value();
}

bool Browser::Screenshot(const std::filesystem::path& file, std::string* failure) {
  // WebDriver returns the screenshot as base64 text, which is decoded before being written as raw
  // bytes.
  const std::optional<nlohmann::json> picture = Command("GET", "/session/" + session_ + "/screenshot", nullptr, failure);
  if (!picture || !picture->is_string()) return false;
  // Creates the parent directories first, so the file can be written into a directory that does
  // not exist yet.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << Base64Decode(picture->get<std::string>());
  return true;
}

}  // namespace orndal_serve_test
