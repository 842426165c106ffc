// Two driver instances in one process, each with its own context and station
// file: whatever one instance's host sends, the other keeps reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "e2e_fixture.h"

namespace {

using e2e::E2eTest;
using e2e::Instance;

// Data type 1, the one this test passes to Parse and Transfer for a single V word.
constexpr int32_t kWord = 1;

// Goes through the raw Init command rather than Instance::Init, so that comms can be switched off;
// every other InitParams field stays zeroed.
int32_t InitWithoutComms(Instance& instance) {
  orndal::InitParams params{};
  params.commsEnabled = 0;
  return instance.Call(ORNDAL_CMD_INIT, &params);
}

struct Sequence {
  const char* name;
  // What instance A's host sends after a successful Init and Shutdown.
  std::function<void(Instance& a, ScopedWorkDir& workDir)> rest;
};

// Each sequence runs after A has already been shut down once, so its first Shutdown is always an
// extra one.
const Sequence kSequences[] = {
    {"second Shutdown", [](Instance& a, ScopedWorkDir&) { EXPECT_EQ(a.Shutdown(), 0); }},
    {"Init without comms, Shutdown",
     [](Instance& a, ScopedWorkDir&) {
       EXPECT_EQ(InitWithoutComms(a), 0);
       EXPECT_EQ(a.Shutdown(), 0);
     }},
    {"Init without station file, Shutdown",
     [](Instance& a, ScopedWorkDir& workDir) {
       // Only instance 1's station file is removed, so A's Init returns 2 while B keeps its own
       // file.
       std::filesystem::remove(workDir.path() / "ornDAL01.int");
       EXPECT_EQ(a.Init(), 2);
       EXPECT_EQ(a.Shutdown(), 0);
     }},
};

// Lets gtest print a Sequence by its name instead of by its raw bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

class TwoInstances : public E2eTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(TwoInstances, ExtraShutdownOfOneLeavesTheOtherReading) {
  StartStations(1);
  dl205sim::Station& station = simulator_.station(0);
  WriteStationFile(1, Served());
  WriteStationFile(2, Served());
  Instance a(1), b(2);
  ASSERT_EQ(a.Init(), 0);
  ASSERT_EQ(b.Init(), 0);
  orndal::GateAddress gate;
  ASSERT_EQ(b.Parse("01V02000", kWord, 0, &gate), 0);

  ASSERT_EQ(a.Shutdown(), 0);
  GetParam().rest(a, workDir_);

  // Three distinct values, so a read that returned an earlier or stale word would fail the check.
  for (uint16_t value : {0x1111, 0x2222, 0x3333}) {
    station.WriteWord(1024 + 1, value);
    // The read word lands in values[1], as the check below shows.
    uint16_t values[2] = {0, 0};
    ASSERT_EQ(b.Transfer(ORNDAL_CMD_READ, "01V02000", gate, kWord, 1, values), 0)
        << "instance B after A's " << GetParam().name;
    EXPECT_EQ(values[1], value);
  }
  EXPECT_EQ(messages_.count("Failed"), 0u) << "no attempt of B's failed";
  EXPECT_EQ(b.Shutdown(), 0);
}

INSTANTIATE_TEST_SUITE_P(AfterAShutdown, TwoInstances, ::testing::ValuesIn(kSequences),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "Init
                           // without comms, Shutdown" becomes "Init_without_comms__Shutdown".
                           std::string name = info.param.name;
                           for (char& c : name) {
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

}  // namespace
