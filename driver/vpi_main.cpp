// The library's only export: the host reaches every operation through it.
#include "driver/command_table.h"
#include "driver/export.h"
#include "driver/host_log.h"

using namespace orndal;

extern "C" ORNDAL_EXPORT int32_t VpiMain(VpiRequest* request) {
  // The checks run in order: no request, an unknown command, then a missing context or params only
  // when the command's entry says it reads them. This lets GetDriverInfo pass a null context. Each
  // refusal logs at event level and returns kRefused without running anything.
  if (request == nullptr) {
    err(kLogEvent, "ORNDAL: Request refused: no request record");
    return kRefused;
  }
  const Command* command = FindCommand(request->command);
  if (command == nullptr) {
    err(kLogEvent, "ORNDAL: Request refused: command %d is not known", request->command);
    return kRefused;
  }
  if (command->readsContext && request->context == nullptr) {
    err(kLogEvent, "ORNDAL: %s refused: no driver context", command->name);
    return kRefused;
  }
  if (command->readsParams && request->params == nullptr) {
    err(kLogEvent, "ORNDAL: %s refused: no parameter record", command->name);
    return kRefused;
  }
  // The command's own result is returned unchanged.
  return command->run(request);
}
