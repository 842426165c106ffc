/*
 * Maps each command code to its operation through a fixed 16-entry table indexed by code. Codes 5
 * and 6 both run Read, and codes 7 and 10 both run Write. The two flags on each entry tell VpiMain
 * whether the context and the params pointer must be present before the operation runs.
 */
#include "driver/command_table.h"

#include "address/parse_gate.h"
#include "driver/driver_info.h"
#include "link/connections.h"
#include "serial/serial_commands.h"
#include "transfer/read.h"
#include "transfer/write.h"

namespace orndal {
namespace {

// The table's size; FindCommand refuses codes from 16 up before it indexes the table.
constexpr int32_t kCodeLimit = 16;

// Codes 0, 8 and 9 have no operation.
constexpr Command kCommands[kCodeLimit] = {
    /* 0 */ {nullptr, nullptr, false, false},
    /* 1 */ {"Init", Init, true, true},
    /* 2 */ {"WarmStart", WarmStart, true, true},
    /* 3 */ {"ParseGate", ParseGate, true, true},
    /* 4 */ {"ParseBlock", ParseBlock, true, true},
    /* 5 */ {"Read", Read, true, true},
    /* 6 */ {"Read", Read, true, true},
    /* 7 */ {"Write", Write, true, true},
    /* 8 */ {nullptr, nullptr, false, false},
    /* 9 */ {nullptr, nullptr, false, false},
    /* 10 */ {"Write", Write, true, true},
    /* 11 */ {"Shutdown", Shutdown, true, false},
    /* 12 */ {"SerialClose", SerialClose, true, false},
    /* 13 */ {"SerialOpen", SerialOpen, true, false},
    /* 14 */ {"GetDriverInfo", GetDriverInfo, false, true},
    /* 15 */ {"SerialReconfigure", SerialReconfigure, true, true},
};

}  // namespace

// Code 8 finds an entry whose run is null and gets null back; code 16 or -1 is refused before any
// indexing.
const Command* FindCommand(int32_t code) {
  if (code < 0 || code >= kCodeLimit || kCommands[code].run == nullptr) return nullptr;
  return &kCommands[code];
}

}  // namespace orndal
