// The operations that VpiMain reaches, by command code.
#pragma once

#include <cstdint>

#include "driver/records/host_records.h"

namespace orndal {

struct Command {
  const char* name;
  Operation run;
  bool readsContext;
  bool readsParams;
};

// The command for a code, or null for a code without an operation.
const Command* FindCommand(int32_t code);

}  // namespace orndal
