// The datagrams that one transfer of each benchmark case puts on the wire.
// The driver's figures come from the HEI library and the simulator; the
// baseline sends and answers datagrams of exactly these lengths by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/shared/transfer_limits.h"
#include "wire/ccm_wire.h"

namespace orndal::bench {

enum class Case { kWordRead, kBlockRead, kBitWrite };
inline constexpr Case kCases[] = {Case::kWordRead, Case::kBlockRead, Case::kBitWrite};
inline constexpr int kCaseCount = 3;

// The block case reads the longest V block there is.
inline constexpr int32_t kBlockWords = kLongestVBlock;

// One request and its reply.
struct Exchange {
  uint16_t request;
  uint16_t reply;
};

// A transfer is one exchange, or two for a single-bit write (read the byte,
// write it back).
struct Traffic {
  Exchange exchanges[2];
  int count;
};

inline constexpr uint16_t kHeader = static_cast<uint16_t>(hei::wire::kHeaderSize);

// A read request is a bare header, its reply a header and the data; a write
// request is a header and the data, its reply a bare header.
inline constexpr Exchange ReadOf(uint16_t bytes) { return {kHeader, static_cast<uint16_t>(kHeader + bytes)}; }
inline constexpr Exchange WriteOf(uint16_t bytes) { return {static_cast<uint16_t>(kHeader + bytes), kHeader}; }

inline constexpr Traffic TrafficOf(Case c) {
  switch (c) {
    case Case::kWordRead:
      return {{ReadOf(2), {}}, 1};
    case Case::kBlockRead:
      return {{ReadOf(2 * kBlockWords), {}}, 1};
    case Case::kBitWrite:
      return {{ReadOf(1), WriteOf(1)}, 2};
  }
  return {{}, 0};
}

inline const char* NameOf(Case c) {
  switch (c) {
    case Case::kWordRead:
      return "V word read";
    case Case::kBlockRead:
      return "128-word V read";
    case Case::kBitWrite:
      return "single-bit write";
  }
  return "?";
}

// A V-memory read request of `bytes` bytes from `ccmAddress`, as a bare
// client sends it to the simulator; returns its length.
inline size_t EncodeVRead(uint16_t ccmAddress, uint16_t bytes, uint32_t sequence, uint8_t* out) {
  hei::wire::Header header;
  header.function = hei::wire::kReadRequest;
  header.sequence = sequence;
  header.dataType = hei::wire::kVMemory;
  header.address = ccmAddress;
  header.byteCount = bytes;
  return hei::wire::Encode(header, nullptr, 0, out);
}

// "16/18", "16/17 17/16": request and reply lengths in bytes.
inline std::string DescribeTraffic(const Traffic& traffic) {
  std::string text;
  for (int i = 0; i < traffic.count; ++i) {
    if (i != 0) text += ' ';
    text += std::to_string(traffic.exchanges[i].request) + "/" + std::to_string(traffic.exchanges[i].reply);
  }
  return text;
}

}  // namespace orndal::bench
