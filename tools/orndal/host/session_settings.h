// What a session is set up with: the driver instance and where its station
// file is, the driver to load, the device time-out, how much of the driver's
// talk to show, and the traffic trace. The command line fills it from the
// options that commands share; other front ends fill it as they like.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/orndal/host/message_log.h"
#include "tools/orndal/host/station_source.h"
#include "tools/orndal/host/traffic_trace.h"

namespace orndal::tool {

struct SessionSettings {
  int32_t vpi = 1;
  std::string directory = ".";
  bool directoryGiven = false;
  std::vector<StationEntry> stations;  // a private station file of these instead of the one in `directory`
  std::string driver;                  // empty: the driver beside the tool
  uint16_t deviceTimeout = 200;        // milliseconds, passed at Init
  Verbosity verbosity = Verbosity::kNormal;
  TrafficTraceOptions traffic;         // --trace, --pcap FILE
};

}  // namespace orndal::tool
