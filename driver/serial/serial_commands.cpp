// The serial line commands. They touch only the serial fields of the context
// (serialHandle, serialPort, commsEnabled, and deviceTimeout for
// SerialReconfigure) and log nothing: every failure is result 2. VpiMain has
// made sure of the request, the context and, for SerialReconfigure, params.
#include "driver/serial/serial_commands.h"

#include <cstring>

#include "driver/records/host_records.h"
#include "driver/serial/serial_line.h"

namespace orndal {

int32_t SerialClose(VpiRequest* request) {
  DriverContext& context = *request->context;
  if (context.serialHandle == 0) {
    return kSuccess;
  }
  // A failed close keeps the handle, so that the host can close it again.
  if (CloseSerialPort(context.serialHandle) != kPortClosed) {
    return kSerialFailed;
  }
  context.serialHandle = 0;
  return kSuccess;
}

namespace {

// Stores the handle of a port just opened. The one it replaces is closed, or
// nothing could close it any more and the port would stay taken until the
// process ends; its close result changes nothing, since the new port is open.
void TakeNewHandle(DriverContext& context, PortHandle handle) {
  const PortHandle replaced = context.serialHandle;
  context.serialHandle = handle;
  if (replaced != 0 && replaced != handle) {
    CloseSerialPort(replaced);
  }
}

}  // namespace

int32_t SerialOpen(VpiRequest* request) {
  DriverContext& context = *request->context;
  // A refused open keeps the stored handle; a successful one replaces it.
  PortHandle handle = 0;
  if (OpenSerialPort(context.serialPort, &handle) != kPortOpened) {
    return kSerialFailed;
  }
  TakeNewHandle(context, handle);
  context.commsEnabled = 1;
  return kSuccess;
}

int32_t SerialReconfigure(VpiRequest* request) {
  DriverContext& context = *request->context;
  const auto& params = *static_cast<const SerialReconfigureParams*>(request->params);

  // A name that does not end within its field is refused before anything changes.
  const void* terminator = std::memchr(params.portName, '\0', kPortNameSize);
  if (terminator == nullptr) {
    return kSerialFailed;
  }
  const size_t nameBytes = static_cast<const char*>(terminator) - params.portName + 1;

  if (params.timeout != 0) {
    context.deviceTimeout = static_cast<uint16_t>(params.timeout & 0xFFFF);
  }

  // A new name closes the old port first; the same name is re-opened over it.
  if (std::strncmp(params.portName, context.serialPort.portName, kPortNameSize) != 0 &&
      context.serialHandle != 0) {
    SerialClose(request);
  }

  std::memcpy(context.serialPort.portName, params.portName, nameBytes);

  // Baud rate, byte size and its spare byte, then stop bits, parity and their
  // spare bytes: two words, as the host laid them out. lineFlags stays.
  constexpr size_t kSettingsFrom = offsetof(SerialReconfigureParams, baudRate);
  constexpr size_t kSettingsTo = offsetof(SerialPortConfig, baudRate);
  constexpr size_t kSettingsSize = offsetof(SerialPortConfig, lineFlags) - kSettingsTo;
  static_assert(kSettingsFrom + kSettingsSize == sizeof(SerialReconfigureParams));
  std::memcpy(reinterpret_cast<char*>(&context.serialPort) + kSettingsTo,
              reinterpret_cast<const char*>(&params) + kSettingsFrom, kSettingsSize);

  // The same name is opened over the port still held: on success that one is
  // closed, on failure it stays stored.
  PortHandle handle = 0;
  if (OpenSerialPort(context.serialPort, &handle) != kPortOpened) {
    return kSerialFailed;
  }
  TakeNewHandle(context, handle);
  return kSuccess;
}

}  // namespace orndal
