/*
 * Checks what GetDriverInfo writes into a 32-byte host record: fixed integers, a pointer to the
 * driver name and a pointer to a text banner. Bytes 20 to 27 keep their 0xAB fill, and nothing is
 * logged. The banner is split into its six box lines and compared row by row, with the maker line
 * checked only for centring and the word "version".
 */
#include <string>

#include "driver_fixture.h"

namespace {

struct Info : RawRecord<32> {
  const char* Pointer(size_t offset) const {
    // Pointers are stored as 32-bit words, so the value is read with U32 and widened back into a
    // pointer.
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(U32(offset)));
  }
};

Info GetInfo(void* context) {
  Info info;
  info.Fill(0xAB);
  EXPECT_EQ(CallVpi(context, cmd::kGetDriverInfo, 0, info.data()), 0);
  return info;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

using DriverInfoTest = DriverTest;

TEST_F(DriverInfoTest, ReportsIdentityAndContextSizeWithoutTouchingTheHostWords) {
  // The context is never read: any pointer will do, also one to nothing.
  const Info info = GetInfo(reinterpret_cast<void*>(uintptr_t{0x4}));
  EXPECT_EQ(info.I32(0), 70);
  EXPECT_STREQ(info.Pointer(4), "Koyo TCP/IP");
  // 2027 covers the context up to the end of the 4-byte open marker at offset 2023.
  EXPECT_EQ(info.I32(12), 2027);
  EXPECT_EQ(info.I32(16), 1);
  EXPECT_EQ(info.U32(20), 0xABABABABu);
  EXPECT_EQ(info.U32(24), 0xABABABABu);
  EXPECT_EQ(info.I32(28), 3);
  EXPECT_TRUE(log.lines().empty());

  const Info again = GetInfo(nullptr);
  // Equal bytes from a second call show both pointers lead to the same fixed strings each time.
  EXPECT_EQ(again.bytes, info.bytes);  // the same values and the same two pointers
}

TEST_F(DriverInfoTest, BannerIsSixBoxLinesInCodePage437) {
  const std::string banner = GetInfo(nullptr).Pointer(8);
  // 379 bytes is one leading newline plus six lines of 62 characters and a newline each: 1 + 6 ×
  // 63.
  ASSERT_EQ(banner.size(), 379u);
  ASSERT_EQ(banner.front(), '\n');
  ASSERT_EQ(banner.back(), '\n');

  std::vector<std::string> lines;
  for (size_t start = 1; start < banner.size(); start += 63) {
    ASSERT_EQ(banner[start + 62], '\n') << "line " << lines.size() + 1;
    lines.push_back(banner.substr(start, 62));
  }
  ASSERT_EQ(lines.size(), 6u);

  EXPECT_EQ(lines[0], "\xDA" + Repeat('\xC4', 60) + "\xBF");
  EXPECT_EQ(lines[1], "\xB3 " + Repeat('\xDB', 5) + Repeat('\xB2', 6) + Repeat('\xB1', 6) + Repeat('\xB0', 6) +
                          " O R N D A L " + Repeat('\xB0', 4) + Repeat('\xB1', 6) + Repeat('\xB2', 6) +
                          Repeat('\xDB', 5) + "  \xB3");
  EXPECT_EQ(lines[2], "\xB3" + Repeat(' ', 18) + "Koyo driver installed." + Repeat(' ', 20) + "\xB3");
  EXPECT_EQ(lines[3], "\xB3    Direct 205 family, ECOM/HxEBC Device, TCP/IP Protocol.  \xB3");
  EXPECT_EQ(lines[5], "\xC0" + Repeat('\xC4', 60) + "\xD9");

  // The maker line: a centred text between two bars.
  const std::string maker = lines[4];
  EXPECT_EQ(maker.front(), '\xB3');
  EXPECT_EQ(maker.back(), '\xB3');
  const size_t first = maker.find_first_not_of(' ', 1);
  // Columns 1 to 60 lie between the bars; left and right count the blanks on each side, and
  // centring lets them differ by one, as with 19 and 20.
  const size_t last = maker.find_last_not_of(' ', 60);
  ASSERT_NE(first, std::string::npos);
  const size_t left = first - 1, right = 60 - last;
  EXPECT_LE(left > right ? left - right : right - left, 1u);
  EXPECT_NE(maker.find("version"), std::string::npos);
}
