// Opening and closing the library, transports and devices: counting, reuse of
// what a zero-filled record owned, several instances on several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <shared_mutex>
#include <thread>

#include "hei_fixture.h"

namespace {

using hei_test::HeiTest;

// What a driver instance keeps: one transport and a device per station.
struct Instance {
  HeiTransport transport{};
  HeiDevice devices[3]{};

  // The way the driver's Init does it: zero the records (whatever they held)
  // and open everything, without closing first.
  void Init(const std::vector<dl205sim::Address>& stations) {
    std::memset(&transport, 0, sizeof transport);
    std::memset(devices, 0, sizeof devices);
    ASSERT_EQ(HEIOpen(2), HEI_OK);
    hei_test::PrepareTransport(transport);
    ASSERT_EQ(HEIOpenTransport(&transport, 2, 0), HEI_OK);
    for (size_t i = 0; i < stations.size() && i < 3; ++i) {
      ASSERT_EQ(hei_test::OpenDevice(transport, devices[i], stations[i], 200, 3), HEI_OK);
    }
  }

  void Shutdown() {
    for (HeiDevice& device : devices) {
      EXPECT_EQ(HEICloseDevice(&device), HEI_OK);
    }
    HEICloseTransport(&transport);
    HEIClose();
  }
};

std::vector<dl205sim::Address> Addresses(dl205sim::Simulator& simulator) {
  std::vector<dl205sim::Address> addresses;
  for (size_t i = 0; i < simulator.size(); ++i) {
    addresses.push_back(simulator.station(i).address());
  }
  return addresses;
}

TEST(Lifecycle, ThousandReInitsKeepTheDescriptorCountFlat) {
  dl205sim::Simulator simulator;
  std::string error;
  ASSERT_TRUE(simulator.StartOnFreeAddresses(3, {}, &error, dl205sim::Address{{127, 0, 14, 2}}))
      << error;
  const auto stations = Addresses(simulator);
  Instance instance;
  instance.Init(stations);
  const size_t baseline = hei_test::OpenDescriptorCount();

  for (int i = 0; i < 1000; ++i) {
    instance.Init(stations);
    if (i % 100 == 0) {
      uint8_t word[2] = {static_cast<uint8_t>(i), 0};
      ASSERT_EQ(HEICCMRequest(&instance.devices[i / 100 % 3], 1, 0x31, 1, 2, word), HEI_OK);
    }
  }
  EXPECT_EQ(hei_test::OpenDescriptorCount(), baseline);

  uint8_t word[2] = {};
  ASSERT_EQ(HEICCMRequest(&instance.devices[0], 0, 0x31, 1, 2, word), HEI_OK);
  EXPECT_EQ(word[0], 900 % 256);
  // The 1001 opens are balanced by as many closes.
  instance.Shutdown();
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(HEIClose(), HEI_OK);
  }
  EXPECT_EQ(HEIClose(), HEI_NOT_OPEN);
  EXPECT_EQ(hei_test::OpenDescriptorCount(), baseline - 1);
}

TEST(Lifecycle, OpensAndClosesAreCounted) {
  dl205sim::Simulator simulator;
  std::string error;
  ASSERT_TRUE(simulator.StartOnFreeAddresses(1, {}, &error, dl205sim::Address{{127, 0, 14, 20}}))
      << error;
  EXPECT_EQ(HEIClose(), HEI_NOT_OPEN);

  HeiTransport transport;
  hei_test::PrepareTransport(transport);
  EXPECT_EQ(HEIOpenTransport(&transport, 2, 0), HEI_NOT_OPEN);

  // Two instances open the library; the first to shut down leaves it open.
  ASSERT_EQ(HEIOpen(2), HEI_OK);
  ASSERT_EQ(HEIOpen(2), HEI_OK);
  hei_test::PrepareTransport(transport);
  ASSERT_EQ(HEIOpenTransport(&transport, 2, 0), HEI_OK);
  HeiDevice device;
  ASSERT_EQ(hei_test::OpenDevice(transport, device, simulator.station(0).address(), 200, 3), HEI_OK);
  uint8_t word[2] = {};
  ASSERT_EQ(HEIClose(), HEI_OK);
  EXPECT_EQ(HEICCMRequest(&device, 0, 0x31, 1, 2, word), HEI_OK);

  // The last close leaves the count at 0 and no lower; opening a transport
  // needs the library open again.
  ASSERT_EQ(HEIClose(), HEI_OK);
  EXPECT_EQ(HEIClose(), HEI_NOT_OPEN);
  HeiTransport late;
  hei_test::PrepareTransport(late);
  EXPECT_EQ(HEIOpenTransport(&late, 2, 0), HEI_NOT_OPEN);
  ASSERT_EQ(HEIOpen(2), HEI_OK);
  EXPECT_EQ(HEIOpenTransport(&late, 2, 0), HEI_OK);
  EXPECT_EQ(HEICloseTransport(&late), HEI_OK);
  EXPECT_EQ(HEIClose(), HEI_OK);
  EXPECT_EQ(HEICloseTransport(&transport), HEI_OK);
}

// Instance A closes the library more often than it opened it (a second
// Shutdown): however often, B's transport stays open and B keeps reading
// until B closes its own transport, which releases its socket.
TEST(Lifecycle, ExtraClosesNeverCloseAnotherCallersTransport) {
  dl205sim::Simulator simulator;
  std::string error;
  ASSERT_TRUE(simulator.StartOnFreeAddresses(1, {}, &error, dl205sim::Address{{127, 0, 14, 30}}))
      << error;
  simulator.station(0).WriteWord(7, 0x4B1D);
  const size_t before = hei_test::OpenDescriptorCount();
  Instance a, b;
  a.Init({simulator.station(0).address()});
  b.Init({simulator.station(0).address()});
  a.Shutdown();
  for (int extra = 0; extra < 3; ++extra) {
    HEICloseDevice(&a.devices[0]);
    HEICloseTransport(&a.transport);
    const int closed = HEIClose();
    EXPECT_EQ(closed, extra == 0 ? HEI_OK : HEI_NOT_OPEN) << "extra close " << extra;
    uint8_t word[2] = {};
    ASSERT_EQ(HEICCMRequest(&b.devices[0], 0, 0x31, 7, 2, word), HEI_OK) << "extra close " << extra;
    EXPECT_EQ(word[0] | word[1] << 8, 0x4B1D);
  }
  EXPECT_EQ(hei_test::OpenDescriptorCount(), before + 1) << "B's socket, and only it";
  b.Shutdown();
  EXPECT_EQ(hei_test::OpenDescriptorCount(), before);
}

TEST_F(HeiTest, TransportRecordsAreChecked) {
  HeiTransport other;
  hei_test::PrepareTransport(other);
  other.protocol = 3;
  EXPECT_EQ(HEIOpenTransport(&other, 2, 0), HEI_UNSUPPORTED_TRANSPORT);
  hei_test::PrepareTransport(other);
  other.transportKind = 4;
  EXPECT_EQ(HEIOpenTransport(&other, 2, 0), HEI_UNSUPPORTED_TRANSPORT);
  EXPECT_EQ(HEIOpenTransport(nullptr, 2, 0), HEI_INVALID_REQUEST);

  HeiDevice device;
  hei_test::PrepareDevice(device, {127, 0, 10, 2});
  EXPECT_EQ(HEIOpenDevice(&other, &device, 2, 50, 3, 0), HEI_TRANSPORT_NOT_OPEN);
  EXPECT_EQ(HEIOpenDevice(&transport_, &device, 2, 0, 3, 0), HEI_INVALID_REQUEST);
  EXPECT_EQ(HEIOpenDevice(&transport_, &device, 2, 50, 3, 1), HEI_INVALID_REQUEST);
  EXPECT_EQ(HEIOpenDevice(&transport_, nullptr, 2, 50, 3, 0), HEI_INVALID_REQUEST);

  HeiDevice noFamily;
  hei_test::PrepareDevice(noFamily, {127, 0, 10, 2});
  reinterpret_cast<uint8_t*>(&noFamily)[0] = 0;
  EXPECT_EQ(HEIOpenDevice(&transport_, &noFamily, 2, 50, 3, 0), HEI_ADDRESS_NOT_INITIALISED);
  HeiDevice noPort;
  hei_test::PrepareDevice(noPort, {127, 0, 10, 2}, 0);
  EXPECT_EQ(HEIOpenDevice(&transport_, &noPort, 2, 50, 3, 0), HEI_ADDRESS_NOT_INITIALISED);

  // A device opened on a transport that has since been closed finds no socket.
  ASSERT_EQ(HEIOpenDevice(&transport_, &device, 2, 50, 3, 0), HEI_OK);
  ASSERT_EQ(HEICloseTransport(&transport_), HEI_OK);
  uint8_t word[2] = {};
  EXPECT_EQ(HEICCMRequest(&device, 0, 0x31, 1, 2, word), HEI_TRANSPORT_NOT_OPEN);
  EXPECT_EQ(HEICloseTransport(&transport_), HEI_TRANSPORT_NOT_OPEN);
}

TEST_F(HeiTest, ZeroFilledOpenTransportIsStillClosedByItsRecord) {
  const size_t open = hei_test::OpenDescriptorCount();
  std::memset(&transport_, 0, sizeof transport_);
  EXPECT_EQ(HEICloseTransport(&transport_), HEI_OK);
  EXPECT_EQ(hei_test::OpenDescriptorCount(), open - 1);
}

// Records sit wherever the host's storage puts them, at odd offsets too.
TEST_F(HeiTest, RecordsAtOddOffsetsWork) {
  StartStations(1);
  simulator_.station(0).WriteWord(3, 0xBEEF);
  alignas(8) uint8_t storage[1 + sizeof(HeiTransport) + sizeof(HeiDevice)] = {};
  auto* transport = reinterpret_cast<HeiTransport*>(storage + 1);
  auto* device = reinterpret_cast<HeiDevice*>(storage + 1 + sizeof(HeiTransport));
  hei_test::PrepareTransport(*transport);
  ASSERT_EQ(HEIOpenTransport(transport, 2, 0), HEI_OK);
  ASSERT_EQ(hei_test::OpenDevice(*transport, *device, simulator_.station(0).address(), 200, 3),
            HEI_OK);
  uint8_t word[2] = {};
  ASSERT_EQ(HEICCMRequest(device, 0, 0x31, 3, 2, word), HEI_OK);
  EXPECT_EQ(word[0] | word[1] << 8, 0xBEEF);
  EXPECT_EQ(HEICloseTransport(transport), HEI_OK);
}

// Instances on their own threads, each with its own transport and stations,
// and two threads sharing one transport: every value read is the one written.
TEST(Lifecycle, InstancesOnSeveralThreadsKeepTheirValuesApart) {
  dl205sim::Simulator simulator;
  std::string error;
  ASSERT_TRUE(simulator.StartOnFreeAddresses(4, {}, &error, dl205sim::Address{{127, 0, 14, 40}}))
      << error;
  const auto stations = Addresses(simulator);
  ASSERT_EQ(HEIOpen(2), HEI_OK);
  HeiTransport shared;
  hei_test::PrepareTransport(shared);
  ASSERT_EQ(HEIOpenTransport(&shared, 2, 0), HEI_OK);

  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Instance own;
      own.Init({stations[t % 4]});
      HeiTransport& transport = t < 4 ? own.transport : shared;
      HeiDevice device;
      if (hei_test::OpenDevice(transport, device, stations[t % 4], 500, 3) != HEI_OK) {
        ++failures[t];
        return;
      }
      std::mt19937 random(t);
      const uint16_t address = static_cast<uint16_t>(100 + t * 10);
      for (int i = 0; i < 150; ++i) {
        uint8_t out[4], in[4] = {};
        for (uint8_t& byte : out) {
          byte = static_cast<uint8_t>(random());
        }
        if (HEICCMRequest(&device, 1, 0x31, address, 4, out) != HEI_OK ||
            HEICCMRequest(&device, 0, 0x31, address, 4, in) != HEI_OK ||
            std::memcmp(in, out, 4) != 0) {
          ++failures[t];
        }
      }
      own.Shutdown();
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  HEICloseTransport(&shared);
  HEIClose();
}

}  // namespace

namespace {

// Threads that open and close the library and their own transports in a loop,
// threads whose requests share one transport, and a thread that replaces that
// transport's socket under them: every request ends in its value or in "the
// transport is not open", and nothing stays open afterwards. Under the tsan
// preset this is the test that would show a race in the channel table.
TEST(Lifecycle, ChannelsOpenedReplacedAndClosedWhileInUse) {
  dl205sim::Simulator simulator;
  std::string error;
  ASSERT_TRUE(simulator.StartOnFreeAddresses(2, {}, &error, dl205sim::Address{{127, 0, 14, 60}}))
      << error;
  const auto stations = Addresses(simulator);
  const size_t before = hei_test::OpenDescriptorCount();
  ASSERT_EQ(HEIOpen(2), HEI_OK);
  HeiTransport shared;
  hei_test::PrepareTransport(shared);
  ASSERT_EQ(HEIOpenTransport(&shared, 2, 0), HEI_OK);

  constexpr int kCyclers = 3;
  constexpr int kRequesters = 3;
  std::atomic<bool> stop{false};
  std::atomic<int> wrongValues{0};
  std::atomic<int> unexpectedResults{0};
  std::atomic<int> replacements{0};
  std::shared_mutex sharedRecord;
  std::vector<std::thread> threads;
  for (int t = 0; t < kCyclers; ++t) {
    threads.emplace_back([&, t] {
      for (int cycle = 0; cycle < 60; ++cycle) {
        Instance own;
        own.Init({stations[t % 2]});
        uint8_t word[2] = {static_cast<uint8_t>(cycle), static_cast<uint8_t>(t)};
        const uint16_t address = static_cast<uint16_t>(200 + t);
        uint8_t back[2] = {};
        if (HEICCMRequest(&own.devices[0], 1, 0x31, address, 2, word) != HEI_OK ||
            HEICCMRequest(&own.devices[0], 0, 0x31, address, 2, back) != HEI_OK) {
          ++unexpectedResults;
        } else if (std::memcmp(word, back, 2) != 0) {
          ++wrongValues;
        }
        own.Shutdown();
      }
    });
  }
  for (int t = 0; t < kRequesters; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(t);
      HeiDevice device;
      const uint16_t address = static_cast<uint16_t>(300 + t);
      while (!stop) {
        // The transport may have been replaced: re-open the device on what it
        // is now. Reading the record waits for a replacement to finish, as a
        // host never overlaps calls on one record; the requests do not wait.
        {
          std::shared_lock<std::shared_mutex> reading(sharedRecord);
          if (hei_test::OpenDevice(shared, device, stations[t % 2], 500, 1) != HEI_OK) {
            continue;
          }
        }
        uint8_t out[2] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
        uint8_t in[2] = {};
        const int wrote = HEICCMRequest(&device, 1, 0x31, address, 2, out);
        const int read = wrote == HEI_OK ? HEICCMRequest(&device, 0, 0x31, address, 2, in) : wrote;
        if (read == HEI_OK) {
          wrongValues += std::memcmp(in, out, 2) != 0;
        } else if (read != HEI_TRANSPORT_NOT_OPEN) {
          ++unexpectedResults;
        }
      }
    });
  }
  for (int i = 0; i < 100; ++i) {
    {
      std::unique_lock<std::shared_mutex> writing(sharedRecord);
      if (HEIOpenTransport(&shared, 2, 0) == HEI_OK) ++replacements;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  for (int i = 0; i < kCyclers; ++i) threads[i].join();
  stop = true;
  for (size_t i = kCyclers; i < threads.size(); ++i) threads[i].join();

  EXPECT_EQ(wrongValues, 0);
  EXPECT_EQ(unexpectedResults, 0);
  EXPECT_EQ(replacements, 100);
  EXPECT_EQ(HEICloseTransport(&shared), HEI_OK);
  EXPECT_EQ(HEIClose(), HEI_OK);
  EXPECT_EQ(HEIClose(), HEI_NOT_OPEN) << "every open was balanced";
  EXPECT_EQ(hei_test::OpenDescriptorCount(), before);
}

}  // namespace
