// Every diagnostic goes to the host's log function `err`, imported from its
// support library (TALMEX). Hosts filter on the two levels and on the texts.
#pragma once

#include "orndal/talmex.h"

namespace orndal {

inline constexpr int kLogDetail = 8;  // per request and per connection
inline constexpr int kLogEvent = 32;  // everything else

}  // namespace orndal
