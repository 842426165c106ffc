// A test with DL 205 stations simulated in the test process, on the first free
// loopback addresses from a group's own starting address upward, so that
// groups of tests running at the same time do not meet.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/simulator.h"

namespace test_support {

class StationsTest : public ::testing::Test {
 protected:
  explicit StationsTest(const dl205sim::Address& first) : first_(first) {}

  // A `seed` other than 0 seeds the faults: the same draws for the same requests at every run.
  void StartStations(size_t count, const dl205sim::Faults& faults = {}, uint32_t seed = 0) {
    std::string error;
    ASSERT_TRUE(simulator_.StartOnFreeAddresses(count, faults, &error, first_, seed)) << error;
  }

  dl205sim::Simulator simulator_;

 private:
  dl205sim::Address first_;
};

}  // namespace test_support
