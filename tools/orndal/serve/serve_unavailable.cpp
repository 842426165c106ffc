// Builds without an HTTP server library (the Windows build: Debian ships
// cpp-httplib compiled for Linux only) keep the command and say so.
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/output/output.h"
#include "tools/orndal/serve/serve.h"

namespace orndal::tool {

int RunServe(std::string_view, const SessionSettings&, const ServeOptions&) {
  return Fail(kExitSetupFailed,
              "'orndal serve' is not in this build of orndal: it was built without an HTTP server library "
              "(the Windows build has none). Run 'orndal serve' on Linux, or use 'orndal poll' here");
}

}  // namespace orndal::tool
