// The record through which the host reads and writes one gate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orndal {

#pragma pack(push, 1)
struct TransferBlock {
  const char* text;  // shown only in the final failure message
  uint8_t unused4[4];
  int32_t station;
  int32_t area;
  int32_t address;
  uint8_t unused20[8];
  int32_t dataType;   // 6 is a bit; consulted only when itemCount is 1
  int32_t itemCount;  // 1: the value travels in values[1]; otherwise values[0..itemCount-1]
  uint8_t unused36[4];
  uint16_t* values;
};
#pragma pack(pop)

static_assert(offsetof(TransferBlock, station) == 8);
static_assert(offsetof(TransferBlock, area) == 12);
static_assert(offsetof(TransferBlock, address) == 16);
static_assert(offsetof(TransferBlock, dataType) == 28);
static_assert(offsetof(TransferBlock, itemCount) == 32);
static_assert(offsetof(TransferBlock, values) == 40);
static_assert(sizeof(TransferBlock) == 44);

// A single gate's value sits in the array's second slot.
inline constexpr int kSingleValueSlot = 1;

}  // namespace orndal
