// orndal serve run as a child process next to stations simulated in the test
// process, and plain HTTP requests to it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "child_process.h"
#include "eventually.h"
#include "tool_harness.h"

namespace orndal_serve_test {

using test_support::ChildProcess;
using test_support::WaitUntil;

struct RunningServe {
  std::unique_ptr<ChildProcess> process;
  std::string url;    // the first line it printed
  std::string host;   // "127.0.0.1"
  int port = 0;
  std::string token;

  std::string Authority() const { return host + ":" + std::to_string(port); }
  std::string Origin() const { return "http://" + Authority(); }
  // A client of this server, with generous time-outs.
  std::unique_ptr<httplib::Client> Client() const;
};

class ServeTest : public orndal_tool_test::ToolTest {
 protected:
  void SetUp() override { StartStations(1); }

  // Starts `orndal serve` with --listen 127.0.0.1:0 and a --station
  // NN=ADDRESS for each simulated station, then `arguments` (the gates after
  // those options); fails the test when no address line comes.
  RunningServe StartServe(std::vector<std::string> arguments);
};

}  // namespace orndal_serve_test
