// --station NN=ADDRESS as the station source reads it.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tools/orndal/host/station_source.h"

namespace orndal::tool {
namespace {

TEST(StationOption, TakesAStationAndAPlainAddress) {
  std::string error;
  const std::optional<StationEntry> entry = ParseStationOption("3=127.0.0.2", &error);
  ASSERT_TRUE(entry) << error;
  EXPECT_EQ(entry->station, 3);
  EXPECT_EQ(entry->address, "127.0.0.2");
  // Refused in turn: stations 00 and 20, which are outside 01 to 19; no station at all; three
  // address fields; a negative field; a field above 255; five fields; no address; and a
  // three-digit station number.
  for (const char* bad : {"00=127.0.0.2", "20=127.0.0.2", "127.0.0.2", "01=127.0.0", "01=127.0.0.-10",
                          "01=127.0.0.256", "01=127.0.0.2.5", "01=", "001=127.0.0.2"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseStationOption(bad, &error));
  }
}

}  // namespace
}  // namespace orndal::tool
