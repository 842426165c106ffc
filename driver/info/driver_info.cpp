/*
 * Builds the driver's banner text at compile time and reports it, together with the driver's name
 * and the size of its context, through GetDriverInfo. BannerBuilder appends characters to a fixed
 * array; BuildBanner lays out six rows of exactly 62 bytes each, and the static_asserts fail the
 * build if any row's width changes. The host receives pointers into static storage, which stay
 * valid while the library is loaded.
 */
#include "driver/info/driver_info.h"

#include <array>
#include <string_view>

#include "driver/records/host_records.h"
#include "orndal/version.h"

namespace orndal {
namespace {

// The banner is six 62-byte lines of code page 437 box drawing, each followed
// by a line feed, after one leading line feed.
constexpr size_t kBannerWidth = 62;
constexpr size_t kBannerLines = 6;
// 1 + 6 * (62 + 1) = 379 bytes, and the array holds one more for the terminator.
constexpr size_t kBannerLength = 1 + kBannerLines * (kBannerWidth + 1);

constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4', kVertical = '\xB3';
constexpr char kFull = '\xDB', kDark = '\xB2', kMedium = '\xB1', kLight = '\xB0';

constexpr std::string_view kMakerLine = "ORNDAL project, driver version " ORNDAL_VERSION;

// `length` is the next free index, and each Put advances it by the number of characters it writes.
struct BannerBuilder {
  std::array<char, kBannerLength + 1> text{};
  size_t length = 0;

  constexpr void Put(char c, size_t count = 1) {
    for (size_t i = 0; i < count; ++i) text[length++] = c;
  }
  constexpr void Put(std::string_view s) {
    for (char c : s) text[length++] = c;
  }
  // A rule row is a corner, 60 horizontals, a corner and a line feed, which is the full 62-byte
  // width.
  constexpr void Rule(char left, char right) {
    Put(left);
    Put(kHorizontal, kBannerWidth - 2);
    Put(right);
    Put('\n');
  }
};

constexpr std::array<char, kBannerLength + 1> BuildBanner() {
  BannerBuilder b;
  b.Put('\n');
  b.Rule(kTopLeft, kTopRight);

  // The name between two shade ramps: 6 light shades on the left, 4 on the right.
  b.Put(kVertical);
  // The row adds up to 62 bytes: 1 + 1 + 23 shades + 13 text + 21 shades + 2 spaces + 1.
  b.Put(' ');
  b.Put(kFull, 5), b.Put(kDark, 6), b.Put(kMedium, 6), b.Put(kLight, 6);
  b.Put(" O R N D A L ");
  b.Put(kLight, 4), b.Put(kMedium, 6), b.Put(kDark, 6), b.Put(kFull, 5);
  b.Put(' ', 2);
  b.Put(kVertical);
  b.Put('\n');

  // Both text rows are padded by hand to 62 bytes: 1 + 18 + 22 + 20 + 1, and 1 + 4 + 54 + 2 + 1.
  b.Put(kVertical), b.Put(' ', 18), b.Put("Koyo driver installed."), b.Put(' ', 20), b.Put(kVertical);
  b.Put('\n');
  b.Put(kVertical), b.Put(' ', 4), b.Put("Direct 205 family, ECOM/HxEBC Device, TCP/IP Protocol.");
  b.Put(' ', 2), b.Put(kVertical);
  b.Put('\n');

  constexpr size_t inner = kBannerWidth - 2;
  // Centers the maker line in the 60 inner bytes, with an odd remainder going to the right. A
  // 41-byte line, for example, gets 9 spaces on the left and 10 on the right.
  constexpr size_t left = (inner - kMakerLine.size()) / 2;
  b.Put(kVertical), b.Put(' ', left), b.Put(kMakerLine);
  b.Put(' ', inner - left - kMakerLine.size()), b.Put(kVertical);
  b.Put('\n');

  b.Rule(kBottomLeft, kBottomRight);
  // Index 379 is the spare slot, so the terminator never overwrites banner text.
  b.text[b.length] = '\0';
  return b.text;
}

constexpr auto kBannerText = BuildBanner();

constexpr size_t TextLength(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}
// Fails the build if a stray null byte sits inside the banner or if any row's padding changes the
// total length.
static_assert(TextLength(kBannerText.data()) == kBannerLength);
static_assert(kBannerLength == 379);

}  // namespace

const char kDriverName[] = "Koyo TCP/IP";
const char* const kBanner = kBannerText.data();

// VpiMain has already made sure params is present. contextSize tells the host how many bytes to
// provide for each instance's DriverContext.
int32_t GetDriverInfo(VpiRequest* request) {
  auto* info = static_cast<DriverInfo*>(request->params);
  info->reserved0 = 70;
  info->name = kDriverName;
  info->banner = kBanner;
  info->contextSize = sizeof(DriverContext);
  info->reserved16 = 1;
  info->reserved28 = 3;
  return kSuccess;
}

}  // namespace orndal
