#include "driver/serial/serial_line.h"

#include <cstring>

namespace orndal {

namespace {

constexpr uint16_t kDtrEnableBits = 0x0101;
constexpr uint16_t kDtrHandshakeBit = 0x8000;
constexpr uint16_t kRtsEnableBits = 0x0202;
constexpr uint16_t kRtsHandshakeBit = 0x1000;
constexpr uint16_t kRtsToggleBit = 0x2000;

bool IsTerminated(const char (&name)[kPortNameSize]) {
  return std::memchr(name, '\0', kPortNameSize) != nullptr;
}

// Step by step after the port is open; any failure closes the port again.
int32_t ConfigurePort(PortHandle handle, const SerialPortConfig& port) {
  CommDcb dcb{};
  dcb.DCBlength = kCommDcbLength;
  if (!PortGetCommState(handle, &dcb)) {
    return kPortStateUnreadable;
  }

  const CommTimeouts timeouts{0, 0, kReadTimeoutMs, 0, 0};
  if (!PortSetCommTimeouts(handle, &timeouts)) {
    return kPortOpenFailed;
  }

  // Everything not named here keeps what the port reported.
  dcb.BaudRate = port.baudRate;
  dcb.ByteSize = port.byteSize;
  dcb.Parity = port.parity;
  dcb.StopBits = port.stopBits;
  dcb.fBinary = 1;
  dcb.fParity = 1;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDsrSensitivity = 0;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fErrorChar = 0;
  dcb.fNull = 0;
  dcb.fAbortOnError = 0;
  dcb.fDtrControl = DtrControlFor(port.lineFlags) & 0x3u;
  dcb.fRtsControl = RtsControlFor(port.lineFlags) & 0x3u;
  dcb.ErrorChar = kErrorChar;
  if (!PortSetCommState(handle, &dcb)) {
    return kPortSettingsRejected;
  }

  PortSetupComm(handle, kQueueSize, kQueueSize);  // the port works without it
  return kPortOpened;
}

}  // namespace

uint32_t DtrControlFor(uint16_t lineFlags) {
  if (lineFlags & kDtrEnableBits) return kDtrControlEnable;
  if (lineFlags & kDtrHandshakeBit) return kDtrControlHandshake;
  return kDtrControlDisable;
}

uint32_t RtsControlFor(uint16_t lineFlags) {
  if (lineFlags & kRtsEnableBits) return kRtsControlEnable;
  if (lineFlags & kRtsHandshakeBit) return kRtsControlHandshake;
  if (lineFlags & kRtsToggleBit) return kRtsControlToggle;
  return kRtsControlDisable;
}

int32_t OpenSerialPort(const SerialPortConfig& port, PortHandle* handle) {
  // The context's name is host storage: never read past its 12 bytes.
  if (!IsTerminated(port.portName)) {
    return kPortOpenFailed;
  }

  const PortHandle opened = PortCreateFile(port.portName, kGenericRead | kGenericWrite,
                                           0 /* no sharing */, kOpenExisting, kFileAttributeNormal);
  if (opened == kInvalidPortHandle) {
    return kPortOpenFailed;
  }

  // The null device is taken as it is; only this exact spelling skips the setup.
  if (std::strcmp(port.portName, kNullPortName) != 0) {
    const int32_t status = ConfigurePort(opened, port);
    if (status != kPortOpened) {
      PortCloseHandle(opened);
      return status;
    }
  }

  *handle = opened;
  return kPortOpened;
}

int32_t CloseSerialPort(PortHandle handle) {
  return PortCloseHandle(handle) ? kPortClosed : kPortCloseFailed;
}

}  // namespace orndal
