// orndal: the command-line host of the ORNDAL driver.
#include "tools/orndal/cli.h"
#include "tools/orndal/host/host_platform.h"
#include "tools/orndal/host/interrupt.h"

int main(int argc, char** argv) {
  orndal::tool::UseUtf8Console();
  // Before any thread starts: every thread then leaves Ctrl-C to the watcher.
  orndal::tool::WatchForInterrupt();
  return orndal::tool::RunCommandLine(argc, argv);
}
