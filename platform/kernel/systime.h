// Time of day, tick counts, FILETIME / SYSTEMTIME conversions, the time zone and the time and date formats,
// all read from the layer's one clock so tests can fix them.
//
// Not reproduced on purpose:
// - The time zone is one bias (the clock's, daylight saving included); GetTimeZoneInformation reports no
//   transition dates and FileTimeToLocalFileTime applies the current bias to any date, as Win32 also does.
// - Locales: every locale id formats with the one configurable short formats (settings "time_format",
//   default "HH:mm:ss", and "date_format", default "dd.MM.yyyy"; DATE_LONGDATE uses "dddd, d MMMM yyyy");
//   day and month names are English. LOCALE_NOUSEROVERRIDE changes nothing: there are no user overrides.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

// Milliseconds of the layer's clock; the 32-bit count wraps after about 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

void GetSystemTime(LPSYSTEMTIME system_time);
// UTC minus the time-zone bias.
void GetLocalTime(LPSYSTEMTIME local_time);
void GetSystemTimeAsFileTime(LPFILETIME file_time);

// Fails with ERROR_INVALID_PARAMETER on a field out of range (year 1601-30827, month 1-12, a day the month has,
// hour < 24, minute < 60, second < 60, milliseconds < 1000); wDayOfWeek is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time);
// Fills wDayOfWeek (0 = Sunday). Fails on values of 2^63 and above.
BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);
BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time);
BOOL LocalFileTimeToFileTime(const FILETIME* local_file_time, LPFILETIME file_time);
// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

struct TIME_ZONE_INFORMATION {
  LONG Bias;  // Minutes: UTC = local time + Bias.
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// Reports the clock's bias with names "UTC" or "UTC+hh:mm" and returns TIME_ZONE_ID_UNKNOWN (no transitions).
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION information);

using LCID = DWORD;
constexpr LCID LOCALE_USER_DEFAULT = 0x400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;
constexpr DWORD LOCALE_NOUSEROVERRIDE = 0x80000000;
constexpr DWORD TIME_NOMINUTESORSECONDS = 0x1;
constexpr DWORD TIME_NOSECONDS = 0x2;
constexpr DWORD TIME_NOTIMEMARKER = 0x4;
constexpr DWORD TIME_FORCE24HOURFORMAT = 0x8;
constexpr DWORD DATE_SHORTDATE = 0x1;
constexpr DWORD DATE_LONGDATE = 0x2;

// Format `time` (null: the local time now) with the picture `format` (null: the configured short format).
// Pictures: h hh (12-hour), H HH (24-hour), m mm, s ss, t (A/P), tt (AM/PM); text in single quotes is literal.
// Return the characters written including the terminator, or the size needed when `buffer_chars` is 0; 0 with
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small, ERROR_INVALID_PARAMETER on a bad time.
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer,
                   int buffer_chars);
// Pictures: d dd ddd dddd (day, day name), M MM MMM MMMM (month, month name), y yy yyyy; quotes as above.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR buffer,
                   int buffer_chars);
// The same in Windows-1252.
int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer, int buffer_chars);
int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR buffer, int buffer_chars);

namespace platform {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

inline uint64_t FileTimeValue(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline FILETIME MakeFileTime(uint64_t value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}
// Unix seconds (and nanoseconds) as a FILETIME; times before 1601 give 0, times past the largest FILETIME (a signed
// 64-bit count) give that largest one.
FILETIME FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds = 0);
// Whole Unix seconds of a FILETIME, rounded down.
int64_t FileTimeToUnix(const FILETIME& time);
// Whole seconds since 1970-01-01 UTC on the layer's clock, for code that would call time().
int64_t UnixTimeNow();

}  // namespace platform
