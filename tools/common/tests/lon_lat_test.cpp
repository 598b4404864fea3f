// The one "LON,LAT" rule of the tools: the points it reads, to which precision, and every near miss it refuses.
#include "tools/common/lon_lat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LonLat, ReadsTwoFiniteNumbersInRangeSeparatedByOneComma) {
  struct Case {
    const char* text;
    double lon;
    double lat;
  } cases[] = {
      {"11.5,50.1", 11.5, 50.1},
      {"-0.5,-33", -0.5, -33},
      {"0,0", 0, 0},
      {"-0,-0", 0, 0},
      {"180,90", 180, 90},  // both ends of both ranges are points
      {"-180,-90", -180, -90},
      {"1e1,5e-1", 10, 0.5},
      {".5,5.", 0.5, 5},
      {"11.600000,49.975000", 11.6, 49.975},  // as the tools print a point
      {"008.4,049", 8.4, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double lon = -1000, lat = -1000;
    ASSERT_TRUE(tools::ParseLonLat(c.text, lon, lat));
    EXPECT_EQ(lon, c.lon);
    EXPECT_EQ(lat, c.lat);
    float x = -1000, y = -1000;
    ASSERT_TRUE(tools::ParseLonLat(c.text, x, y));
    // Rounded once, from the text: the same float the C conversion gives.
    EXPECT_EQ(x, std::stof(c.text));
    EXPECT_EQ(y, std::stof(std::string(c.text).substr(std::string(c.text).find(',') + 1)));
  }
}

TEST(LonLat, RefusesEveryOtherTextAndLeavesThePointAlone) {
  const char* const refused[] = {
      "", ",", "11.5", "11.5,", ",50.1",            // a number missing
      "11.5,50.1,3", "11.5,,50.1", "11.5;50.1",      // a third field, an empty one, another separator
      "11.5 50.1", "11.5, 50.1", " 11.5,50.1",       // blanks anywhere
      "11.5,50.1 ", "11.5,50.1\n", "11.5,50.1x",     // anything trailing
      "+11.5,50.1", "11.5,+50.1",                    // a plus sign
      "nan,50", "11.5,nan", "inf,0", "0,-inf", "infinity,0",  // not finite
      "0x1p3,50", "1e999,0",                         // hexadecimal, overflow
      "180.0001,0", "-180.5,0", "0,90.5", "0,-91",   // out of range
      "1,2,", "a,b", "11.5e,50", "--1,2", "1..5,2",  // not numbers
  };
  for (const char* text : refused) {
    SCOPED_TRACE(std::string("'") + text + "'");
    double lon = 7, lat = 8;
    EXPECT_FALSE(tools::ParseLonLat(text, lon, lat));
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(lat, 8);
    float x = 7, y = 8;
    EXPECT_FALSE(tools::ParseLonLat(text, x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
  }
}

TEST(LonLat, RefusalNamesWhatTookThePointAndTheText) {
  EXPECT_EQ(tools::LonLatRefusal("--from", "11.5;50"), "--from takes LON,LAT in degrees, not '11.5;50'");
}

}  // namespace
