// The web side of `orndal serve`: the page, the values as JSON, the event
// stream, the history as CSV and writes, over HTTP (cpp-httplib) on one
// address. Every request must carry the run's token and name this server in
// its Host header; a POST must not come from a foreign origin.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/orndal/serve/listen_address.h"
#include "tools/orndal/serve/live_values.h"

namespace httplib {
class Server;
}

namespace orndal::tool::serve {

struct WriteRequest {
  size_t gate = 0;    // index among the served gates
  std::string value;  // as typed: a JSON number's text, or the string given
};

struct WriteOutcome {
  int status = 200;     // 200 written; 400 the value does not fit the type; 502 the PLC did not take it
  std::string error;    // why not, when not written
  std::string written;  // what was written, as shown (empty when nothing was)
};

// Called on a server thread; it may take as long as the driver takes.
using WriteHandler = std::function<WriteOutcome(const WriteRequest& request)>;

// The chart library's files, read at start.
struct ChartLibrary {
  std::string directory;  // where they were found; empty when not found
  std::string script;
  std::string styles;
};

struct ServerSettings {
  ListenAddress listen;
  std::string token;
  bool allowWrite = false;
  int64_t intervalMs = 1000;
  int64_t historyMinutes = 10;
  ChartLibrary chart;
};

// Requests' bodies above this size are refused.
inline constexpr size_t kMostBodyBytes = 4096;
// Event streams open at once; more are refused until one closes.
inline constexpr int kMostEventStreams = 8;

class WebServer {
 public:
  WebServer(LiveValues& values, ServerSettings settings, WriteHandler write);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Takes the address (a free port for port 0). False with `*error` set.
  bool Bind(std::string* error);
  // The address with the port taken.
  const ListenAddress& listen() const { return settings_.listen; }
  // "http://127.0.0.1:8020/?token=...": the page, for the one who started it.
  std::string PageAddress() const;
  // Serves until Stop; call after Bind.
  void Run();
  // Any thread: ends Run; open event streams end within their next wait.
  void Stop();

  // The cookie that carries the token after the first visit (one name per port).
  std::string CookieName() const;

 private:
  void Route();

  LiveValues& values_;
  ServerSettings settings_;
  WriteHandler write_;
  std::unique_ptr<httplib::Server> http_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> eventStreams_{0};
};

// A fresh token of `bytes` random bytes in hexadecimal; empty when the
// system's random source failed.
std::string MakeToken(size_t bytes = 16);

// Where the chart library is: Debian's libjs-dygraphs, else beside the
// program. Its files' texts, or an empty directory when it is nowhere.
ChartLibrary FindChartLibrary();

}  // namespace orndal::tool::serve
