// `orndal serve`: poll gates and show them on a page in the browser. Built
// where the HTTP server library is (serve/serve.cpp); elsewhere the command
// says that this build has no server (serve/serve_unavailable.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/orndal/host/session_settings.h"

namespace orndal::tool {

struct ServeOptions {
  std::vector<std::string> gates;   // GATE[:N][:TYPE] as typed
  std::optional<std::string> type;  // --type, for gates without one of their own
  int64_t intervalMs = 1000;
  int64_t historyMinutes = 10;
  std::optional<std::string> listen;  // --listen ADDRESS:PORT
  bool allowWrite = false;
};

// `command` names the command in usage errors.
int RunServe(std::string_view command, const SessionSettings& settings, const ServeOptions& options);

}  // namespace orndal::tool
