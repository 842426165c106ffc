#include "tools/orndal/serve/listen_address.h"

#include <charconv>

namespace orndal::tool::serve {
namespace {

// A decimal number from 0 to `highest`, digits only.
std::optional<unsigned> DecimalUpTo(std::string_view text, unsigned highest) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value > highest) return std::nullopt;
  return value;
}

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

bool IsLoopback(const std::string& host) { return host.rfind("127.", 0) == 0; }

}  // namespace orndal::tool::serve
