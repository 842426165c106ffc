// The driver library as a host loads it (liborndal32 with the real HEI
// library) against simulated PLCs on loopback.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/records/host_records.h"
#include "driver_instance.h"
#include "eventually.h"
#include "driver/link/connections.h"
#include "sim/simulator.h"
#include "orndal/talmex.h"
#include "work_dir.h"

namespace e2e {

using test_support::OpenDescriptorCount;

// The driver's messages, kept with a lock: instances may log from several threads.
class Messages {
 public:
  Messages() { TalmexSetSink(&Messages::Receive, this); }
  ~Messages() { TalmexSetSink(nullptr, nullptr); }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  size_t Count(const std::string& part) const {
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = 0;
    for (const std::string& line : lines_) {
      count += line.find(part) != std::string::npos;
    }
    return count;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
  }

 private:
  static void Receive(int, const char* text, void* user) {
    auto* self = static_cast<Messages*>(user);
    std::lock_guard<std::mutex> guard(self->lock_);
    self->lines_.push_back(text);
  }
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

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
class E2eTest : public ::testing::Test {
 protected:
  // A `seed` other than 0 seeds the faults: the same draws for the same requests at every run.
  void StartStations(size_t count, const dl205sim::Faults& faults = {}, uint32_t seed = 0) {
    std::string error;
    ASSERT_TRUE(simulator_.StartOnFreeAddresses(count, faults, &error,
                                                dl205sim::Address{{127, 0, 30, 2}}, seed))
        << error;
  }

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
  Messages messages_;
  dl205sim::Simulator simulator_;
};

}  // namespace e2e
