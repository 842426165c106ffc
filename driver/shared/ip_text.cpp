#include "driver/shared/ip_text.h"

#include <string_view>

namespace orndal {
namespace {

constexpr int kFieldCount = 4;

// Fields 1 to 3 end at the next '.'; field 4 is the rest, further dots included.
struct IpFields {
  std::string_view field[kFieldCount];
};

IpFields SplitIpText(const char* text) {
  IpFields fields;
  std::string_view rest(text);
  for (int i = 0; i < kFieldCount - 1; ++i) {
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) {
      fields.field[i] = rest;
      return fields;
    }
    fields.field[i] = rest.substr(0, dot);
    rest.remove_prefix(dot + 1);
  }
  fields.field[kFieldCount - 1] = rest;
  return fields;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A signed decimal from the field's own characters: leading white space, an
// optional sign, then digits up to the first other character. No digits: 0.
int32_t DecodeField(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && IsSpace(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  uint32_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(field[i] - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

bool IsValidIpText(const char* text) {
  const IpFields fields = SplitIpText(text);
  for (const std::string_view field : fields.field) {
    if (field.size() > kIpFieldMaxLength || DecodeField(field) > 255) return false;
  }
  return true;
}

void ParseIpText(const char* text, uint8_t octets[4]) {
  const IpFields fields = SplitIpText(text);
  for (int i = 0; i < kFieldCount; ++i) {
    octets[i] = static_cast<uint8_t>(DecodeField(fields.field[i]));
  }
}

}  // namespace orndal
