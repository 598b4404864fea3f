// Tick counts, calendar conversions, local time and the time and date formatters on a fake clock.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/systime.h"
#include "platform/testing/test_seed.h"

namespace {

// Checks the layer's time functions against fixed tables, with a fake clock wherever the current
// time matters. Date builds the calendar values and FileTimeOf turns them into 100 ns counts,
// which are easier to compare than separate fields. Conversions are tested in both directions and
// at the ends of their ranges, then local time under several biases, then the time and date
// formatters. Fake clocks and changed settings are scoped objects, so they last until the end of
// their block and need to be created after the checks that expect the defaults.
SYSTEMTIME Date(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  time.wMilliseconds = ms;
  return time;
}

// A time that cannot be converted is recorded as a failure of the calling test, so this is meant
// for valid dates.
uint64_t FileTimeOf(const SYSTEMTIME& time) {
  FILETIME file_time{};
  EXPECT_TRUE(SystemTimeToFileTime(&time, &file_time));
  return platform::FileTimeValue(file_time);
}

TEST(TickCount, WrapsAt32BitsOnTheFakeClock) {
  // Starts 256 ms before the 32-bit count wraps: adding 0xFF reaches the largest value and 1 more
  // gives 0.
  platform::ScopedFakeClock clock(0xFFFFFF00);
  const DWORD start = GetTickCount();
  EXPECT_EQ(start, 0xFFFFFF00u);
  clock->Advance(0xFF);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
  clock->Advance(1);
  EXPECT_EQ(GetTickCount(), 0u);
  // In all 0xFF + 1 + 0x50 = 0x150 ms have passed since the start. The 64-bit count shows the
  // carry that the 32-bit one drops.
  clock->Advance(0x50);
  EXPECT_EQ(GetTickCount(), 0x50u);
  EXPECT_EQ(GetTickCount64(), 0x100000050ull);
  // Unsigned differences stay right across the wrap, which is how callers measure intervals.
  EXPECT_EQ(GetTickCount() - start, 0x150u);
}

TEST(SystemTime, ConversionTable) {
  // File times count 100 ns units from the start of 1601, and weekdays count from Sunday as 0, so
  // 1 January 1601 is a Monday, 1.
  const struct {
    SYSTEMTIME time;
    uint64_t file_time;
    WORD day_of_week;
  } kCases[] = {
      {Date(1601, 1, 1), 0, 1},
      {Date(1970, 1, 1), platform::kUnixEpochAsFileTime, 4},
      {Date(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ull, 2},
      {Date(2024, 2, 29), 133536384000000000ull, 4},
      {Date(9999, 12, 31, 23, 59, 59, 999), 2650467743999990000ull, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file_time);
    EXPECT_EQ(FileTimeOf(c.time), c.file_time);
    SYSTEMTIME back{};
    // The way back starts from the table's value, not from the result above, so an error in one
    // direction cannot cancel one in the other.
    const FILETIME file_time = platform::MakeFileTime(c.file_time);
    ASSERT_TRUE(FileTimeToSystemTime(&file_time, &back));
    SYSTEMTIME expected = c.time;
    // Date leaves the weekday at 0, but the conversion back fills it in, so the expected value has
    // to carry it too.
    expected.wDayOfWeek = c.day_of_week;
    // SYSTEMTIME is eight WORDs without padding, so comparing the bytes compares the fields.
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
  }
}

TEST(SystemTime, RejectsFieldsOutOfRange) {
  // Most rows sit on a limit, such as second 60 or year 30828, and several have a valid neighbour
  // to show that the limit is not set too tight.
  const struct {
    const char* what;
    SYSTEMTIME time;
    bool valid;
  } kCases[] = {
      {"Feb 29 of a leap year", Date(2024, 2, 29), true},
      {"Feb 29 of a 400-year leap year", Date(2000, 2, 29), true},
      {"Feb 29 of a common year", Date(2023, 2, 29), false},
      {"Feb 29 of a century year", Date(1900, 2, 29), false},
      {"Feb 30", Date(2024, 2, 30), false},
      {"Apr 31", Date(2024, 4, 31), false},
      {"Dec 31", Date(2024, 12, 31), true},
      {"month 13", Date(2024, 13, 1), false},
      {"month 0", Date(2024, 0, 1), false},
      {"day 0", Date(2024, 1, 0), false},
      {"hour 24", Date(2024, 1, 1, 24), false},
      {"minute 60", Date(2024, 1, 1, 23, 60), false},
      {"second 60", Date(2024, 1, 1, 23, 59, 60), false},
      {"ms 1000", Date(2024, 1, 1, 23, 59, 59, 1000), false},
      {"last moment", Date(2024, 1, 1, 23, 59, 59, 999), true},
      {"year 1600", Date(1600, 12, 31), false},
      {"year 30827", Date(30827, 12, 31), true},
      {"year 30828", Date(30828, 1, 1), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FILETIME file_time{123, 456};
    // Clears the error left by the previous row; otherwise an old ERROR_INVALID_PARAMETER could
    // pass for this row's result.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SystemTimeToFileTime(&c.time, &file_time), c.valid ? TRUE : FALSE);
    if (!c.valid) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
  }
  // The day of the week is not checked.
  SYSTEMTIME any_weekday = Date(2024, 2, 29);
  // The 29th of February 2024 is a Thursday, 4; the wrong 6 must not change the result.
  any_weekday.wDayOfWeek = 6;
  EXPECT_EQ(FileTimeOf(any_weekday), 133536384000000000ull);

  // The second field is the high half, so this is 2^63, the first value that no longer fits a
  // signed 64-bit count.
  const FILETIME too_large{0, 0x80000000u};
  SYSTEMTIME out{};
  EXPECT_FALSE(FileTimeToSystemTime(&too_large, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SystemTime, RoundTripsAndAddsSecondsLikeTheArrivalTime) {
  std::mt19937_64 random(platform::testing::TestSeed("system time round trips"));
  // Draws whole milliseconds, with the limit divided by 10000 so that multiplying back below stays
  // within the signed 64-bit range.
  std::uniform_int_distribution<uint64_t> millis(0, 0x7FFFFFFFFFFFFFFFull / 10000);
  for (int i = 0; i < 2000; ++i) {
    // SYSTEMTIME holds nothing finer than a millisecond, so a value that was not a multiple of
    // 10000 would not survive the round trip.
    const uint64_t value = millis(random) * 10000;
    const FILETIME file_time = platform::MakeFileTime(value);
    SYSTEMTIME time{};
    ASSERT_TRUE(FileTimeToSystemTime(&file_time, &time));
    ASSERT_EQ(FileTimeOf(time), value);
  }
  // 23:59:30 on Dec 31 of a leap year plus 45 s is 00:00:15 on Jan 1.
  FILETIME file_time = platform::MakeFileTime(FileTimeOf(Date(2024, 12, 31, 23, 59, 30)) + 45ull * 10000000);
  SYSTEMTIME arrival{};
  ASSERT_TRUE(FileTimeToSystemTime(&file_time, &arrival));
  EXPECT_EQ(arrival.wYear, 2025);
  EXPECT_EQ(arrival.wMonth, 1);
  EXPECT_EQ(arrival.wDay, 1);
  EXPECT_EQ(arrival.wSecond, 15);
  // 1 January 2025 is a Wednesday, 3: the weekday is worked out anew after the carry through
  // minute, day, month and year.
  EXPECT_EQ(arrival.wDayOfWeek, 3);
}

TEST(LocalTime, FollowsTheClockBias) {
  const uint64_t utc = FileTimeOf(Date(2024, 3, 10, 1, 30, 15, 250));
  // The bias is in minutes and is subtracted from UTC to get local time: -330 turns 01:30 into
  // 07:00, and 300 turns it into 20:30 of the day before. The zone name shows the opposite sign.
  const struct {
    int32_t bias;
    SYSTEMTIME local;
    const char16_t* name;
  } kCases[] = {
      {0, Date(2024, 3, 10, 1, 30, 15, 250), u"UTC"},
      {-60, Date(2024, 3, 10, 2, 30, 15, 250), u"UTC+01:00"},
      {-330, Date(2024, 3, 10, 7, 0, 15, 250), u"UTC+05:30"},
      {300, Date(2024, 3, 9, 20, 30, 15, 250), u"UTC-05:00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bias);
    platform::ScopedFakeClock clock(0, utc, c.bias);
    SYSTEMTIME local{}, system{};
    GetLocalTime(&local);
    GetSystemTime(&system);
    EXPECT_EQ(FileTimeOf(local), FileTimeOf(c.local));
    EXPECT_EQ(FileTimeOf(system), utc);

    FILETIME utc_file_time = platform::MakeFileTime(utc), local_file_time{}, back{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc_file_time, &local_file_time));
    EXPECT_EQ(platform::FileTimeValue(local_file_time), FileTimeOf(c.local));
    // Converting back has to restore the exact UTC value, including where the local date is a
    // different day.
    ASSERT_TRUE(LocalFileTimeToFileTime(&local_file_time, &back));
    EXPECT_EQ(platform::FileTimeValue(back), utc);

    TIME_ZONE_INFORMATION zone{};
    // TIME_ZONE_ID_UNKNOWN is the Win32 answer for a zone without daylight saving, so the bias
    // alone describes the offset.
    EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(zone.Bias, c.bias);
    EXPECT_EQ(std::u16string(zone.StandardName), c.name);

    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(platform::FileTimeValue(now), utc);
  }
  // Shifting below the start of the FILETIME range fails instead of wrapping.
  platform::ScopedFakeClock clock(0, utc, 60);
  // The earliest file time is 0, and a bias of 60 would move it an hour below that.
  const FILETIME earliest = platform::MakeFileTime(0);
  FILETIME shifted{};
  EXPECT_FALSE(FileTimeToLocalFileTime(&earliest, &shifted));
}

TEST(UnixTime, ConversionsAndTheClock) {
  // One second is 10000000 units, so second -1 lies that far below the epoch, and -11644473600
  // seconds reaches file time 0.
  const struct {
    int64_t seconds;
    uint64_t file_time;
  } kCases[] = {
      {0, platform::kUnixEpochAsFileTime},
      {1709164800, 133536384000000000ull},
      {-1, platform::kUnixEpochAsFileTime - 10000000},
      {-11644473600, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(platform::FileTimeValue(platform::FileTimeFromUnix(c.seconds)), c.file_time);
    EXPECT_EQ(platform::FileTimeToUnix(platform::MakeFileTime(c.file_time)), c.seconds);
  }
  // One second before the start of the range gives 0 rather than a huge unsigned value.
  EXPECT_EQ(platform::FileTimeValue(platform::FileTimeFromUnix(-11644473601)), 0u);
  // Past the largest FILETIME (a signed 64-bit count) the time is pinned to it instead of wrapping round.
  constexpr uint64_t kLargest = 0x7FFFFFFFFFFFFFFFull;
  EXPECT_EQ(platform::FileTimeValue(platform::FileTimeFromUnix(910692730084)), 9223372036840000000ull);
  EXPECT_EQ(platform::FileTimeValue(platform::FileTimeFromUnix(910692730085)), kLargest);
  // A plain multiplication of this many seconds by 10000000 would overflow 64 bits.
  EXPECT_EQ(platform::FileTimeValue(platform::FileTimeFromUnix(INT64_MAX)), kLargest);
  // The second argument is in nanoseconds: 1 s is 10000000 units and 999999999 ns is 9999999 whole
  // units, with the remaining 99 ns dropped.
  EXPECT_EQ(platform::FileTimeValue(platform::FileTimeFromUnix(1, 999999999)),
            platform::kUnixEpochAsFileTime + 19999999);
  // Rounded down: half a second before the epoch is second -1.
  EXPECT_EQ(platform::FileTimeToUnix(platform::MakeFileTime(platform::kUnixEpochAsFileTime - 5000000)), -1);

  // Sets the clock 7500 ms past second 1709164800; the half second is dropped, which leaves
  // 1709164807.
  platform::ScopedFakeClock clock(0, 133536384000000000ull + 7500 * 10000);
  EXPECT_EQ(platform::UnixTimeNow(), 1709164807);

  // The smaller value has the larger low half (5 against 0), so a comparison that looked at the
  // low half first would get the order wrong.
  FILETIME a = platform::MakeFileTime(5), b = platform::MakeFileTime(0x100000000ull);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST(TimeFormat, PicturesFlagsAndTheConfiguredShortFormat) {
  // A null picture uses the default format. In a picture, text in single quotes is copied and a
  // doubled quote gives one quote. Dropping a part also drops the separator in front of it:
  // HH.mm.ss' Uhr' without seconds becomes 23.59 Uhr.
  const struct {
    SYSTEMTIME time;
    DWORD flags;
    const char16_t* picture;
    const char16_t* expected;
  } kCases[] = {
      {Date(2024, 3, 7, 9, 5, 7), 0, nullptr, u"09:05:07"},
      {Date(2024, 3, 7, 9, 5, 7), TIME_NOSECONDS, nullptr, u"09:05"},
      {Date(2024, 3, 7, 9, 5, 7), TIME_NOMINUTESORSECONDS, nullptr, u"09"},
      {Date(2024, 3, 7, 9, 5, 7), 0, u"H:m:s", u"9:5:7"},
      {Date(2024, 3, 7, 13, 5, 0), 0, u"h:mm tt", u"1:05 PM"},
      {Date(2024, 3, 7, 0, 0, 0), 0, u"hh 'o''clock' t", u"12 o'clock A"},
      {Date(2024, 3, 7, 12, 0, 0), 0, u"h tt", u"12 PM"},
      {Date(2024, 3, 7, 13, 5, 0), TIME_NOTIMEMARKER, u"h:mm tt", u"1:05"},
      {Date(2024, 3, 7, 13, 5, 0), TIME_FORCE24HOURFORMAT, u"hh:mm tt", u"13:05"},
      {Date(2024, 3, 7, 23, 59, 58), LOCALE_NOUSEROVERRIDE | TIME_NOSECONDS, u"HH.mm.ss' Uhr'", u"23.59 Uhr"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.picture ? "picture" : "default"));
    WCHAR buffer[128];
    const int written = GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, c.flags, &c.time, c.picture, buffer, 128);
    EXPECT_EQ(std::u16string(buffer), c.expected);
    // The return value counts the terminating null, so it is one more than the text length.
    EXPECT_EQ(written, static_cast<int>(std::u16string(c.expected).size()) + 1);
  }

  // Set after the table, because its rows with a null picture expect the built-in format.
  platform::ScopedSetting format("time_format", "H.mm");
  const SYSTEMTIME time = Date(2024, 3, 7, 7, 45, 0);
  char narrow[16];
  // The single H writes no leading zero, so 7.45 is 4 characters plus the null, 5 in all.
  EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, narrow, 16), 5);
  EXPECT_STREQ(narrow, "7.45");
}

TEST(TimeFormat, BufferSizesBadTimesAndTheClock) {
  const SYSTEMTIME time = Date(2024, 3, 7, 9, 5, 7);
  WCHAR buffer[9];
  // A size of 0 asks for the space needed: 8 characters for 09:05:07 plus the null. Nothing is
  // written, so the buffer may be null.
  EXPECT_EQ(GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &time, nullptr, nullptr, 0), 9);
  EXPECT_EQ(GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &time, nullptr, buffer, 9), 9);
  // Eight places would hold the text but not its null, so the call fails instead of cutting it
  // short.
  EXPECT_EQ(GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &time, nullptr, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &time, nullptr, buffer, -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  const SYSTEMTIME bad = Date(2024, 3, 7, 25, 0, 0);
  EXPECT_EQ(GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &bad, nullptr, buffer, 9), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // No time given: the local time now on the layer's clock.
  platform::ScopedFakeClock clock(0, FileTimeOf(Date(2024, 3, 7, 22, 15, 30)), -120);
  // 22:15:30 UTC with a bias of -120 is 00:15:30 on the next day, so the date below has to read
  // the 8th, not the 7th.
  WCHAR now[16];
  ASSERT_GT(GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, nullptr, nullptr, now, 16), 0);
  EXPECT_EQ(std::u16string(now), u"00:15:30");
  ASSERT_GT(GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, nullptr, nullptr, now, 16), 0);
  EXPECT_EQ(std::u16string(now), u"08.03.2024");
}

TEST(DateFormat, PicturesAndFlags) {
  // A single y gives the year without its leading zero, 9 for 2009, and yy gives two digits. In
  // the last row the two quotes after yyyy stand outside quoted text and yield one quote.
  const struct {
    SYSTEMTIME date;
    DWORD flags;
    const char16_t* picture;
    const char16_t* expected;
  } kCases[] = {
      {Date(2024, 3, 7), 0, nullptr, u"07.03.2024"},
      {Date(2024, 3, 7), DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE, nullptr, u"07.03.2024"},
      {Date(2024, 3, 7), DATE_LONGDATE, nullptr, u"Thursday, 7 March 2024"},
      {Date(2024, 3, 7), 0, u"d/M/yy", u"7/3/24"},
      {Date(2009, 12, 25), 0, u"ddd dd MMM y", u"Fri 25 Dec 9"},
      {Date(2009, 12, 25), 0, u"dddd MMMM yyyy", u"Friday December 2009"},
      {Date(2024, 1, 1), 0, u"'day' d 'of' yyyy''", u"day 1 of 2024'"},
  };
  for (const auto& c : kCases) {
    WCHAR buffer[128];
    // The table is constant, so the weekday is changed in a copy.
    SYSTEMTIME date = c.date;
    date.wDayOfWeek = 0;  // Ignored: the day name comes from the date.
    EXPECT_GT(GetDateFormatW(LOCALE_SYSTEM_DEFAULT, c.flags, &date, c.picture, buffer, 128), 0);
    EXPECT_EQ(std::u16string(buffer), c.expected);
  }
  WCHAR buffer[32];
  const SYSTEMTIME date = Date(2024, 3, 7);
  // A format flag and an explicit picture contradict each other, so the pair is refused with
  // ERROR_INVALID_FLAGS.
  EXPECT_EQ(GetDateFormatW(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &date, u"d", buffer, 32), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  const SYSTEMTIME bad = Date(2023, 2, 29);
  EXPECT_EQ(GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, &bad, nullptr, buffer, 32), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Affects calls with a null picture, so it comes after the checks of the built-in format.
  platform::ScopedSetting format("date_format", "yyyy-MM-dd");
  char narrow[16];
  // Ten characters plus the null make 11.
  EXPECT_EQ(GetDateFormatA(LOCALE_SYSTEM_DEFAULT, 0, &date, nullptr, narrow, 16), 11);
  EXPECT_STREQ(narrow, "2024-03-07");
}

}  // namespace
