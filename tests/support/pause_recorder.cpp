/*
 * Defines orndal::Pause to append each requested length to a static list instead of sleeping.
 */
#include "pause_recorder.h"

#include "platform/os/pause.h"

namespace pause_recorder {

std::vector<uint32_t>& Pauses() {
  static std::vector<uint32_t> pauses;
  return pauses;
}

}  // namespace pause_recorder

namespace orndal {

void Pause(uint32_t milliseconds) { pause_recorder::Pauses().push_back(milliseconds); }

}  // namespace orndal
