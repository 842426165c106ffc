/*
 * Builds the code-indexed command table at compile time from a list of code and command pairs, so
 * each entry is written next to its code name rather than at a position in the table. Codes that
 * no pair names keep a value-initialized entry whose run is null, and FindCommand treats that as
 * no operation. Dispatch stays a single bounds-checked array lookup.
 */
#include "driver/entry/command_table.h"

#include <array>

#include "driver/address/parse_gate.h"
#include "driver/info/driver_info.h"
#include "driver/link/connections.h"
#include "driver/serial/serial_commands.h"
#include "driver/transfer/read.h"
#include "driver/transfer/write.h"

namespace orndal {
namespace {

constexpr int32_t kCodeLimit = 16;

// One pair in the list; `code` is the index the command is placed at.
struct CodedCommand {
  int32_t code;
  Command command;
};

// Every command by its code; codes 0, 8 and 9 have no operation.
constexpr CodedCommand kCodedCommands[] = {
    {ORNDAL_CMD_INIT, {"Init", Init, true, true}},
    {ORNDAL_CMD_WARM_START, {"WarmStart", WarmStart, true, true}},
    {ORNDAL_CMD_PARSE_GATE, {"ParseGate", ParseGate, true, true}},
    {ORNDAL_CMD_PARSE_BLOCK, {"ParseBlock", ParseBlock, true, true}},
    {ORNDAL_CMD_READ, {"Read", Read, true, true}},
    {ORNDAL_CMD_READ_ALT, {"Read", Read, true, true}},
    {ORNDAL_CMD_WRITE, {"Write", Write, true, true}},
    {ORNDAL_CMD_WRITE_ALT, {"Write", Write, true, true}},
    {ORNDAL_CMD_SHUTDOWN, {"Shutdown", Shutdown, true, false}},
    {ORNDAL_CMD_SERIAL_CLOSE, {"SerialClose", SerialClose, true, false}},
    {ORNDAL_CMD_SERIAL_OPEN, {"SerialOpen", SerialOpen, true, false}},
    {ORNDAL_CMD_GET_DRIVER_INFO, {"GetDriverInfo", GetDriverInfo, false, true}},
    {ORNDAL_CMD_SERIAL_RECONFIGURE, {"SerialReconfigure", SerialReconfigure, true, true}},
};

// Indexed by code, so that dispatch is one lookup.
constexpr std::array<Command, kCodeLimit> kCommands = [] {
  // Value-initialization leaves every entry unnamed by a pair with a null name and a null run, and
  // both flags false.
  std::array<Command, kCodeLimit> table{};
  // If two pairs name the same code, the later pair overwrites the earlier.
  for (const CodedCommand& coded : kCodedCommands) table[coded.code] = coded.command;
  return table;
}();

}  // namespace

// A code from 0 to 15 without a pair, such as 8, reaches a null run and returns null.
const Command* FindCommand(int32_t code) {
  if (code < 0 || code >= kCodeLimit || kCommands[code].run == nullptr) return nullptr;
  return &kCommands[code];
}

}  // namespace orndal
