#include "tools/orndal/gates/gate_reach.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/orndal/output/output.h"

namespace orndal::tool {
namespace {

// Positions count the units of one CCM data type from its CCM address 0:
// bits in the bit areas, eight to an address, and words in V.
int64_t UnitsPerAddress(const MemoryArea& area) { return area.kind == AreaKind::kBit ? 8 : 1; }
int64_t PositionOf(const MemoryArea& area, int64_t element) {
  return int64_t{area.ccmBase} * UnitsPerAddress(area) + element;
}

// The area whose element 0 comes next in the same data type, or null.
const MemoryArea* NextArea(const MemoryArea& area) {
  const MemoryArea* next = nullptr;
  for (const MemoryArea& other : kMemoryAreas) {
    if (other.ccmType != area.ccmType || other.ccmBase <= area.ccmBase) continue;
    if (next == nullptr || other.ccmBase < next->ccmBase) next = &other;
  }
  return next;
}

// The last element a gate text of the area can name.
int64_t LastNameable(const MemoryArea& area) {
  if (area.highestAddress != kNoHighestAddress) return area.highestAddress;
  return (int64_t{1} << (3 * area.digitCount)) - 1;
}

// The last element of the area's own memory: its highest element, or, for an
// area without one (T), the last before the next area's element 0.
int64_t LastOwn(const MemoryArea& area) {
  const MemoryArea* next = NextArea(area);
  if (area.highestAddress != kNoHighestAddress || next == nullptr) return LastNameable(area);
  return std::min(LastNameable(area), PositionOf(*next, 0) - PositionOf(area, 0) - 1);
}

bool Holds(const MemoryArea& area, int64_t lastElement, int64_t position) {
  return position >= PositionOf(area, 0) && position <= PositionOf(area, lastElement);
}

// Another area of the data type that holds the position: one whose own
// memory holds it first, else one whose gate texts name it; null for none.
const MemoryArea* OtherAreaHolding(const MemoryArea& own, int64_t position) {
  for (const bool ownMemory : {true, false}) {
    for (const MemoryArea& other : kMemoryAreas) {
      if (&other == &own || other.ccmType != own.ccmType) continue;
      if (Holds(other, ownMemory ? LastOwn(other) : LastNameable(other), position)) return &other;
    }
  }
  return nullptr;
}

std::string Element(const MemoryArea& area, int64_t element) { return area.letters + Octal(element); }

std::string Span(const std::string& first, const std::string& last) {
  return first == last ? first : first + " to " + last;
}

// A run of positions that one other area holds, or none.
struct Run {
  const MemoryArea* holder;
  int64_t first;
  int64_t last;
};

std::string Describe(const MemoryArea& own, const Run& run) {
  if (run.holder != nullptr) {
    const int64_t base = PositionOf(*run.holder, 0);
    return Span(Element(*run.holder, run.first - base), Element(*run.holder, run.last - base));
  }
  char type[8];
  std::snprintf(type, sizeof type, "0x%02X", own.ccmType);
  const int64_t first = run.first / UnitsPerAddress(own);
  const int64_t last = run.last / UnitsPerAddress(own);
  return std::string("CCM ") + type + (first == last ? " address " : " addresses ") +
         Span(std::to_string(first), std::to_string(last)) + ", which no other memory area names";
}

}  // namespace

std::string OtherMemoryWarning(const Gate& gate) {
  if (gate.memoryArea == nullptr || gate.itemCount < 1) return "";
  const MemoryArea& own = *gate.memoryArea;
  const int64_t lastOwn = LastOwn(own);
  const int64_t lastElement = int64_t{gate.address} + gate.itemCount - 1;
  if (lastElement <= lastOwn) return "";

  std::vector<Run> runs;
  const int64_t from = PositionOf(own, std::max<int64_t>(gate.address, lastOwn + 1));
  for (int64_t position = from; position <= PositionOf(own, lastElement); ++position) {
    const MemoryArea* holder = OtherAreaHolding(own, position);
    if (!runs.empty() && runs.back().holder == holder) {
      runs.back().last = position;
    } else {
      runs.push_back({holder, position, position});
    }
  }
  std::string into;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) into += i + 1 == runs.size() ? " and " : ", ";
    into += Describe(own, runs[i]);
  }

  const MemoryArea* next = NextArea(own);
  const std::string limit = own.highestAddress != kNoHighestAddress || next == nullptr
                                ? "the highest " + std::string(own.letters) + " element"
                                : "the last " + std::string(own.letters) + " element before the bytes of " +
                                      next->letters;
  std::string subject = gate.text;
  if (gate.block) {
    subject += " with " + std::to_string(gate.itemCount) + (gate.itemCount == 1 ? " item" : " items");
  }
  return WarningText(subject + " reaches past " + Element(own, lastOwn) + ", " + limit + ", into " + into);
}

}  // namespace orndal::tool
