/*
 * Parses --listen text into a ListenAddress and checks Host and Origin headers against it.
 * ParseListenAddress splits the text at its last colon, checks the port with DecimalUpTo and the
 * address with IsDottedIpv4, and leaves any missing part at its default. AcceptsHost and
 * AcceptsOrigin split a header's authority the same way and compare its port. NamesThisServer then
 * matches the name to the listening address, or to "localhost" when that address is loopback.
 */
#include "tools/orndal/serve/listen_address.h"

#include <charconv>

namespace orndal::tool::serve {
namespace {

// A decimal number from 0 to `highest`, digits only.
std::optional<unsigned> DecimalUpTo(std::string_view text, unsigned highest) {
  // More than five characters cannot be a port, so "12345678" is refused before parsing. The end
  // check refuses trailing text such as "80x".
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value > highest) return std::nullopt;
  return value;
}

// Exactly four fields are needed: "1.2.3" and "1.2.3.4.5" fail, and so does an empty field as in
// "1..2.3".
bool IsDottedIpv4(std::string_view text) {
  int fields = 0;
  while (true) {
    const size_t dot = text.find('.');
    const std::string_view field = text.substr(0, dot);
    // No leading zeros: browsers read 010 as octal and send another Host.
    if (field.size() > 3 || (field.size() > 1 && field[0] == '0') || !DecimalUpTo(field, 255)) return false;
    ++fields;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return fields == 4;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string* error) {
  ListenAddress listen;
  if (text.empty()) {
    *error = "--listen takes ADDRESS:PORT, such as 127.0.0.1:8020";
    return std::nullopt;
  }
  const size_t colon = text.rfind(':');
  const std::string_view host = colon == std::string_view::npos ? text : text.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::optional<unsigned> port = DecimalUpTo(text.substr(colon + 1), 65535);
    if (!port) {
      *error = "--listen takes ADDRESS:PORT with a port from 0 to 65535, not '" + std::string(text) + "'";
      return std::nullopt;
    }
    listen.port = static_cast<uint16_t>(*port);
  }
  if (!host.empty()) {
    if (!IsDottedIpv4(host)) {
      *error = "--listen takes an IPv4 address of four numbers 0 to 255 (such as 127.0.0.1), not '" +
               std::string(host) + "'";
      return std::nullopt;
    }
    listen.host = std::string(host);
  }
  return listen;
}

// A prefix test only; the address is not parsed here.
bool IsLoopback(const std::string& host) { return host.rfind("127.", 0) == 0; }

namespace {

constexpr std::string_view kLocalhost = "localhost";
constexpr uint16_t kHttpPort = 80;

struct Authority {
  std::string_view name;
  std::optional<unsigned> port;  // empty when the text has none
  bool portValid = true;
};

// "localhost:8020" gives the name localhost and port 8020. "localhost:" or "localhost:x" marks the
// port invalid. Text without a colon is all name, with no port.
Authority SplitAuthority(std::string_view text) {
  Authority authority{text, std::nullopt, true};
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return authority;
  authority.name = text.substr(0, colon);
  authority.port = DecimalUpTo(text.substr(colon + 1), 65535);
  authority.portValid = authority.port.has_value();
  return authority;
}

bool NamesThisServer(const ListenAddress& listen, std::string_view name) {
  // Host names are case-insensitive; a browser sends them in lower case.
  if (name.size() == kLocalhost.size() && IsLoopback(listen.host)) {
    bool same = true;
    // OR-ing with 0x20 lowercases ASCII letters, so LOCALHOST and LocalHost match "localhost".
    for (size_t i = 0; i < name.size(); ++i) same = same && (name[i] | 0x20) == kLocalhost[i];
    if (same) return true;
  }
  // The address itself must match exactly as given to --listen.
  return name == listen.host;
}

}  // namespace

bool AcceptsHost(const ListenAddress& listen, std::string_view host) {
  const Authority authority = SplitAuthority(host);
  // A Host without a port is accepted; one with a port must name the listening port.
  if (!authority.portValid || (authority.port && *authority.port != listen.port)) return false;
  return NamesThisServer(listen, authority.name);
}

bool AcceptsOrigin(const ListenAddress& listen, std::string_view origin) {
  constexpr std::string_view kScheme = "http://";
  if (origin.substr(0, kScheme.size()) != kScheme) return false;
  const Authority authority = SplitAuthority(origin.substr(kScheme.size()));
  if (!authority.portValid || authority.port.value_or(kHttpPort) != listen.port) return false;
  return NamesThisServer(listen, authority.name);
}

}  // namespace orndal::tool::serve
