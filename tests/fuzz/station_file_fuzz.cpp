// Init on arbitrary station files: every entry of the table holds at most 15
// characters and zero bytes behind them, holds a text the address rules
// accept, and nothing outside the table changes but the fields Init sets.
#include <unistd.h>

#include <cstring>
#include <string>

#include "driver/shared/ip_text.h"
#include "driver/records/host_records.h"
#include "fuzz_target.h"
#include "driver/link/connections.h"
#include "orndal/talmex.h"

extern "C" int32_t VpiMain(orndal::VpiRequest* request);

namespace {

void Quiet(int, const char*, void*) {}

char scratchDirectory[] = "/tmp/orndal-fuzz-XXXXXX";

void RemoveScratchDirectory() {
  std::remove((std::string(scratchDirectory) + "/ornDAL01.int").c_str());
  rmdir(scratchDirectory);
}

// Init with communications off reads the file from the current directory.
void EnterScratchDirectory() {
  static bool entered = false;
  if (entered) return;
  FUZZ_CHECK(mkdtemp(scratchDirectory) != nullptr && chdir(scratchDirectory) == 0);
  std::atexit(RemoveScratchDirectory);
  entered = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TalmexSetSink(Quiet, nullptr);
  EnterScratchDirectory();
  std::FILE* file = std::fopen("ornDAL01.int", "wb");
  FUZZ_CHECK(file != nullptr);
  if (size > 0) FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
  std::fclose(file);

  orndal::DriverContext context;
  std::memset(&context, 0x5A, sizeof context);
  orndal::DriverContext before = context;
  orndal::InitParams params{};
  orndal::VpiRequest request{&context, 1, 1, {}, &params};
  FUZZ_CHECK(VpiMain(&request) == 0);

  for (int station = 0; station < orndal::kStationCount; ++station) {
    const char* entry = context.stationAddress[station];
    const size_t length = strnlen(entry, orndal::kStationAddressSize);
    FUZZ_CHECK(length <= orndal::kStationAddressSize - 1);
    for (size_t i = length; i < orndal::kStationAddressSize; ++i) FUZZ_CHECK(entry[i] == '\0');
    FUZZ_CHECK(orndal::IsValidIpText(entry));
    if (station == 0) FUZZ_CHECK(length == 0);
  }
  // Init sets vpiNumber and commsEnabled besides the table; nothing else moves.
  before.vpiNumber = context.vpiNumber;
  before.commsEnabled = context.commsEnabled;
  std::memcpy(before.stationAddress, context.stationAddress, sizeof before.stationAddress);
  FUZZ_CHECK(std::memcmp(&before, &context, sizeof context) == 0);
  return 0;
}
