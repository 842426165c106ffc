// Dotted IPv4 address texts as the station file gives them.
#pragma once

#include <cstdint>

namespace orndal {

// At most 3 characters a field, so an accepted text has at most 15.
inline constexpr int kIpFieldMaxLength = 3;

// True when every field has at most 3 characters and decodes to at most 255.
// Fields decode as signed decimals, so "-1" passes; missing fields count as 0.
bool IsValidIpText(const char* text);

// The four octets, field 1 first: the low 8 bits of each field's value.
void ParseIpText(const char* text, uint8_t octets[4]);

}  // namespace orndal
