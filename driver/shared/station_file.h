// The instance's station file: the IPv4 address text of each PLC station.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "driver/records/host_records.h"

namespace orndal {

inline constexpr size_t kStationLineSize = 135;  // at most 134 kept characters and a terminator
inline constexpr int kStationFileMaxLines = 256;
inline constexpr size_t kStationFileNameSize = 16;

// "ornDAL01.int": the name of instance `vpiNumber`'s station file, in the
// current directory. False when the number makes the name too long; `name`
// then holds its first 15 characters.
bool StationFileName(int32_t vpiNumber, char (&name)[kStationFileNameSize]);

// Builds the instance's file name, reads the file from the current directory
// and rebuilds the context's station table. False when the file could not be
// opened; the table is then untouched.
bool LoadStationFile(VpiRequest* request);

struct StationLine {
  char text[kStationLineSize];
  bool tooLong;  // more kept characters than the line holds; the surplus was dropped
};

// Reads the kept characters (bytes 0x21 to 0x7F) of the next line. False at
// the end of the input, where a last line without a line feed counts only
// when it has at least 10 kept characters.
bool ReadStationLine(std::FILE* file, StationLine& line);

}  // namespace orndal
