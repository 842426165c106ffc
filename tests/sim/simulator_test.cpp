// Starting and stopping stations, and their memory images.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sim_fixture.h"
#include "temp_dir.h"

namespace {

using sim_test::SimTest;
namespace fs = std::filesystem;

// Reads the whole file as text. A file that cannot be opened yields an empty string.
std::string Slurp(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Without a port, kModulePort is used. The bad inputs cover an empty string, three octets, an
// octet above 255, an empty or too-large port, letters, a trailing space and a four-digit octet.
TEST(Address, ParsesDottedTextWithAnOptionalPort) {
  EXPECT_EQ(dl205sim::Address::Parse("127.0.0.2"),
            (dl205sim::Address{{127, 0, 0, 2}, dl205sim::kModulePort}));
  EXPECT_EQ(dl205sim::Address::Parse("127.1.2.3:5000"), (dl205sim::Address{{127, 1, 2, 3}, 5000}));
  for (const char* bad : {"", "127.0.0", "127.0.0.256", "127.0.0.2:", "127.0.0.2:70000", "a.b.c.d",
                          "127.0.0.2 ", "1270.0.0.2"}) {
    EXPECT_EQ(dl205sim::Address::Parse(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(dl205sim::Address({{127, 0, 0, 9}, 28784}).ToString(), "127.0.0.9:28784");
}

// A non-loopback address is refused both by Start and by StartOnFreeAddresses, and the error names
// loopback.
TEST(Simulator, RefusesAddressesOutsideLoopback) {
  dl205sim::Simulator simulator;
  std::string error;
  dl205sim::StationOptions outside;
  outside.address = {{192, 168, 0, 10}, dl205sim::kModulePort};
  EXPECT_FALSE(simulator.Start({outside}, &error));
  EXPECT_NE(error.find("loopback"), std::string::npos) << error;
  EXPECT_FALSE(simulator.running());
  EXPECT_FALSE(simulator.StartOnFreeAddresses(1, {}, &error, dl205sim::Address{{10, 0, 0, 1}}));
}

TEST(Simulator, RefusesAnAddressTakenTwiceOrInUse) {
  dl205sim::Simulator first;
  std::string error;
  ASSERT_TRUE(first.StartOnFreeAddresses(1, {}, &error, dl205sim::Address{{127, 0, 21, 2}})) << error;
  dl205sim::StationOptions same;
  same.address = first.station(0).address();

  // The first simulator still holds this address, so binding it again fails with "cannot bind".
  dl205sim::Simulator second;
  EXPECT_FALSE(second.Start({same}, &error));
  EXPECT_NE(error.find("cannot bind"), std::string::npos) << error;

  dl205sim::StationOptions other;
  other.address = {{127, 0, 21, 200}, dl205sim::kModulePort};
  // The same address listed twice in one Start is refused with an error containing "twice".
  EXPECT_FALSE(second.Start({other, other}, &error));
  EXPECT_NE(error.find("twice"), std::string::npos) << error;
  EXPECT_FALSE(second.running());

  // StartOnFreeAddresses steps over the address in use.
  ASSERT_TRUE(second.StartOnFreeAddresses(1, {}, &error, same.address)) << error;
  EXPECT_NE(second.station(0).address(), same.address);
}

TEST(Simulator, GivesUpWhenAPortIsHeldOnEveryAddress) {
  // A wildcard bind, as some socket layers make of a loopback bind, makes every
  // loopback address busy on that port: the search must end, not walk 127/8.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  socklen_t length = sizeof any;
  // getsockname reads back the port the system gave the wildcard socket, so every loopback address
  // is busy on that port.
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&any), &length), 0);

  dl205sim::Simulator simulator;
  std::string error;
  EXPECT_FALSE(simulator.StartOnFreeAddresses(1, {}, &error, dl205sim::Address{{127, 0, 22, 2}, ntohs(any.sin_port)}));
  EXPECT_NE(error.find("in a row were busy"), std::string::npos) << error;
  EXPECT_FALSE(simulator.running());
  ::close(holder);
}

// With port 0 the system chooses the port, and the station reports the real one. A two-byte read
// of type 0x31 at address 1 then answers with status 0.
TEST(Simulator, PortZeroTakesAFreePort) {
  dl205sim::Simulator simulator;
  dl205sim::StationOptions options;
  options.address = {{127, 0, 21, 100}, 0};
  std::string error;
  ASSERT_TRUE(simulator.Start({options}, &error)) << error;
  EXPECT_NE(simulator.station(0).address().port, 0);
  sim_test::Client client;
  EXPECT_EQ(client.Exchange(simulator.station(0).address(), hei::wire::kReadRequest, 0x31, 1, 2)
                .header.status,
            0);
  // Find returns the station bound to exactly that address, and nullptr for any other address.
  EXPECT_EQ(simulator.Find(simulator.station(0).address()), &simulator.station(0));
  EXPECT_EQ(simulator.Find(dl205sim::Address{{127, 9, 9, 9}, 1}), nullptr);
}

// Each handled request produces one log line. The line starts with the host and a space, then the
// operation, data type, address, byte count and outcome. The read at address 0 reports status 001.
TEST_F(SimTest, RequestLogHasALinePerRequest) {
  std::vector<std::string> lines;
  std::mutex lock;
  simulator_.SetLog([&](const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
  });
  StartStations(1);
  client_.Exchange(At(0), hei::wire::kWriteRequest, 0x33, 0x0181, 1, {1});
  client_.Exchange(At(0), hei::wire::kReadRequest, 0x31, 0, 2);
  const std::string host = At(0).HostString();
  // The station is stopped before the collected lines are counted.
  simulator_.Stop();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("write type 33 addr 0181 bytes 1 -> ok"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("read  type 31 addr 0000 bytes 2 -> status 001"), std::string::npos)
      << lines[1];
  EXPECT_EQ(lines[0].rfind(host + " ", 0), 0u) << lines[0];
}

TEST_F(SimTest, ImageSurvivesSaveAndLoad) {
  StartStations(2);
  dl205sim::Station& station = simulator_.station(0);
  station.WriteWord(1, 0x1234);
  station.WriteWord(dl205sim::kLastVWord, 0xFFFF);
  // Byte areas are written alongside words to show both kinds of cell are saved.
  station.WriteByte(0x32, 0x101, 0x80);
  station.WriteByte(0x33, dl205sim::kLastOutputByte, 0x01);
  const test_support::TempDir scratch;
  const fs::path image = scratch.path() / "image.txt";
  std::string error;
  ASSERT_TRUE(station.SaveImage(image.string(), &error)) << error;

  dl205sim::Station& other = simulator_.station(1);
  other.WriteWord(2, 0x9999);  // loading replaces everything
  ASSERT_TRUE(other.LoadImage(image.string(), &error)) << error;
  EXPECT_EQ(other.ReadWord(1), 0x1234);
  EXPECT_EQ(other.ReadWord(2), 0);
  EXPECT_EQ(other.ReadWord(dl205sim::kLastVWord), 0xFFFF);
  EXPECT_EQ(other.ReadByte(0x32, 0x101), 0x80);
  EXPECT_EQ(other.ReadByte(0x33, 0x101), 0);
  EXPECT_EQ(other.ReadByte(0x33, dl205sim::kLastOutputByte), 0x01);
  // Only cells that are not zero are written, one a line after the comment.
  const std::string text = Slurp(image);
  // Each line is the type, the address in four hex digits, then the value: four hex digits for a
  // word, two for a byte.
  EXPECT_NE(text.find("\n31 0001 1234\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n32 0101 80\n"), std::string::npos) << text;
  // Five newlines means the comment line plus one line for each of the four non-zero cells.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

TEST_F(SimTest, MalformedImageIsRefusedAndChangesNothing) {
  StartStations(1);
  dl205sim::Station& station = simulator_.station(0);
  station.WriteWord(1, 0x4321);
  const char* bad[] = {"31 0001\n", "31 0001 10000\n", "32 0000 01\n", "34 0001 01\n",
                       "33 0601 1ff\n", "31 zz 1\n", "31 0001 0001 extra\n"};
  const test_support::TempDir scratch;
  const fs::path image = scratch.path() / "bad.txt";
  for (const char* content : bad) {
    std::ofstream(image) << "# fine\n\n31 0002 0002\n" << content;
    std::string error;
    EXPECT_FALSE(station.LoadImage(image.string(), &error)) << content;
    EXPECT_NE(error.find(":4:"), std::string::npos) << error;
    EXPECT_EQ(station.ReadWord(1), 0x4321) << content;
    EXPECT_EQ(station.ReadWord(2), 0) << content;
  }
  std::string error;
  // A file that does not exist is also refused.
  EXPECT_FALSE(station.LoadImage((image.parent_path() / "missing.txt").string(), &error));
}

// Start loads the image, and Stop writes the station's memory back to the same file.
TEST(Simulator, ImageIsLoadedAtStartAndSavedAtStop) {
  const test_support::TempDir scratch;
  const fs::path image = scratch.path() / "station.txt";
  std::ofstream(image) << "31 0401 00aa\n";
  dl205sim::StationOptions options;
  options.address = {{127, 0, 21, 150}, 0};
  options.imagePath = image.string();
  {
    dl205sim::Simulator simulator;
    std::string error;
    ASSERT_TRUE(simulator.Start({options}, &error)) << error;
    sim_test::Client client;
    const dl205sim::Address at = simulator.station(0).address();
    // The word 0x00aa comes back low byte first, as AA 00.
    EXPECT_EQ(client.Exchange(at, hei::wire::kReadRequest, 0x31, 0x0401, 2).data,
              (std::vector<uint8_t>{0xAA, 0x00}));
    // The bytes BB 00 written here are saved at Stop as the word 00bb, on the line after 0401, in
    // address order.
    client.Exchange(at, hei::wire::kWriteRequest, 0x31, 0x0402, 2, {0xBB, 0x00});
    ASSERT_TRUE(simulator.Stop(&error)) << error;
  }
  const std::string text = Slurp(image);
  EXPECT_NE(text.find("\n31 0401 00aa\n31 0402 00bb\n"), std::string::npos) << text;

  // A file that does not exist yet is created at stop.
  options.imagePath = (image.parent_path() / "new.txt").string();
  // The file is removed so Start meets a missing image, and Start still succeeds.
  fs::remove(options.imagePath);
  dl205sim::Simulator simulator;
  std::string error;
  ASSERT_TRUE(simulator.Start({options}, &error)) << error;
  simulator.station(0).WriteWord(7, 7);
  EXPECT_TRUE(simulator.Stop(&error)) << error;
  EXPECT_NE(Slurp(options.imagePath).find("\n31 0007 0007\n"), std::string::npos);
}

}  // namespace
