// The serial commands on real ports: pseudo-terminals, opened by their
// /dev/pts names, and the null device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "log_capture.h"
#include "serial_records.h"

namespace {

// The master side stays with the test; the port is the slave, which the
// driver opens by name.
class Pty {
 public:
  // Opens a pseudo-terminal pair. If that fails, the test is marked failed and the object keeps
  // master_ at -1 and an empty path, so the destructor closes nothing.
  Pty() {
    int slave = -1;
    char path[64] = {};
    if (openpty(&master_, &slave, path, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    // The slave's device number is kept so that a test can tell which terminal a driver handle
    // refers to by comparing st_rdev, whatever name was used to open it.
    struct stat st {};
    fstat(slave, &st);
    device_ = st.st_rdev;
    // The slave is closed at once, so the driver's descriptor is the only one on the port side;
    // the master alone keeps the pair alive.
    close(slave);
    path_ = path;
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // "/dev/pts/N" while it fits the 11 characters of a port name, else the
  // tty name "pts/N", which the driver looks up under /dev.
  std::string PortName() const { return path_.size() <= 11 ? path_ : path_.substr(5); }
  int master() const { return master_; }
  dev_t device() const { return device_; }

 private:
  int master_ = -1;
  dev_t device_ = 0;
  std::string path_;
};

// Maps a handle stored in a context back to the device it refers to. It returns 0 when the
// descriptor is not open, which never equals the pty or null device numbers compared against
// below.
dev_t DeviceOf(uint32_t handle) {
  struct stat st {};
  return fstat(static_cast<int>(handle), &st) == 0 ? st.st_rdev : 0;
}

// F_GETFD fails with -1 only for a descriptor that is not open, so this probes without changing
// anything.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The kernel hands out the lowest free descriptor, so opening and closing /dev/null reports the
// number the next open would get. Comparing it before and after a command shows whether that
// command left a descriptor behind.
int LowestFreeDescriptor() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(fd);
  return fd;
}

class SerialPortTest : public ::testing::Test {
 protected:
  // Closes any handle a test left in either context, so ports are released between tests, and then
  // checks that the captured log stayed empty.
  ~SerialPortTest() override {
    for (RawContext* context : {&first, &second}) {
      if (SerialHandle(*context) != 0) close(static_cast<int>(SerialHandle(*context)));
    }
    EXPECT_TRUE(log.lines().empty()) << "the serial commands log nothing";
  }

  // Builds a context as a host would hand it over. Every byte gets the filler first, so a field
  // the driver must set is not zero by chance. Then the handle is cleared to 0 (no port open), and
  // the name, settings and lineFlags are written over the filler.
  static RawContext Context(const std::string& name, const LineSettings& settings, uint16_t lineFlags = 0) {
    RawContext context;
    context.Fill(0xCD);
    context.PutI32(serial_ctx::kSerialHandle, 0);
    PutPortName(context, name);
    PutSettings(context, settings);
    context.PutU16(serial_ctx::kLineFlags, lineFlags);
    return context;
  }

  LogCapture log;
  Pty portA;
  Pty portB;
  RawContext first;
  RawContext second;
};

struct SettingsCase {
  LineSettings settings;
  uint16_t lineFlags;
  speed_t speed;
  tcflag_t cflag;  // of CSTOPB, PARODD, CMSPAR, CRTSCTS: a pseudo-terminal keeps these
};

void PrintTo(const SettingsCase& c, std::ostream* out) {
  *out << c.settings.baudRate << " baud, " << int{c.settings.byteSize} << " data bits, parity "
       << int{c.settings.parity} << ", stop bits " << int{c.settings.stopBits} << ", lineFlags 0x" << std::hex
       << c.lineFlags << std::dec;
}

class AppliedSettingsTest : public SerialPortTest, public ::testing::WithParamInterface<SettingsCase> {};

// Checks the whole termios state after an open: the speed, CREAD and CLOCAL, raw local and output
// modes, and INPCK as the only one of the listed input flags. VMIN 0 lets a read return after the
// VTIME wait without any byte.
TEST_P(AppliedSettingsTest, SerialOpenAppliesTheSettingsToTheTerminal) {
  const SettingsCase& c = GetParam();
  first = Context(portA.PortName(), c.settings, c.lineFlags);
  ASSERT_EQ(SerialCommand(first, kSerialOpen), 0);
  const uint32_t handle = SerialHandle(first);
  ASSERT_NE(handle, 0u);
  // The handle must point at this pty's slave, not merely be nonzero.
  EXPECT_EQ(DeviceOf(handle), portA.device());
  EXPECT_EQ(first.I32(serial_ctx::kCommsEnabled), 1);

  termios settings{};
  ASSERT_EQ(tcgetattr(static_cast<int>(handle), &settings), 0);
  EXPECT_EQ(cfgetospeed(&settings), c.speed);
  EXPECT_EQ(settings.c_cflag & (CSTOPB | PARODD | CMSPAR | CRTSCTS), c.cflag);
  EXPECT_EQ(settings.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  EXPECT_EQ(settings.c_cc[VMIN], 0);
  EXPECT_EQ(settings.c_cc[VTIME], 10);  // the read time-out of a second
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(settings.c_iflag & (INPCK | IXON | IXOFF | ICRNL), static_cast<tcflag_t>(INPCK));
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);

  // Bytes arrive untranslated.
  const char sent[] = "a\rb\n\x03";
  // The bytes hold a carriage return, a line feed and 0x03. With ICRNL, ICANON and ISIG off, none
  // of them is translated or turned into a signal, so all five come back as written.
  ASSERT_EQ(write(portA.master(), sent, 5), 5);
  char received[16] = {};
  ssize_t total = 0;
  // A read may return fewer bytes than were sent, so this loops until five have arrived. A read of
  // 0 means the one-second time-out passed with nothing, and the ASSERT then fails the test.
  while (total < 5) {
    const ssize_t n = read(static_cast<int>(handle), received + total, sizeof received - total);
    ASSERT_GT(n, 0);
    total += n;
  }
  EXPECT_EQ(std::string(received, 5), std::string(sent, 5));
}

// Each case pairs raw settings and lineFlags with the expected speed constant and flag subset. For
// example, the second case (stop bits 2, parity 1, lineFlags 0x1000) expects CSTOPB, PARODD and
// CRTSCTS.
INSTANTIATE_TEST_SUITE_P(
    Frames, AppliedSettingsTest,
    ::testing::Values(SettingsCase{{9600, 8, 0, 0}, 0x0000, B9600, 0},
                      SettingsCase{{19200, 7, 2, 1}, 0x1000, B19200, CSTOPB | PARODD | CRTSCTS},
                      SettingsCase{{1200, 5, 1, 3}, 0x0303, B1200, CSTOPB | PARODD | CMSPAR},
                      SettingsCase{{57600, 6, 2, 4}, 0x2000, B57600, CSTOPB | CMSPAR},
                      SettingsCase{{38400, 8, 0, 2}, 0x8000, B38400, 0}));

// The open returns 2 and stores no handle. The unchanged lowest free descriptor shows that no
// descriptor stayed open, and a fresh open of the same port shows that no lock stayed on it.
TEST_F(SerialPortTest, SettingsTheLineCannotCarryFailAndCloseThePort) {
  const int lowest = LowestFreeDescriptor();
  first = Context(portA.PortName(), {14400, 8, 0, 0});
  EXPECT_EQ(SerialCommand(first, kSerialOpen), 2);
  EXPECT_EQ(SerialHandle(first), 0u);
  EXPECT_EQ(LowestFreeDescriptor(), lowest);
  second = Context(portA.PortName(), {9600, 8, 0, 0});
  EXPECT_EQ(SerialCommand(second, kSerialOpen), 0) << "the failed open left the port locked";
}

// Three kinds of second opener are refused with 2: another context in this process, the same
// context, and a child process. The terminal is also checked to be in exclusive mode where
// TIOCGEXCL exists.
TEST_F(SerialPortTest, AnOpenPortCannotBeOpenedAgain) {
  first = Context(portA.PortName(), {9600, 8, 0, 0});
  ASSERT_EQ(SerialCommand(first, kSerialOpen), 0);
  const uint32_t handle = SerialHandle(first);
#if defined(TIOCGEXCL)
  int exclusive = 0;
  ASSERT_EQ(ioctl(static_cast<int>(handle), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
#endif

  // Another instance of this process.
  second = Context(portA.PortName(), {19200, 8, 0, 0});
  EXPECT_EQ(SerialCommand(second, kSerialOpen), 2);
  EXPECT_EQ(SerialHandle(second), 0u);

  // The same instance again.
  EXPECT_EQ(SerialCommand(first, kSerialOpen), 2);
  // A refused reopen from the same context leaves its stored handle and its port untouched.
  EXPECT_EQ(SerialHandle(first), handle);
  EXPECT_EQ(DeviceOf(handle), portA.device());

  // Another process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RawContext other = Context(portA.PortName(), {9600, 8, 0, 0});
    _exit(SerialCommand(other, kSerialOpen));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);

  // After every refused attempt, including one asking for 19200, the port still runs at the 9600
  // of the first open.
  termios settings{};
  ASSERT_EQ(tcgetattr(static_cast<int>(handle), &settings), 0);
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));
}

// Close resets the handle to 0 and closes the descriptor. A second close finds 0 and still returns
// 0. The open from a fresh context then shows that the lock went with the descriptor.
TEST_F(SerialPortTest, SerialCloseClosesOnceAndThenHasNothingToClose) {
  first = Context(portA.PortName(), {9600, 8, 0, 0});
  ASSERT_EQ(SerialCommand(first, kSerialOpen), 0);
  const int fd = static_cast<int>(SerialHandle(first));

  EXPECT_EQ(SerialCommand(first, kSerialClose), 0);
  EXPECT_EQ(SerialHandle(first), 0u);
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_EQ(SerialCommand(first, kSerialClose), 0);
  EXPECT_EQ(SerialHandle(first), 0u);

  second = Context(portA.PortName(), {9600, 8, 0, 0});
  EXPECT_EQ(SerialCommand(second, kSerialOpen), 0) << "the port stayed locked";
#if defined(TIOCGEXCL)
  int exclusive = 0;
  ASSERT_EQ(ioctl(static_cast<int>(SerialHandle(second)), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  EXPECT_EQ(SerialCommand(second, kSerialClose), 0);
#endif
}

// Reconfigure with another name opens portB, applies the new settings, and stores the new name and
// time-out. It also releases portA, which a second context can then open.
TEST_F(SerialPortTest, SerialReconfigureWithANewNameMovesToTheNewPort) {
  first = Context(portA.PortName(), {9600, 8, 0, 0});
  ASSERT_EQ(SerialCommand(first, kSerialOpen), 0);

  auto params = MakeReconfigure(portB.PortName(), 70000, {19200, 7, 2, 2});
  ASSERT_EQ(SerialCommand(first, kSerialReconfigure, params.data()), 0);
  const uint32_t handle = SerialHandle(first);
  EXPECT_EQ(DeviceOf(handle), portB.device());
  // The time-out field holds 16 bits, so 70000 is stored as 70000 − 65536 = 4464.
  EXPECT_EQ(first.U16(serial_ctx::kDeviceTimeout), 4464);
  EXPECT_STREQ(first.Text(serial_ctx::kPortName), portB.PortName().c_str());
  termios settings{};
  ASSERT_EQ(tcgetattr(static_cast<int>(handle), &settings), 0);
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B19200));

  second = Context(portA.PortName(), {9600, 8, 0, 0});
  EXPECT_EQ(SerialCommand(second, kSerialOpen), 0) << "the old port was not closed";
}

// Opening the same name again meets the lock this context already holds, so the command returns 2.
// By then it has written the time-out and settings into the context, while the handle and the
// terminal's speed stay as they were.
TEST_F(SerialPortTest, SerialReconfigureWithTheSameNameMeetsItsOwnPortInUse) {
  first = Context(portA.PortName(), {9600, 8, 0, 0});
  // A time-out other than 4464, so the check below shows that the failed reconfigure still
  // overwrote it.
  first.PutU16(serial_ctx::kDeviceTimeout, 100);
  ASSERT_EQ(SerialCommand(first, kSerialOpen), 0);
  const uint32_t handle = SerialHandle(first);

  auto params = MakeReconfigure(portA.PortName(), 70000, {19200, 7, 2, 2});
  EXPECT_EQ(SerialCommand(first, kSerialReconfigure, params.data()), 2);
  EXPECT_EQ(SerialHandle(first), handle);
  EXPECT_EQ(DeviceOf(handle), portA.device());
  EXPECT_EQ(first.U16(serial_ctx::kDeviceTimeout), 4464);
  EXPECT_EQ(first.U16(serial_ctx::kBaudRate), 19200);  // the context holds the new settings...
  termios settings{};
  ASSERT_EQ(tcgetattr(static_cast<int>(handle), &settings), 0);
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));  // ...the port keeps the old ones
}

// Two "NUL" contexts each get their own descriptor on the same device. The second context's
// settings are not applied, so its open succeeds.
TEST_F(SerialPortTest, NulOpensTheSharedNullDeviceAndNulInLowerCaseIsConfigured) {
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);

  first = Context("NUL", {9600, 8, 0, 0});
  second = Context("NUL", {14400, 4, 9, 9});  // settings that no line takes: not applied
  ASSERT_EQ(SerialCommand(first, kSerialOpen), 0);
  ASSERT_EQ(SerialCommand(second, kSerialOpen), 0);
  EXPECT_EQ(DeviceOf(SerialHandle(first)), null.st_rdev);
  EXPECT_EQ(DeviceOf(SerialHandle(second)), null.st_rdev);
  EXPECT_NE(SerialHandle(first), SerialHandle(second));
  EXPECT_EQ(SerialCommand(second, kSerialClose), 0);

  // "nul" is the same device, but gets the full configuration, which the
  // null device, not being a terminal, refuses.
  const int lowest = LowestFreeDescriptor();
  second = Context("nul", {9600, 8, 0, 0});
  EXPECT_EQ(SerialCommand(second, kSerialOpen), 2);
  EXPECT_EQ(SerialHandle(second), 0u);
  EXPECT_EQ(LowestFreeDescriptor(), lowest) << "the failed open left a descriptor open";
}

// Counts the open descriptors among 0 to 4095 by probing each one.
size_t OpenDescriptorCount() {
  size_t count = 0;
  for (int fd = 0; fd < 4096; ++fd) count += IsOpen(fd);
  return count;
}

// Each SerialOpen and each SerialReconfigure with the same name replaces the
// stored handle; the one it replaces is closed, so a thousand of them leave
// one descriptor open, which SerialClose closes.
TEST_F(SerialPortTest, ReopeningNulThousandsOfTimesLeavesOneDescriptorOpen) {
  // Baseline taken before any open, so the checks count only what the driver added.
  const size_t before = OpenDescriptorCount();
  first = Context("NUL", {9600, 8, 0, 0});
  // If each replaced handle stayed open, the count would rise by a thousand instead of by exactly
  // one.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(SerialCommand(first, kSerialOpen), 0) << "open " << i;
  }
  EXPECT_EQ(OpenDescriptorCount(), before + 1);
  for (int i = 0; i < 1000; ++i) {
    // The same name each time, so every call reopens NUL. NUL opens while already open, as the two
    // contexts above show.
    auto params = MakeReconfigure("NUL", 0, {9600, 8, 0, 0});
    ASSERT_EQ(SerialCommand(first, kSerialReconfigure, params.data()), 0) << "reconfigure " << i;
  }
  EXPECT_EQ(OpenDescriptorCount(), before + 1);
  const uint32_t handle = SerialHandle(first);
  EXPECT_TRUE(IsOpen(static_cast<int>(handle)));
  EXPECT_EQ(SerialCommand(first, kSerialClose), 0);
  EXPECT_FALSE(IsOpen(static_cast<int>(handle)));
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// A port that SerialOpen replaced is free again: its lock went with its
// descriptor.
TEST_F(SerialPortTest, SerialOpenOfAnotherPortReleasesTheOneItReplaces) {
  first = Context(portA.PortName(), {9600, 8, 0, 0});
  ASSERT_EQ(SerialCommand(first, kSerialOpen), 0);
  const uint32_t old = SerialHandle(first);
  // Only the name changes in the same context, so this open takes portB and must let go of portA's
  // handle.
  PutPortName(first, portB.PortName());
  ASSERT_EQ(SerialCommand(first, kSerialOpen), 0);
  EXPECT_EQ(DeviceOf(SerialHandle(first)), portB.device());
  // The old number may already belong to a later open, so the check passes when it is closed or
  // names another device.
  EXPECT_FALSE(IsOpen(static_cast<int>(old)) && DeviceOf(old) == portA.device());
  second = Context(portA.PortName(), {9600, 8, 0, 0});
  EXPECT_EQ(SerialCommand(second, kSerialOpen), 0) << "the replaced port stayed locked";
}

// A plain name, a missing path under /dev and a long name each fail with 2 and leave no handle.
TEST_F(SerialPortTest, PortsThatDoNotExistFailToOpen) {
  for (const char* name : {"nosuchport", "/dev/nosuch", "COM99999"}) {
    first = Context(name, {9600, 8, 0, 0});
    EXPECT_EQ(SerialCommand(first, kSerialOpen), 2) << name;
    EXPECT_EQ(SerialHandle(first), 0u) << name;
  }
}

// Descriptor 0 means "no port" in the context, so a port opened while
// standard input is closed gets another descriptor.
TEST_F(SerialPortTest, DescriptorZeroIsNeverStored) {
  // Keeps a close-on-exec copy of standard input at 3 or above. The Restore guard puts it back on
  // descriptor 0 even when an ASSERT returns early.
  const int savedInput = fcntl(0, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(savedInput, 0);
  struct Restore {
    int saved;
    ~Restore() {
      dup2(saved, 0);
      close(saved);
    }
  } restore{savedInput};

  for (const std::string& name : {std::string("NUL"), portA.PortName()}) {
    // With 0 closed, 0 is the lowest free descriptor, the one an open would get first. The driver
    // must store another number and must not leave 0 occupied.
    ASSERT_EQ(close(0), 0);
    first = Context(name, {9600, 8, 0, 0});
    ASSERT_EQ(SerialCommand(first, kSerialOpen), 0) << name;
    EXPECT_NE(SerialHandle(first), 0u) << name;
    EXPECT_FALSE(IsOpen(0)) << name;
    EXPECT_EQ(SerialCommand(first, kSerialClose), 0) << name;
    // Restores standard input before the next name, so each pass starts from the same descriptor
    // table.
    ASSERT_EQ(dup2(savedInput, 0), 0);
  }
}

}  // namespace
