// What the driver's messages say about a transfer while it runs: which
// attempt failed how, and which retry comes next, read from the texts of the
// driver's message catalogue. And what the HEI library's and the PLC's
// result codes mean, in words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orndal::tool {

struct AttemptFailure {
  int32_t station = 0;
  bool timeout = false;          // no answer within the device time-out
  bool notInitialised = false;   // the station's device is not open
  std::optional<uint32_t> code;  // the library's result code, when the message gives one
};

// A "Read/Write Request Failed" message of one attempt; empty for any other.
std::optional<AttemptFailure> ParseAttemptFailure(std::string_view text);
// The number n of "Read Retry n" or "Write Retry n"; empty for any other.
std::optional<int> ParseRetry(std::string_view text);

// "the PLC refused: address out of range (the bytes asked for are not all in
// its memory)"; empty for a code without words.
std::string ResultCodeWords(uint32_t code);
// "not answering", "refusing (rc = 9001H: ...)", ...: the failure as a station's state.
std::string DescribeFailure(const AttemptFailure& failure);
// The driver's text with the words for its "rc = ...H" code added behind it.
std::string ExplainCodes(const std::string& text);

}  // namespace orndal::tool
