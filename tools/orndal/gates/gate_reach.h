// Gates that the driver accepts but whose request reaches memory that is not
// their own: a block that runs past its area's highest element, and a timer
// gate above the T bytes, which lie in CT's bytes and then in bytes that no
// area names. The driver serves both as asked (hosts may rely on it); the tool
// says where they reach.
#pragma once

#include <string>

#include "tools/orndal/gates/gate_text.h"

namespace orndal::tool {

// "orndal: warning: 01Y1770 with 16 items reaches past Y1777, the highest Y
// element, into C0 to C7" (no line feed), or empty when the gate stays in its
// own area. Worked out from the memory-area table: each area's CCM data type,
// the CCM address of its element 0 and its highest element.
std::string OtherMemoryWarning(const Gate& gate);

}  // namespace orndal::tool
