// The driver library as a host loads it (liborndal32 with the real HEI
// library) against simulated PLCs on loopback.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/records/host_records.h"
#include "driver_instance.h"
#include "eventually.h"
#include "log_capture.h"
#include "driver/link/connections.h"
#include "sim/simulator.h"
#include "stations_test.h"
#include "work_dir.h"

namespace e2e {

using test_support::OpenDescriptorCount;

// One driver instance: its context storage and the commands a host sends.
using Instance = test_support::DriverInstance;

// An address that was free a moment ago: no module answers there.
inline dl205sim::Address UnservedAddress() {
  dl205sim::Simulator probe;
  std::string error;
  EXPECT_TRUE(probe.StartOnFreeAddresses(1, {}, &error, dl205sim::Address{{127, 0, 31, 2}})) << error;
  return probe.station(0).address();
}

// Stations on free loopback addresses (127.0.30.x) and a station file that
// names them as stations 1, 2, ... in a fresh current directory.
class E2eTest : public test_support::StationsTest {
 protected:
  E2eTest() : StationsTest(dl205sim::Address{{127, 0, 30, 2}}) {}

  void WriteStationFile(int32_t vpiNumber, const std::vector<dl205sim::Address>& stations) {
    std::vector<std::string> hosts;
    for (const dl205sim::Address& station : stations) hosts.push_back(station.HostString());
    test_support::WriteStationFile(workDir_.path(), vpiNumber, hosts);
  }

  std::vector<dl205sim::Address> Served() {
    std::vector<dl205sim::Address> addresses;
    for (size_t i = 0; i < simulator_.size(); ++i) {
      addresses.push_back(simulator_.station(i).address());
    }
    return addresses;
  }

  ScopedWorkDir workDir_;
  LogCapture messages_;
};

}  // namespace e2e
