// Placeholder until the serial line commands land: every command fails.
#include "serial/serial_commands.h"

namespace orndal {

int32_t SerialClose(VpiRequest*) { return 2; }
int32_t SerialOpen(VpiRequest*) { return 2; }
int32_t SerialReconfigure(VpiRequest*) { return 2; }

}  // namespace orndal
