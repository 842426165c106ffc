/*
 * Checks the command dispatcher in front of every operation. Unknown codes and missing request,
 * context or parameter records are refused with result 1 and a single log line before any HEI
 * call. Read and write aliases give the same results as their main codes. Commands that take no
 * parameters never touch the params pointer.
 */
#include <climits>

#include "driver_fixture.h"

using DispatchTest = DriverTest;

TEST_F(DispatchTest, CodesWithoutAnOperationAreRefusedWithAMessage) {
  // Codes in the gaps (8, 9), past the last one (16, 255) and at the integer extremes all take the
  // refusal path, each message naming its own code.
  for (int32_t code : {0, 8, 9, -1, 16, 255, INT_MIN, INT_MAX}) {
    log.clear();
    EXPECT_EQ(CallVpi(context.data(), code, 7, nullptr), 1) << code;
    EXPECT_EQ(log.lines(), Lines({{kEvent, "ORNDAL: Request refused: command " + std::to_string(code) +
                                               " is not known"}}));
  }
  EXPECT_TRUE(hei_double::Calls().empty());
}

TEST_F(DispatchTest, MissingRecordsAreRefusedBeforeAnyOperationRuns) {
  // A null request record is refused before any command code is read.
  EXPECT_EQ(VpiMain(nullptr), 1);
  EXPECT_EQ(log.lines(), Lines({{kEvent, "ORNDAL: Request refused: no request record"}}));

  RawRecord<36> params;
  // Each case leaves out the record its command needs; GetDriverInfo is refused only for its
  // parameter record, because it never reads the context.
  const struct {
    int32_t command;
    void* context;
    void* params;
    const char* message;
  } cases[] = {
      {cmd::kInit, nullptr, params.data(), "ORNDAL: Init refused: no driver context"},
      {cmd::kInit, context.data(), nullptr, "ORNDAL: Init refused: no parameter record"},
      {cmd::kParseGate, context.data(), nullptr, "ORNDAL: ParseGate refused: no parameter record"},
      {cmd::kRead, nullptr, params.data(), "ORNDAL: Read refused: no driver context"},
      {cmd::kWriteAlias, context.data(), nullptr, "ORNDAL: Write refused: no parameter record"},
      {cmd::kShutdown, nullptr, nullptr, "ORNDAL: Shutdown refused: no driver context"},
      {cmd::kSerialOpen, nullptr, nullptr, "ORNDAL: SerialOpen refused: no driver context"},
      {cmd::kGetDriverInfo, nullptr, nullptr, "ORNDAL: GetDriverInfo refused: no parameter record"},
      {cmd::kSerialReconfigure, context.data(), nullptr, "ORNDAL: SerialReconfigure refused: no parameter record"},
  };
  for (const auto& c : cases) {
    log.clear();
    EXPECT_EQ(CallVpi(c.context, c.command, 7, c.params), 1) << c.message;
    EXPECT_EQ(log.lines(), Lines({{kEvent, c.message}}));
  }
  EXPECT_TRUE(hei_double::Calls().empty());
}

TEST_F(DispatchTest, CommandsThatReadNoParametersIgnoreWhateverParamsHolds) {
  // Shutdown before any Init: nothing open, so only its message.
  auto* junk = reinterpret_cast<void*>(uintptr_t{0x10});
  // The params pointer 0x10 points to nothing; Shutdown and SerialClose never dereference it, so
  // the calls return 0 instead of faulting.
  EXPECT_EQ(CallVpi(context.data(), cmd::kShutdown, 7, junk), 0);
  // The fixture leaves 0xCD in the serial handle field, so it is set to 0 before SerialClose runs.
  context.PutI32(ctx::kSerialHandle, 0);
  EXPECT_EQ(CallVpi(context.data(), cmd::kSerialClose, 7, junk), 0);
}

TEST_F(DispatchTest, ReadAliasesAndWriteAliasesBehaveAlike) {
  ASSERT_EQ(InitWith("01=127.0.0.2\n"), 0);
  hei_double::SetMemory(0x31, 1025, {0x34, 0x12});
  for (int32_t command : {cmd::kRead, cmd::kReadAlias}) {
    // values[0] is preset to 0xAAAA and must survive: the word read lands in values[1], where the
    // stored bytes 0x34, 0x12 come back as 0x1234.
    uint16_t values[2] = {0xAAAA, 0};
    RawTransfer block("01V02000", 1, 100, 1024, 1, 1, values);
    EXPECT_EQ(CallVpi(context.data(), command, 7, block.data()), 0);
    EXPECT_EQ(values[1], 0x1234);
    EXPECT_EQ(values[0], 0xAAAA);
  }
  for (int32_t command : {cmd::kWrite, cmd::kWriteAlias}) {
    // Each write puts 0x4000 plus its code in values[1], so the stored bytes differ by command:
    // code 7 stores 0x07, 0x40.
    uint16_t values[2] = {0, static_cast<uint16_t>(0x4000 + command)};
    RawTransfer block("01V02000", 1, 100, 1024, 1, 1, values);
    EXPECT_EQ(CallVpi(context.data(), command, 7, block.data()), 0);
    EXPECT_EQ(hei_double::Memory(0x31, 1025, 2), (std::vector<uint8_t>{static_cast<uint8_t>(command), 0x40}));
  }
  // Failures pass through unchanged as well: a time-out on every attempt is 2 from both codes.
  for (int32_t command : {cmd::kRead, cmd::kReadAlias, cmd::kWrite, cmd::kWriteAlias}) {
    hei_double::QueueResults(hei_double::Call::kCcmRequest, std::vector<int>(20, 0x8006));
    uint16_t values[2] = {};
    RawTransfer block("01V02000", 1, 100, 1024, 1, 1, values);
    EXPECT_EQ(CallVpi(context.data(), command, 7, block.data()), 2) << command;
  }
}
