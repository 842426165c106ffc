#include "serve_harness.h"

#include <regex>

namespace orndal_serve_test {

std::unique_ptr<httplib::Client> RunningServe::Client() const {
  // The read time-out is three times the connection time-out, so slow answers from the server do
  // not fail a test.
  auto client = std::make_unique<httplib::Client>(host, port);
  client->set_connection_timeout(std::chrono::seconds(10));
  client->set_read_timeout(std::chrono::seconds(30));
  return client;
}

RunningServe ServeTest::StartServe(std::vector<std::string> arguments) {
  // The harness's options go first, before the gates, as a user may give them.
  std::vector<std::string> front = {"serve", "--listen", "127.0.0.1:0"};
  for (size_t s = 0; s < simulator_.size(); ++s) {
    front.push_back("--station");
    // Labels are "0" followed by the one-based station number. The first station becomes "01="
    // plus AddressOf(1), and a tenth would become "010=".
    front.push_back("0" + std::to_string(s + 1) + "=" + AddressOf(static_cast<int>(s + 1)));
  }
  // The caller's gates are placed after the harness's own options, in the order a user would type
  // them.
  arguments.insert(arguments.begin(), front.begin(), front.end());
  RunningServe serve;
  serve.process = std::make_unique<ChildProcess>(ORNDAL_TOOL, arguments);
  EXPECT_TRUE(serve.process->started());
  const std::optional<std::string> line = serve.process->FirstLine(std::chrono::seconds(30));
  if (!line) {
    ADD_FAILURE() << "orndal serve printed no address; its standard error:\n" << serve.process->Err();
    // The test has already failed at this point. The returned value still has an empty host and a
    // port of 0, so callers must not build a client from it.
    return serve;
  }
  serve.url = *line;
  std::smatch parts;
  // Any other first line, including another host or an uppercase or shorter token, is reported as
  // a failure rather than parsed.
  if (!std::regex_match(serve.url, parts, std::regex(R"(http://(127\.0\.0\.1):(\d+)/\?token=([0-9a-f]{32}))"))) {
    ADD_FAILURE() << "unexpected first line: " << serve.url;
    return serve;
  }
  serve.host = parts[1];
  serve.port = std::stoi(parts[2]);
  serve.token = parts[3];
  return serve;
}

}  // namespace orndal_serve_test
