/*
 * Waits the given number of milliseconds with the Win32 Sleep call.
 */
#include "platform/os/pause.h"

#include <windows.h>

namespace orndal {

void Pause(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace orndal
