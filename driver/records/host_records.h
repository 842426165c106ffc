// The host's records as the driver's code names them. The records themselves
// are defined once, in the public header that hosts build against; this layer
// adds the driver's names for their limits and results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orndal/vpi.h"

namespace orndal {

using ::DriverContext;
using ::DriverInfo;
using ::GateAddress;
using ::InitParams;
using ::SerialPortConfig;
using ::SerialReconfigureParams;
using ::TransferBlock;
using ::VpiRequest;
using ::WarmStartParams;

inline constexpr int kStationCount = ORNDAL_STATION_COUNT;
inline constexpr size_t kStationAddressSize = ORNDAL_STATION_ADDRESS_SIZE;
inline constexpr size_t kAddressTextSize = ORNDAL_ADDRESS_TEXT_SIZE;
inline constexpr size_t kPortNameSize = ORNDAL_PORT_NAME_SIZE;
inline constexpr int32_t kCommsOpenMarker = ORNDAL_COMMS_OPEN_MARKER;
inline constexpr int32_t kBitGateType = ORNDAL_GATE_TYPE_BIT;
inline constexpr int kSingleValueSlot = ORNDAL_SINGLE_VALUE_SLOT;

// What operations return. A request the driver cannot serve (no operation for
// its code, a missing record, values outside the records' limits) is refused
// with kFailed.
enum Result : int32_t {
  kSuccess = ORNDAL_OK,
  kFailed = ORNDAL_FAILED,
  kNoStationFile = ORNDAL_NO_STATION_FILE,
  kNoAnswer = ORNDAL_NO_ANSWER,
  kSerialFailed = ORNDAL_SERIAL_FAILED,
};

using Operation = int32_t (*)(VpiRequest* request);

inline bool IsStationConfigured(const DriverContext& context, int station) {
  return context.stationAddress[station][0] != '\0';
}

}  // namespace orndal
