// The operating system's serial communications calls, as the driver makes
// them: one function for each of the six Win32 calls the serial commands use
// (CreateFileA, GetCommState, SetCommTimeouts, SetCommState, SetupComm,
// CloseHandle), with the driver's own copies of the Win32 records.
//
// The platform defines these functions (platform/os/<os>/serial_port.cpp):
// the Windows build passes them straight to the Win32 calls, the POSIX build
// gives the same effect with the terminal interface. The tests link their own
// definitions, which record the calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orndal {

// A port handle as the context keeps it: 32 bits. Win32's HANDLE is a 32-bit
// pointer in this build; the POSIX build uses the file descriptor.
using PortHandle = uint32_t;
inline constexpr PortHandle kInvalidPortHandle = 0xFFFFFFFFu;  // INVALID_HANDLE_VALUE

// CreateFileA arguments.
inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kFileAttributeNormal = 0x80;

// DCB fDtrControl values.
inline constexpr uint32_t kDtrControlDisable = 0;
inline constexpr uint32_t kDtrControlEnable = 1;
inline constexpr uint32_t kDtrControlHandshake = 2;

// DCB fRtsControl values.
inline constexpr uint32_t kRtsControlDisable = 0;
inline constexpr uint32_t kRtsControlEnable = 1;
inline constexpr uint32_t kRtsControlHandshake = 2;
inline constexpr uint32_t kRtsControlToggle = 3;

// DCB Parity and StopBits values.
inline constexpr uint8_t kNoParity = 0;
inline constexpr uint8_t kOddParity = 1;
inline constexpr uint8_t kEvenParity = 2;
inline constexpr uint8_t kMarkParity = 3;
inline constexpr uint8_t kSpaceParity = 4;
inline constexpr uint8_t kOneStopBit = 0;
inline constexpr uint8_t kOne5StopBits = 1;
inline constexpr uint8_t kTwoStopBits = 2;

// The Win32 DCB, field for field and bit for bit, with its names.
struct CommDcb {
  uint32_t DCBlength;
  uint32_t BaudRate;
  uint32_t fBinary : 1;
  uint32_t fParity : 1;
  uint32_t fOutxCtsFlow : 1;
  uint32_t fOutxDsrFlow : 1;
  uint32_t fDtrControl : 2;
  uint32_t fDsrSensitivity : 1;
  uint32_t fTXContinueOnXoff : 1;
  uint32_t fOutX : 1;
  uint32_t fInX : 1;
  uint32_t fErrorChar : 1;
  uint32_t fNull : 1;
  uint32_t fRtsControl : 2;
  uint32_t fAbortOnError : 1;
  uint32_t fDummy2 : 17;
  uint16_t wReserved;
  uint16_t XonLim;
  uint16_t XoffLim;
  uint8_t ByteSize;
  uint8_t Parity;
  uint8_t StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  uint16_t wReserved1;
};

static_assert(sizeof(CommDcb) == 28);
static_assert(offsetof(CommDcb, wReserved) == 12);
static_assert(offsetof(CommDcb, ByteSize) == 18);
static_assert(offsetof(CommDcb, wReserved1) == 26);

inline constexpr uint32_t kCommDcbLength = sizeof(CommDcb);

// The Win32 COMMTIMEOUTS, in milliseconds.
struct CommTimeouts {
  uint32_t ReadIntervalTimeout;
  uint32_t ReadTotalTimeoutMultiplier;
  uint32_t ReadTotalTimeoutConstant;
  uint32_t WriteTotalTimeoutMultiplier;
  uint32_t WriteTotalTimeoutConstant;
};

static_assert(sizeof(CommTimeouts) == 20);

// CreateFileA without security attributes and without a template file.
// Returns kInvalidPortHandle on failure; never returns 0.
PortHandle PortCreateFile(const char* name, uint32_t desiredAccess, uint32_t shareMode,
                          uint32_t creationDisposition, uint32_t flagsAndAttributes);

// GetCommState, SetCommTimeouts, SetCommState, SetupComm and CloseHandle: each
// returns true on success.
bool PortGetCommState(PortHandle handle, CommDcb* dcb);
bool PortSetCommTimeouts(PortHandle handle, const CommTimeouts* timeouts);
bool PortSetCommState(PortHandle handle, const CommDcb* dcb);
bool PortSetupComm(PortHandle handle, uint32_t inQueueSize, uint32_t outQueueSize);
bool PortCloseHandle(PortHandle handle);

}  // namespace orndal
