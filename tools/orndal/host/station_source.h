// Where an instance's station file comes from: the user's directory (--dir),
// or stations given on the command line (--station NN=ADDRESS), which the tool
// writes into a private station file in a directory of its own, for Init to
// read there, and removes again: at the end, and after Ctrl-C.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/orndal/host/interrupt.h"

namespace orndal::tool {

struct StationEntry {
  int32_t station = 0;  // 1 to 19
  std::string address;  // dotted IPv4 text
};

// "NN=ADDRESS": a station number 1 to 19 (one or two digits) and an address of
// four decimal numbers 0 to 255. Empty with `*error` saying why.
std::optional<StationEntry> ParseStationOption(std::string_view text, std::string* error);

// True for four decimal fields 0 to 255 and nothing else: the only address
// form whose meaning the driver and an engineer agree on.
bool IsPlainIpv4(std::string_view text);

// "ornDAL01.int": the name the driver opens for the instance.
std::string StationFileName(int32_t vpi);
// What to do about a station file that Init does not find, for every command
// that meets one: a sentence.
std::string NoStationFileHint();

// A directory of the user's own under the system's temporary directory,
// removed with everything in it when the object ends or the program is
// interrupted.
class PrivateDirectory {
 public:
  PrivateDirectory();
  ~PrivateDirectory() { Remove(); }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  // Empty when no directory could be made.
  const std::filesystem::path& path() const { return path_; }
  void Remove();

 private:
  std::filesystem::path path_;
  std::mutex lock_;
  bool removed_ = false;
  CleanupOnInterrupt cleanup_;
};

// Writes instance `vpi`'s station file into `directory`, one "NN=ADDRESS"
// line per entry. False with `*error` set when it cannot.
bool WriteStationFile(const std::filesystem::path& directory, int32_t vpi, const std::vector<StationEntry>& entries,
                      std::string* error);

}  // namespace orndal::tool
