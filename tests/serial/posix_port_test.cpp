// The POSIX side of the communications calls without a device: port names to
// device paths, DCBs to terminal settings and back, time-outs to VMIN/VTIME.
#include <gtest/gtest.h>

#include <termios.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/posix/serial_port.h"

using orndal::CommDcb;

namespace {

TEST(PortDevicePath, MapsWindowsNamesTtyNamesAndPaths) {
  const struct {
    const char* name;
    const char* path;  // nullptr: no device
  } cases[] = {
      {"NUL", "/dev/null"},          {"nul", "/dev/null"},          {"COM1", "/dev/ttyS0"},
      {"com12", "/dev/ttyS11"},      {"\\\\.\\COM10", "/dev/ttyS9"}, {"\\\\.\\ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/pts/12", "/dev/pts/12"}, {"/tmp/port", "/tmp/port"},    {"ttyUSB0", "/dev/ttyUSB0"},
      {"pts/5", "/dev/pts/5"},       {"COM0", "/dev/COM0"},         {"COM01", "/dev/COM01"},
      {"COM", "/dev/COM"},           {"COM1x", "/dev/COM1x"},       {"NUL1", "/dev/NUL1"},
      {"", nullptr},                 {"\\\\.\\", nullptr},
  };
  for (const auto& c : cases) {
    char path[64];
    // Filled with a non-zero byte, so a path written without its terminator fails the comparison.
    std::memset(path, 0x7F, sizeof path);
    const bool mapped = orndal::PortDevicePath(c.name, path, sizeof path);
    EXPECT_EQ(mapped, c.path != nullptr) << c.name;
    if (mapped && c.path != nullptr) {
      EXPECT_STREQ(path, c.path) << c.name;
    }
  }
}

TEST(PortDevicePath, FailsWhenThePathDoesNotFit) {
  char path[11];
  EXPECT_FALSE(orndal::PortDevicePath("COM1", path, 10));  // "/dev/ttyS0" and its terminator need 11
  EXPECT_TRUE(orndal::PortDevicePath("COM1", path, 11));
  EXPECT_STREQ(path, "/dev/ttyS0");
}

// A plain 9600-baud line with 8 data bits. The XON and XOFF characters here are the values later
// tests expect in VSTART and VSTOP.
CommDcb BaseDcb() {
  CommDcb dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  dcb.fBinary = 1;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

// A cooked terminal at 300 baud: every flag set here that a raw line must not have has to be
// cleared, while VMIN 7 and VTIME 9 have to survive WriteCommState.
termios CookedSettings() {
  termios settings{};
  settings.c_iflag = ICRNL | IXON | IXANY | IGNPAR | ISTRIP | BRKINT;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_lflag = ICANON | ECHO | ISIG | IEXTEN | ECHONL;
  settings.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS;
  settings.c_cc[VMIN] = 7;
  settings.c_cc[VTIME] = 9;
  cfsetispeed(&settings, B300);
  cfsetospeed(&settings, B300);
  return settings;
}

TEST(CommState, EveryValidFrameRoundTripsThroughTheTerminalSettings) {
  const struct {
    uint8_t parity;
    tcflag_t bits;
  } parities[] = {{0, 0}, {1, PARENB | PARODD}, {2, PARENB}, {3, PARENB | CMSPAR | PARODD}, {4, PARENB | CMSPAR}};
  const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  for (uint8_t byteSize = 5; byteSize <= 8; ++byteSize) {
    for (const auto& parity : parities) {
      for (uint8_t stopBits = 0; stopBits <= 2; ++stopBits) {
        // Stop code 0 is always valid, code 1 only with 5 data bits, and code 2 only with 6 to 8.
        const bool valid = stopBits == 0 || (stopBits == 1) == (byteSize == 5);
        CommDcb dcb = BaseDcb();
        dcb.BaudRate = 19200;
        dcb.ByteSize = byteSize;
        dcb.Parity = parity.parity;
        dcb.StopBits = stopBits;
        termios settings = CookedSettings();
        char what[32];
        std::snprintf(what, sizeof what, "%u data, parity %u, stop %u", byteSize, parity.parity, stopBits);
        ASSERT_EQ(orndal::WriteCommState(dcb, &settings), valid) << what;
        if (!valid) continue;

        EXPECT_EQ(settings.c_cflag & CSIZE, sizes[byteSize - 5]) << what;
        EXPECT_EQ(settings.c_cflag & (PARENB | PARODD | CMSPAR), parity.bits) << what;
        // CSTOPB alone cannot tell code 1 from code 2. The round trip below still recovers the
        // code because of the validity rule: with 5 data bits it must be 1, and otherwise 2.
        EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, stopBits != 0) << what;
        EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B19200)) << what;
        EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B19200)) << what;

        CommDcb read;
        orndal::ReadCommState(settings, &read);
        EXPECT_EQ(read.BaudRate, 19200u) << what;
        EXPECT_EQ(read.ByteSize, byteSize) << what;
        EXPECT_EQ(read.Parity, parity.parity) << what;
        EXPECT_EQ(read.StopBits, stopBits) << what;
        // ReadCommState fills in the DCB length itself.
        EXPECT_EQ(read.DCBlength, 28u);
      }
    }
  }
}

TEST(CommState, RefusesWhatTheLineCannotCarry) {
  const struct {
    const char* what;
    void (*change)(CommDcb&);
  } cases[] = {
      {"no termios speed", [](CommDcb& d) { d.BaudRate = 14400; }},
      {"baud rate 0", [](CommDcb& d) { d.BaudRate = 0; }},
      {"4 data bits", [](CommDcb& d) { d.ByteSize = 4; }},
      {"9 data bits", [](CommDcb& d) { d.ByteSize = 9; }},
      {"parity 5", [](CommDcb& d) { d.Parity = 5; }},
      {"stop bits 3", [](CommDcb& d) { d.StopBits = 3; }},
  };
  for (const auto& c : cases) {
    CommDcb dcb = BaseDcb();
    c.change(dcb);
    termios settings = CookedSettings();
    EXPECT_FALSE(orndal::WriteCommState(dcb, &settings)) << c.what;
  }
  // Rates that do have a constant round-trip, even from an all-zero termios.
  for (const uint32_t rate : {50u, 1200u, 9600u, 57600u, 115200u}) {
    CommDcb dcb = BaseDcb();
    dcb.BaudRate = rate;
    termios settings{};
    ASSERT_TRUE(orndal::WriteCommState(dcb, &settings)) << rate;
    CommDcb read;
    orndal::ReadCommState(settings, &read);
    EXPECT_EQ(read.BaudRate, rate);
  }
}

TEST(CommState, GivesARawLineAndKeepsTheReadTimeOut) {
  const struct {
    const char* what;
    void (*change)(CommDcb&);
    tcflag_t iflag;  // of INPCK, IXON, IXOFF
    bool crtscts;
  } cases[] = {
      {"plain", [](CommDcb&) {}, 0, false},
      {"parity checked", [](CommDcb& d) { d.fParity = 1; }, INPCK, false},
      {"XON/XOFF both ways", [](CommDcb& d) { d.fOutX = d.fInX = 1; }, IXON | IXOFF, false},
      {"CTS output flow", [](CommDcb& d) { d.fOutxCtsFlow = 1; }, 0, true},
      {"RTS handshake", [](CommDcb& d) { d.fRtsControl = orndal::kRtsControlHandshake; }, 0, true},
      {"RTS toggle", [](CommDcb& d) { d.fRtsControl = orndal::kRtsControlToggle; }, 0, false},
  };
  for (const auto& c : cases) {
    CommDcb dcb = BaseDcb();
    c.change(dcb);
    termios settings = CookedSettings();
    ASSERT_TRUE(orndal::WriteCommState(dcb, &settings)) << c.what;
    // Compared whole, so every cooked input flag (ICRNL, ISTRIP and the rest) is gone and only the
    // flags the DCB asks for remain.
    EXPECT_EQ(settings.c_iflag, c.iflag) << c.what;
    EXPECT_EQ(settings.c_oflag & OPOST, 0u) << c.what;
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u) << c.what;
    EXPECT_EQ(settings.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL)) << c.what;
    // CRTSCTS comes from either CTS output flow or RTS handshake, but not from RTS toggle.
    EXPECT_EQ((settings.c_cflag & CRTSCTS) != 0, c.crtscts) << c.what;
    EXPECT_EQ(settings.c_cc[VSTART], 0x11) << c.what;
    EXPECT_EQ(settings.c_cc[VSTOP], 0x13) << c.what;
    // VMIN and VTIME are left to WriteCommTimeouts, so WriteCommState keeps them.
    EXPECT_EQ(settings.c_cc[VMIN], 7) << c.what;
    EXPECT_EQ(settings.c_cc[VTIME], 9) << c.what;

    CommDcb read;
    orndal::ReadCommState(settings, &read);
    EXPECT_EQ(read.fParity, dcb.fParity) << c.what;
    EXPECT_EQ(read.fOutX, dcb.fOutX) << c.what;
    EXPECT_EQ(read.fInX, dcb.fInX) << c.what;
    // Read back as 1 whenever CRTSCTS is set, including the RTS-handshake case where the DCB had
    // it at 0.
    EXPECT_EQ(read.fOutxCtsFlow, c.crtscts ? 1u : 0u) << c.what;
  }
}

TEST(CommTimeouts, BecomeVminAndVtime) {
  constexpr uint32_t kMax = 0xFFFFFFFFu;
  const struct {
    orndal::CommTimeouts timeouts;
    cc_t vmin;
    cc_t vtime;
  } cases[] = {
      {{0, 0, 1000, 0, 0}, 0, 10},   // the driver's: a second for the whole read
      {{0, 0, 150, 0, 0}, 0, 2},     // rounded up to tenths
      {{0, 0, 30000, 0, 0}, 0, 255}, // at most 25.5 seconds
      {{0, 10, 0, 0, 0}, 0, 1},      // a multiplier alone: the shortest time
      {{kMax, 0, 0, 0, 0}, 0, 0},    // return at once
      {{50, 0, 0, 0, 0}, 1, 1},      // between bytes only
      {{0, 0, 0, 0, 0}, 1, 0},       // no time-out
      {{0, 0, 0, 5, 500}, 1, 0},     // write time-outs change nothing
  };
  for (const auto& c : cases) {
    termios settings = CookedSettings();
    orndal::WriteCommTimeouts(c.timeouts, &settings);
    EXPECT_EQ(settings.c_cc[VMIN], c.vmin) << c.timeouts.ReadIntervalTimeout << " " << c.timeouts.ReadTotalTimeoutConstant;
    EXPECT_EQ(settings.c_cc[VTIME], c.vtime) << c.timeouts.ReadIntervalTimeout << " " << c.timeouts.ReadTotalTimeoutConstant;
    // Only the control characters change; the local flags stay cooked.
    EXPECT_EQ(settings.c_lflag, CookedSettings().c_lflag);
  }
}

}  // namespace
