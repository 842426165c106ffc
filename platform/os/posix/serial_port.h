// The POSIX side of the serial communications calls (platform/os/comm_port.h):
// how a port name becomes a device path and how the Win32 records become
// terminal settings. Declared here so that they can be tested on their own.
#pragma once

#include <termios.h>

#include <cstddef>

#include "platform/os/comm_port.h"

namespace orndal {

// Maps a port name to a device path, case-insensitively where Windows is:
//   "NUL"                  -> /dev/null (the null device)
//   "\\.\" + name          -> the name without its device-namespace prefix
//   "COMn" (n = 1, 2, ...) -> /dev/ttyS(n-1)
//   "/..."                 -> the name as it stands
//   anything else          -> /dev/ + the name (ttyUSB0, pts/3)
// Returns false for an empty name or a path that does not fit `size`.
bool PortDevicePath(const char* name, char* path, size_t size);

// Reads the line settings of `settings` into a DCB. Fields the terminal
// interface has no equivalent for are reported as 0; DTR and RTS control are
// left to the caller, which knows the modem lines.
void ReadCommState(const termios& settings, CommDcb* dcb);

// Writes the DCB's line settings into `settings`, which keeps its read
// time-out (VMIN, VTIME). Returns false for a baud rate without a termios
// speed, a byte size outside 5 to 8, an unknown parity or stop bits, and the
// combinations Windows refuses too (1.5 stop bits without 5 data bits, 2 stop
// bits with 5).
bool WriteCommState(const CommDcb& dcb, termios* settings);

// Writes the read time-outs into VMIN and VTIME (tenths of a second).
void WriteCommTimeouts(const CommTimeouts& timeouts, termios* settings);

}  // namespace orndal
