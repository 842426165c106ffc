// The PLC's memory map and the small value types of the simulator's interface.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "sim/simulator.h"

namespace dl205sim {
namespace {

// One row of the memory map: the area, its letters, its CCM data type and its base address.
// Locate, ParseArea and AreaLetters all look areas up in kAreas by this row.
struct AreaRow {
  Area area;
  std::string_view letters;
  uint8_t dataType;
  uint16_t base;  // CCM address of the byte holding elements 0-7 (V: of word 0)
};

// Bit areas pack eight elements into a byte, element 0 in bit 0; V word n
// sits at CCM address n + 1. This is the PLC's own map, kept apart from the
// driver's area table on purpose: the end-to-end tests check each element the
// driver transfers at the place this map gives, so a slip in either shows.
constexpr AreaRow kAreas[] = {
    {Area::kGX, "GX", kInputBits, 1},    {Area::kX, "X", kInputBits, 257},
    {Area::kSP, "SP", kInputBits, 385},  {Area::kGY, "GY", kOutputBits, 1},
    {Area::kY, "Y", kOutputBits, 257},   {Area::kC, "C", kOutputBits, 385},
    {Area::kS, "S", kOutputBits, 641},   {Area::kT, "T", kOutputBits, 769},
    {Area::kCT, "CT", kOutputBits, 801}, {Area::kV, "V", kVMemory, 1},
};

// A linear search over the rows of kAreas. It throws only for an Area value outside the listed
// ones, such as one cast from an integer.
const AreaRow& RowOf(Area area) {
  for (const AreaRow& row : kAreas) {
    if (row.area == area) {
      return row;
    }
  }
  throw std::invalid_argument("unknown memory area");
}

// Any data type other than V memory or input bits gets the output-byte limit.
uint16_t LastAddressOf(uint8_t dataType) {
  return dataType == kVMemory ? kLastVWord : dataType == kInputBits ? kLastInputByte
                                                                    : kLastOutputByte;
}

}  // namespace

// V element 1024 maps to address 1025 with bit -1, and X element 10 maps to 257 + 10/8 = 258, bit
// 2. The limit is per data type, so for T the elements run to (1535 - 769) * 8 + 7 = 6135, well
// past the gate of its own area.
Location Locate(Area area, uint32_t element) {
  const AreaRow& row = RowOf(area);
  Location location;
  location.dataType = row.dataType;
  const uint32_t address = area == Area::kV ? row.base + element : row.base + element / 8;
  if (address > LastAddressOf(row.dataType)) {
    throw std::out_of_range("element outside the station's memory");
  }
  location.address = static_cast<uint16_t>(address);
  location.bit = area == Area::kV ? -1 : static_cast<int>(element % 8);
  return location;
}

// Lengths must match first, so "G" never matches "GX". Only the input is upper-cased, since the
// letters in the table are already upper case.
std::optional<Area> ParseArea(std::string_view letters) {
  for (const AreaRow& row : kAreas) {
    if (row.letters.size() != letters.size()) {
      continue;
    }
    bool same = true;
    for (size_t i = 0; i < letters.size(); ++i) {
      same = same && std::toupper(static_cast<unsigned char>(letters[i])) == row.letters[i];
    }
    if (same) {
      return row.area;
    }
  }
  return std::nullopt;
}

std::string_view AreaLetters(Area area) { return RowOf(area).letters; }

std::optional<Address> Address::Parse(std::string_view text) {
  Address address;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    if (i != 0) {
      if (at == end || *at != '.') {
        return std::nullopt;
      }
      ++at;
    }
    unsigned value = 0;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || next == at || next - at > 3 || value > 255) {
      return std::nullopt;
    }
    address.octets[i] = static_cast<uint8_t>(value);
    at = next;
  }
  if (at != end) {
    if (*at != ':') {
      return std::nullopt;
    }
    ++at;
    unsigned port = 0;
    const auto [next, error] = std::from_chars(at, end, port);
    // Port 0 is accepted; Start and Open treat it as a request for any free port.
    if (error != std::errc() || next != end || next == at || port > 65535) {
      return std::nullopt;
    }
    address.port = static_cast<uint16_t>(port);
  }
  return address;
}

std::string Address::HostString() const {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
  return text;
}

std::string Address::ToString() const { return HostString() + ":" + std::to_string(port); }

// A delay counts only with a nonzero maximum, just as DrawDelay never delays when delayMaxMs is 0.
bool Faults::Any() const {
  return dropRequests > 0 || dropReplies > 0 || duplicateReplies > 0 ||
         (delayShare > 0 && delayMaxMs > 0) || errorStatus != 0 || silent || silentRequests > 0;
}

std::string Faults::Describe() const {
  if (!Any()) {
    return "none";
  }
  std::string text;
  char part[96];
  auto add = [&text](const char* piece) {
    if (!text.empty()) {
      text += ", ";
    }
    text += piece;
  };
  if (silent) {
    add("silent");
  } else if (silentRequests > 0) {
    std::snprintf(part, sizeof part, "silent for the first %u requests", silentRequests);
    add(part);
  }
  if (errorStatus != 0) {
    std::snprintf(part, sizeof part, "refuse with status 0x%03x", errorStatus);
    add(part);
  }
  if (dropRequests > 0) {
    std::snprintf(part, sizeof part, "drop %g%% of requests", dropRequests * 100);
    add(part);
  }
  if (dropReplies > 0) {
    std::snprintf(part, sizeof part, "drop %g%% of replies", dropReplies * 100);
    add(part);
  }
  if (duplicateReplies > 0) {
    std::snprintf(part, sizeof part, "duplicate %g%% of replies", duplicateReplies * 100);
    add(part);
  }
  if (delayShare > 0 && delayMaxMs > 0) {
    std::snprintf(part, sizeof part, "delay %g%% of replies by %u-%u ms", delayShare * 100,
                  delayMinMs, delayMaxMs);
    add(part);
  }
  return text;
}

}  // namespace dl205sim
