// The HEI Ethernet library, the driver's only way to its PLCs. It is imported
// by name, so any library with these seven functions stands in for it.
#pragma once

#include "orndal/hei32.h"

namespace orndal {

// The functions the driver imports, which a library must export under these
// plain names (orndal info checks a library for them).
inline constexpr const char* kHeiFunctionNames[] = {
    "HEIOpen",        "HEIOpenTransport",  "HEIOpenDevice", "HEICCMRequest",
    "HEICloseDevice", "HEICloseTransport", "HEIClose",
};

// Arguments the library expects from this driver.
inline constexpr uint16_t kHeiVersion = 2;
inline constexpr uint16_t kTransportProtocol = 4;
inline constexpr uint16_t kTransportKind = 3;
inline constexpr uint32_t kTransportNetworkAddress = 0;
inline constexpr uint16_t kDeviceFamily = 2;      // IPv4 socket address
inline constexpr uint16_t kDevicePort = HEI_MODULE_PORT;
inline constexpr uint16_t kDeviceRetries = 3;
inline constexpr int32_t kDeviceAddressedBroadcast = 0;

}  // namespace orndal
