#include "driver/shared/station_file.h"

#include <algorithm>
#include <cstring>

#include "driver/records/host_records.h"
#include "driver/shared/host_log.h"
#include "driver/shared/ip_text.h"
#include "driver/shared/messages.h"
#include "platform/os/regular_file.h"

namespace orndal {
namespace {

constexpr int kEndOfText = 0x1A;  // ends the input, as text mode reads it
constexpr int kShortestUnterminatedLine = 10;
constexpr int kAddressTextStart = 3;  // behind the number and the separator

// Read in binary and given text-mode meaning here, so every platform reads the
// file alike. A carriage return is never kept, so CR LF needs no translation.
int NextByte(std::FILE* file) {
  const int byte = std::fgetc(file);
  return byte == kEndOfText ? EOF : byte;
}

bool IsKept(int byte) { return static_cast<signed char>(byte) > 0x20; }

}  // namespace

bool StationFileName(int32_t vpiNumber, char (&name)[kStationFileNameSize]) {
  const int length = std::snprintf(name, sizeof name, "ornDAL%.2d.int", static_cast<int>(vpiNumber));
  return length > 0 && static_cast<size_t>(length) < sizeof name;
}

bool ReadStationLine(std::FILE* file, StationLine& line) {
  int kept = 0;
  line.tooLong = false;
  for (;;) {
    const int byte = NextByte(file);
    if (byte == EOF) {
      if (kept < kShortestUnterminatedLine) return false;
      break;
    }
    if (IsKept(byte)) {
      if (kept < static_cast<int>(kStationLineSize) - 1) {
        line.text[kept] = static_cast<char>(byte);
      } else {
        line.tooLong = true;
      }
      ++kept;
    }
    if (byte == '\n') break;
  }
  const int stored = kept < static_cast<int>(kStationLineSize) - 1 ? kept : static_cast<int>(kStationLineSize) - 1;
  line.text[stored] = '\0';
  return true;
}

bool LoadStationFile(VpiRequest* request) {
  DriverContext& context = *request->context;
  char fileName[kStationFileNameSize] = "ornDALxx.int";
  if (!StationFileName(request->vpiNumber, fileName)) {
    err(kLogEvent, messages::kInstanceNumberTooLong, request->vpiNumber);
    return false;
  }
  // A folder, FIFO or device of that name is handled as a missing file.
  std::FILE* file = OpenRegularFile(fileName);
  if (file == nullptr) {
    err(kLogEvent, messages::kStationFileNotFound, fileName);
    return false;
  }

  std::memset(context.stationAddress, 0, sizeof context.stationAddress);
  StationLine line;
  for (int lineCount = 0; lineCount < kStationFileMaxLines; ++lineCount) {
    std::memset(&line, 0, sizeof line);
    if (!ReadStationLine(file, line) || line.text[0] == '\0') break;

    if (line.tooLong) {
      err(kLogEvent, messages::kStationLineTooLong,
          static_cast<int>(kStationLineSize) - 1, fileName);
      continue;
    }
    // The two characters are not checked for digits: "0:" reads as station 10.
    const int station = 10 * (line.text[0] - '0') + (line.text[1] - '0');
    if (station < 1 || station > kStationCount - 1) {
      err(kLogEvent, messages::kIllegalStationNumber, fileName);
      continue;
    }
    const size_t lineLength = std::strlen(line.text);
    const char* addressText = lineLength > kAddressTextStart ? line.text + kAddressTextStart : "";
    if (!IsValidIpText(addressText)) {
      err(kLogEvent, messages::kIllegalIpAddress, addressText, fileName);
      continue;
    }
    // An accepted text has at most 15 characters: it fits with its terminator.
    char* entry = context.stationAddress[station];
    std::memset(entry, 0, kStationAddressSize);
    std::memcpy(entry, addressText, std::min(std::strlen(addressText), kStationAddressSize - 1));
  }
  std::fclose(file);
  return true;
}

}  // namespace orndal
