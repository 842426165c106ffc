/*
 * Reads a station file's text the way the driver reads it and reports each place where the
 * driver's reading differs from what the lines seem to say. CheckStationLines gives the content to
 * the driver's own ReadStationLine through a stdio file and checks each line it returns against
 * RawLines, the lines as typed, for display. Stations that survive, with the last entry for a
 * number winning, are returned with their line numbers. ReadStationFile loads the bytes after
 * checking what kind of file the path names, and NamesInOtherCase finds directory entries whose
 * names differ from the expected one only in letter case.
 */
#include "tools/orndal/host/station_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>

#include "driver/shared/ip_text.h"
#include "driver/shared/station_file.h"
#include "orndal/vpi.h"
#include "platform/os/regular_file.h"

namespace orndal::tool {
namespace {

// The driver reads the station file through stdio; a memory stream gives it
// the same bytes.
struct MemoryFile {
  explicit MemoryFile(const std::string& content) {
    // The file comes from tmpfile and may be null; callers check `file` before using it.
    file = std::tmpfile();
    if (file != nullptr) {
      std::fwrite(content.data(), 1, content.size(), file);
      std::rewind(file);
    }
  }
  ~MemoryFile() {
    if (file != nullptr) std::fclose(file);
  }
  std::FILE* file;
};

// The physical lines as typed, for the report: without line feed and
// carriage return, other control bytes as '?'.
std::vector<std::string> RawLines(const std::string& content) {
  std::vector<std::string> lines(1);
  for (char c : content) {
    if (c == 0x1A) break;  // the end of the text, as the driver reads it
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back() += (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) ? '?' : c;
    }
  }
  return lines;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Octets(const std::string& address) {
  uint8_t octets[4] = {0, 0, 0, 0};
  ParseIpText(address.c_str(), octets);
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
  return text;
}

// Why an address the driver accepts is still not what it seems.
std::string AddressProblem(const std::string& address) {
  if (address.empty()) return "no address: the driver empties the station's entry";
  std::vector<std::string> fields(1);
  for (char c : address) {
    if (c == '.') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  const std::string reads = "the driver talks to " + Octets(address);
  if (fields.size() != 4) {
    return "the address " + address + " has " + std::to_string(fields.size()) + " fields, not 4: " + reads;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& field = fields[i];
    if (!field.empty() && field[0] == '-') {
      return "field " + std::to_string(i + 1) + " of " + address + " is negative: " + reads + ", another host";
    }
    if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) {
      return "field " + std::to_string(i + 1) + " of " + address + " is not a decimal number: " + reads;
    }
  }
  if (Octets(address) == "0.0.0.0") return "the address 0.0.0.0 names no host: the driver cannot open it";
  return "";
}

}  // namespace

StationFileCheck CheckStationLines(const std::string& content) {
  StationFileCheck check;
  const std::vector<std::string> raw = RawLines(content);
  auto fault = [&](int line, const std::string& text) {
    const std::string shown = line >= 1 && static_cast<size_t>(line) <= raw.size() ? raw[line - 1] : "";
    check.findings.push_back({line, true, "'" + shown + "': " + text});
    ++check.faults;
  };
  // Raw index `after` is line after + 1. Lines holding only blanks, tabs or '?' do not count as
  // text.
  auto laterLinesWithText = [&](int after) {
    std::vector<int> lines;
    for (size_t i = static_cast<size_t>(after); i < raw.size(); ++i) {
      if (raw[i].find_first_not_of(" \t?") != std::string::npos) lines.push_back(static_cast<int>(i) + 1);
    }
    return lines;
  };

  MemoryFile memory(content);
  if (memory.file == nullptr) {
    check.findings.push_back({0, true, "cannot make a scratch copy to read it with"});
    ++check.faults;
    return check;
  }
  // Keyed by station, so a repeated number overwrites the earlier entry and the results come out
  // in ascending order.
  std::map<int32_t, std::pair<std::string, int>> entries;  // station: address, line
  int line = 0;
  for (;; ) {
    StationLine read{};
    if (line >= kStationFileMaxLines) {
      if (const std::vector<int> rest = laterLinesWithText(line); !rest.empty()) {
        fault(rest.front(), "the driver reads " + std::to_string(kStationFileMaxLines) +
                                " lines at most: this line and the ones after it are never read");
      }
      break;
    }
    if (!ReadStationLine(memory.file, read)) {
      // A last line without a line feed counts only with 10 characters or more.
      if (static_cast<size_t>(line) < raw.size() && raw[line].find_first_not_of(" \t?") != std::string::npos) {
        fault(line + 1, "the last line has no line feed and fewer than 10 characters: the driver drops it");
      }
      break;
    }
    ++line;
    const std::string kept = read.text;
    if (kept.empty()) {
      if (const std::vector<int> rest = laterLinesWithText(line); !rest.empty()) {
        fault(line, "an empty line ends the list: the driver never reads line " + std::to_string(rest.front()) +
                        (rest.size() > 1 ? " and the " + std::to_string(rest.size() - 1) + " after it" : ""));
      }
      break;
    }
    if (read.tooLong) {
      fault(line, "more than " + std::to_string(kStationLineSize - 1) + " characters: the driver skips the line");
      continue;
    }
    const char first = kept[0];
    const bool comment = first == '#' || first == ';' || (first == '/' && kept.size() > 1 && kept[1] == '/');
    // A missing second character adds -'0', as a terminating zero byte would: "5" gives 10*5 - 48
    // = 2. "#1" gives 10*(35-48) + 1 = -129, out of range.
    const int station = 10 * (kept[0] - '0') + (kept.size() > 1 ? kept[1] - '0' : -'0');
    const bool inRange = station >= 1 && station < ORNDAL_STATION_COUNT;
    if (comment) {
      fault(line, std::string("the driver knows no comment lines: it reads this one as a station line and ") +
                      (inRange ? "takes it as station " + std::to_string(station) : "skips it"));
      // A comment-like line that lands in range is checked further as the station line the driver
      // takes it for.
      if (!inRange) continue;
    } else if (kept.size() < 2 || !IsDigit(kept[0]) || !IsDigit(kept[1])) {
      const std::string number = kept.substr(0, 2);
      if (!inRange) {
        fault(line, "the station number '" + number + "' is not two digits 01 to 19: the driver skips the line");
        continue;
      }
      fault(line, "the station number '" + number + "' is not two digits: the driver reads it as station " +
                      std::to_string(station));
    } else if (!inRange) {
      fault(line, "station " + kept.substr(0, 2) + " is outside 01 to 19: the driver skips the line");
      continue;
    }
    const std::string address = kept.size() > 3 ? kept.substr(3) : "";
    if (kept.size() > 2 && (IsDigit(kept[2]) || kept[2] == '.')) {
      fault(line, std::string("no separator after the station number (blanks do not count): the driver takes '") +
                      kept[2] + "' for one and reads the address " + (address.empty() ? "(none)" : address));
    }
    if (!IsValidIpText(address.c_str())) {
      fault(line, "the driver refuses the address " + address +
                      " (a field above 255 or longer than 3 characters) and skips the line");
      continue;
    }
    if (const std::string problem = AddressProblem(address); !problem.empty()) fault(line, problem);
    // A later line replaces the earlier entry even when its address is empty, and the station then
    // drops out below.
    if (const auto earlier = entries.find(station); earlier != entries.end()) {
      char number[8];
      std::snprintf(number, sizeof number, "%02d", station);
      fault(line, std::string("station ") + number + " again (first on line " +
                      std::to_string(earlier->second.second) + "): the driver uses this line's " +
                      (address.empty() ? "empty entry" : address) + ", not " + earlier->second.first);
    }
    entries[station] = {address, line};
  }
  // Empty addresses are dropped. lineOf stays parallel to stations, index for index.
  for (const auto& [station, entry] : entries) {
    if (entry.first.empty()) continue;
    check.stations.push_back({station, entry.first});
    check.lineOf.push_back(entry.second);
  }
  if (check.stations.empty()) {
    check.findings.push_back(
        {0, true, "the driver finds no station in it: Init takes the file, and then every gate is refused"});
    ++check.faults;
  }
  return check;
}

std::optional<std::string> ReadStationFile(const std::filesystem::path& path, std::string* why) {
  // The kind of file without opening it: a FIFO would not be opened at all.
  std::error_code failure;
  // A status error other than not-found leaves the type unknown, falls through to the open, and is
  // then reported from `failure`.
  const std::filesystem::file_status status = std::filesystem::status(path, failure);
  const std::string taken = ", not a regular file: Init takes it for a missing file";
  switch (status.type()) {
    case std::filesystem::file_type::not_found:
      *why = "no such file";
      return std::nullopt;
    case std::filesystem::file_type::directory:
      *why = "it is a folder" + taken;
      return std::nullopt;
    case std::filesystem::file_type::fifo:
      *why = "it is a FIFO" + taken;
      return std::nullopt;
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      *why = "it is a device" + taken;
      return std::nullopt;
    case std::filesystem::file_type::socket:
      *why = "it is a socket" + taken;
      return std::nullopt;
    default:
      break;
  }
  // Cleared so that a null without errno set falls to "not a regular file" instead of a stale
  // error.
  errno = 0;
  std::FILE* file = OpenRegularFile(path.string().c_str());
  if (file == nullptr) {
    const int error = errno;
    *why = failure ? failure.message() : error != 0 ? std::strerror(error) : "not a regular file";
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  // fread returns 0 at both end and error; ferror afterwards tells the two apart.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  const bool readError = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (readError) {
    *why = std::strerror(error);
    return std::nullopt;
  }
  return bytes;
}

std::vector<std::string> NamesInOtherCase(const std::filesystem::path& directory, const std::string& expected) {
  auto lower = [](std::string text) {
    // Only ASCII letters are lowered.
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
  };
  std::vector<std::string> names;
  std::error_code failure;
  // With the error-code overload, a directory that cannot be listed gives no entries and so an
  // empty result.
  for (const auto& entry : std::filesystem::directory_iterator(directory, failure)) {
    const std::string name = entry.path().filename().string();
    if (name == expected || lower(name) != lower(expected)) continue;
    // Where letter case does not count, the driver opens that very file.
    std::error_code same;
    // A failure here counts as not equivalent, so the name is listed.
    if (std::filesystem::equivalent(entry.path(), directory / expected, same)) continue;
    names.push_back(name);
  }
  return names;
}

}  // namespace orndal::tool
