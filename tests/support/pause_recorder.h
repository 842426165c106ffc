// The pause seam for tests: records each pause instead of sleeping.
#pragma once

#include <cstdint>
#include <vector>

namespace pause_recorder {

std::vector<uint32_t>& Pauses();

}  // namespace pause_recorder
