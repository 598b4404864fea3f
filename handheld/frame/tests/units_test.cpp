// Distance texts in their three modes, metric and imperial, and speed texts.

#include <gtest/gtest.h>

#include <string>

#include "handheld/frame/units.h"
#include "platform/kernel/codepage.h"

namespace {

// The cases sit on both sides of the changes of unit and step. Steps cut down, so 999 m gives
// "900m", while the one-decimal text rounds, so 1260 m gives "1.3km". In mode 1, 500 m is about
// 546 yd, which is above 200 and therefore cut to whole hundreds.
TEST(Units, DistanceTextsInEveryMode) {
  struct Case {
    int32_t metres;
    int mode;
    bool imperial;
    const char* text;
  } cases[] = {
      {57, 2, false, "50m"},      {150, 2, false, "150m"},     {999, 2, false, "900m"},   {1260, 2, false, "1.3km"},
      {12345, 2, false, "12km"},  {1260, 0, false, "1"},       {300, 0, false, "300"},    {500, 2, true, "500yd"},
      {1000, 2, true, "0.6mls"},  {10000, 2, true, "6mls"},    {500, 1, true, "500yd"},   {150, 1, true, "160yd"},
      {1000, 1, true, "900yd"},   {3000, 1, true, "1.0mls"},   {3000, 0, true, "1"},      {0, 1, false, "0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Utf16ToUtf8(frame::FormatDistance(c.metres, c.mode, c.imperial)), c.text)
        << c.metres << " mode " << c.mode << (c.imperial ? " imperial" : "");
  }
  EXPECT_EQ(platform::Utf16ToUtf8(frame::FormatDistanceRounded(1260, false)), "1.0km");
  EXPECT_EQ(platform::Utf16ToUtf8(frame::FormatDistanceRounded(10000, false)), "10km");
  // 2500 m is cut to 2000 before mode 0 divides by 1000. The 57 m below lies under the cut's
  // range, so just the ten-metre step acts on it.
  EXPECT_EQ(platform::Utf16ToUtf8(frame::FormatDistanceNumber(2500, false)), "2");
  EXPECT_EQ(platform::Utf16ToUtf8(frame::FormatDistanceRounded(57, false)), "50m");
}

// 1 km/h is 0.62 mph and is cut to 0, so a known speed can read "0 mph", while -1 gives the dash.
TEST(Units, SpeedTexts) {
  const struct {
    int32_t speed;
    bool imperial;
    const char* text;
  } cases[] = {
      {-1, false, "- km/h"}, {-1, true, "- mph"}, {0, false, "0 km/h"}, {100, true, "62 mph"}, {50, false, "50 km/h"},
      {1, true, "0 mph"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Utf16ToUtf8(frame::FormatSpeedText(c.speed, c.imperial)), c.text) << c.speed;
  }
}

}  // namespace
