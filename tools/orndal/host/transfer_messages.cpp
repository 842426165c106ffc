/*
 * Reads the driver's failure and retry messages back into values by running each text through
 * sscanf with the catalogue's own printf formats, and turns HEI result codes into words.
 * ParseAttemptFailure and ParseRetry recognise the messages. ResultCodeWords looks a code up in
 * kCodeWords or in the PLC's code range. DescribeFailure and ExplainCodes build on both.
 */
#include "tools/orndal/host/transfer_messages.h"

#include <cstdio>
#include <string>

#include "driver/shared/messages.h"
#include "orndal/hei32.h"

namespace orndal::tool {
namespace {

// The catalogue's "%2x" is a printf width; scanf would read two digits only.
std::string ScanFormat(const char* printed) {
  std::string format = printed;
  // Only the first "%2x" is changed. Under "%2x", a printed "1A2B" would scan as 0x1A; under "%x"
  // it scans whole.
  if (const size_t at = format.find("%2x"); at != std::string::npos) format.replace(at, 3, "%x");
  return format;
}

struct CodeWords {
  uint32_t code;
  const char* words;
};

// As docs/hei-library.md explains them.
constexpr CodeWords kCodeWords[] = {
    {HEI_NOT_OPEN, "the HEI library is not open"},
    {HEI_TRANSPORT_NOT_OPEN, "the connection's socket is not open"},
    {HEI_UNSUPPORTED_TRANSPORT, "the transport is not UDP over IPv4"},
    {HEI_SOCKET_ERROR, "the operating system refused a socket call"},
    {HEI_TIMEOUT, "no answer within the device time-out"},
    {HEI_ADDRESS_NOT_INITIALISED, "the station's device is not open"},
    {HEI_INVALID_REQUEST, "the library refused the request as invalid"},
    {HEI_PLC_ADDRESS_OUT_OF_RANGE, "the PLC refused: address out of range (the bytes asked for are not all in its memory)"},
    {HEI_PLC_UNKNOWN_DATA_TYPE, "the PLC refused: unknown data type"},
    {HEI_PLC_BAD_BYTE_COUNT, "the PLC refused: byte count 0 or above 256"},
    {HEI_PLC_BAD_LENGTH, "the PLC refused: the request's length disagrees with its header"},
};

}  // namespace

std::optional<AttemptFailure> ParseAttemptFailure(std::string_view view) {
  const std::string text(view);
  int vpi = 0, station = 0;
  unsigned code = 0;
  AttemptFailure failure;
  // The formats are tried in this order, and the first one whose every conversion succeeds
  // decides; the vpi is read only to get past it. A timeout or an unopened device still gets the
  // library's code, so callers check the flags before the code.
  for (const char* format : {messages::kReadTimeout, messages::kWriteTimeout}) {
    if (std::sscanf(text.c_str(), format, &vpi, &station) == 2) {
      failure.station = station;
      failure.timeout = true;
      failure.code = HEI_TIMEOUT;
      return failure;
    }
  }
  for (const char* format : {messages::kReadNotInitialised, messages::kWriteNotInitialised}) {
    if (std::sscanf(text.c_str(), format, &vpi, &station) == 2) {
      failure.station = station;
      failure.notInitialised = true;
      failure.code = HEI_ADDRESS_NOT_INITIALISED;
      return failure;
    }
  }
  if (std::sscanf(text.c_str(), messages::kReadInvalid, &vpi, &station) == 2) {
    failure.station = station;
    failure.code = HEI_INVALID_REQUEST;
    return failure;
  }
  for (const char* format : {messages::kReadOtherCode, messages::kWriteOtherCode}) {
    // All three conversions are needed, the third being the code, which is read in hex once
    // ScanFormat has widened "%2x".
    if (std::sscanf(text.c_str(), ScanFormat(format).c_str(), &vpi, &station, &code) == 3) {
      failure.station = station;
      failure.code = code;
      return failure;
    }
  }
  return std::nullopt;
}

std::optional<int> ParseRetry(std::string_view view) {
  const std::string text(view);
  int retry = 0;
  for (const char* format : {messages::kReadRetry, messages::kWriteRetry}) {
    // Gives the number from the first retry format that converts.
    if (std::sscanf(text.c_str(), format, &retry) == 1) return retry;
  }
  return std::nullopt;
}

std::string ResultCodeWords(uint32_t code) {
  for (const CodeWords& entry : kCodeWords) {
    if (entry.code == code) return entry.words;
  }
  // Codes above the PLC base, up to 0xFFF beyond it, carry the PLC's status as the difference. The
  // base plus 0x2A reads "status 0x02A".
  if (code > HEI_PLC_ERROR_BASE && code <= HEI_PLC_ERROR_BASE + 0xFFF) {
    char words[64];
    std::snprintf(words, sizeof words, "the PLC refused with status 0x%03X", code - HEI_PLC_ERROR_BASE);
    return words;
  }
  return "";
}

std::string DescribeFailure(const AttemptFailure& failure) {
  // The flags are checked before the code, since timeouts and unopened devices also carry a code
  // but get their own words.
  if (failure.timeout) return "not answering";
  if (failure.notInitialised) return "not open (its device did not open at Init)";
  if (!failure.code) return "failing";
  char code[16];
  // The code is printed in lower-case hex with "H" after it, as in "1aH".
  std::snprintf(code, sizeof code, "%xH", *failure.code);
  const std::string words = ResultCodeWords(*failure.code);
  return std::string("refusing (rc = ") + code + (words.empty() ? "" : ": " + words) + ")";
}

std::string ExplainCodes(const std::string& text) {
  const std::optional<AttemptFailure> failure = ParseAttemptFailure(text);
  // Timeouts, unopened devices, unrecognised texts and codes without words come back unchanged.
  if (!failure || !failure->code || failure->timeout || failure->notInitialised) return text;
  const std::string words = ResultCodeWords(*failure->code);
  return words.empty() ? text : text + " (" + words + ")";
}

}  // namespace orndal::tool
