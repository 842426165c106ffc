// The record through which the host has a gate text checked and decoded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orndal {

inline constexpr int32_t kBitGateType = 6;

#pragma pack(push, 1)
struct GateAddress {
  const char* text;  // the host's, never written
  uint8_t unused4[4];
  int32_t dataType;  // the gate type; 6 is a bit
  int32_t itemCount; // block length, for ParseBlock
  int32_t station;   // out
  int32_t area;      // out: MemoryArea code
  int32_t address;   // out: element address
  int32_t fixed28;   // out: always 255
  int32_t fixed32;   // out: always 16
};
#pragma pack(pop)

static_assert(offsetof(GateAddress, dataType) == 8);
static_assert(offsetof(GateAddress, itemCount) == 12);
static_assert(offsetof(GateAddress, station) == 16);
static_assert(offsetof(GateAddress, area) == 20);
static_assert(offsetof(GateAddress, address) == 24);
static_assert(offsetof(GateAddress, fixed28) == 28);
static_assert(offsetof(GateAddress, fixed32) == 32);
static_assert(sizeof(GateAddress) == 36);

}  // namespace orndal
