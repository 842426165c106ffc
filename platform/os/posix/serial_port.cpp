// The serial communications calls on POSIX systems, through the terminal
// interface. What each Win32 call becomes:
//
//   CreateFileA      open(2) of the device the name maps to (see
//                    PortDevicePath), never creating anything. Without
//                    sharing, the open is exclusive: an flock(2) lock on the
//                    device, which a second open fails to get even in the same
//                    process, and TIOCEXCL on a terminal, which keeps out
//                    programs that do not lock (root excepted). The null
//                    device is never locked: like Windows' NUL, any number of
//                    opens share it. The descriptor is the handle, never 0.
//   GetCommState     tcgetattr(3) and the modem lines (TIOCMGET).
//   SetCommTimeouts  VMIN and VTIME.
//   SetCommState     tcsetattr(3) in raw mode, then DTR and RTS.
//   SetupComm        nothing: the terminal layer's queues have fixed sizes.
//   CloseHandle      close(2), which also drops the lock.
//
// Where the terminal interface has no equivalent, the call still succeeds and
// the setting is left out; docs/serial.md lists these.
#include "platform/os/posix/serial_port.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <linux/serial.h>
#endif

namespace orndal {

namespace {

constexpr char kNullDevicePath[] = "/dev/null";
constexpr char kDeviceNamespacePrefix[] = "\\\\.\\";
constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

struct Speed {
  uint32_t rate;
  speed_t speed;
};

constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},         {134, B134},
    {150, B150},       {200, B200},       {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},
#if defined(B460800)
    {460800, B460800}, {500000, B500000}, {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
};

bool SpeedFor(uint32_t rate, speed_t* speed) {
  for (const Speed& entry : kSpeeds) {
    if (entry.rate == rate) {
      *speed = entry.speed;
      return true;
    }
  }
  return false;
}

uint32_t RateFor(speed_t speed) {
  for (const Speed& entry : kSpeeds) {
    if (entry.speed == speed) return entry.rate;
  }
  return 0;
}

// "COM" and a number from 1 on, without leading zeros, any case.
bool ComPortNumber(const char* name, unsigned* number) {
  if (strncasecmp(name, "COM", 3) != 0) return false;
  const char* digits = name + 3;
  const size_t count = std::strlen(digits);
  if (count == 0 || count > 6 || digits[0] < '1' || digits[0] > '9') return false;
  unsigned value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(digits[i] - '0');
  }
  *number = value;
  return true;
}

// Handles are descriptors from 1 on; anything else was never handed out.
int DescriptorOf(PortHandle handle) {
  if (handle == 0 || handle > static_cast<PortHandle>(INT_MAX)) return -1;
  return static_cast<int>(handle);
}

bool IsNullDevice(int fd) {
  struct stat opened {};
  struct stat null {};
  return fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) && stat(kNullDevicePath, &null) == 0 &&
         opened.st_rdev == null.st_rdev;
}

int OpenDevice(const char* path, int access) {
  int fd;
  do {
    // Without O_NONBLOCK a port without carrier would hold the open up.
    fd = open(path, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

cc_t Tenths(uint32_t milliseconds) {
  const uint32_t tenths = milliseconds / 100 + (milliseconds % 100 != 0 ? 1 : 0);
  return static_cast<cc_t>(tenths < 1 ? 1 : tenths > 255 ? 255 : tenths);
}

// DTR and RTS after the line settings. A port without modem lines (a
// pseudo-terminal, some USB adapters) refuses these requests; its settings
// stand all the same.
void SetModemLines(int fd, const CommDcb& dcb) {
  // DTR handshake (DTR dropped while the input queue is full) has no
  // equivalent: DTR is raised, as it stays while the queue has room.
  int dtr = TIOCM_DTR;
  ioctl(fd, dcb.fDtrControl == kDtrControlDisable ? TIOCMBIC : TIOCMBIS, &dtr);

#if defined(TIOCSRS485)
  // RTS toggle is the RS-485 mode of the ports that have one: RTS raised
  // only while sending.
  serial_rs485 rs485{};
  const bool hasRs485 = ioctl(fd, TIOCGRS485, &rs485) == 0;
  if (hasRs485 && dcb.fRtsControl == kRtsControlToggle) {
    rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    rs485.flags &= ~static_cast<uint32_t>(SER_RS485_RTS_AFTER_SEND);
    if (ioctl(fd, TIOCSRS485, &rs485) == 0) return;
  } else if (hasRs485 && (rs485.flags & SER_RS485_ENABLED) != 0) {
    rs485.flags &= ~static_cast<uint32_t>(SER_RS485_ENABLED);
    ioctl(fd, TIOCSRS485, &rs485);
  }
#endif

  int rts = TIOCM_RTS;
  switch (dcb.fRtsControl) {
    case kRtsControlEnable:
      ioctl(fd, TIOCMBIS, &rts);
      break;
    case kRtsControlHandshake:
      break;  // CRTSCTS: the kernel drives RTS
    default:
      // Disable, and toggle on a port without RS-485 mode: RTS rests low,
      // where toggle keeps it while nothing is sent.
      ioctl(fd, TIOCMBIC, &rts);
      break;
  }
}

}  // namespace

bool PortDevicePath(const char* name, char* path, size_t size) {
  if (std::strncmp(name, kDeviceNamespacePrefix, sizeof kDeviceNamespacePrefix - 1) == 0) {
    name += sizeof kDeviceNamespacePrefix - 1;
  }
  if (name[0] == '\0' || size == 0) return false;

  int length;
  unsigned number = 0;
  if (strcasecmp(name, "NUL") == 0) {
    length = std::snprintf(path, size, "%s", kNullDevicePath);
  } else if (ComPortNumber(name, &number)) {
    length = std::snprintf(path, size, "/dev/ttyS%u", number - 1);
  } else if (name[0] == '/') {
    length = std::snprintf(path, size, "%s", name);
  } else {
    length = std::snprintf(path, size, "/dev/%s", name);
  }
  return length >= 0 && static_cast<size_t>(length) < size;
}

void ReadCommState(const termios& settings, CommDcb* dcb) {
  const tcflag_t cflag = settings.c_cflag;
  std::memset(dcb, 0, sizeof *dcb);
  dcb->DCBlength = kCommDcbLength;
  dcb->BaudRate = RateFor(cfgetospeed(&settings));
  dcb->fBinary = 1;
  dcb->fParity = (settings.c_iflag & INPCK) != 0;
  dcb->fOutxCtsFlow = (cflag & CRTSCTS) != 0;
  dcb->fDtrControl = kDtrControlEnable;  // raised at open
  dcb->fOutX = (settings.c_iflag & IXON) != 0;
  dcb->fInX = (settings.c_iflag & IXOFF) != 0;
  dcb->fRtsControl = (cflag & CRTSCTS) != 0 ? kRtsControlHandshake : kRtsControlEnable;

  switch (cflag & CSIZE) {
    case CS5: dcb->ByteSize = 5; break;
    case CS6: dcb->ByteSize = 6; break;
    case CS7: dcb->ByteSize = 7; break;
    default: dcb->ByteSize = 8; break;
  }

  const bool odd = (cflag & PARODD) != 0;
  if ((cflag & PARENB) == 0) {
    dcb->Parity = kNoParity;
#if defined(CMSPAR)
  } else if ((cflag & CMSPAR) != 0) {
    dcb->Parity = odd ? kMarkParity : kSpaceParity;
#endif
  } else {
    dcb->Parity = odd ? kOddParity : kEvenParity;
  }

  if ((cflag & CSTOPB) == 0) {
    dcb->StopBits = kOneStopBit;
  } else {
    dcb->StopBits = dcb->ByteSize == 5 ? kOne5StopBits : kTwoStopBits;
  }

  dcb->XonChar = static_cast<char>(settings.c_cc[VSTART]);
  dcb->XoffChar = static_cast<char>(settings.c_cc[VSTOP]);
}

bool WriteCommState(const CommDcb& dcb, termios* settings) {
  speed_t speed;
  if (!SpeedFor(dcb.BaudRate, &speed)) return false;

  tcflag_t size;
  switch (dcb.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
  }

  tcflag_t parity;
  switch (dcb.Parity) {
    case kNoParity: parity = 0; break;
    case kOddParity: parity = PARENB | PARODD; break;
    case kEvenParity: parity = PARENB; break;
#if defined(CMSPAR)
    case kMarkParity: parity = PARENB | CMSPAR | PARODD; break;
    case kSpaceParity: parity = PARENB | CMSPAR; break;
#endif
    default: return false;
  }

  // CSTOPB gives 1.5 stop bits with 5 data bits and 2 with more; Windows
  // refuses the other two combinations as well.
  tcflag_t stop;
  switch (dcb.StopBits) {
    case kOneStopBit: stop = 0; break;
    case kOne5StopBits:
      if (dcb.ByteSize != 5) return false;
      stop = CSTOPB;
      break;
    case kTwoStopBits:
      if (dcb.ByteSize == 5) return false;
      stop = CSTOPB;
      break;
    default: return false;
  }

  tcflag_t cleared = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
#if defined(CMSPAR)
  cleared |= CMSPAR;
#endif
  // Binary transfers only, as on Windows: no line editing, echo, signals or
  // character translation. Modem status lines do not hold reads up.
  settings->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
  settings->c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings->c_cflag &= ~cleared;
  settings->c_cflag |= size | parity | stop | CREAD | CLOCAL;

  if (dcb.fParity) settings->c_iflag |= INPCK;
  if (dcb.fOutX) settings->c_iflag |= IXON;
  if (dcb.fInX) settings->c_iflag |= IXOFF;
  // One flag covers both directions: CTS output flow and RTS handshake.
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == kRtsControlHandshake) settings->c_cflag |= CRTSCTS;
  settings->c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  settings->c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);

  return cfsetispeed(settings, speed) == 0 && cfsetospeed(settings, speed) == 0;
}

void WriteCommTimeouts(const CommTimeouts& timeouts, termios* settings) {
  cc_t minimum;
  cc_t time;
  if (timeouts.ReadIntervalTimeout == kMaxDword && timeouts.ReadTotalTimeoutMultiplier == 0 &&
      timeouts.ReadTotalTimeoutConstant == 0) {
    minimum = 0;  // return at once with what has arrived
    time = 0;
  } else if (timeouts.ReadTotalTimeoutMultiplier != 0 || timeouts.ReadTotalTimeoutConstant != 0) {
    // A total time-out: a read returns with the first bytes, or with none
    // when the time is up. The per-byte multiplier has no equivalent.
    minimum = 0;
    time = Tenths(timeouts.ReadTotalTimeoutConstant);
  } else if (timeouts.ReadIntervalTimeout != 0) {
    minimum = 1;  // the interval runs from byte to byte
    time = Tenths(timeouts.ReadIntervalTimeout);
  } else {
    minimum = 1;  // no time-out: wait for data
    time = 0;
  }
  settings->c_cc[VMIN] = minimum;
  settings->c_cc[VTIME] = time;
  // Writes have no time-out here: they wait until the data is queued.
}

PortHandle PortCreateFile(const char* name, uint32_t desiredAccess, uint32_t shareMode,
                          uint32_t creationDisposition, uint32_t /*flagsAndAttributes*/) {
  // Only existing devices are opened; nothing is ever created.
  if (name == nullptr || creationDisposition != kOpenExisting) return kInvalidPortHandle;
  char path[PATH_MAX];
  if (!PortDevicePath(name, path, sizeof path)) return kInvalidPortHandle;

  int access = O_RDONLY;
  if ((desiredAccess & kGenericWrite) != 0) {
    access = (desiredAccess & kGenericRead) != 0 ? O_RDWR : O_WRONLY;
  }
  int fd = OpenDevice(path, access);
  if (fd < 0) return kInvalidPortHandle;

  // Handle 0 means "no port" to the driver: move a descriptor 0 up.
  if (fd == 0) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    if (moved < 0) return kInvalidPortHandle;
    fd = moved;
  }

  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return kInvalidPortHandle;
  }

  if (shareMode == 0 && !IsNullDevice(fd)) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return kInvalidPortHandle;
    }
    if (isatty(fd)) ioctl(fd, TIOCEXCL);
  }
  return static_cast<PortHandle>(fd);
}

bool PortGetCommState(PortHandle handle, CommDcb* dcb) {
  const int fd = DescriptorOf(handle);
  termios settings{};
  if (fd < 0 || tcgetattr(fd, &settings) != 0) return false;
  ReadCommState(settings, dcb);

  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) == 0) {
    dcb->fDtrControl = (lines & TIOCM_DTR) != 0 ? kDtrControlEnable : kDtrControlDisable;
    if (dcb->fRtsControl != kRtsControlHandshake) {
      dcb->fRtsControl = (lines & TIOCM_RTS) != 0 ? kRtsControlEnable : kRtsControlDisable;
    }
  }
#if defined(TIOCGRS485)
  serial_rs485 rs485{};
  if (ioctl(fd, TIOCGRS485, &rs485) == 0 && (rs485.flags & SER_RS485_ENABLED) != 0) {
    dcb->fRtsControl = kRtsControlToggle;
  }
#endif
  return true;
}

bool PortSetCommTimeouts(PortHandle handle, const CommTimeouts* timeouts) {
  const int fd = DescriptorOf(handle);
  termios settings{};
  if (fd < 0 || tcgetattr(fd, &settings) != 0) return false;
  WriteCommTimeouts(*timeouts, &settings);
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

bool PortSetCommState(PortHandle handle, const CommDcb* dcb) {
  const int fd = DescriptorOf(handle);
  termios settings{};
  if (fd < 0 || tcgetattr(fd, &settings) != 0) return false;
  if (!WriteCommState(*dcb, &settings) || tcsetattr(fd, TCSANOW, &settings) != 0) return false;
  SetModemLines(fd, *dcb);
  return true;
}

bool PortSetupComm(PortHandle handle, uint32_t /*inQueueSize*/, uint32_t /*outQueueSize*/) {
  // The terminal layer's queues cannot be sized; a terminal is all it takes.
  const int fd = DescriptorOf(handle);
  return fd >= 0 && isatty(fd) != 0;
}

bool PortCloseHandle(PortHandle handle) {
  const int fd = DescriptorOf(handle);
  if (fd < 0) return false;
  if (isatty(fd)) ioctl(fd, TIOCNXCL);
  // Linux releases the descriptor whatever close reports, except for one
  // that was not open: only that counts as a failed close, so that a retry
  // never closes a descriptor that has been handed out again since.
  return close(fd) == 0 || errno != EBADF;
}

}  // namespace orndal
