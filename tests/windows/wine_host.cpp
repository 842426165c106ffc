// A Win32 host for ORNDAL32.dll. It loads the driver with LoadLibrary, as a
// host does, receives the driver's messages through the sink of the TALMEX.dll
// that the driver brought in, and runs one instance through a session with two
// simulated PLC stations: every command. Driver information, Init, parsing,
// Read and Write of a word (by both codes of each), a bit and blocks, a warm
// start, the serial port "NUL" opened, reconfigured and closed, Shutdown.
//
//   orndal_wine_host VPI STATION1_ADDRESS STATION2_ADDRESS
//
// The station file ornDALnn.int naming the two addresses as stations 1 and 2
// is in the current directory. The stations start from the memory images
// station1.image and station2.image of this folder; after the session their
// memory holds what station1.after and station2.after list.
//
// Host records are filled as raw bytes at their documented offsets, the way a
// host that does not share the driver's types fills them. Exit status 0 when
// every check passed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_record.h"
#include "orndal/talmex.h"
#include "orndal/vpi.h"

namespace {

using win32_test::Check;
using win32_test::Format;
using win32_test::Record;

// DriverContext offsets.
constexpr size_t kContextSize = ORNDAL_CONTEXT_SIZE;
constexpr size_t kSerialHandle = 2;
constexpr size_t kCommsEnabled = 6;
constexpr size_t kPortName = 10;
constexpr size_t kCommsOpenMarker = 2023;

constexpr int32_t kBitGate = ORNDAL_GATE_TYPE_BIT;
constexpr int32_t kWordGate = 1;
constexpr int32_t kAreaY = ORNDAL_AREA_Y;
constexpr int32_t kAreaC = ORNDAL_AREA_C;
constexpr int32_t kAreaV = ORNDAL_AREA_V;

using SetSinkFunction = void (*)(TalmexSink sink, void* user);

struct Message {
  int level;
  std::string text;
};

void CollectMessage(int level, const char* text, void* user) {
  static_cast<std::vector<Message>*>(user)->push_back(Message{level, text});
}

class Host {
 public:
  Host(VpiMainFunction vpiMain, int32_t vpi) : vpiMain_(vpiMain), vpi_(vpi), context_(kContextSize) {}

  Record& context() { return context_; }

  int32_t Call(int32_t command, void* params, void* context) {
    return win32_test::CallDriver(vpiMain_, command, vpi_, context, params);
  }
  int32_t Call(int32_t command, void* params) { return Call(command, params, context_.data()); }

  struct Gate {
    int32_t station = -1;
    int32_t area = -1;
    int32_t address = -1;
  };

  // ParseGate (or ParseBlock with itemCount): the numbers the host keeps for the gate.
  Gate Parse(const char* text, int32_t dataType, int32_t itemCount = 0) {
    Record gate(36);
    gate.PutPointer(0, text);
    gate.PutI32(8, dataType);
    gate.PutI32(12, itemCount);
    const int32_t command = itemCount == 0 ? ORNDAL_CMD_PARSE_GATE : ORNDAL_CMD_PARSE_BLOCK;
    const int32_t result = Call(command, gate.data());
    Check(result == 0, Format("parse %s: result %d", text, result));
    Check(gate.I32(28) == 255 && gate.I32(32) == 16, Format("parse %s: fixed outputs", text));
    return Gate{gate.I32(16), gate.I32(20), gate.I32(24)};
  }

  // Read (command 5) or Write (command 7) of one gate.
  int32_t Transfer(int32_t command, const char* text, const Gate& gate, int32_t dataType,
                   int32_t itemCount, uint16_t* values) {
    Record block(44, 0xEE);
    block.PutPointer(0, text);
    block.PutI32(8, gate.station);
    block.PutI32(12, gate.area);
    block.PutI32(16, gate.address);
    block.PutI32(28, dataType);
    block.PutI32(32, itemCount);
    block.PutPointer(40, values);
    return Call(command, block.data());
  }

  // A single gate's value travels in values[1].
  bool ReadOne(const char* text, const Gate& gate, int32_t dataType, uint16_t* value,
               int32_t command = ORNDAL_CMD_READ) {
    uint16_t values[2] = {0xDEAD, 0xDEAD};
    const int32_t result = Transfer(command, text, gate, dataType, 1, values);
    Check(result == 0, Format("Read %s: result %d", text, result));
    Check(values[0] == 0xDEAD, Format("Read %s: values[0] was written", text));
    *value = values[1];
    return result == 0;
  }

  void WriteOne(const char* text, const Gate& gate, int32_t dataType, uint16_t value,
                int32_t command = ORNDAL_CMD_WRITE) {
    uint16_t values[2] = {0xDEAD, value};
    const int32_t result = Transfer(command, text, gate, dataType, 1, values);
    Check(result == 0, Format("Write %s: result %d", text, result));
  }

 private:
  VpiMainFunction vpiMain_;
  int32_t vpi_;
  Record context_;
};

void CheckBanner(const char* banner) {
  const std::string text(banner);
  Check(text.size() == 379, Format("banner: %u bytes before its terminator, want 379",
                                   static_cast<unsigned>(text.size())));
  if (text.size() != 379) return;
  Check(text[0] == '\n', "banner: first byte is not a line feed");
  std::vector<std::string> lines;
  for (size_t at = 1; at + 63 <= text.size(); at += 63) {
    Check(text[at + 62] == '\n', Format("banner: line %u does not end in a line feed",
                                        static_cast<unsigned>(lines.size() + 1)));
    lines.push_back(text.substr(at, 62));
  }
  if (lines.size() != 6) return;
  const auto repeat = [](size_t count, unsigned char byte) { return std::string(count, static_cast<char>(byte)); };
  const std::string bar(1, static_cast<char>(0xB3));
  Check(lines[0] == repeat(1, 0xDA) + repeat(60, 0xC4) + repeat(1, 0xBF), "banner: top line");
  Check(lines[1] == bar + " " + repeat(5, 0xDB) + repeat(6, 0xB2) + repeat(6, 0xB1) + repeat(6, 0xB0) +
                        " O R N D A L " + repeat(4, 0xB0) + repeat(6, 0xB1) + repeat(6, 0xB2) +
                        repeat(5, 0xDB) + "  " + bar,
        "banner: name line");
  Check(lines[2] == bar + std::string(18, ' ') + "Koyo driver installed." + std::string(20, ' ') + bar,
        "banner: installed line");
  Check(lines[3] == bar + "    Direct 205 family, ECOM/HxEBC Device, TCP/IP Protocol.  " + bar,
        "banner: family line");
  // The maker line: a text centred between its bars, the odd blank on either side.
  const std::string maker = lines[4];
  const size_t first = maker.find_first_not_of(' ', 1);
  const size_t last = maker.find_last_not_of(' ', 60);
  const int left = static_cast<int>(first) - 1;
  const int right = 60 - static_cast<int>(last);
  Check(maker.front() == bar[0] && maker.back() == bar[0] && first >= 2 && first <= 60 &&
            last >= first && std::abs(left - right) <= 1,
        "banner: maker line is not a text centred between its bars");
  Check(lines[5] == repeat(1, 0xC0) + repeat(60, 0xC4) + repeat(1, 0xD9), "banner: bottom line");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orndal_wine_host VPI STATION1_ADDRESS STATION2_ADDRESS\n");
    return 2;
  }
  const int32_t vpi = std::atoi(argv[1]);
  const std::string station1 = argv[2];
  const std::string station2 = argv[3];
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  // The host loads the driver; the driver brings in TALMEX.dll and hei32_2.dll.
  Check(GetModuleHandleA("TALMEX.dll") == nullptr, "TALMEX.dll loaded before the driver");
  const HMODULE driver = LoadLibraryA("ORNDAL32.dll");
  if (driver == nullptr) {
    std::printf("FAIL: LoadLibrary(ORNDAL32.dll): error %lu\n", GetLastError());
    return 1;
  }
  const auto vpiMain = reinterpret_cast<VpiMainFunction>(
      reinterpret_cast<void*>(GetProcAddress(driver, "VpiMain")));
  const HMODULE talmex = GetModuleHandleA("TALMEX.dll");
  Check(GetModuleHandleA("hei32_2.dll") != nullptr, "the driver did not load hei32_2.dll");
  if (vpiMain == nullptr || talmex == nullptr) {
    std::printf("FAIL: VpiMain %p, TALMEX.dll %p\n", reinterpret_cast<void*>(vpiMain),
                static_cast<void*>(talmex));
    return 1;
  }
  const auto setSink = reinterpret_cast<SetSinkFunction>(
      reinterpret_cast<void*>(GetProcAddress(talmex, "TalmexSetSink")));
  if (setSink == nullptr) {
    std::printf("FAIL: TALMEX.dll has no TalmexSetSink\n");
    return 1;
  }
  std::vector<Message> messages;
  setSink(CollectMessage, &messages);

  Host host(vpiMain, vpi);

  // GetDriverInfo reads no context: a context pointer that points nowhere.
  Record info(32);
  info.PutI32(20, 0x11111111);
  info.PutI32(24, 0x22222222);
  Check(host.Call(ORNDAL_CMD_GET_DRIVER_INFO, info.data(), reinterpret_cast<void*>(uintptr_t{1})) == 0,
        "GetDriverInfo result");
  Check(info.I32(0) == 70 && info.I32(12) == 2027 && info.I32(16) == 1 && info.I32(28) == 3,
        Format("GetDriverInfo words %d %d %d %d", info.I32(0), info.I32(12), info.I32(16), info.I32(28)));
  Check(info.I32(20) == 0x11111111 && info.I32(24) == 0x22222222, "GetDriverInfo wrote offsets 20/24");
  Check(std::strcmp(static_cast<const char*>(info.Pointer(4)), "Koyo TCP/IP") == 0,
        "GetDriverInfo name");
  CheckBanner(static_cast<const char*>(info.Pointer(8)));
  Check(messages.empty(), "GetDriverInfo logged a message");

  // Init with communications: the station file, the HEI library, two devices.
  Record init(20);
  init.PutI32(12, 1);
  init.PutU16(16, 1000);
  Check(host.Call(ORNDAL_CMD_INIT, init.data()) == 0, "Init result");
  Check(host.context().I32(kCommsOpenMarker) == 10000, "Init did not open the communications");

  // Words: each station answers from its own memory.
  const Host::Gate word1 = host.Parse("01V02000", kWordGate);
  const Host::Gate word2 = host.Parse("02v02000", kWordGate);
  Check(word1.station == 1 && word1.area == kAreaV && word1.address == 1024, "parse 01V02000");
  Check(word2.station == 2 && word2.area == kAreaV && word2.address == 1024, "parse 02v02000");
  uint16_t value = 0;
  if (host.ReadOne("01V02000", word1, kWordGate, &value)) {
    Check(value == 0x1234, Format("station 1 V2000 reads %04x, its image holds 1234", value));
  }
  if (host.ReadOne("02V02000", word2, kWordGate, &value)) {
    Check(value == 0x5678, Format("station 2 V2000 reads %04x, its image holds 5678", value));
  }
  host.WriteOne("01V02000", word1, kWordGate, 0xBEEF);
  // Station 2 through a warm start of its device, and by the other codes of
  // Write (10) and Read (6).
  Record warmStart(4);
  warmStart.PutI32(0, 2);
  Check(host.Call(ORNDAL_CMD_WARM_START, warmStart.data()) == 0, "WarmStart of station 2");
  host.WriteOne("02V02000", word2, kWordGate, 0x0F0F, ORNDAL_CMD_WRITE_ALT);
  if (host.ReadOne("01V02000", word1, kWordGate, &value)) {
    Check(value == 0xBEEF, Format("station 1 V2000 reads %04x after writing beef", value));
  }
  if (host.ReadOne("02V02000", word2, kWordGate, &value, ORNDAL_CMD_READ_ALT)) {
    Check(value == 0x0F0F, Format("station 2 V2000 reads %04x after writing 0f0f", value));
  }

  // Bits: Y10 and Y17 are set in the image; writing Y16 keeps its neighbours.
  const Host::Gate y16 = host.Parse("01Y0016", kBitGate);
  const Host::Gate y17 = host.Parse("01Y0017", kBitGate);
  const Host::Gate y10 = host.Parse("01Y0010", kBitGate);
  Check(y16.area == kAreaY && y16.address == 14 && y17.address == 15 && y10.address == 8, "parse Y gates");
  if (host.ReadOne("01Y0017", y17, kBitGate, &value)) Check(value == 1, Format("Y17 reads %u, want 1", value));
  if (host.ReadOne("01Y0016", y16, kBitGate, &value)) Check(value == 0, Format("Y16 reads %u, want 0", value));
  host.WriteOne("01Y0016", y16, kBitGate, 1);
  if (host.ReadOne("01Y0016", y16, kBitGate, &value)) Check(value == 1, Format("Y16 reads %u after writing 1", value));
  if (host.ReadOne("01Y0017", y17, kBitGate, &value)) Check(value == 1, Format("Y17 reads %u after writing Y16", value));
  if (host.ReadOne("01Y0010", y10, kBitGate, &value)) Check(value == 1, Format("Y10 reads %u after writing Y16", value));

  // A block of eight V words: read from the image, written, read back.
  const Host::Gate words = host.Parse("01V01400", kWordGate, 8);
  Check(words.station == 1 && words.area == kAreaV && words.address == 768, "parse block 01V01400");
  uint16_t block[8] = {};
  Check(host.Transfer(ORNDAL_CMD_READ, "01V01400", words, kWordGate, 8, block) == 0, "Read block 01V01400");
  for (int i = 0; i < 8; ++i) {
    Check(block[i] == 0x1001 + i, Format("V%o reads %04x, its image holds %04x", 01400 + i, block[i], 0x1001 + i));
    block[i] = static_cast<uint16_t>(0xA000 + i);
  }
  Check(host.Transfer(ORNDAL_CMD_WRITE, "01V01400", words, kWordGate, 8, block) == 0, "Write block 01V01400");
  uint16_t readBack[8] = {};
  Check(host.Transfer(ORNDAL_CMD_READ, "01V01400", words, kWordGate, 8, readBack) == 0, "Read block 01V01400 again");
  Check(std::memcmp(block, readBack, sizeof block) == 0, "V block reads back other values than written");

  // A block of sixteen bits, C0 to C17: every third one set.
  const Host::Gate bits = host.Parse("01C0000", kBitGate, 16);
  Check(bits.station == 1 && bits.area == kAreaC && bits.address == 0, "parse block 01C0000");
  uint16_t pattern[16];
  for (int i = 0; i < 16; ++i) pattern[i] = i % 3 == 0 ? 1 : 0;
  Check(host.Transfer(ORNDAL_CMD_WRITE, "01C0000", bits, kBitGate, 16, pattern) == 0, "Write block 01C0000");
  uint16_t bitsBack[16];
  std::memset(bitsBack, 0xFF, sizeof bitsBack);
  Check(host.Transfer(ORNDAL_CMD_READ, "01C0000", bits, kBitGate, 16, bitsBack) == 0, "Read block 01C0000");
  Check(std::memcmp(pattern, bitsBack, sizeof pattern) == 0, "C block reads back other bits than written");

  // The serial port: the null device opens without configuration.
  host.context().PutText(kPortName, "NUL");
  host.context().PutU16(kPortName + 12, 9600);
  Check(host.Call(ORNDAL_CMD_SERIAL_OPEN, nullptr) == 0, "SerialOpen NUL");
  const uint32_t handle = static_cast<uint32_t>(host.context().I32(kSerialHandle));
  Check(handle != 0 && handle != 0xFFFFFFFFu, Format("SerialOpen NUL stored handle %08x", handle));
  Check(host.context().I32(kCommsEnabled) == 1, "SerialOpen did not set commsEnabled");
  // The same name again: the port is opened anew over the open one.
  Record reconfigure(24);
  reconfigure.PutText(0, "NUL");
  reconfigure.PutU16(16, 19200);
  Check(host.Call(ORNDAL_CMD_SERIAL_RECONFIGURE, reconfigure.data()) == 0, "SerialReconfigure NUL");
  const uint32_t reopened = static_cast<uint32_t>(host.context().I32(kSerialHandle));
  Check(reopened != 0 && reopened != 0xFFFFFFFFu, Format("SerialReconfigure NUL stored handle %08x", reopened));
  Check(host.Call(ORNDAL_CMD_SERIAL_CLOSE, nullptr) == 0, "SerialClose");
  Check(host.context().I32(kSerialHandle) == 0, "SerialClose left the handle");

  Check(host.Call(ORNDAL_CMD_SHUTDOWN, nullptr) == 0, "Shutdown result");
  setSink(nullptr, nullptr);

  // Every message of the session, in order: none from parsing, transfers or the port.
  const std::string vpiText = std::to_string(vpi);
  const std::vector<Message> expected = {
      {32, ""},  // the version line, checked below
      {32, "ORNDAL: VPI " + vpiText + ". Address " + station1 + " open successfully"},
      {32, "ORNDAL: VPI " + vpiText + ". Address " + station2 + " open successfully"},
      {32, "ORNDAL: Koyo DL 205 TCP/IP Driver loaded ok. VPI " + vpiText},
      {32, "ORNDAL: Warm Start. VPI " + vpiText + " Station 2"},
      {8, "ORNDAL: VPI " + vpiText + ", connection to IP " + station2 + " closed successfully"},
      {32, "ORNDAL: VPI " + vpiText + ". Address " + station2 + " reconnected successfully"},
      {8, "ORNDAL: VPI " + vpiText + ", connection to IP " + station1 + " closed successfully"},
      {8, "ORNDAL: VPI " + vpiText + ", connection to IP " + station2 + " closed successfully"},
      {32, "ORNDAL: VPI " + vpiText + " shutdown successful"},
  };
  const char kVersion[] = "ORNDAL: ver. compiled on ";
  bool same = messages.size() == expected.size();
  for (size_t i = 0; same && i < messages.size(); ++i) {
    same = messages[i].level == expected[i].level &&
           (i == 0 ? messages[i].text.rfind(kVersion, 0) == 0 &&
                         messages[i].text.size() == sizeof kVersion - 1 + 23
                   : messages[i].text == expected[i].text);
  }
  Check(same, "the messages that reached TALMEX.dll's sink are not the session's");
  if (!same) {
    for (const Message& message : messages) std::printf("  got [%d] %s\n", message.level, message.text.c_str());
  }

  Check(FreeLibrary(driver) != FALSE, "FreeLibrary");
  std::printf("%s: %d failure(s)\n", win32_test::failures == 0 ? "PASS" : "FAIL", win32_test::failures);
  return win32_test::failures == 0 ? 0 : 1;
}
