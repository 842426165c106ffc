// The library's only export: the host reaches every operation through it.
#include "driver/entry/command_table.h"
#include "driver/shared/host_log.h"
#include "driver/shared/messages.h"

using namespace orndal;

// The checks run in order: the request itself, the command code, then the context and params that
// the command's flags require. Each refusal is logged and returns kFailed, so no operation ever
// runs with a missing record it reads.
extern "C" int32_t ORNDAL_CALL VpiMain(VpiRequest* request) {
  if (request == nullptr) {
    err(kLogEvent, messages::kNoRequest);
    return kFailed;
  }
  const Command* command = FindCommand(request->command);
  if (command == nullptr) {
    err(kLogEvent, messages::kUnknownCommand, request->command);
    return kFailed;
  }
  // GetDriverInfo does not read the context, so the host may call it before any context exists.
  if (command->readsContext && request->context == nullptr) {
    err(kLogEvent, messages::kNoContext, command->name);
    return kFailed;
  }
  if (command->readsParams && request->params == nullptr) {
    err(kLogEvent, messages::kNoParams, command->name);
    return kFailed;
  }
  return command->run(request);
}
