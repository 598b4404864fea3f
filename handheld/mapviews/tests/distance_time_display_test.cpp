// The distance field: the remaining time and the arrival time on both clocks, which changes count as changes of
// the shown text, and the mode kept in TX.ini across runs.
#include <gtest/gtest.h>

#include <string>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/distance_time_display.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/systime.h"

namespace {

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The UTC file time of a moment on 16 December 2026; the fake clock's zone bias is 0, so local time is UTC.
uint64_t FileTimeAt(int hour, int minute) {
  SYSTEMTIME time{};
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 16;
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  FILETIME file_time{};
  EXPECT_TRUE(SystemTimeToFileTime(&time, &file_time));
  return (uint64_t{file_time.dwHighDateTime} << 32) | file_time.dwLowDateTime;
}

TEST(FormatDuration, HoursAndWholeMinutesLeft) {
  const struct {
    int32_t seconds;
    const char* text;
  } cases[] = {{0, "0:00"},    {59, "0:00"},    {60, "0:01"},      {3599, "0:59"},      {3600, "1:00"},
               {5400, "1:30"}, {-30, "0:00"}, {180000, "50:00"}};
  for (const auto& c : cases) EXPECT_EQ(Narrow(FormatDuration(c.seconds)), c.text) << c.seconds;
}

TEST(FormatArrivalTime, TwentyFourAndTwelveHourClocks) {
  const struct {
    int hour, minute;
    int32_t seconds;
    const char* plain;
    const char* twelve;
  } cases[] = {
      {0, 5, 0, "0:05", "12:05 am"},      // midnight's hour is 12 on the clock face
      {23, 50, 900, "0:05", "12:05 am"},  // across midnight
      {11, 59, 0, "11:59", "11:59 am"},
      {12, 0, 1800, "12:30", "12:30 pm"},  // noon's hour is pm
      {13, 0, 600, "13:10", "1:10 pm"},
      {22, 0, 3600, "23:00", "11:00 pm"},
      {9, 0, -60, "9:00", "9:00 am"},  // nothing left: now
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    platform::ScopedFakeClock clock(1000, FileTimeAt(c.hour, c.minute), 0);
    EXPECT_EQ(Narrow(FormatArrivalTime(c.seconds, false)), c.plain);
    EXPECT_EQ(Narrow(FormatArrivalTime(c.seconds, true)), c.twelve);
  }
}

class DistanceTimeDisplayTest : public ::testing::Test {
 protected:
  DistanceTimeDisplayTest() {
    m_tree.Enter();
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
  }
  ~DistanceTimeDisplayTest() override {
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
  }

  handheld::testing::DeviceTree m_tree{"distance_time_display"};
  platform::ScopedFakeClock m_clock{1000, FileTimeAt(10, 0), 0};
};

TEST_F(DistanceTimeDisplayTest, OnlyAChangeOfTheShownTextCounts) {
  DistanceTimeDisplay display;
  ASSERT_EQ(display.GetMode(), DistanceTimeDisplay::kDistance);
  EXPECT_TRUE(display.Update(1500, 600));
  // The remaining time changes, the distance text does not: nothing to show while the distance is shown.
  EXPECT_FALSE(display.Update(1500, 1200));
  EXPECT_FALSE(display.Update(1500, 1200));
  EXPECT_TRUE(display.Update(800, 1200));

  display.SetMode(DistanceTimeDisplay::kRemainingTime);
  EXPECT_EQ(Narrow(display.GetValueText()), "0:20");
  EXPECT_FALSE(display.Update(700, 1200));
  EXPECT_TRUE(display.Update(700, 3600));
  EXPECT_EQ(Narrow(display.GetValueText()), "1:00");

  display.SetMode(DistanceTimeDisplay::kArrivalTime);
  EXPECT_EQ(Narrow(display.GetValueText()), "11:00");
  display.SetTwelveHour(true);
  EXPECT_TRUE(display.Update(700, 3600));
  EXPECT_EQ(Narrow(display.GetValueText()), "11:00 am");
}

TEST_F(DistanceTimeDisplayTest, TheModeCyclesAndSurvivesARestart) {
  {
    DistanceTimeDisplay display;
    const int32_t expected[] = {1, 2, 0, 1};
    for (int32_t mode : expected) {
      display.NextMode();
      EXPECT_EQ(display.GetMode(), mode);
    }
    display.SetMode(7);  // no such mode: ignored
    EXPECT_EQ(display.GetMode(), 1);
    display.SetMode(2);
  }
  frame::IniCache::Instance().ResetForTesting();
  {
    DistanceTimeDisplay display;
    EXPECT_EQ(display.GetMode(), 2);
  }
  // A damaged value in the settings shows the distance.
  ASSERT_NE(IniWriteInt(u"Preferences", u"DistToDestMode", 5, SettingsIniPath()), 0);
  frame::IniCache::Instance().ResetForTesting();
  DistanceTimeDisplay display;
  EXPECT_EQ(display.GetMode(), DistanceTimeDisplay::kDistance);
}

}  // namespace
