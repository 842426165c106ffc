/*
 * Turns --station options into station entries, checks addresses, names an instance's station file
 * and writes one into a directory. It also keeps a private directory that is removed once, whether
 * its destructor or the interrupt cleanup runs first. ParseStationOption checks its address with
 * IsPlainIpv4, and WriteStationFile names its file with StationFileName, so the file written
 * carries the name that StationFileName gives for the instance.
 */
#include "tools/orndal/host/station_source.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "driver/shared/station_file.h"
#include "orndal/vpi.h"
#include "tools/orndal/host/host_platform.h"

namespace orndal::tool {

std::optional<StationEntry> ParseStationOption(std::string_view text, std::string* error) {
  const size_t equals = text.find('=');
  const std::string_view number = text.substr(0, equals);
  const std::string_view address = equals == std::string_view::npos ? "" : text.substr(equals + 1);
  // The digit check comes before std::stoi, so stoi never sees empty or non-digit text, and
  // "001=..." is refused for having three digits.
  const bool digits = !number.empty() && number.size() <= 2 &&
                      number.find_first_not_of("0123456789") == std::string_view::npos;
  const int station = digits ? std::stoi(std::string(number)) : 0;
  if (equals == std::string_view::npos || !digits || station < 1 || station >= ORNDAL_STATION_COUNT) {
    *error = "--station takes NN=ADDRESS with a station number 01 to 19, as in 01=192.168.1.20, not '" +
             std::string(text) + "'";
    return std::nullopt;
  }
  if (!IsPlainIpv4(address)) {
    *error = "--station " + std::string(text) + ": the address is four decimal numbers 0 to 255, as in 192.168.1.20";
    return std::nullopt;
  }
  return StationEntry{station, std::string(address)};
}

bool IsPlainIpv4(std::string_view text) {
  int fields = 0;
  size_t at = 0;
  while (fields < 4) {
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at || end - at > 3 || std::stoi(std::string(text.substr(at, end - at))) > 255) return false;
    ++fields;
    if (end == text.size()) return fields == 4;
    if (text[end] != '.' || fields == 4) return false;
    at = end + 1;
  }
  return false;
}

std::string StationFileName(int32_t vpi) {
  char name[kStationFileNameSize];
  orndal::StationFileName(vpi, name);
  // The name is taken up to its terminating NUL, which the driver's function must write within
  // kStationFileNameSize bytes.
  return name;
}

std::string NoStationFileHint() {
  return "The driver reads it from the current directory at Init: use --dir DIR, --vpi N or --station NN=ADDRESS, "
         "or write one (see 'orndal stations --help')";
}

PrivateDirectory::PrivateDirectory()
    : path_(MakePrivateDirectory("orndal-")), cleanup_([this] { Remove(); }) {}

void PrivateDirectory::Remove() {
  std::lock_guard<std::mutex> hold(lock_);
  // The lock lets removal run once, whether the destructor or the interrupt cleanup calls first.
  // removed_ is set even when remove_all fails, so there is no second attempt.
  if (removed_ || path_.empty()) return;
  std::error_code failure;
  std::filesystem::remove_all(path_, failure);
  removed_ = true;
}

bool WriteStationFile(const std::filesystem::path& directory, int32_t vpi, const std::vector<StationEntry>& entries,
                      std::string* error) {
  const std::filesystem::path file = directory / StationFileName(vpi);
  // The file is opened in binary mode, so each "\n" stays one byte. A file that cannot be opened
  // is caught only by the check after close, since writes to a failed stream do nothing.
  std::ofstream out(file, std::ios::binary);
  for (const StationEntry& entry : entries) {
    char number[8];
    // Station 3 becomes "03=".
    std::snprintf(number, sizeof number, "%02d=", static_cast<int>(entry.station));
    out << number << entry.address << "\n";
  }
  out.close();
  if (!out) {
    *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace orndal::tool
