/*
 * Opens, reopens and closes an instance's connections through the HEI library, with all state kept
 * in the host's DriverContext. Init loads the station file and, when comms are enabled, opens the
 * library, the transport and one device for each configured station; it sets commsOpenMarker only
 * once the library and the transport are open. WarmStart closes one station's device and opens it
 * again with a short fixed timeout. Shutdown closes the devices, the transport and the library
 * only when the marker is set. A device that fails to open is logged, but Init still succeeds.
 */
#include "driver/link/connections.h"

#include <cstring>

#include "driver/link/hei_calls.h"
#include "driver/records/host_records.h"
#include "driver/shared/host_log.h"
#include "driver/shared/ip_text.h"
#include "driver/shared/messages.h"
#include "driver/shared/station_file.h"

namespace orndal {
namespace {

// This message has always come with the instance number, though its text shows
// none; hosts get the same arguments as ever.
void LogInitializeCommsFailed(int32_t vpiNumber) {
  // The call goes through a pointer of plain variadic type, so the extra vpiNumber argument is
  // passed as it stands.
  int (*const logUnchecked)(int, const char*, ...) = err;
  logUnchecked(kLogEvent, messages::kInitializeCommsFailed, vpiNumber);
}

bool OpenConnections(DriverContext& context) {
  // A second Init forgets the records of what is open; the library reclaims
  // what they held when they are opened again.
  std::memset(&context.transport, 0, sizeof context.transport);
  // Both records are zeroed before the library fills them, and before protocol and kind are set on
  // the transport.
  std::memset(context.devices, 0, sizeof context.devices);

  // If this fails, nothing has been opened yet and the transport is never tried.
  if (HEIOpen(kHeiVersion) != 0) {
    err(kLogDetail, messages::kToolkitFailed, context.vpiNumber);
    return false;
  }
  context.transport.protocol = kTransportProtocol;
  context.transport.transportKind = kTransportKind;
  if (HEIOpenTransport(&context.transport, kHeiVersion, kTransportNetworkAddress) != 0) {
    err(kLogDetail, messages::kSocketFailed, context.vpiNumber);
    return false;
  }

  // Entry 0 is opened too if it is configured, and unconfigured entries keep their zeroed records.
  for (int station = 0; station < kStationCount; ++station) {
    if (!IsStationConfigured(context, station)) continue;
    const char* addressText = context.stationAddress[station];
    HeiDevice& device = context.devices[station];
    device.family = kDeviceFamily;
    device.port = kDevicePort;
    // The octets start at zero, so any octet ParseIpText does not write reaches the device record
    // as 0.
    uint8_t octets[4] = {0, 0, 0, 0};
    ParseIpText(addressText, octets);
    std::memcpy(device.ipv4, octets, sizeof octets);

    const uint16_t rc = static_cast<uint16_t>(HEIOpenDevice(&context.transport, &device, kHeiVersion,
                                                            context.deviceTimeout, kDeviceRetries,
                                                            kDeviceAddressedBroadcast));
    // A failed device is only logged; the loop goes on to the next station, and Init still reports
    // success.
    if (rc != 0) {
      err(kLogEvent, messages::kDeviceOpenFailed, addressText, context.vpiNumber, rc);
    } else {
      err(kLogEvent, messages::kDeviceOpened, context.vpiNumber, addressText);
    }
  }
  return true;
}

// Logs the outcome either way; a failure leaves the device record as the library left it.
bool CloseDevice(DriverContext& context, int station) {
  if (HEICloseDevice(&context.devices[station]) != 0) {
    err(kLogEvent, messages::kDeviceCloseFailed, station, context.vpiNumber);
    return false;
  }
  err(kLogDetail, messages::kDeviceClosed, context.vpiNumber,
      context.stationAddress[station]);
  return true;
}

}  // namespace

int32_t Init(VpiRequest* request) {
  DriverContext& context = *request->context;
  const auto& params = *static_cast<const InitParams*>(request->params);

  err(kLogEvent, messages::kCompiledOn);
  context.vpiNumber = request->vpiNumber;
  // The station file is loaded before commsEnabled is written, so a missing file leaves
  // commsEnabled as it was.
  if (!LoadStationFile(request)) return kNoStationFile;

  context.commsEnabled = params.commsEnabled;
  if (params.commsEnabled == 0) return kSuccess;

  // Short timeouts are raised to the minimum: a requested 20 becomes 50, while 100 is kept.
  context.deviceTimeout = params.deviceTimeout < kMinimumDeviceTimeout ? kMinimumDeviceTimeout : params.deviceTimeout;
  // A failed open is still reported as success, but the marker stays unset, so Shutdown will not
  // try to close anything.
  if (!OpenConnections(context)) {
    LogInitializeCommsFailed(request->vpiNumber);
    return kSuccess;
  }
  err(kLogEvent, messages::kDriverLoaded, request->vpiNumber);
  // The marker is set last, only after the library and the transport are both open.
  context.commsOpenMarker = kCommsOpenMarker;
  return kSuccess;
}

int32_t WarmStart(VpiRequest* request) {
  DriverContext& context = *request->context;
  const int32_t station = static_cast<const WarmStartParams*>(request->params)->station;
  // Only the range is checked; a station that is not configured still goes on to close and reopen.
  if (station < 0 || station >= kStationCount) {
    err(kLogEvent, messages::kWarmStartRefused,
        context.vpiNumber, station);
    return kFailed;
  }

  err(kLogEvent, messages::kWarmStart, context.vpiNumber, station);
  // If the close fails, the device is not reopened.
  if (!CloseDevice(context, station)) return kFailed;

  // The record keeps the address Init wrote and whatever the library left in it.
  const char* addressText = context.stationAddress[station];
  // Uses the fixed warm-start timeout, not the context's deviceTimeout.
  if (HEIOpenDevice(&context.transport, &context.devices[station], kHeiVersion, kWarmStartDeviceTimeout,
                    kDeviceRetries, kDeviceAddressedBroadcast) != 0) {
    err(kLogEvent, messages::kReopenFailed, addressText, context.vpiNumber);
    return kFailed;
  }
  err(kLogEvent, messages::kReconnected, context.vpiNumber, addressText);
  return kSuccess;
}

int32_t Shutdown(VpiRequest* request) {
  DriverContext& context = *request->context;
  // The marker is never reset, so every Shutdown after an open runs the whole close sequence.
  if (context.commsOpenMarker == kCommsOpenMarker) {
    for (int station = 0; station < kStationCount; ++station) {
      // Stops at the first device that fails to close and returns kFailed, which leaves the
      // transport and the library open.
      if (IsStationConfigured(context, station) && !CloseDevice(context, station)) return kFailed;
    }
    HEICloseTransport(&context.transport);
    HEIClose();
  }
  err(kLogEvent, messages::kShutdown, context.vpiNumber);
  return kSuccess;
}

}  // namespace orndal
