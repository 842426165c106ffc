/*
 * Serves the built-in page, the chart library read from disk, the live values as JSON, a
 * server-sent event stream of new chart points, the history as CSV and writes, all over one
 * cpp-httplib server. Route installs every handler once, from the constructor, and a pre-routing
 * check vets each request's Host, token, Origin and declared body size before any handler runs.
 * Bind must come before Run: a port of 0 is replaced there by the port actually taken, and the
 * page address, the cookie name and the Host check all use it. Stop sets stopping_, wakes the
 * LiveValues waiters and stops the server, so open event streams end on their next call.
 * eventStreams_ counts open streams so that they cannot take every pool thread.
 */
#include "tools/orndal/serve/web_server.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <httplib.h>

#include "tools/orndal/host/random_bytes.h"
#include "tools/orndal/serve/page.h"

namespace orndal::tool::serve {
namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

constexpr const char* kJson = "application/json";
constexpr const char* kTokenHeader = "X-Orndal-Token";
// How long an event stream waits for news before it looks whether to stop.
constexpr auto kEventWait = std::chrono::milliseconds(250);
// Samples of one sweep arrive close together: one event carries them all.
constexpr auto kEventGathering = std::chrono::milliseconds(30);
// A comment line now and then finds out when the browser has gone.
constexpr auto kKeepAlive = std::chrono::seconds(15);

// Where Debian's libjs-dygraphs puts the library.
constexpr const char* kDebianChartDirectory = "/usr/share/javascript/dygraphs";
// Both chart files must be found in the same directory for the chart to be served.
constexpr const char* kChartScript = "dygraph.min.js";
constexpr const char* kChartStyles = "dygraph.min.css";

// Sets the status and a body of {"error": message}; route handlers return its void result to end
// early.
void JsonError(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(nlohmann::json{{"error", message}}.dump(), kJson);
}

// Compares in time that does not depend on where the texts differ.
bool SameSecret(const std::string& given, const std::string& secret) {
  // A length mismatch starts difference at 1. The loop always runs over the secret's length and
  // reads 0 past the end of the given text, so the work does not depend on where the texts differ.
  unsigned char difference = given.size() == secret.size() ? 0 : 1;
  for (size_t i = 0; i < secret.size(); ++i) {
    difference |= static_cast<unsigned char>((i < given.size() ? given[i] : 0) ^ secret[i]);
  }
  // An empty secret matches nothing, not even an empty given token.
  return difference == 0 && !secret.empty();
}

// Looks for name=value among the Cookie header's ';'-separated pairs, with leading spaces skipped.
// For example, "a=1; orndal_token_8020=ab" gives "ab" for orndal_token_8020. The first match wins,
// and no match gives an empty string.
std::string CookieValue(const std::string& header, const std::string& name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(at, end - at);
    const size_t start = pair.find_first_not_of(' ');
    pair = start == std::string::npos ? "" : pair.substr(start);
    // The name must be followed directly by '=', so a cookie whose name only starts with this name
    // does not match.
    if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    at = end + 1;
  }
  return "";
}

// Returns the whole file as bytes, or nullopt when it cannot be opened.
std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives the local time as yyyymmdd-hhmmss for the CSV's file name. localtime_r is used because
// several server threads may call this at once.
std::string FileTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

// Each byte becomes two lowercase hex digits, high nibble first, so the default 16 bytes give a
// 32-character token.
std::string MakeToken(size_t bytes) {
  std::vector<unsigned char> random(bytes);
  if (!FillWithRandomBytes(random.data(), random.size())) return "";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : random) {
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

// Tries Debian's directory first, then the two places relative to the running program. The first
// place where both files can be read and the script is not empty wins.
ChartLibrary FindChartLibrary() {
  std::vector<std::filesystem::path> places = {kDebianChartDirectory};
  std::error_code failure;
  // /proc/self/exe names the running program on Linux; when it cannot be read, only the Debian
  // directory is tried.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (!failure) {
    // Beside the program, and in an installed tree's share/.
    places.push_back(program.parent_path() / "dygraphs");
    places.push_back(program.parent_path() / "../share/javascript/dygraphs");
  }
  for (const std::filesystem::path& place : places) {
    std::optional<std::string> script = ReadWhole(place / kChartScript);
    std::optional<std::string> styles = ReadWhole(place / kChartStyles);
    if (script && styles && !script->empty()) {
      // lexically_normal folds the "..", so prefix/bin/../share/javascript/dygraphs becomes
      // prefix/share/javascript/dygraphs.
      return ChartLibrary{place.lexically_normal().string(), std::move(*script), std::move(*styles)};
    }
  }
  return ChartLibrary{};
}

// The routes capture this, so they are installed once here and the object cannot be copied.
WebServer::WebServer(LiveValues& values, ServerSettings settings, WriteHandler write)
    : values_(values), settings_(std::move(settings)), write_(std::move(write)),
      http_(std::make_unique<httplib::Server>()) {
  Route();
}

// Stopping first releases the stream waiters and the server before the members are destroyed.
WebServer::~WebServer() { Stop(); }

// Browsers do not keep cookies apart by port, so the port in the name stops two servers on one
// host from overwriting each other's token.
std::string WebServer::CookieName() const { return "orndal_token_" + std::to_string(settings_.listen.port); }

// Uses the bound port, so call this only after Bind.
std::string WebServer::PageAddress() const {
  return "http://" + settings_.listen.Authority() + "/?token=" + settings_.token;
}

bool WebServer::Bind(std::string* error) {
  // Port 0 asks for any free port. The port obtained then replaces 0, so later addresses and the
  // Host check name it.
  if (settings_.listen.port == 0) {
    const int port = http_->bind_to_any_port(settings_.listen.host);
    if (port <= 0) {
      *error = "cannot listen on " + settings_.listen.host + " (any port)";
      return false;
    }
    settings_.listen.port = static_cast<uint16_t>(port);
    return true;
  }
  if (!http_->bind_to_port(settings_.listen.host, settings_.listen.port)) {
    *error = "cannot listen on " + settings_.listen.Authority() +
             ": the port is taken or the address is not this machine's (--listen ADDRESS:PORT chooses another)";
    return false;
  }
  return true;
}

void WebServer::Run() {
  // A Stop that comes before Run leaves the server unstarted instead of serving.
  if (!stopping_) http_->listen_after_bind();
}

void WebServer::Stop() {
  // The flag is set first, so event streams woken by Wake see it and return false, which ends
  // them.
  stopping_ = true;
  values_.Wake();
  http_->stop();
}

void WebServer::Route() {
  httplib::Server& http = *http_;
  // Room for the event streams beside ordinary requests.
  http.new_task_queue = [] { return new httplib::ThreadPool(kMostEventStreams + 8); };
  http.set_payload_max_length(kMostBodyBytes);
  http.set_default_headers({
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
       "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
  });
  // Fills the body only when a handler left it empty, so JsonError messages are kept and other
  // errors still answer in JSON.
  http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) {
      JsonError(response, response.status,
                response.status == 404 ? "no such page" : "refused with HTTP status " + std::to_string(response.status));
    }
  });

  // Every request passes here before anything else is read or done.
  http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    const std::string host = request.get_header_value("Host");
    // A Host header that names anything other than this server is refused before the token is
    // looked at.
    if (!AcceptsHost(settings_.listen, host)) {
      JsonError(response, 403,
                "this server answers only to Host " + settings_.listen.Authority() +
                    (IsLoopback(settings_.listen.host) ? " or localhost:" + std::to_string(settings_.listen.port)
                                                       : std::string()) +
                    ", not '" + host + "'");
      return HandlerResponse::Handled;
    }
    // The token comes from the header first, then from this port's cookie. The query is read only
    // on GET /, the printed address, so a token in a URL opens no other path.
    std::string token = request.get_header_value(kTokenHeader);
    if (token.empty()) token = CookieValue(request.get_header_value("Cookie"), CookieName());
    if (token.empty() && request.method == "GET" && request.path == "/") token = request.get_param_value("token");
    if (!SameSecret(token, settings_.token)) {
      JsonError(response, 401,
                token.empty() ? "no token: open the address that 'orndal serve' printed, or send the header " +
                                    std::string(kTokenHeader)
                              : "wrong token");
      return HandlerResponse::Handled;
    }
    // Only methods that change things face the Origin check. A request without an Origin header,
    // such as one from a script outside a browser, passes.
    if (request.method != "GET" && request.method != "HEAD") {
      const std::string origin = request.get_header_value("Origin");
      if (!origin.empty() && !AcceptsOrigin(settings_.listen, origin)) {
        JsonError(response, 403, "requests from the origin '" + origin + "' are refused");
        return HandlerResponse::Handled;
      }
    }
    // The declared length is checked here, so an oversized request is answered without ever
    // reaching its route.
    const uint64_t length = request.get_header_value<uint64_t>("Content-Length");
    if (length > kMostBodyBytes) {
      JsonError(response, 400,
                "a body of " + std::to_string(length) + " bytes; at most " + std::to_string(kMostBodyBytes));
      return HandlerResponse::Handled;
    }
    // Unhandled lets the request go on to its route.
    return HandlerResponse::Unhandled;
  });

  http.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
    // The cookie is set only on the visit through the printed address. HttpOnly keeps it out of
    // page scripts, and SameSite=Strict keeps it to this site's own requests.
    if (request.has_param("token")) {
      // The page's own requests carry the token in a cookie from here on.
      response.set_header("Set-Cookie", CookieName() + "=" + settings_.token + "; Path=/; HttpOnly; SameSite=Strict");
    }
    response.set_content(std::string(kPageHtml), "text/html; charset=utf-8");
  });
  http.Get("/page.js", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kPageScript), "text/javascript; charset=utf-8");
  });
  http.Get("/page.css", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kPageStyles), "text/css; charset=utf-8");
  });
  // Both chart routes answer 404 when FindChartLibrary found nothing; the page also learns this
  // from "chart" in /api/values.
  http.Get("/lib/dygraph.min.js", [this](const httplib::Request&, httplib::Response& response) {
    if (settings_.chart.directory.empty()) return JsonError(response, 404, "the chart library is not installed");
    response.set_content(settings_.chart.script, "text/javascript; charset=utf-8");
  });
  http.Get("/lib/dygraph.min.css", [this](const httplib::Request&, httplib::Response& response) {
    if (settings_.chart.directory.empty()) return JsonError(response, 404, "the chart library is not installed");
    response.set_content(settings_.chart.styles, "text/css; charset=utf-8");
  });

  // Sends the snapshot together with the run's settings that the page needs to draw itself.
  http.Get("/api/values", [this](const httplib::Request&, httplib::Response& response) {
    nlohmann::json snapshot = values_.Snapshot();
    snapshot["allow_write"] = settings_.allowWrite;
    snapshot["interval_ms"] = settings_.intervalMs;
    snapshot["history_minutes"] = settings_.historyMinutes;
    snapshot["chart"] = !settings_.chart.directory.empty();
    response.set_content(snapshot.dump(), kJson);
  });

  http.Get("/api/history.csv", [this](const httplib::Request&, httplib::Response& response) {
    // Sent as a download whose file name holds the local time of the request.
    response.set_header("Content-Disposition", "attachment; filename=\"orndal-history-" + FileTime() + ".csv\"");
    response.set_content(values_.HistoryCsv(), "text/csv; charset=utf-8");
  });

  http.Get("/api/events", [this](const httplib::Request&, httplib::Response& response) {
    // The increment and the check are one atomic step. A refused stream undoes its own increment;
    // an accepted one is undone by the release callback below.
    if (++eventStreams_ > kMostEventStreams) {
      --eventStreams_;
      return JsonError(response, 503, "too many event streams are open");
    }
    struct StreamState {
      uint64_t sent = 0;
      bool first = true;
      std::chrono::steady_clock::time_point lastWrite = std::chrono::steady_clock::now();
    };
    // Held by a shared_ptr so the state lives as long as the provider, across its repeated calls.
    auto state = std::make_shared<StreamState>();
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, state](size_t, httplib::DataSink& sink) {
          if (stopping_) return false;
          // The first call sends at once. Later calls wait up to kEventWait for a sample newer
          // than the last one sent.
          uint64_t latest = state->first ? values_.sequence() : values_.WaitForNews(state->sent, kEventWait);
          if (stopping_) return false;
          const auto now = std::chrono::steady_clock::now();
          if (state->first || latest > state->sent) {
            // A short pause lets the rest of a sweep arrive, so that, for example, eight gates
            // read together become one event instead of eight.
            if (!state->first) std::this_thread::sleep_for(kEventGathering);
            nlohmann::json event = {{"reset", state->first}};
            // The first event sends every kept point with reset true, so the page starts over.
            // Later events send only the points after the last one sent, and PointsAfter raises
            // latest to the newest point it includes.
            event["points"] = values_.PointsAfter(state->first ? 0 : state->sent, &latest);
            event["values"] = values_.Snapshot();
            // Remembered so the next wait and the next points start right after what was sent.
            state->sent = latest;
            state->first = false;
            state->lastWrite = now;
            const std::string text = "data: " + event.dump() + "\n\n";
            return sink.write(text.data(), text.size());
          }
          // After kKeepAlive with no news, a comment line, which event-stream clients ignore,
          // tests whether the connection is still there.
          if (now - state->lastWrite > kKeepAlive) {
            state->lastWrite = now;
            static constexpr char kComment[] = ": still here\n\n";
            return sink.write(kComment, sizeof kComment - 1);
          }
          // Nothing to send yet; returning true keeps the stream open for the next call.
          return true;
        },
        [this](bool) { --eventStreams_; });
  });

  http.Post("/api/write", [this](const httplib::Request& request, httplib::Response& response) {
    // Refused before the body is looked at when the run was started without --allow-write.
    if (!settings_.allowWrite) {
      return JsonError(response, 403, "writing is off: start 'orndal serve' with --allow-write to allow it");
    }
    // rfind at position 0 is a starts-with test, so "application/json; charset=utf-8" also passes.
    if (request.get_header_value("Content-Type").rfind(kJson, 0) != 0) {
      return JsonError(response, 400, "the body must be JSON, sent as Content-Type: application/json");
    }
    // Parses without exceptions: bad JSON yields a discarded value instead of throwing.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
      return JsonError(response, 400, "the body is no JSON object; send {\"gate\": ..., \"value\": ..., \"type\": ...}");
    }
    const auto gateText = body.find("gate");
    if (gateText == body.end() || !gateText->is_string()) {
      return JsonError(response, 400, "\"gate\" is missing or no string");
    }
    const std::optional<size_t> gate = values_.FindGate(gateText->get<std::string>());
    if (!gate) {
      return JsonError(response, 400, "the gate '" + gateText->get<std::string>() + "' is not one this page serves");
    }
    const ServedGate& served = values_.gates()[*gate];
    // "type" may be left out, but when given it must be exactly the served type.
    if (const auto type = body.find("type"); type != body.end()) {
      if (!type->is_string() || type->get<std::string>() != served.type) {
        return JsonError(response, 400, "the gate " + served.text + " is served as " + served.type +
                                            "; \"type\" must be \"" + served.type + "\" or left out");
      }
    }
    const auto value = body.find("value");
    WriteRequest write;
    write.gate = *gate;
    // A number is passed on as its JSON text, so 12.5 becomes "12.5", and a boolean becomes "1" or
    // "0". The write handler then parses and checks the value.
    if (value != body.end() && value->is_number()) {
      write.value = value->dump();
    } else if (value != body.end() && value->is_string()) {
      write.value = value->get<std::string>();
    } else if (value != body.end() && value->is_boolean()) {
      write.value = value->get<bool>() ? "1" : "0";
    } else {
      return JsonError(response, 400, "\"value\" is missing, or neither a number nor a string");
    }
    // This call may block as long as the driver takes. When nothing was written, the handler's
    // status and error become the response.
    const WriteOutcome outcome = write_(write);
    if (outcome.status != 200) return JsonError(response, outcome.status, outcome.error);
    response.set_content(nlohmann::json{{"gate", served.text}, {"written", outcome.written}}.dump(), kJson);
  });
}

}  // namespace orndal::tool::serve
