// Where `orndal serve` listens: an IPv4 address and a port, as given with
// --listen, and whether only this machine can reach it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orndal::tool::serve {

inline constexpr uint16_t kDefaultPort = 8020;
inline constexpr const char* kDefaultAddress = "127.0.0.1";

struct ListenAddress {
  std::string host = kDefaultAddress;  // dotted IPv4, as given
  uint16_t port = kDefaultPort;        // 0: any free port

  // "127.0.0.1:8020": also what a browser sends as Host.
  std::string Authority() const { return host + ":" + std::to_string(port); }
};

// "ADDRESS:PORT", "ADDRESS" (port 8020) or ":PORT" (127.0.0.1). The address
// is four decimal numbers 0 to 255; the port 0 to 65535. Empty with `*error`
// saying why.
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string* error);

// True for 127.0.0.0/8: only this machine reaches it.
bool IsLoopback(const std::string& host);

// Whether a request's Host header names this server: the listening address,
// or "localhost" when that is on the loopback network, each with the
// listening port or with none. Any other name is refused, so that a page
// whose name was pointed at this machine (DNS rebinding) cannot use it.
bool AcceptsHost(const ListenAddress& listen, std::string_view host);
// Whether an Origin header is this server's own page: "http://" and a name
// as for AcceptsHost, but the port as the browser writes it (none means 80):
// another port of the same machine is another origin.
bool AcceptsOrigin(const ListenAddress& listen, std::string_view origin);

}  // namespace orndal::tool::serve
