// The serial commands against a recording stand-in for the communications
// calls: which calls they make, in which order, with which records, and what
// they leave in the context.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "fake_comm_port.h"
#include "log_capture.h"
#include "driver/serial/serial_line.h"
#include "serial_records.h"

using fake_port::Call;
using orndal::CommDcb;

namespace {

constexpr uint32_t kOldHandle = 0x00000ABC;
// Equal to the fake's default createFile answer, so every successful open in this file yields this
// handle.
constexpr uint32_t kNewHandle = 0x0000BEEF;
// The calls of a full open, in order.
const std::vector<Call> kFullOpen = {Call::kCreateFile, Call::kGetCommState, Call::kSetCommTimeouts,
                                     Call::kSetCommState, Call::kSetupComm};

// Sets every byte, including padding and reserved fields, so SameBytes sees any byte the code
// changes.
CommDcb PatternDcb(uint8_t fill) {
  CommDcb dcb;
  std::memset(&dcb, fill, sizeof dcb);
  return dcb;
}

bool SameBytes(const CommDcb& a, const CommDcb& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SerialCommandsTest : public ::testing::Test {
 protected:
  // The context is filled with 0xCD so untouched bytes stand out. The fields the commands read are
  // then set: no handle, device time-out 0x1234, COM3 at 9600 8 0 0, and no line flags.
  SerialCommandsTest() {
    fake_port::Reset();
    context.Fill(0xCD);
    context.PutI32(serial_ctx::kSerialHandle, 0);
    context.PutU16(serial_ctx::kDeviceTimeout, 0x1234);
    context.PutI32(serial_ctx::kCommsEnabled, 0);
    PutPortName(context, "COM3");
    PutSettings(context, {9600, 8, 0, 0});
    context.PutU16(serial_ctx::kLineFlags, 0);
  }

  // The serial commands must stay silent, so any captured log line fails the test.
  ~SerialCommandsTest() override { EXPECT_TRUE(log.lines().empty()) << "the serial commands log nothing"; }

  // Fails the test if the call kind is missing or appears more than once; otherwise returns its
  // single record.
  const fake_port::CallRecord& Only(Call call) {
    const fake_port::CallRecord* found = nullptr;
    for (const auto& record : fake_port::Calls()) {
      if (record.call == call) {
        EXPECT_EQ(found, nullptr) << "called more than once";
        found = &record;
      }
    }
    if (found == nullptr) ADD_FAILURE() << "never called";
    return found != nullptr ? *found : fake_port::Calls().front();
  }

  LogCapture log;
  RawContext context;
};

// ---- DTR and RTS control from lineFlags ----

struct LineFlagsCase {
  uint16_t lineFlags;
  uint32_t dtr;
  uint32_t rts;
};

void PrintTo(const LineFlagsCase& c, std::ostream* out) {
  *out << "lineFlags 0x" << std::hex << c.lineFlags << std::dec << " -> DTR " << c.dtr << ", RTS " << c.rts;
}

class LineFlagsTest : public SerialCommandsTest, public ::testing::WithParamInterface<LineFlagsCase> {};

TEST_P(LineFlagsTest, SelectDtrAndRtsControl) {
  const LineFlagsCase& c = GetParam();
  context.PutU16(serial_ctx::kLineFlags, c.lineFlags);
  // A zeroed reported DCB, so the DTR and RTS values in the applied DCB can only come from
  // lineFlags.
  fake_port::Script().reported = PatternDcb(0x00);

  ASSERT_EQ(SerialCommand(context, kSerialOpen), 0);
  const CommDcb& applied = Only(Call::kSetCommState).dcb;
  EXPECT_EQ(applied.fDtrControl, c.dtr);
  EXPECT_EQ(applied.fRtsControl, c.rts);
  // The helper functions agree with what SerialOpen applies.
  EXPECT_EQ(orndal::DtrControlFor(c.lineFlags), c.dtr);
  EXPECT_EQ(orndal::RtsControlFor(c.lineFlags), c.rts);
  EXPECT_EQ(context.U16(serial_ctx::kLineFlags), c.lineFlags);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, LineFlagsTest,
    ::testing::Values(LineFlagsCase{0x0000, 0, 0}, LineFlagsCase{0x0100, 1, 0}, LineFlagsCase{0x0001, 1, 0},
                      LineFlagsCase{0x8000, 2, 0}, LineFlagsCase{0x8001, 1, 0}, LineFlagsCase{0x8100, 1, 0},
                      LineFlagsCase{0x0200, 0, 1}, LineFlagsCase{0x0002, 0, 1}, LineFlagsCase{0x1000, 0, 2},
                      LineFlagsCase{0x3000, 0, 2}, LineFlagsCase{0x2000, 0, 3}, LineFlagsCase{0x3200, 0, 1},
                      LineFlagsCase{0xA000, 2, 3}, LineFlagsCase{0x9000, 2, 2}, LineFlagsCase{0x0303, 1, 1},
                      LineFlagsCase{0xFFFF, 1, 1}, LineFlagsCase{0x4C7C, 0, 0}));

// ---- The DCB: what is set, what is kept ----

struct DcbCase {
  const char* what;
  CommDcb reported;
  LineSettings settings;
  uint16_t lineFlags;
};

void PrintTo(const DcbCase& c, std::ostream* out) { *out << c.what; }

class DcbTest : public SerialCommandsTest, public ::testing::WithParamInterface<DcbCase> {};

TEST_P(DcbTest, SetsTheLineSettingsAndKeepsEverythingElse) {
  const DcbCase& c = GetParam();
  PutSettings(context, c.settings);
  context.PutU16(serial_ctx::kLineFlags, c.lineFlags);
  fake_port::Script().reported = c.reported;

  ASSERT_EQ(SerialCommand(context, kSerialOpen), 0);
  // GetCommState receives a DCB whose length is already set to 28.
  EXPECT_EQ(Only(Call::kGetCommState).dcb.DCBlength, 28u);

  // Starts from the reported DCB with the four settings, fixed flow and error flags, and the DTR
  // and RTS values from lineFlags.
  CommDcb expected = c.reported;
  expected.BaudRate = c.settings.baudRate;
  expected.ByteSize = c.settings.byteSize;
  expected.Parity = c.settings.parity;
  expected.StopBits = c.settings.stopBits;
  expected.fBinary = 1;
  expected.fParity = 1;
  expected.fOutxCtsFlow = 0;
  expected.fOutxDsrFlow = 0;
  expected.fDsrSensitivity = 0;
  expected.fOutX = 0;
  expected.fInX = 0;
  expected.fErrorChar = 0;
  expected.fNull = 0;
  expected.fAbortOnError = 0;
  expected.fDtrControl = orndal::DtrControlFor(c.lineFlags);
  expected.fRtsControl = orndal::RtsControlFor(c.lineFlags);
  expected.ErrorChar = static_cast<char>(0xFC);

  const CommDcb& applied = Only(Call::kSetCommState).dcb;
  // A byte comparison, so no other byte of the reported DCB may change.
  EXPECT_TRUE(SameBytes(applied, expected)) << c.what;
  // The fields kept, one by one, for a readable failure.
  EXPECT_EQ(applied.fTXContinueOnXoff, c.reported.fTXContinueOnXoff);
  EXPECT_EQ(applied.XonLim, c.reported.XonLim);
  EXPECT_EQ(applied.XoffLim, c.reported.XoffLim);
  EXPECT_EQ(applied.XonChar, c.reported.XonChar);
  EXPECT_EQ(applied.XoffChar, c.reported.XoffChar);
  EXPECT_EQ(applied.EofChar, c.reported.EofChar);
  EXPECT_EQ(applied.EvtChar, c.reported.EvtChar);
  EXPECT_EQ(applied.fDummy2, c.reported.fDummy2);
  EXPECT_EQ(applied.wReserved, c.reported.wReserved);
  EXPECT_EQ(applied.wReserved1, c.reported.wReserved1);
}

// A realistic port with flow control switched on that the open must clear, and limits and
// characters it must keep.
CommDcb TypicalDcb() {
  CommDcb dcb = PatternDcb(0);
  dcb.DCBlength = 28;
  dcb.BaudRate = 1200;
  dcb.fBinary = 1;
  dcb.fOutxCtsFlow = 1;
  dcb.fOutX = 1;
  dcb.fTXContinueOnXoff = 1;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.ByteSize = 8;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.EofChar = 0x1A;
  dcb.EvtChar = 0x0D;
  dcb.wReserved1 = 0x7777;
  return dcb;
}

// Reported DCBs of all-clear, all-set and alternating bytes, so any field the open forgets to set
// or wrongly resets shows up.
INSTANTIATE_TEST_SUITE_P(Reported, DcbTest,
                         ::testing::Values(DcbCase{"all bits clear", PatternDcb(0x00), {9600, 7, 2, 2}, 0x0101},
                                           DcbCase{"all bits set", PatternDcb(0xFF), {9600, 8, 0, 0}, 0x0000},
                                           DcbCase{"alternating bits", PatternDcb(0xA5), {19200, 5, 1, 3}, 0x2000},
                                           DcbCase{"a typical port", TypicalDcb(), {65535, 6, 0, 4}, 0x8202}));

TEST_F(SerialCommandsTest, BaudRateWidensWithoutSign) {
  // 0xFFFF in the 16-bit settings word must become 65535, not a sign-extended value.
  PutSettings(context, {0xFFFF, 8, 0, 0});
  ASSERT_EQ(SerialCommand(context, kSerialOpen), 0);
  EXPECT_EQ(Only(Call::kSetCommState).dcb.BaudRate, 65535u);
}

// ---- Order and arguments of the calls ----

TEST_F(SerialCommandsTest, SerialOpenMakesTheCallsInOrderAndStoresTheHandle) {
  // A failing SetupComm does not fail the open: the result, the calls and the stored handle are
  // the same.
  for (const bool setupSucceeds : {true, false}) {
    fake_port::Reset();
    fake_port::Script().setupComm = setupSucceeds;
    // Cleared each pass, so no earlier handle gets closed.
    context.PutI32(serial_ctx::kSerialHandle, 0);
    context.PutI32(serial_ctx::kCommsEnabled, 0);

    ASSERT_EQ(SerialCommand(context, kSerialOpen), 0) << "SetupComm succeeds: " << setupSucceeds;
    EXPECT_EQ(fake_port::Sequence(), kFullOpen);

    const auto& create = Only(Call::kCreateFile);
    EXPECT_EQ(create.name, "COM3");
    EXPECT_EQ(create.args, (std::vector<uint32_t>{0xC0000000u, 0, 3, 0x80}));
    const auto& timeouts = Only(Call::kSetCommTimeouts).timeouts;
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    // One second for the whole read, which the POSIX side turns into VTIME 10.
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 1000u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 0u);
    EXPECT_EQ(Only(Call::kSetupComm).args, (std::vector<uint32_t>{1200, 1200}));
    for (const auto& record : fake_port::Calls()) {
      if (record.call != Call::kCreateFile) {
        EXPECT_EQ(record.handle, kNewHandle);
      }
    }

    EXPECT_EQ(SerialHandle(context), kNewHandle);
    // A successful open sets commsEnabled to 1.
    EXPECT_EQ(context.I32(serial_ctx::kCommsEnabled), 1);
  }
}

// Once the new port is open, the handle it replaces is closed, whether that
// close succeeds or not: the new handle is stored either way.
TEST_F(SerialCommandsTest, SerialOpenClosesTheHandleItReplacesOnceTheNewPortIsOpen) {
  for (const bool closeSucceeds : {true, false}) {
    fake_port::Reset();
    fake_port::Script().closeHandle = closeSucceeds;
    context.PutI32(serial_ctx::kSerialHandle, kOldHandle);
    ASSERT_EQ(SerialCommand(context, kSerialOpen), 0);
    std::vector<Call> expected = kFullOpen;
    expected.push_back(Call::kCloseHandle);
    EXPECT_EQ(fake_port::Sequence(), expected);
    // The last call closes the old handle, after the new port is fully configured.
    EXPECT_EQ(fake_port::Calls().back().handle, kOldHandle);
    EXPECT_EQ(SerialHandle(context), kNewHandle);
  }
}

// ---- The null device ----

TEST_F(SerialCommandsTest, OnlyNulExactlyOpensWithoutConfiguration) {
  const struct {
    const char* name;
    bool configured;
  } cases[] = {{"NUL", false}, {"nul", true}, {"Nul", true}, {"NUL1", true}, {"NU", true}};
  for (const auto& c : cases) {
    fake_port::Reset();
    // Refilled each pass, so one case's name cannot leave a tail in the next.
    context.Fill(0xCD);
    context.PutI32(serial_ctx::kSerialHandle, 0);
    PutPortName(context, c.name);
    PutSettings(context, {9600, 8, 0, 0});
    ASSERT_EQ(SerialCommand(context, kSerialOpen), 0) << c.name;
    EXPECT_EQ(fake_port::Sequence(), c.configured ? kFullOpen : std::vector<Call>{Call::kCreateFile}) << c.name;
    EXPECT_EQ(Only(Call::kCreateFile).name, c.name);
    EXPECT_EQ(SerialHandle(context), kNewHandle) << c.name;
  }
}

// ---- Failures while opening ----

struct FailureCase {
  const char* what;
  void (*fail)(fake_port::Answers&);
  int32_t status;
  // The calls are listed up to and including the failing one.
  std::vector<Call> calls;  // up to the failing one; every failure after CreateFile closes the port
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what << " fails"; }

class OpenFailureTest : public SerialCommandsTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Scripts the failing step after the fixture constructor has reset the fake.
  void SetUp() override { GetParam().fail(fake_port::Script()); }

  // The expected sequence is the given prefix plus the case's calls, plus a close of the new
  // handle when the failure came after CreateFile. For example, the GetCommState case expects
  // CreateFile, GetCommState, CloseHandle.
  void ExpectCallsAndClose(std::vector<Call> before) {
    std::vector<Call> expected = std::move(before);
    expected.insert(expected.end(), GetParam().calls.begin(), GetParam().calls.end());
    if (GetParam().calls.size() > 1) expected.push_back(Call::kCloseHandle);
    EXPECT_EQ(fake_port::Sequence(), expected) << GetParam().what;
    if (GetParam().calls.size() > 1) {
      EXPECT_EQ(fake_port::Calls().back().handle, kNewHandle);
    }
  }
};

TEST_P(OpenFailureTest, OpenSerialPortReportsTheStatusAndLeavesNoPortOpen) {
  orndal::SerialPortConfig port{};
  std::memcpy(port.portName, "COM3", 5);
  port.baudRate = 9600;
  port.byteSize = 8;
  orndal::PortHandle handle = 0x1111;
  EXPECT_EQ(orndal::OpenSerialPort(port, &handle), GetParam().status);
  // The out-parameter is left untouched on failure.
  EXPECT_EQ(handle, 0x1111u);
  ExpectCallsAndClose({});
}

TEST_P(OpenFailureTest, SerialOpenFailsWithTwoAndChangesNothing) {
  context.PutI32(serial_ctx::kSerialHandle, kOldHandle);
  const RawContext before = context;
  // Every failing step gives 2, whatever status OpenSerialPort reports. The context, including the
  // old handle, is unchanged, and the old handle is not closed.
  EXPECT_EQ(SerialCommand(context, kSerialOpen), 2);
  EXPECT_EQ(context.bytes, before.bytes);
  ExpectCallsAndClose({});
}

TEST_P(OpenFailureTest, SerialReconfigureWithTheSameNameKeepsTheOldHandle) {
  context.PutI32(serial_ctx::kSerialHandle, kOldHandle);
  auto params = MakeReconfigure("COM3", 0, {4800, 7, 2, 1});
  EXPECT_EQ(SerialCommand(context, kSerialReconfigure, params.data()), 2);
  EXPECT_EQ(SerialHandle(context), kOldHandle);
  // The handle stays, but the settings are already stored.
  EXPECT_EQ(context.U16(serial_ctx::kBaudRate), 4800);  // the new settings are kept for the next open
  ExpectCallsAndClose({});
}

TEST_P(OpenFailureTest, SerialReconfigureWithANewNameLeavesNoPort) {
  context.PutI32(serial_ctx::kSerialHandle, kOldHandle);
  auto params = MakeReconfigure("COM4", 0, {4800, 7, 2, 1});
  EXPECT_EQ(SerialCommand(context, kSerialReconfigure, params.data()), 2);
  // The old port was closed before the failed open, so no handle remains.
  EXPECT_EQ(SerialHandle(context), 0u);
  EXPECT_EQ(fake_port::Calls().front().handle, kOldHandle);
  ExpectCallsAndClose({Call::kCloseHandle});
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, OpenFailureTest,
    ::testing::Values(
        FailureCase{"CreateFile", [](fake_port::Answers& a) { a.createFile = orndal::kInvalidPortHandle; }, 1,
                    {Call::kCreateFile}},
        FailureCase{"GetCommState", [](fake_port::Answers& a) { a.getCommState = false; }, 4,
                    {Call::kCreateFile, Call::kGetCommState}},
        FailureCase{"SetCommTimeouts", [](fake_port::Answers& a) { a.setCommTimeouts = false; }, 1,
                    {Call::kCreateFile, Call::kGetCommState, Call::kSetCommTimeouts}},
        FailureCase{"SetCommState", [](fake_port::Answers& a) { a.setCommState = false; }, 5,
                    {Call::kCreateFile, Call::kGetCommState, Call::kSetCommTimeouts, Call::kSetCommState}}));

TEST_F(SerialCommandsTest, AContextNameWithoutTerminatorIsNotOpened) {
  // All 12 bytes of the name are non-zero, so it is refused before any call and the context is
  // unchanged.
  std::memcpy(context.data() + serial_ctx::kPortName, "ABCDEFGHIJKL", serial_ctx::kNameSize);
  const RawContext before = context;
  EXPECT_EQ(SerialCommand(context, kSerialOpen), 2);
  EXPECT_TRUE(fake_port::Calls().empty());
  EXPECT_EQ(context.bytes, before.bytes);
}

// ---- SerialClose ----

TEST_F(SerialCommandsTest, SerialCloseWithNoPortCallsNothing) {
  // A zero handle means no port, so nothing is closed and the result is 0.
  const RawContext before = context;
  EXPECT_EQ(SerialCommand(context, kSerialClose), 0);
  EXPECT_TRUE(fake_port::Calls().empty());
  EXPECT_EQ(context.bytes, before.bytes);
}

TEST_F(SerialCommandsTest, SerialCloseKeepsTheHandleUntilTheCloseSucceeds) {
  context.PutI32(serial_ctx::kSerialHandle, kOldHandle);
  fake_port::Script().closeHandle = false;
  // A failed close returns 2 and keeps the handle, so a second close retries the same handle.
  EXPECT_EQ(SerialCommand(context, kSerialClose), 2);
  EXPECT_EQ(SerialHandle(context), kOldHandle);

  fake_port::Script().closeHandle = true;
  EXPECT_EQ(SerialCommand(context, kSerialClose), 0);
  EXPECT_EQ(SerialHandle(context), 0u);
  EXPECT_EQ(fake_port::Sequence(), (std::vector<Call>{Call::kCloseHandle, Call::kCloseHandle}));
  for (const auto& record : fake_port::Calls()) EXPECT_EQ(record.handle, kOldHandle);
}

TEST_F(SerialCommandsTest, CloseSerialPortReportsSevenWhenTheCloseFails) {
  for (const bool closes : {true, false}) {
    fake_port::Script().closeHandle = closes;
    // OpenSerialPort's counterpart reports 7 on a failed close, whereas SerialClose reports 2.
    EXPECT_EQ(orndal::CloseSerialPort(kOldHandle), closes ? 0 : 7);
  }
}

// ---- SerialReconfigure ----

TEST_F(SerialCommandsTest, SerialReconfigureStoresTheLowBitsOfANonzeroTimeout) {
  const struct {
    int32_t timeout;
    uint16_t stored;
  } cases[] = {{0, 0x1234}, {70000, 4464}, {50, 50}, {-1, 0xFFFF}, {0x10000, 0}, {0x7FFF0123, 0x0123}};
  for (const auto& c : cases) {
    context.PutU16(serial_ctx::kDeviceTimeout, 0x1234);
    auto params = MakeReconfigure("COM3", c.timeout, {9600, 8, 0, 0});
    EXPECT_EQ(SerialCommand(context, kSerialReconfigure, params.data()), 0);
    EXPECT_EQ(context.U16(serial_ctx::kDeviceTimeout), c.stored) << c.timeout;
  }
}

TEST_F(SerialCommandsTest, SerialReconfigureWithANewNameClosesTheOldPortThenOpensTheNewOne) {
  for (const bool closes : {true, false}) {
    fake_port::Reset();
    fake_port::Script().closeHandle = closes;  // a failed close does not stop the re-open
    context.PutI32(serial_ctx::kSerialHandle, kOldHandle);
    // Reconfigure leaves commsEnabled alone, unlike SerialOpen, which sets it to 1.
    context.PutI32(serial_ctx::kCommsEnabled, 0x55);
    PutPortName(context, "COM3");
    context.PutU16(serial_ctx::kLineFlags, 0x0202);
    auto params = MakeReconfigure("COM4", 0, {19200, 7, 2, 2});

    ASSERT_EQ(SerialCommand(context, kSerialReconfigure, params.data()), 0);
    std::vector<Call> expected = {Call::kCloseHandle};
    expected.insert(expected.end(), kFullOpen.begin(), kFullOpen.end());
    // A handle that failed to close is still the stored one: once the new port
    // is open it is closed again, since nothing could close it afterwards.
    if (!closes) expected.push_back(Call::kCloseHandle);
    EXPECT_EQ(fake_port::Sequence(), expected);
    EXPECT_EQ(fake_port::Calls().front().handle, kOldHandle);
    // If the close succeeded, the last call is SetupComm on the new port; otherwise it is the late
    // close of the old handle.
    EXPECT_EQ(fake_port::Calls().back().handle, closes ? kNewHandle : kOldHandle);
    EXPECT_EQ(Only(Call::kCreateFile).name, "COM4");
    const CommDcb& applied = Only(Call::kSetCommState).dcb;
    EXPECT_EQ(applied.BaudRate, 19200u);
    EXPECT_EQ(applied.ByteSize, 7);
    EXPECT_EQ(applied.StopBits, 2);
    EXPECT_EQ(applied.Parity, 2);
    // lineFlags 0x0202 gives RTS 1, as in the LineFlags cases.
    EXPECT_EQ(applied.fRtsControl, 1u);

    EXPECT_EQ(SerialHandle(context), kNewHandle);
    EXPECT_STREQ(context.Text(serial_ctx::kPortName), "COM4");
    EXPECT_EQ(context.I32(serial_ctx::kCommsEnabled), 0x55);
    // lineFlags is not taken from the params.
    EXPECT_EQ(context.U16(serial_ctx::kLineFlags), 0x0202);
  }
}

TEST_F(SerialCommandsTest, SerialReconfigureClosesNothingUnlessANewNameMeetsAnOpenPort) {
  const struct {
    const char* newName;
    uint32_t handle;
  } cases[] = {{"COM4", 0}, {"COM3", 0}, {"com3", 0}};
  for (const auto& c : cases) {
    fake_port::Reset();
    PutPortName(context, "COM3");
    context.PutI32(serial_ctx::kSerialHandle, c.handle);
    auto params = MakeReconfigure(c.newName, 0, {9600, 8, 0, 0});
    ASSERT_EQ(SerialCommand(context, kSerialReconfigure, params.data()), 0);
    EXPECT_EQ(fake_port::Sequence(), kFullOpen) << c.newName << " " << c.handle;
  }
  // The same name while the port is open: the port is opened over it, and the
  // handle it held is closed only once the new one is open.
  fake_port::Reset();
  PutPortName(context, "COM3");
  context.PutI32(serial_ctx::kSerialHandle, kOldHandle);
  auto same = MakeReconfigure("COM3", 0, {9600, 8, 0, 0});
  ASSERT_EQ(SerialCommand(context, kSerialReconfigure, same.data()), 0);
  std::vector<Call> openThenClose = kFullOpen;
  openThenClose.push_back(Call::kCloseHandle);
  EXPECT_EQ(fake_port::Sequence(), openThenClose);
  EXPECT_EQ(fake_port::Calls().back().handle, kOldHandle);
  EXPECT_EQ(SerialHandle(context), kNewHandle);
  // Names compare case-sensitively: "com3" is a new name for an open "COM3".
  fake_port::Reset();
  PutPortName(context, "COM3");
  context.PutI32(serial_ctx::kSerialHandle, kOldHandle);
  auto params = MakeReconfigure("com3", 0, {9600, 8, 0, 0});
  ASSERT_EQ(SerialCommand(context, kSerialReconfigure, params.data()), 0);
  // The old port is closed first, as for any new name.
  EXPECT_EQ(fake_port::Sequence().front(), Call::kCloseHandle);
}

TEST_F(SerialCommandsTest, SerialReconfigureCopiesTheNameAndBothSettingWordsAsTheyAre) {
  // The 11 characters plus terminator fill the whole name field, so a shorter name leaves a
  // visible tail.
  std::memcpy(context.data() + serial_ctx::kPortName, "COM12345678", 12);
  context.PutU16(serial_ctx::kLineFlags, 0x8001);
  auto params = MakeReconfigure("COM2", 0, {2400, 6, 1, 4});
  // Odd bytes between the settings words are marked, to show the settings block is copied whole.
  params.bytes[19] = 0x19;
  params.bytes[21] = 0x21;
  params.bytes[23] = 0x23;

  ASSERT_EQ(SerialCommand(context, kSerialReconfigure, params.data()), 0);
  // The name up to and including its terminator; the old name's tail stays.
  EXPECT_EQ(std::memcmp(context.data() + serial_ctx::kPortName, "COM2\0" "345678", 12), 0);
  // The eight bytes from the baud rate on are copied as they are.
  EXPECT_EQ(std::memcmp(context.data() + serial_ctx::kBaudRate, params.data() + reconfigure::kBaudRate, 8), 0);
  EXPECT_EQ(context.bytes[serial_ctx::kSpare25], 0x19);
  EXPECT_EQ(context.bytes[serial_ctx::kSpare27], 0x21);
  EXPECT_EQ(context.bytes[serial_ctx::kSpare29], 0x23);
  EXPECT_EQ(context.U16(serial_ctx::kLineFlags), 0x8001);
  EXPECT_EQ(Only(Call::kCreateFile).name, "COM2");
}

TEST_F(SerialCommandsTest, SerialReconfigureTakesElevenCharactersAndRefusesAnUnterminatedName) {
  auto fits = MakeReconfigure("ABCDEFGHIJK", 0, {9600, 8, 0, 0});
  // Eleven characters and a terminator fit the field.
  ASSERT_EQ(SerialCommand(context, kSerialReconfigure, fits.data()), 0);
  EXPECT_EQ(Only(Call::kCreateFile).name, "ABCDEFGHIJK");

  fake_port::Reset();
  context.PutI32(serial_ctx::kSerialHandle, kOldHandle);
  auto unterminated = MakeReconfigure("", 70000, {4800, 7, 2, 1});
  // Twelve non-zero bytes leave the name unterminated. The refusal comes before any call and
  // before anything is stored, including the 70000 time-out.
  std::memcpy(unterminated.data(), "ABCDEFGHIJKL", 12);
  const RawContext before = context;
  EXPECT_EQ(SerialCommand(context, kSerialReconfigure, unterminated.data()), 2);
  EXPECT_TRUE(fake_port::Calls().empty());
  EXPECT_EQ(context.bytes, before.bytes);
}

}  // namespace
