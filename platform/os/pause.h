// The pause between transfer attempts. The platform provides it; the tests
// substitute one that records the pauses instead of sleeping.
#pragma once

#include <cstdint>

namespace orndal {

void Pause(uint32_t milliseconds);

}  // namespace orndal
