/*
 * DriverClient loads the driver library, builds three TransferBlock records that point into its
 * own value buffers, and runs Init from a temporary directory that holds a station file putting
 * station 1 at the given host. Transfer then sends Read or Write commands with those records.
 * Before each read it sets the destination to something other than the expected value, so an OK
 * return that wrote nothing is caught. The records keep raw pointers into the client's arrays and
 * into blockRead_, which is why the client is not copyable. The destructor sends Shutdown only
 * once Init has succeeded.
 */
#include "bench/driver_cases.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/shared/memory_area.h"
#include "driver/shared/station_file.h"
#include "orndal/vpi.h"

namespace orndal::bench {
namespace {

constexpr int32_t kStation = 1;
constexpr int32_t kAreaC = ORNDAL_AREA_C;
constexpr int32_t kWordGateType = 2;
// Long enough that a busy machine never makes a request time out.
constexpr uint16_t kDeviceTimeoutMs = 2000;

// Every other field stays zero-initialised, and the station is always kStation.
TransferBlock MakeBlock(const char* text, int32_t area, int32_t address, int32_t dataType, int32_t itemCount,
                        uint16_t* values) {
  TransferBlock block{};
  block.text = text;
  block.station = kStation;
  block.area = area;
  block.address = address;
  block.dataType = dataType;
  block.itemCount = itemCount;
  block.values = values;
  return block;
}

// Runs `run` with the current directory set to a fresh temporary one that
// holds the station file of instance `vpiNumber`; the directory is gone
// afterwards.
template <typename Run>
bool InStationDirectory(int32_t vpiNumber, const std::string& stationHost, Run run, std::string* error) {
  // mkdtemp replaces the XXXXXX in place, so afterwards the array holds the real directory path.
  char directory[] = "/tmp/orndal_bench.XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    *error = std::string("mkdtemp: ") + std::strerror(errno);
    return false;
  }
  char name[kStationFileNameSize];
  StationFileName(vpiNumber, name);
  const std::string path = std::string(directory) + "/" + name;
  bool ok = false;
  if (std::FILE* file = std::fopen(path.c_str(), "w")) {
    // %02d writes station 1 as "01", so the line reads "01=" followed by the host.
    std::fprintf(file, "%02d=%s\n", kStation, stationHost.c_str());
    // The result of fclose counts, so a write error that only shows up when the file is flushed
    // still fails.
    ok = std::fclose(file) == 0;
  }
  // Keeping the old directory open as a descriptor lets fchdir return to it without knowing its
  // path.
  const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // If the file or the directory cannot be prepared, run is never called and the failure replaces
  // any error it might have set.
  if (!ok || previous < 0 || ::chdir(directory) != 0) {
    *error = std::string("cannot prepare the station file in ") + directory;
    ok = false;
  } else {
    ok = run(error);
    if (::fchdir(previous) != 0) {
      *error = "cannot return to the working directory";
      ok = false;
    }
  }
  // The cleanup runs on every path after mkdtemp. Unlinking a file that was never created simply
  // fails.
  if (previous >= 0) ::close(previous);
  ::unlink(path.c_str());
  ::rmdir(directory);
  return ok;
}

}  // namespace

std::unique_ptr<DriverClient> DriverClient::Open(const std::string& libraryPath, int32_t vpiNumber,
                                                 const std::string& stationHost, uint16_t wordValue,
                                                 const std::vector<uint16_t>& blockValues, std::string* error) {
  // Plain new, because the constructor is private and make_unique could not call it.
  std::unique_ptr<DriverClient> client(new DriverClient());
  std::string reason;
  if (!client->library_.Load(libraryPath, &reason)) {
    *error = "cannot load the driver: " + reason;
    return nullptr;
  }
  client->instance_ = std::make_unique<VpiInstance>(client->library_.vpiMain(), vpiNumber);
  client->wordValue_ = wordValue;
  client->blockValues_ = blockValues;
  client->blockRead_.assign(kBlockWords, 0);
  // The gate text and the numeric area and address fields name the same element, kWordElement in V
  // memory.
  client->wordBlock_ = MakeBlock("01V01400", kAreaV, kWordElement, kWordGateType, 1, client->wordValues_);
  client->blockBlock_ =
      MakeBlock("01V02000", kAreaV, kBlockElement, kWordGateType, kBlockWords, client->blockRead_.data());
  client->bitBlock_ = MakeBlock("01C0005", kAreaC, kBitElement, ORNDAL_GATE_TYPE_BIT, 1, client->bitValues_);

  InitParams init{};
  init.commsEnabled = 1;
  init.deviceTimeout = kDeviceTimeoutMs;
  // Init runs while the current directory holds the station file of this instance number.
  const bool started = InStationDirectory(
      vpiNumber, stationHost,
      [&](std::string* why) {
        const int32_t rc = client->Call(ORNDAL_CMD_INIT, &init);
        if (rc != ORNDAL_OK) {
          *why = "Init returned " + std::to_string(rc);
          return false;
        }
        return true;
      },
      error);
  if (!started) return nullptr;
  // Set before the marker check, so that if the check fails the destructor, which runs as this
  // returns nullptr, still sends Shutdown.
  client->initialised_ = true;
  const DriverContext* context = client->instance_->context();
  if (context->commsOpenMarker != ORNDAL_COMMS_OPEN_MARKER) {
    *error = "Init did not open communications";
    return nullptr;
  }
  return client;
}

DriverClient::~DriverClient() {
  if (initialised_) Call(ORNDAL_CMD_SHUTDOWN, nullptr);
}

bool DriverClient::Transfer(Case c, std::string* failure) {
  int32_t rc = 0;
  switch (c) {
    case Case::kWordRead:
      // Presets the slot to the complement of the expected word (0xBEEF gives 0x4110), so only a
      // read that actually wrote the slot can match.
      wordValues_[ORNDAL_SINGLE_VALUE_SLOT] = static_cast<uint16_t>(~wordValue_);
      rc = Call(ORNDAL_CMD_READ, &wordBlock_);
      if (rc == ORNDAL_OK && wordValues_[ORNDAL_SINGLE_VALUE_SLOT] != wordValue_) {
        *failure = "the word read is not the station's";
        return false;
      }
      break;
    case Case::kBlockRead:
      // Only the first word is poisoned. The vector comparison checks the sizes and every word.
      blockRead_[0] = static_cast<uint16_t>(~blockValues_[0]);
      rc = Call(ORNDAL_CMD_READ, &blockBlock_);
      if (rc == ORNDAL_OK && blockRead_ != blockValues_) {
        *failure = "the block read is not the station's";
        return false;
      }
      break;
    case Case::kBitWrite:
      // Alternates 0 and 1, so consecutive writes set and clear the bit.
      bitValues_[ORNDAL_SINGLE_VALUE_SLOT] = bitValues_[ORNDAL_SINGLE_VALUE_SLOT] == 0 ? 1 : 0;
      rc = Call(ORNDAL_CMD_WRITE, &bitBlock_);
      break;
  }
  // A value mismatch is only checked when the call returned OK. Any non-OK code is reported with
  // the case's name.
  if (rc != ORNDAL_OK) {
    *failure = std::string(NameOf(c)) + " returned " + std::to_string(rc);
    return false;
  }
  return true;
}

}  // namespace orndal::bench
