// The driver's bounded, upper-cased copies of the host's gate texts.
#pragma once

#include <cstddef>

#include "driver/records/host_records.h"

namespace orndal {

inline constexpr size_t kGateTextMaxLength = kAddressTextSize - 1;

// True when there is a text of at most 32 characters; reads no further than
// its 33rd byte.
inline bool IsGateTextUsable(const char* text) {
  if (text == nullptr) return false;
  for (size_t length = 0; length <= kGateTextMaxLength; ++length) {
    if (text[length] == '\0') return true;
  }
  return false;
}

// Zero-fills `copy`, copies `text` into it and upper-cases a to z. False when
// there is no text or it is longer than 32 characters; the copy then holds at
// most its first 32 characters.
inline bool CopyGateText(const char* text, char (&copy)[kAddressTextSize]) {
  for (char& c : copy) c = '\0';
  if (text == nullptr) return false;
  size_t length = 0;
  for (; length < kGateTextMaxLength && text[length] != '\0'; ++length) {
    const char c = text[length];
    copy[length] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return text[length] == '\0';
}

}  // namespace orndal
