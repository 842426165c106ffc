// A station file checked line by line, read with the driver's own line reader
// and address check, against what an engineer meant: comment lines, an empty
// line that ends the list early, addresses that are not four decimal numbers
// 0 to 255, stations outside 01 to 19, a station twice, and a file whose name
// differs from the driver's in letter case only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/orndal/host/station_source.h"

namespace orndal::tool {

struct StationFinding {
  int line = 0;       // 1 for the first line; 0 for the file as a whole
  bool fault = true;  // the driver skips or misreads something; false: a note
  std::string text;
};

struct StationFileCheck {
  std::vector<StationFinding> findings;
  std::vector<StationEntry> stations;  // what the driver loads, by station number
  std::vector<int> lineOf;             // the line each of `stations` comes from
  int faults = 0;
};

// Checks the lines of `content`, the bytes of a station file.
StationFileCheck CheckStationLines(const std::string& content);

// The bytes of the station file at `path`, opened as Init opens it: only a
// regular file (or a link to one) counts, and opening never waits. Empty when
// Init would find no file there, with `*why` saying what it meets instead.
std::optional<std::string> ReadStationFile(const std::filesystem::path& path, std::string* why);

// Files in `directory` whose names differ from `expected` in letter case
// only, and that the driver, which opens `expected`, would therefore miss.
std::vector<std::string> NamesInOtherCase(const std::filesystem::path& directory, const std::string& expected);

}  // namespace orndal::tool
