// The operations that VpiMain reaches, by command code.
#pragma once

#include <cstdint>

#include "driver/vpi_request.h"

namespace orndal {

enum CommandCode : int32_t {
  kInit = 1,
  kWarmStart = 2,
  kParseGate = 3,
  kParseBlock = 4,
  kRead = 5,
  kReadAlias = 6,
  kWrite = 7,
  kWriteAlias = 10,
  kShutdown = 11,
  kSerialClose = 12,
  kSerialOpen = 13,
  kGetDriverInfo = 14,
  kSerialReconfigure = 15,
};

struct Command {
  const char* name;
  Operation run;
  bool readsContext;
  bool readsParams;
};

// The command for a code, or null for a code without an operation.
const Command* FindCommand(int32_t code);

}  // namespace orndal
