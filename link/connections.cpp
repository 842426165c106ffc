/*
 * Sets up, restarts and tears down an instance's links to its configured stations through the HEI
 * library calls, all working on the DriverContext reached through the request. Init records the
 * instance number and loads the station file. When comms are enabled, it opens the library, one
 * transport, and then a device for each configured station. It sets the open marker only when the
 * library and transport both opened. WarmStart closes and reopens one station's device on the
 * transport Init opened, and Shutdown closes devices, transport and library only when the marker
 * is set.
 */
#include "link/connections.h"

#include <cstring>

#include "config/ip_text.h"
#include "config/station_file.h"
#include "driver/driver_context.h"
#include "driver/host_log.h"
#include "link/hei_calls.h"

namespace orndal {
namespace {

// This message has always come with the instance number, though its text shows
// none; hosts get the same arguments as ever.
void LogInitializeCommsFailed(int32_t vpiNumber) {
  int (*const logUnchecked)(int, const char*, ...) = err;
  logUnchecked(kLogEvent, "ORNDAL: Koyo DL 205 TCP/IP Failed to Initialize comms.", vpiNumber);
}

// Returns false only when the library or the transport fails to open; a station whose device does
// not open is logged, and the remaining stations are still tried.
bool OpenConnections(DriverContext& context) {
  // A second Init forgets the records of what is open; the library reclaims
  // what they held when they are opened again.
  std::memset(&context.transport, 0, sizeof context.transport);
  std::memset(context.devices, 0, sizeof context.devices);

  if (HEIOpen(kHeiVersion) != 0) {
    err(kLogDetail, "ORNDAL: Failed to initialize Toolkit VPI %d", context.vpiNumber);
    return false;
  }
  context.transport.protocol = kTransportProtocol;
  context.transport.transportKind = kTransportKind;
  if (HEIOpenTransport(&context.transport, kHeiVersion, kTransportNetworkAddress) != 0) {
    err(kLogDetail, "ORNDAL: Failed to Open Socket. VPI %d", context.vpiNumber);
    return false;
  }

  for (int station = 0; station < kStationCount; ++station) {
    if (!IsStationConfigured(context, station)) continue;
    const char* addressText = context.stationAddress[station];
    HeiDevice& device = context.devices[station];
    device.family = kDeviceFamily;
    device.port = kDevicePort;
    // The octets start at zero, so any octet ParseIpText leaves unwritten reaches the device
    // record as 0.
    uint8_t octets[4] = {0, 0, 0, 0};
    ParseIpText(addressText, octets);
    std::memcpy(device.ipv4, octets, sizeof octets);

    // The result is narrowed to 16 bits for the rc=%2x log, where it is promoted back to int; 0x5
    // prints as " 5".
    const uint16_t rc = static_cast<uint16_t>(HEIOpenDevice(&context.transport, &device, kHeiVersion,
                                                            context.deviceTimeout, kDeviceRetries,
                                                            kDeviceAddressedBroadcast));
    if (rc != 0) {
      err(kLogEvent, "ORNDAL: Failed to open IP %s. VPI %d, rc=%2x", addressText, context.vpiNumber, rc);
    } else {
      err(kLogEvent, "ORNDAL: VPI %d. Address %s open successfully", context.vpiNumber, addressText);
    }
  }
  return true;
}

bool CloseDevice(DriverContext& context, int station) {
  if (HEICloseDevice(&context.devices[station]) != 0) {
    err(kLogEvent, "ORNDAL: Failed to Close device %d. VPI %d", station, context.vpiNumber);
    return false;
  }
  err(kLogDetail, "ORNDAL: VPI %d, connection to IP %s closed successfully", context.vpiNumber,
      context.stationAddress[station]);
  return true;
}

}  // namespace

// Returns 2 only when the station file does not load. A comms failure still returns kSuccess, and
// shows only in the log and in the marker staying unset.
int32_t Init(VpiRequest* request) {
  DriverContext& context = *request->context;
  const auto& params = *static_cast<const InitParams*>(request->params);

  err(kLogEvent, "ORNDAL: ver. compiled on " __DATE__ " at " __TIME__);
  context.vpiNumber = request->vpiNumber;
  if (!LoadStationFile(request)) return 2;

  context.commsEnabled = params.commsEnabled;
  if (params.commsEnabled == 0) return kSuccess;

  // Applies a floor to the requested timeout: 20 becomes kMinimumDeviceTimeout (50), while 200 is
  // kept as it is.
  context.deviceTimeout = params.deviceTimeout < kMinimumDeviceTimeout ? kMinimumDeviceTimeout : params.deviceTimeout;
  if (!OpenConnections(context)) {
    LogInitializeCommsFailed(request->vpiNumber);
    return kSuccess;
  }
  err(kLogEvent, "ORNDAL: Koyo DL 205 TCP/IP Driver loaded ok. VPI %d", request->vpiNumber);
  // Shutdown checks this marker before closing anything, so it closes nothing when comms were
  // disabled or the open failed.
  context.commsOpenMarker = kCommsOpenMarker;
  return kSuccess;
}

// Reopens the same device record on Init's transport, using kWarmStartDeviceTimeout (25) instead
// of the instance's timeout. Returns 1 for a station out of range, or when the close or the reopen
// fails.
int32_t WarmStart(VpiRequest* request) {
  DriverContext& context = *request->context;
  const int32_t station = static_cast<const WarmStartParams*>(request->params)->station;
  // The bound is checked before the station indexes devices and stationAddress.
  if (station < 0 || station >= kStationCount) {
    err(kLogEvent, "ORNDAL: Warm Start refused. VPI %d Station %d is not a station number (0..19)",
        context.vpiNumber, station);
    return 1;
  }

  err(kLogEvent, "ORNDAL: Warm Start. VPI %d Station %d", context.vpiNumber, station);
  if (!CloseDevice(context, station)) return 1;

  // The record keeps the address Init wrote and whatever the library left in it.
  const char* addressText = context.stationAddress[station];
  if (HEIOpenDevice(&context.transport, &context.devices[station], kHeiVersion, kWarmStartDeviceTimeout,
                    kDeviceRetries, kDeviceAddressedBroadcast) != 0) {
    err(kLogEvent, "ORNDAL: Failed to open Address %s. VPI %d", addressText, context.vpiNumber);
    return 1;
  }
  err(kLogEvent, "ORNDAL: VPI %d. Address %s reconnected successfully", context.vpiNumber, addressText);
  return kSuccess;
}

// Closes stations in index order and stops at the first close that fails, returning 1 with the
// transport and library still open.
int32_t Shutdown(VpiRequest* request) {
  DriverContext& context = *request->context;
  // The marker is never reset, so every Shutdown after an open runs the whole close sequence.
  if (context.commsOpenMarker == kCommsOpenMarker) {
    for (int station = 0; station < kStationCount; ++station) {
      if (IsStationConfigured(context, station) && !CloseDevice(context, station)) return 1;
    }
    HEICloseTransport(&context.transport);
    HEIClose();
  }
  err(kLogEvent, "ORNDAL: VPI %d shutdown successful", context.vpiNumber);
  return kSuccess;
}

}  // namespace orndal
