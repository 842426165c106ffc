// `orndal serve`: poll gates and show them on a page in the browser. Built
// where the HTTP server library is (serve/serve.cpp); elsewhere the command
// says that this build has no server (serve/serve_unavailable.cpp).
#pragma once

#include "tools/orndal/cli.h"

namespace orndal::tool {

int RunServe(Invocation& invocation);

}  // namespace orndal::tool
