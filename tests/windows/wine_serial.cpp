// A Win32 host that drives the serial commands of ORNDAL32.dll on real lines:
// COM ports that the Wine prefix links to pseudo-terminals (wine_serial.sh).
// It opens every line of a table with its settings, opens one a second time,
// closes, and reconfigures onto another port and onto the same one, checking
// each command's result, the context's serial fields and, with
// GetHandleInformation, which handles are open. For every port it prints the
// settings that the last successful open applied, as the terminal shows them:
//   line COM5 19200 stop=1 parodd=0 cmspar=0
// and wine_serial.sh compares them with what the pseudo-terminal holds.
//
//   orndal_wine_serial MOVE REOPEN ROW...
//
// Each argument is PORT,BAUD,BITS,PARITY,STOP with the Win32 encodings
// (PARITY 0 none to 4 space; STOP 0 one, 1 one and a half, 2 two). Every ROW
// is opened with its settings; MOVE names the port and settings that a
// SerialReconfigure moves the first row's instance to; REOPEN a port that an
// instance opens with the first row's settings and then reconfigures, under
// the same name, to REOPEN's settings.
// Exit status 0 when every check passed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host_record.h"
#include "orndal/vpi.h"

namespace {

using win32_test::Check;
using win32_test::Format;
using win32_test::Record;

enum : int32_t {
  kSerialClose = ORNDAL_CMD_SERIAL_CLOSE,
  kSerialOpen = ORNDAL_CMD_SERIAL_OPEN,
  kSerialReconfigure = ORNDAL_CMD_SERIAL_RECONFIGURE
};

// DriverContext offsets of the serial fields.
constexpr size_t kContextSize = ORNDAL_CONTEXT_SIZE;
constexpr size_t kDeviceTimeout = 0;
constexpr size_t kSerialHandle = 2;
constexpr size_t kCommsEnabled = 6;
constexpr size_t kPortName = 10;
constexpr size_t kBaudRate = 22;
constexpr size_t kByteSize = 24;
constexpr size_t kStopBits = 26;
constexpr size_t kParity = 28;
constexpr size_t kLineFlags = 30;
constexpr int32_t kFailed = ORNDAL_SERIAL_FAILED;

struct Line {
  std::string port;
  uint16_t baud;
  uint8_t bits, parity, stop;
};

bool ParseLine(const char* text, Line* line) {
  char port[16];
  unsigned baud, bits, parity, stop;
  if (std::sscanf(text, "%15[^,],%u,%u,%u,%u", port, &baud, &bits, &parity, &stop) != 5) return false;
  *line = Line{port, static_cast<uint16_t>(baud), static_cast<uint8_t>(bits),
               static_cast<uint8_t>(parity), static_cast<uint8_t>(stop)};
  return true;
}

std::string Describe(const Line& line) {
  return Format("%s %u %u%c%s", line.port.c_str(), line.baud, line.bits, "NOEMS"[line.parity % 5],
                line.stop == 0 ? "1" : line.stop == 1 ? "1.5" : "2");
}

// One driver instance with its context, as far as the serial commands go.
class Instance {
 public:
  Instance(VpiMainFunction vpiMain, const Line& line) : vpiMain_(vpiMain), context_(kContextSize, 0xC5) {
    context_.PutI32(kSerialHandle, 0);
    context_.PutI32(kCommsEnabled, 0);
    Set(line);
    context_.PutU16(kLineFlags, 0x0101 | 0x0202);  // DTR and RTS on
  }

  void Set(const Line& line) {
    std::memset(static_cast<uint8_t*>(context_.data()) + kPortName, 0, 12);
    context_.PutText(kPortName, line.port.c_str());
    context_.PutU16(kBaudRate, line.baud);
    context_.PutU8(kByteSize, line.bits);
    context_.PutU8(kStopBits, line.stop);
    context_.PutU8(kParity, line.parity);
  }

  int32_t Open() { return win32_test::CallDriver(vpiMain_, kSerialOpen, 1, context_.data(), nullptr); }
  int32_t Close() { return win32_test::CallDriver(vpiMain_, kSerialClose, 1, context_.data(), nullptr); }
  int32_t Reconfigure(const Line& line, int32_t timeout) {
    Record params(24, 0);
    params.PutText(0, line.port.c_str());
    params.PutI32(12, timeout);
    params.PutU16(16, line.baud);
    params.PutU8(18, line.bits);
    params.PutU8(20, line.stop);
    params.PutU8(22, line.parity);
    return win32_test::CallDriver(vpiMain_, kSerialReconfigure, 1, context_.data(), params.data());
  }

  uint32_t handle() const { return static_cast<uint32_t>(context_.I32(kSerialHandle)); }
  int32_t commsEnabled() const { return context_.I32(kCommsEnabled); }
  uint16_t deviceTimeout() const { return static_cast<uint16_t>(context_.I32(kDeviceTimeout)); }
  bool Holds(const Line& line) const {
    const std::vector<uint8_t> name = context_.Bytes(kPortName, line.port.size() + 1);
    return std::string(name.begin(), name.end() - 1) == line.port && name.back() == 0 &&
           context_.Bytes(kBaudRate, 2) == std::vector<uint8_t>{static_cast<uint8_t>(line.baud),
                                                              static_cast<uint8_t>(line.baud >> 8)} &&
           context_.Bytes(kByteSize, 1)[0] == line.bits && context_.Bytes(kStopBits, 1)[0] == line.stop &&
           context_.Bytes(kParity, 1)[0] == line.parity;
  }

 private:
  VpiMainFunction vpiMain_;
  Record context_;
};

bool IsHandle(uint32_t handle) { return handle != 0 && handle != 0xFFFFFFFFu; }

// Whether the process holds `handle` open.
bool IsOpen(uint32_t handle) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)), &flags) != FALSE;
}

// The settings each port got from its last successful open, in the form the
// terminal shows them: one and a half stop bits become two, and parity is
// its kind (odd and mark set PARODD, mark and space CMSPAR).
std::vector<std::pair<std::string, Line>> applied;

void Applied(const Line& line) {
  for (auto& entry : applied) {
    if (entry.first == line.port) {
      entry.second = line;
      return;
    }
  }
  applied.emplace_back(line.port, line);
}

void PrintApplied() {
  for (const auto& [port, line] : applied) {
    std::printf("line %s %u stop=%d parodd=%d cmspar=%d\n", port.c_str(), line.baud, line.stop == 0 ? 1 : 2,
                line.parity == 1 || line.parity == 3, line.parity == 3 || line.parity == 4);
  }
}

// A second open of a port that an instance holds. Windows refuses it (the
// port is opened without sharing): result 2, the context unchanged. Wine
// grants it, since its server checks share modes only on files and folders:
// then the instance holds a new handle, and the one it replaced is closed.
void CheckSecondOpen(Instance& holder, const Line& line, int32_t result, uint32_t before,
                     const std::string& what) {
  if (result == kFailed) {
    Check(holder.handle() == before && IsOpen(before), Format("%s was refused, but the handle changed", what.c_str()));
    std::printf("%s: refused, as on Windows\n", what.c_str());
    return;
  }
  Check(result == 0, Format("%s: result %d", what.c_str(), result));
  Check(IsHandle(holder.handle()) && holder.handle() != before && IsOpen(holder.handle()),
        Format("%s succeeded without a new open handle", what.c_str()));
  Check(!IsOpen(before), Format("%s left the handle it replaced open", what.c_str()));
  Applied(line);
  std::printf("%s: granted (Wine does not keep a COM port to one opener)\n", what.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Line target, reopen;
  std::vector<Line> rows;
  bool usable = argc >= 4 && ParseLine(argv[1], &target) && ParseLine(argv[2], &reopen);
  for (int i = 3; usable && i < argc; ++i) {
    rows.emplace_back();
    usable = ParseLine(argv[i], &rows.back());
  }
  if (!usable) {
    std::fprintf(stderr, "usage: orndal_wine_serial MOVE REOPEN ROW..., each PORT,BAUD,BITS,PARITY,STOP\n");
    return 2;
  }
  const HMODULE driver = LoadLibraryA("ORNDAL32.dll");
  const auto vpiMain = driver == nullptr ? nullptr
                                         : reinterpret_cast<VpiMainFunction>(
                                               reinterpret_cast<void*>(GetProcAddress(driver, "VpiMain")));
  if (vpiMain == nullptr) {
    std::printf("FAIL: ORNDAL32.dll or its VpiMain cannot be loaded: error %lu\n", GetLastError());
    return 1;
  }

  // Every line of the table opens with its settings.
  std::vector<Instance> instances;
  for (const Line& row : rows) {
    instances.emplace_back(vpiMain, row);
    Instance& instance = instances.back();
    const int32_t result = instance.Open();
    Check(result == 0, Format("SerialOpen %s: result %d", Describe(row).c_str(), result));
    Check(IsHandle(instance.handle()) && IsOpen(instance.handle()),
          Format("SerialOpen %s stored handle %08x, which is not open", row.port.c_str(), instance.handle()));
    Check(instance.commsEnabled() == 1, Format("SerialOpen %s did not set commsEnabled", row.port.c_str()));
    if (result == 0) Applied(row);
  }
  // A second SerialOpen of the port an instance holds.
  const uint32_t held = instances[0].handle();
  CheckSecondOpen(instances[0], rows[0], instances[0].Open(), held,
                  "a second SerialOpen of " + rows[0].port + " by the instance that holds it");

  // SerialClose closes the handle; a second SerialClose has nothing to do.
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint32_t handle = instances[i].handle();
    Check(instances[i].Close() == 0, Format("SerialClose %s", rows[i].port.c_str()));
    Check(instances[i].handle() == 0, Format("SerialClose %s left the handle", rows[i].port.c_str()));
    Check(!IsOpen(handle), Format("SerialClose %s left its handle open", rows[i].port.c_str()));
    Check(instances[i].Close() == 0, Format("a second SerialClose %s", rows[i].port.c_str()));
  }

  // SerialReconfigure onto another port closes the old handle, opens the new
  // port with the new settings, and sets the time-out.
  Instance moving(vpiMain, rows[0]);
  Check(moving.Open() == 0, Format("SerialOpen %s before SerialReconfigure", rows[0].port.c_str()));
  Applied(rows[0]);
  const uint32_t old = moving.handle();
  int32_t result = moving.Reconfigure(target, 70000);
  Check(result == 0, Format("SerialReconfigure %s to %s: result %d", rows[0].port.c_str(), Describe(target).c_str(), result));
  if (result == 0) Applied(target);
  Check(IsHandle(moving.handle()) && IsOpen(moving.handle()), "SerialReconfigure stored no open handle");
  // The same value again means the old handle was closed and its slot reused.
  Check(moving.handle() == old || !IsOpen(old),
        Format("SerialReconfigure to %s left the handle of %s open", target.port.c_str(), rows[0].port.c_str()));
  Check(moving.Holds(target), "SerialReconfigure did not store the new port and settings in the context");
  Check(moving.deviceTimeout() == 70000 % 65536, Format("SerialReconfigure set the time-out to %u", moving.deviceTimeout()));

  Check(moving.Close() == 0 && moving.handle() == 0, Format("SerialClose %s", target.port.c_str()));

  // SerialReconfigure onto the port it holds: the context takes the new
  // settings, and the port is opened again over the held one.
  Line first = rows[0];
  first.port = reopen.port;
  Instance staying(vpiMain, first);
  Check(staying.Open() == 0, Format("SerialOpen %s", Describe(first).c_str()));
  Applied(first);
  const uint32_t before = staying.handle();
  result = staying.Reconfigure(reopen, 0);
  Check(staying.Holds(reopen), "SerialReconfigure onto the port it holds did not store the settings");
  CheckSecondOpen(staying, reopen, result, before, "SerialReconfigure onto " + reopen.port + ", which it holds");
  const uint32_t last = staying.handle();
  Check(staying.Close() == 0 && staying.handle() == 0 && !IsOpen(last), Format("SerialClose %s", reopen.port.c_str()));

  PrintApplied();
  Check(FreeLibrary(driver) != FALSE, "FreeLibrary");
  std::printf("%s: %d failure(s)\n", win32_test::failures == 0 ? "PASS" : "FAIL", win32_test::failures);
  return win32_test::failures == 0 ? 0 : 1;
}
