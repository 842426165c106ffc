// Many driver instances on their own threads, against stations that lose a
// fifth of the datagrams and duplicate and delay others: thousands of mixed
// transfers, every one of them correct in the host and in the PLC.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "e2e_fixture.h"

namespace {

using dl205sim::Area;
using e2e::E2eTest;
using e2e::Instance;

constexpr int kInstances = 12;
constexpr int kRounds = 120;
constexpr int kStations = 4;
constexpr uint32_t kWords = 16;  // each instance's V words, also one block
constexpr uint32_t kBits = 64;   // each instance's C bits, also one block

// What one instance works on: its own V words and C bits on one station, so
// that no two instances touch the same byte.
struct Region {
  int32_t vpi;
  int station;  // 1-based, as in the gate texts
  uint32_t firstWord;
  uint32_t firstBit;
  std::vector<std::string> wordTexts, bitTexts;
  std::string wordBlockText, bitBlockText;
  std::vector<orndal::GateAddress> wordGates, bitGates;
  orndal::GateAddress wordBlock{}, bitBlock{};
};

std::string Text(int station, const char* letters, uint32_t element, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%s%0*o", station, letters, digits, element);
  return text;
}

TEST_F(E2eTest, LossyNetworkNeverPutsAWrongValueAnywhere) {
  dl205sim::Faults lossy;
  lossy.dropRequests = 0.1;
  lossy.dropReplies = 0.1;
  lossy.duplicateReplies = 0.2;
  lossy.delayShare = 0.2;
  lossy.delayMinMs = 10;
  lossy.delayMaxMs = 90;  // beyond the 50 ms time-out for many
  StartStations(kStations, lossy, 2026);
  // The loss that must happen, not left to chance: station 1 ignores its
  // first 12 requests, 4 for each of its 3 instances, in whatever order they
  // come. One instance sends at least 4 of them, the 4 sends of its first
  // attempt, which times out: nothing was served there before, so no late
  // reply can answer it. The 20 attempts of a transfer are far from spent.
  dl205sim::Faults lossyAtFirstSilent = lossy;
  lossyAtFirstSilent.silentRequests = 4 * (kInstances / kStations);
  simulator_.station(0).SetFaults(lossyAtFirstSilent);

  // Parsing stays on this thread: the parse commands share one flag across instances.
  std::vector<Region> regions(kInstances);
  for (int k = 0; k < kInstances; ++k) {
    Region& r = regions[k];
    r.vpi = 11 + k;
    r.station = k % kStations + 1;
    r.firstWord = 0100 + k * 0100;
    r.firstBit = 01000 + k * kBits;
    WriteStationFile(r.vpi, Served());
    Instance parser(r.vpi);
    ASSERT_EQ(parser.Init(), 0);
    for (uint32_t i = 0; i < kWords; ++i) {
      r.wordTexts.push_back(Text(r.station, "V", r.firstWord + i, 5));
      r.wordGates.emplace_back();
      ASSERT_EQ(parser.Parse(r.wordTexts.back().c_str(), 1, 0, &r.wordGates.back()), 0);
    }
    for (uint32_t i = 0; i < kBits; ++i) {
      r.bitTexts.push_back(Text(r.station, "C", r.firstBit + i, 4));
      r.bitGates.emplace_back();
      ASSERT_EQ(parser.Parse(r.bitTexts.back().c_str(), 6, 0, &r.bitGates.back()), 0);
    }
    r.wordBlockText = r.wordTexts[0];
    r.bitBlockText = r.bitTexts[0];
    ASSERT_EQ(parser.Parse(r.wordBlockText.c_str(), 1, kWords, &r.wordBlock), 0);
    ASSERT_EQ(parser.Parse(r.bitBlockText.c_str(), 6, kBits, &r.bitBlock), 0);
    ASSERT_EQ(parser.Shutdown(), 0);
  }
  messages_.clear();

  std::vector<std::vector<std::string>> problems(kInstances);
  std::vector<int> transfers(kInstances, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < kInstances; ++k) {
    threads.emplace_back([&, k] {
      const Region& r = regions[k];
      dl205sim::Station& plc = simulator_.station(r.station - 1);
      std::vector<std::string>& trouble = problems[k];
      auto check = [&](bool ok, const std::string& what) {
        if (!ok && trouble.size() < 10) {
          trouble.push_back("instance " + std::to_string(r.vpi) + ": " + what);
        }
      };
      Instance driver(r.vpi);
      check(driver.Init() == 0, "Init");
      std::vector<uint16_t> words(kWords, 0), bits(kBits, 0);  // what the PLC must hold
      std::mt19937 random(k + 1);
      auto run = [&](int32_t command, const std::string& text, const orndal::GateAddress& gate,
                     int32_t dataType, int32_t count, uint16_t* values) {
        ++transfers[k];
        const int32_t result = driver.Transfer(command, text.c_str(), gate, dataType, count, values);
        check(result == 0, text + " command " + std::to_string(command) + " result " +
                               std::to_string(result));
      };
      for (int round = 0; round < kRounds; ++round) {
        switch (random() % 5) {
          case 0: {  // one word, written then read back
            const uint32_t i = random() % kWords;
            uint16_t out[2] = {0, static_cast<uint16_t>(random())};
            run(ORNDAL_CMD_WRITE, r.wordTexts[i], r.wordGates[i], 1, 1, out);
            words[i] = out[1];
            uint16_t in[2] = {0, 0};
            run(ORNDAL_CMD_READ, r.wordTexts[i], r.wordGates[i], 1, 1, in);
            check(in[1] == words[i], r.wordTexts[i] + " read back");
            break;
          }
          case 1: {  // the word block
            std::vector<uint16_t> out(kWords);
            for (uint16_t& w : out) {
              w = static_cast<uint16_t>(random());
            }
            run(ORNDAL_CMD_WRITE_ALT, r.wordBlockText, r.wordBlock, 1, kWords, out.data());
            words = out;
            std::vector<uint16_t> in(kWords, 0);
            run(ORNDAL_CMD_READ_ALT, r.wordBlockText, r.wordBlock, 1, kWords, in.data());
            check(in == words, r.wordBlockText + " block read back");
            break;
          }
          case 2: {  // one bit, read-modify-write by the driver
            const uint32_t i = random() % kBits;
            uint16_t out[2] = {0, static_cast<uint16_t>(random() % 2)};
            run(ORNDAL_CMD_WRITE, r.bitTexts[i], r.bitGates[i], 6, 1, out);
            bits[i] = out[1];
            break;
          }
          case 3: {  // the bit block
            std::vector<uint16_t> out(kBits);
            for (uint16_t& b : out) {
              b = static_cast<uint16_t>(random() % 2);
            }
            run(ORNDAL_CMD_WRITE, r.bitBlockText, r.bitBlock, 6, kBits, out.data());
            bits = out;
            std::vector<uint16_t> in(kBits, 7);
            run(ORNDAL_CMD_READ, r.bitBlockText, r.bitBlock, 6, kBits, in.data());
            check(in == bits, r.bitBlockText + " block read back");
            break;
          }
          default: {  // one bit, read
            const uint32_t i = random() % kBits;
            uint16_t in[2] = {0, 7};
            run(ORNDAL_CMD_READ, r.bitTexts[i], r.bitGates[i], 6, 1, in);
            check(in[1] == bits[i], r.bitTexts[i] + " read");
            break;
          }
        }
        // The PLC holds exactly what the host wrote: no stale pre-read went back.
        for (uint32_t i = 0; i < kWords; ++i) {
          check(plc.ReadElement(Area::kV, r.firstWord + i) == words[i], r.wordTexts[i] + " in PLC");
        }
        for (uint32_t i = 0; i < kBits; ++i) {
          check(plc.ReadElement(Area::kC, r.firstBit + i) == bits[i], r.bitTexts[i] + " in PLC");
        }
      }
      check(driver.Shutdown() == 0, "Shutdown");
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const auto& trouble : problems) {
    for (const std::string& problem : trouble) {
      ADD_FAILURE() << problem;
    }
  }
  int total = 0;
  uint64_t duplicated = 0, delayed = 0, dropped = 0;
  for (int k = 0; k < kInstances; ++k) {
    total += transfers[k];
  }
  for (int s = 0; s < kStations; ++s) {
    const dl205sim::StationStats stats = simulator_.station(s).stats();
    duplicated += stats.duplicated;
    delayed += stats.delayed;
    dropped += stats.droppedRequests + stats.droppedReplies;
  }
  EXPECT_GT(total, 2000);
  EXPECT_GT(dropped, 200u);
  EXPECT_GT(duplicated, 200u);
  EXPECT_GT(delayed, 200u);
  EXPECT_GT(messages_.count("Timeout error"), 0u) << "attempts did fail and were retried";
  EXPECT_GE(simulator_.station(0).stats().droppedRequests, 12u);
  std::cout << total << " transfers; " << dropped << " datagrams dropped, " << duplicated
            << " duplicated, " << delayed << " delayed; "
            << messages_.count("Timeout error") << " attempts timed out\n";
}

}  // namespace
