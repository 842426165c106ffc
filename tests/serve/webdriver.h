// Headless Chromium from Debian, driven through chromedriver's WebDriver
// interface over loopback: start a session, open pages, find, click and type,
// answer dialogs, run a script, take a screenshot.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "eventually.h"
#include "temp_dir.h"

namespace orndal_serve_test {

using test_support::ChildProcess;
using test_support::WaitUntil;

inline constexpr const char* kChromium = "/usr/bin/chromium";
inline constexpr const char* kChromeDriver = "/usr/bin/chromedriver";

class Browser {
 public:
  Browser() = default;
  // Ends the session (which closes the browser) and chromedriver.
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Starts chromedriver and a headless browser with a fresh profile. False
  // with `*failure` saying why.
  bool Start(std::string* failure);

  // A WebDriver command: the answer's "value", or empty with `*failure` set
  // (also for WebDriver errors, with their message).
  std::optional<nlohmann::json> Command(const std::string& method, const std::string& path,
                                        const nlohmann::json& body, std::string* failure);

  bool Open(const std::string& url, std::string* failure);
  // Runs `script` as a function body in the page; its return value.
  std::optional<nlohmann::json> Run(const std::string& script, std::string* failure);
  // The id of the first element that `css` selects.
  std::optional<std::string> Find(const std::string& css, std::string* failure);
  bool Click(const std::string& css, std::string* failure);
  bool Type(const std::string& css, const std::string& text, std::string* failure);
  // The open dialog's text (alert, confirm), if one is open.
  std::optional<std::string> DialogText();
  bool AcceptDialog(std::string* failure);
  // The page as PNG.
  bool Screenshot(const std::filesystem::path& file, std::string* failure);

 private:
  std::unique_ptr<ChildProcess> driver_;
  std::unique_ptr<httplib::Client> client_;
  std::string session_;
  test_support::TempDir profile_;
};

}  // namespace orndal_serve_test
