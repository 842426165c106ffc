// The serial communications calls on Windows: the Win32 calls themselves,
// with the driver's records converted field by field to and from the Win32 ones.
#include <windows.h>

#include <cstdint>

#include "platform/os/comm_port.h"

namespace orndal {

namespace {

// These checks stop the build if a HANDLE cannot pass through a PortHandle and back, or if either
// driver record differs in size from its Win32 counterpart.
static_assert(sizeof(HANDLE) == sizeof(PortHandle), "handles travel in 32 bits");
static_assert(sizeof(DCB) == sizeof(CommDcb));
static_assert(sizeof(COMMTIMEOUTS) == sizeof(CommTimeouts));

// The integer-to-pointer cast goes through uintptr_t. The size check above means no bits are lost
// either way, so a value returned by FromHandle comes back unchanged.
HANDLE ToHandle(PortHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle));
}

PortHandle FromHandle(HANDLE handle) {
  return static_cast<PortHandle>(reinterpret_cast<uintptr_t>(handle));
}

// The driver's record and the platform's have the same fields by the same names.
template <typename From, typename To>
void CopyDcb(const From& from, To* to) {
  // Each field is assigned by name, so the copy does not depend on the two records packing their
  // bitfields in the same order. Only equal total size is checked.
  to->DCBlength = from.DCBlength;
  to->BaudRate = from.BaudRate;
  to->fBinary = from.fBinary;
  to->fParity = from.fParity;
  to->fOutxCtsFlow = from.fOutxCtsFlow;
  to->fOutxDsrFlow = from.fOutxDsrFlow;
  to->fDtrControl = from.fDtrControl;
  to->fDsrSensitivity = from.fDsrSensitivity;
  to->fTXContinueOnXoff = from.fTXContinueOnXoff;
  to->fOutX = from.fOutX;
  to->fInX = from.fInX;
  to->fErrorChar = from.fErrorChar;
  to->fNull = from.fNull;
  to->fRtsControl = from.fRtsControl;
  to->fAbortOnError = from.fAbortOnError;
  to->fDummy2 = from.fDummy2;
  to->wReserved = from.wReserved;
  to->XonLim = from.XonLim;
  to->XoffLim = from.XoffLim;
  to->ByteSize = from.ByteSize;
  to->Parity = from.Parity;
  to->StopBits = from.StopBits;
  to->XonChar = from.XonChar;
  to->XoffChar = from.XoffChar;
  to->ErrorChar = from.ErrorChar;
  to->EofChar = from.EofChar;
  to->EvtChar = from.EvtChar;
  to->wReserved1 = from.wReserved1;
}

// The same template serves both directions, because both records use the same field names.
void ToWin32(const CommDcb& from, DCB* to) { CopyDcb(from, to); }
void FromWin32(const DCB& from, CommDcb* to) { CopyDcb(from, to); }

}  // namespace

PortHandle PortCreateFile(const char* name, uint32_t desiredAccess, uint32_t shareMode,
                          uint32_t creationDisposition, uint32_t flagsAndAttributes) {
  // CreateFileA returns INVALID_HANDLE_VALUE on failure, so this check lets callers compare the
  // result with kInvalidPortHandle. Security attributes and template file are passed as null.
  static_assert(kInvalidPortHandle == static_cast<PortHandle>(-1), "INVALID_HANDLE_VALUE");
  return FromHandle(CreateFileA(name, desiredAccess, shareMode, nullptr, creationDisposition,
                                flagsAndAttributes, nullptr));
}

// The caller's record is copied in before the call and the filled record is copied back only on
// success. When GetCommState fails, *dcb keeps what the caller put there.
bool PortGetCommState(PortHandle handle, CommDcb* dcb) {
  DCB win32{};
  ToWin32(*dcb, &win32);  // the caller's DCBlength
  if (!GetCommState(ToHandle(handle), &win32)) return false;
  FromWin32(win32, dcb);
  return true;
}

// The five time-outs are copied one by one into a zeroed COMMTIMEOUTS. Win32 reports success as a
// nonzero BOOL.
bool PortSetCommTimeouts(PortHandle handle, const CommTimeouts* timeouts) {
  COMMTIMEOUTS win32{};
  win32.ReadIntervalTimeout = timeouts->ReadIntervalTimeout;
  win32.ReadTotalTimeoutMultiplier = timeouts->ReadTotalTimeoutMultiplier;
  win32.ReadTotalTimeoutConstant = timeouts->ReadTotalTimeoutConstant;
  win32.WriteTotalTimeoutMultiplier = timeouts->WriteTotalTimeoutMultiplier;
  win32.WriteTotalTimeoutConstant = timeouts->WriteTotalTimeoutConstant;
  return SetCommTimeouts(ToHandle(handle), &win32) != FALSE;
}

// The whole record is sent, reserved and dummy fields included, exactly as the caller filled them.
bool PortSetCommState(PortHandle handle, const CommDcb* dcb) {
  DCB win32{};
  ToWin32(*dcb, &win32);
  return SetCommState(ToHandle(handle), &win32) != FALSE;
}

// Queue sizes go to SetupComm unchanged; the result is true only when Win32 reports success.
bool PortSetupComm(PortHandle handle, uint32_t inQueueSize, uint32_t outQueueSize) {
  return SetupComm(ToHandle(handle), inQueueSize, outQueueSize) != FALSE;
}

bool PortCloseHandle(PortHandle handle) { return CloseHandle(ToHandle(handle)) != FALSE; }

}  // namespace orndal
