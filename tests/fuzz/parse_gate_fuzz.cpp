// ParseGate and ParseBlock on arbitrary texts, gate types and counts: nothing
// is written outside addressText and the gate record's outputs, and every
// accepted gate names a configured station and an address inside its area.
#include <cstring>
#include <string>

#include "driver/records/host_records.h"
#include "driver/shared/memory_area.h"
#include "fuzz_target.h"
#include "orndal/talmex.h"

extern "C" int32_t VpiMain(orndal::VpiRequest* request);

namespace {

void Quiet(int, const char*, void*) {}

// Fills every byte with 0xA5 so that a write outside addressText shows up in the memcmp checks,
// then clears the station table and configures only stations 1, 2, 3, 5 and 19.
orndal::DriverContext MakeContext() {
  orndal::DriverContext context;
  std::memset(&context, 0xA5, sizeof context);
  std::memset(context.stationAddress, 0, sizeof context.stationAddress);
  for (int station : {1, 2, 3, 5, 19}) std::strcpy(context.stationAddress[station], "127.0.0.2");
  return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TalmexSetSink(Quiet, nullptr);
  if (size < 2) return 0;
  // data[0] % 8 gives types 0 to 7; data[1], read as signed and multiplied by 17, gives counts
  // from -2176 to 2159, negatives included.
  const int32_t dataType = data[0] % 8;
  const int32_t itemCount = static_cast<int8_t>(data[1]) * 17;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  // Built once per process; each input starts from a fresh copy, so one run's changes cannot reach
  // the next.
  static const orndal::DriverContext pristine = MakeContext();
  orndal::DriverContext context = pristine;
  // Both commands share this context, so the second starts from whatever addressText the first
  // left behind.
  for (int32_t command : {3, 4}) {
    orndal::GateAddress gate{};
    gate.text = text.c_str();
    gate.dataType = dataType;
    gate.itemCount = itemCount;
    // Starts negative, so a success that never sets the address fails the check that it is at
    // least 0.
    gate.address = -7;
    orndal::VpiRequest request{&context, command, 1, {}, &gate};
    const int32_t result = VpiMain(&request);

    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(gate.reserved28 == 255 && gate.reserved32 == 16);
    FUZZ_CHECK(std::memchr(context.addressText, '\0', sizeof context.addressText) != nullptr);
    // Only addressText changes in the context.
    FUZZ_CHECK(std::memcmp(&context, &pristine, offsetof(orndal::DriverContext, addressText)) == 0);
    // The offset just past addressText; every byte from there to the end must still match the
    // pristine copy.
    const size_t behind = offsetof(orndal::DriverContext, addressText) + sizeof context.addressText;
    FUZZ_CHECK(std::memcmp(reinterpret_cast<const char*>(&context) + behind,
                           reinterpret_cast<const char*>(&pristine) + behind, sizeof context - behind) == 0);
    if (result == 0) {
      const orndal::MemoryArea* area = orndal::FindAreaByCode(gate.area);
      FUZZ_CHECK(area != nullptr);
      FUZZ_CHECK(gate.station >= 1 && gate.station <= 19 && orndal::IsStationConfigured(context, gate.station));
      FUZZ_CHECK(gate.address >= 0);
      FUZZ_CHECK(area->highestAddress == orndal::kNoHighestAddress || gate.address <= area->highestAddress);
      // Measured up to the first zero byte, so a zero inside the input shortens the text that must
      // match the area's length.
      FUZZ_CHECK(std::strlen(text.c_str()) == static_cast<size_t>(area->textLength));
    }
  }
  return 0;
}
