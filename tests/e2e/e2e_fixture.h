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
#include "eventually.h"
#include "driver/link/connections.h"
#include "sim/simulator.h"
#include "orndal/talmex.h"
#include "work_dir.h"

extern "C" int32_t VpiMain(orndal::VpiRequest* request);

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
class Instance {
 public:
  explicit Instance(int32_t vpiNumber) : vpiNumber_(vpiNumber) {}

  int32_t Call(int32_t command, void* params) {
    orndal::VpiRequest request{};
    request.context = &context_;
    request.command = command;
    request.vpiNumber = vpiNumber_;
    request.params = params;
    return VpiMain(&request);
  }

  int32_t Init(uint16_t deviceTimeout = 50) {
    orndal::InitParams params{};
    params.commsEnabled = 1;
    params.deviceTimeout = deviceTimeout;
    return Call(ORNDAL_CMD_INIT, &params);
  }
  int32_t WarmStart(int32_t station) {
    orndal::WarmStartParams params{station};
    return Call(ORNDAL_CMD_WARM_START, &params);
  }
  int32_t Shutdown() { return Call(ORNDAL_CMD_SHUTDOWN, nullptr); }

  // ParseGate (itemCount 0) or ParseBlock; fills `gate` with what came back.
  int32_t Parse(const char* text, int32_t dataType, int32_t itemCount, orndal::GateAddress* gate) {
    *gate = orndal::GateAddress{};
    gate->text = text;
    gate->dataType = dataType;
    gate->itemCount = itemCount;
    return Call(itemCount == 0 ? ORNDAL_CMD_PARSE_GATE : ORNDAL_CMD_PARSE_BLOCK, gate);
  }

  int32_t Transfer(int32_t command, const char* text, const orndal::GateAddress& gate,
                   int32_t dataType, int32_t itemCount, uint16_t* values) {
    orndal::TransferBlock block{};
    block.text = text;
    block.station = gate.station;
    block.area = gate.area;
    block.address = gate.address;
    block.dataType = dataType;
    block.itemCount = itemCount;
    block.values = values;
    return Call(command, &block);
  }

  orndal::DriverContext& context() { return context_; }

 private:
  int32_t vpiNumber_;
  orndal::DriverContext context_{};
};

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
  void StartStations(size_t count, const dl205sim::Faults& faults = {}) {
    std::string error;
    ASSERT_TRUE(simulator_.StartOnFreeAddresses(count, faults, &error,
                                                dl205sim::Address{{127, 0, 30, 2}}))
        << error;
  }

  void WriteStationFile(int32_t vpiNumber, const std::vector<dl205sim::Address>& stations) {
    std::string content;
    char line[64];
    for (size_t i = 0; i < stations.size(); ++i) {
      std::snprintf(line, sizeof line, "%02zu=%s\n", i + 1, stations[i].HostString().c_str());
      content += line;
    }
    char name[32];
    std::snprintf(name, sizeof name, "ornDAL%.2d.int", vpiNumber);
    workDir_.Write(name, content);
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
