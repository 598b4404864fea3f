// Calendar arithmetic between FILETIME and SYSTEMTIME, the clock readings, and the picture-based time and date
// formatters.

#include "platform/kernel/systime.h"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/settings.h"

namespace platform {

namespace {

// Converts between 100 ns tick counts from 1601 and calendar fields, reads the time through
// CurrentClock(), and turns times into text by pictures. Calendar work goes through day numbers
// relative to 1970: DaysFromCivil and CivilFromDays are inverses, and kDaysTo1601 moves between
// the two epochs. Local time is UTC ticks shifted by ShiftByMinutes. The four format functions
// share one path: check the output buffer, choose and validate the time, choose the picture, split
// it into tokens, render UTF-16 and hand it to CopyOut. The A variants add only Windows-1252
// conversion at both ends.
constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kTicksPerDay = 86400ull * kTicksPerSecond;
constexpr int64_t kTicksPerMinute = 60 * static_cast<int64_t>(kTicksPerSecond);
constexpr WORD kFirstYear = 1601;
// The largest signed 64-bit tick count falls in the year 30828, so a date accepted up to the end
// of 30827 converts without leaving that range.
constexpr WORD kLastYear = 30827;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; ValidDate checks it before calling.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last, where it cannot shift the other months.
  year -= month <= 2;
  // Division truncates toward zero, so 399 is subtracted first to round negative years down;
  // year_of_era is then 0 to 399 in either case.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  // The months from March on repeat a pattern of 153 days in five months, which the integer
  // division reproduces. March 1 gives 2 / 5 + 0 = 0, and February 29 gives (153 * 11 + 2) / 5 +
  // 28 = 365.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era of 400 years has 146097 days, and 719468 is the day number of 1970-01-01 counted from
  // March 1 of year 0. That date gives era 4 and day 135080 of it, so 584388 + 135080 - 719468 =
  // 0.
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

// Inverse of DaysFromCivil: it finds the 400-year era, the year in it, then the month and day of a
// year that starts in March, and at the end moves January and February into the next calendar
// year.
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days passed so far so that dividing by 365 gives the year. The last term
  // matters on the final day of an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000
  // would give 400.
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Undoes the 153-day month formula; 0 is March and 11 is February.
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  *day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  *month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  *year = static_cast<int64_t>(year_of_era) + era * 400 + (*month <= 2);
}

// Negative, -134774, because 1601 lies before 1970: subtracting it turns a day number relative to
// 1970 into one relative to 1601.
const int64_t kDaysTo1601 = DaysFromCivil(kFirstYear, 1, 1);

bool ValidDate(const SYSTEMTIME& time) {
  // The order of the tests counts: DaysInMonth runs only once the month is known to be 1 to 12.
  return time.wYear >= kFirstYear && time.wYear <= kLastYear && time.wMonth >= 1 && time.wMonth <= 12 &&
         time.wDay >= 1 && time.wDay <= DaysInMonth(time.wYear, time.wMonth);
}

bool ValidTimeOfDay(const SYSTEMTIME& time) {
  return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

// Splits the count into whole days for the calendar and a remainder for the time of day. Even the
// largest 64-bit count stays below the year 65536, so the year fits a WORD.
SYSTEMTIME SystemTimeFromTicks(uint64_t ticks) {
  const int64_t days = static_cast<int64_t>(ticks / kTicksPerDay) + kDaysTo1601;
  uint64_t rest = ticks % kTicksPerDay;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  // 1601-01-01 was a Monday; 0 is Sunday.
  time.wDayOfWeek = static_cast<WORD>((days - kDaysTo1601 + 1) % 7);
  time.wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
  rest %= 3600 * kTicksPerSecond;
  time.wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond));
  rest %= 60 * kTicksPerSecond;
  time.wSecond = static_cast<WORD>(rest / kTicksPerSecond);
  // Ticks below a whole millisecond are dropped, so converting back to FILETIME can give a
  // slightly smaller value.
  time.wMilliseconds = static_cast<WORD>(rest % kTicksPerSecond / kTicksPerMs);
  return time;
}

// Shifts by the time-zone bias; false when the result leaves the FILETIME range.
bool ShiftByMinutes(uint64_t ticks, int64_t minutes, uint64_t* result) {
  const int64_t delta = minutes * kTicksPerMinute;
  // Tested before the addition, because an unsigned result below zero would wrap to a huge count.
  if (delta < 0 && ticks < static_cast<uint64_t>(-delta)) return false;
  // For a negative delta the cast wraps, and adding it modulo 2^64 is the wanted subtraction.
  const uint64_t shifted = ticks + static_cast<uint64_t>(delta);
  if (delta > 0 && (shifted < ticks || shifted >= (1ull << 63))) return false;
  *result = shifted;
  return true;
}

// Negates the bias because UTC = local time + bias: a bias of -60 adds an hour. If the shift
// fails, the result stays 0, which is 1601-01-01 00:00.
uint64_t LocalTicksNow() {
  Clock& clock = CurrentClock();
  uint64_t local = 0;
  ShiftByMinutes(clock.UtcFileTime(), -static_cast<int64_t>(clock.TimeZoneBiasMinutes()), &local);
  return local;
}

// The sign is turned round, as the name gives the offset from UTC and the bias the way back to it.
// A bias of -330 gives hours 5 and minutes 30, so "UTC+05:30".
std::u16string ZoneName(LONG bias) {
  if (bias == 0) return u"UTC";
  const LONG offset = bias < 0 ? -bias : bias;
  std::string name = bias < 0 ? "UTC+" : "UTC-";
  const LONG hours = offset / 60, minutes = offset % 60;
  name += static_cast<char>('0' + hours / 10 % 10);
  name += static_cast<char>('0' + hours % 10);
  name += ':';
  name += static_cast<char>('0' + minutes / 10);
  name += static_cast<char>('0' + minutes % 10);
  return Utf8ToUtf16(name);
}

// One run of a picture: a field (`letter` repeated `count` times) or literal text (`letter` 0).
struct PictureToken {
  char16_t letter;
  // The run length selects the form, such as padded digits or a full name; literals have 0.
  size_t count;
  std::u16string text;
};

bool IsPictureLetter(char16_t c, std::u16string_view letters) { return letters.find(c) != std::u16string_view::npos; }

// Splits a picture into fields and literals in order: "HH:mm" gives H twice, ":" and m twice. Only
// characters in `letters` form fields, so the time and date formatters each pass their own set.
std::vector<PictureToken> ParsePicture(std::u16string_view picture, std::u16string_view letters) {
  std::vector<PictureToken> tokens;
  // Extends the last token if it is literal, otherwise starts a new one. Adjacent literal pieces
  // thus merge into one token, and DropFields can take the whole separator by removing a single
  // neighbour.
  auto literal = [&tokens]() -> std::u16string& {
    if (tokens.empty() || tokens.back().letter != 0) tokens.push_back({0, 0, {}});
    return tokens.back().text;
  };
  for (size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      // Quoted text; '' inside or outside quotes is one quote.
      ++i;
      if (i < picture.size() && picture[i] == u'\'') {
        literal() += u'\'';
        ++i;
        continue;
      }
      // Runs to the closing quote or, if there is none, to the end of the picture. "h 'o''clock'"
      // becomes the field h and the single literal " o'clock".
      while (i < picture.size()) {
        if (picture[i] == u'\'') {
          if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
            literal() += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal() += picture[i++];
      }
    } else if (IsPictureLetter(c, letters)) {
      size_t count = 0;
      while (i < picture.size() && picture[i] == c) ++count, ++i;
      tokens.push_back({c, count, {}});
    } else {
      // Other characters, including letters outside the set, are copied as they are.
      literal() += c;
      ++i;
    }
  }
  return tokens;
}

// Drops the fields `letters` and the separator that joins each to the field before it (or, for a leading field,
// to the one after it): "HH:mm:ss" without seconds is "HH:mm".
void DropFields(std::vector<PictureToken>& tokens, std::u16string_view letters) {
  for (size_t i = 0; i < tokens.size();) {
    if (tokens[i].letter == 0 || !IsPictureLetter(tokens[i].letter, letters)) {
      ++i;
      continue;
    }
    size_t first = i, last = i + 1;
    // The literal before the field goes first, the one after it only when there is none before.
    // With "h:mm tt" the marker takes the space with it; with "tt h:mm" it takes the space that
    // follows.
    if (i > 0 && tokens[i - 1].letter == 0) {
      first = i - 1;
    } else if (last < tokens.size() && tokens[last].letter == 0) {
      ++last;
    }
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.begin() + static_cast<std::ptrdiff_t>(last));
    // The erase moved the next unexamined token to `first`, so the scan resumes there. Dropping m
    // and s from "HH:mm:ss" removes ":mm", then ":ss", and leaves "HH".
    i = first;
  }
}

void AppendNumber(std::u16string& out, unsigned value, size_t min_digits) {
  std::u16string digits;
  // The body runs at least once, so 0 still gives a digit. `min_digits` only pads: 7 with 2 gives
  // "07", while a longer number keeps all its digits.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  while (digits.size() < min_digits) digits.insert(digits.begin(), u'0');
  out += digits;
}

// Fields ruled out by the flags are dropped before rendering, so their separators vanish too. The
// hour must be valid; the callers get it through TimeToFormat.
std::u16string FormatTimeOfDay(const SYSTEMTIME& time, std::u16string_view picture, DWORD flags) {
  auto tokens = ParsePicture(picture, u"hHmst");
  if (flags & TIME_NOMINUTESORSECONDS) DropFields(tokens, u"ms");
  if (flags & TIME_NOSECONDS) DropFields(tokens, u"s");
  // A 24-hour clock needs no AM or PM, so forcing it drops the marker as well.
  if (flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)) DropFields(tokens, u"t");
  std::u16string out;
  for (const auto& token : tokens) {
    // Runs longer than two letters count as two.
    const size_t width = token.count >= 2 ? 2 : 1;
    switch (token.letter) {
      case 0:
        out += token.text;
        break;
      case u'h':
        if (flags & TIME_FORCE24HOURFORMAT) {
          AppendNumber(out, time.wHour, width);
        } else {
          // On the 12-hour clock, midnight and noon both show 12, and 13 shows 1.
          AppendNumber(out, time.wHour % 12 == 0 ? 12 : time.wHour % 12, width);
        }
        break;
      case u'H':
        AppendNumber(out, time.wHour, width);
        break;
      case u'm':
        AppendNumber(out, time.wMinute, width);
        break;
      case u's':
        AppendNumber(out, time.wSecond, width);
        break;
      case u't':
        // Noon already counts as P, midnight as A.
        out += time.wHour < 12 ? u'A' : u'P';
        if (token.count >= 2) out += u'M';
        break;
    }
  }
  return out;
}

// The date must have passed ValidDate or come from the clock, because the month indexes the name
// table.
std::u16string FormatDate(const SYSTEMTIME& date, std::u16string_view picture) {
  static const char16_t* const kDayNames[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                               u"Thursday", u"Friday", u"Saturday"};
  static const char16_t* const kMonthNames[12] = {u"January", u"February", u"March",     u"April",
                                                  u"May",     u"June",     u"July",      u"August",
                                                  u"September", u"October", u"November", u"December"};
  // The day of the week follows from the date; the caller's wDayOfWeek may be anything.
  const int64_t days = DaysFromCivil(date.wYear, date.wMonth, date.wDay);
  // The remainder is negative before 1970, from -6 up; adding 11, which is Thursday's 4 plus a
  // full week, keeps the sum positive. For 1969-12-31 it is (-1 + 11) % 7 = 3, Wednesday.
  const unsigned day_of_week = static_cast<unsigned>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday.
  std::u16string out;
  for (const auto& token : ParsePicture(picture, u"dMyg")) {
    switch (token.letter) {
      case 0:
        out += token.text;
        break;
      case u'd':
        if (token.count <= 2) {
          AppendNumber(out, date.wDay, token.count);
        } else {
          const std::u16string_view name = kDayNames[day_of_week];
          // Three letters give the short name, four or more the full one.
          out += token.count == 3 ? name.substr(0, 3) : name;
        }
        break;
      case u'M':
        if (token.count <= 2) {
          AppendNumber(out, date.wMonth, token.count);
        } else {
          const std::u16string_view name = kMonthNames[date.wMonth - 1];
          out += token.count == 3 ? name.substr(0, 3) : name;
        }
        break;
      case u'y':
        if (token.count <= 2) {
          // The count is the minimum of digits, so 2005 shows as "5" with y and "05" with yy.
          AppendNumber(out, date.wYear % 100, token.count);
        } else {
          // Three or more letters give the whole year.
          AppendNumber(out, date.wYear, 4);
        }
        break;
      case u'g':
        out += u"A.D.";
        break;
    }
  }
  return out;
}

// Copies `text` and its terminator out, or reports the size needed when `buffer_chars` is 0.
template <class Char>
int CopyOut(const std::basic_string<Char>& text, Char* buffer, int buffer_chars) {
  // Counted in units of Char, so the A functions report bytes and the W functions UTF-16 units.
  const int needed = static_cast<int>(text.size()) + 1;
  if (buffer_chars == 0) return needed;
  // Nothing is written when the text does not fit; the caller's buffer keeps its contents.
  if (needed > buffer_chars) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(buffer, text.size());
  // copy() adds no terminator, so it is stored separately; the size check has reserved its place.
  buffer[text.size()] = 0;
  return needed;
}

// A null buffer is accepted only with size 0, the request for the needed size.
bool ValidOutput(const void* buffer, int buffer_chars) {
  if (buffer_chars < 0 || (buffer_chars > 0 && buffer == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// The time to format: the caller's, validated, or the local time now.
bool TimeToFormat(const SYSTEMTIME* given, bool (*valid)(const SYSTEMTIME&), SYSTEMTIME* time) {
  if (given == nullptr) {
    GetLocalTime(time);
    return true;
  }
  if (!valid(*given)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *time = *given;
  return true;
}

bool FormatTimeText(DWORD flags, const SYSTEMTIME* given, const char16_t* format, std::u16string* text) {
  SYSTEMTIME time;
  if (!TimeToFormat(given, ValidTimeOfDay, &time)) return false;
  // Only a null format selects the setting; an empty one is a picture that gives empty text, for
  // which CopyOut returns 1.
  const std::u16string picture = format ? std::u16string(format) : Utf8ToUtf16(Setting("time_format", "HH:mm:ss"));
  *text = FormatTimeOfDay(time, picture, flags);
  return true;
}

bool FormatDateText(DWORD flags, const SYSTEMTIME* given, const char16_t* format, std::u16string* text) {
  const DWORD kinds = flags & (DATE_SHORTDATE | DATE_LONGDATE);
  // A caller's picture and a request for a standard format exclude each other, as do the short and
  // long kinds. This is tested before the date, so a call wrong in both ways reports
  // ERROR_INVALID_FLAGS.
  if ((format != nullptr && kinds != 0) || kinds == (DATE_SHORTDATE | DATE_LONGDATE)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  SYSTEMTIME date;
  if (!TimeToFormat(given, ValidDate, &date)) return false;
  std::u16string picture;
  if (format != nullptr) {
    picture = format;
  } else if (kinds == DATE_LONGDATE) {
    // With neither kind given, the short format applies.
    picture = u"dddd, d MMMM yyyy";
  } else {
    picture = Utf8ToUtf16(Setting("date_format", "dd.MM.yyyy"));
  }
  *text = FormatDate(date, picture);
  return true;
}

}  // namespace

FILETIME FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
  constexpr int64_t kSecondsTo1601 = static_cast<int64_t>(kUnixEpochAsFileTime / kTicksPerSecond);
  // Both range tests come before the arithmetic, so neither the addition nor the multiplication
  // below can overflow.
  if (seconds < -kSecondsTo1601) return MakeFileTime(0);
  constexpr int64_t kMaxTicks = std::numeric_limits<int64_t>::max();
  // The one second held back leaves room for the nanosecond part, provided it is below one
  // billion. Times within that last second therefore already give the maximum.
  constexpr int64_t kLastSecond = kMaxTicks / static_cast<int64_t>(kTicksPerSecond) - kSecondsTo1601 - 1;
  if (seconds > kLastSecond) return MakeFileTime(static_cast<uint64_t>(kMaxTicks));
  const uint64_t since_1601 = static_cast<uint64_t>(seconds + kSecondsTo1601);
  // A tick is 100 ns and the rest is cut off: 150 ns adds one tick.
  return MakeFileTime(since_1601 * kTicksPerSecond + nanoseconds / 100);
}

int64_t FileTimeToUnix(const FILETIME& time) {
  const uint64_t ticks = FileTimeValue(time);
  // Dividing the unsigned count before moving to the Unix epoch is what rounds down for times
  // before 1970. One tick before the epoch gives 11644473599 - 11644473600 = -1, where dividing
  // the difference would give 0.
  const int64_t seconds_since_1601 = static_cast<int64_t>(ticks / kTicksPerSecond);
  return seconds_since_1601 - static_cast<int64_t>(kUnixEpochAsFileTime / kTicksPerSecond);
}

int64_t UnixTimeNow() { return FileTimeToUnix(MakeFileTime(CurrentClock().UtcFileTime())); }

}  // namespace platform

// The cast keeps the low 32 bits; an interval taken as an unsigned 32-bit difference stays right
// across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(platform::CurrentClock().MonotonicMs()); }

ULONGLONG GetTickCount64() { return platform::CurrentClock().MonotonicMs(); }

void GetSystemTime(LPSYSTEMTIME system_time) {
  *system_time = platform::SystemTimeFromTicks(platform::CurrentClock().UtcFileTime());
}

void GetLocalTime(LPSYSTEMTIME local_time) { *local_time = platform::SystemTimeFromTicks(platform::LocalTicksNow()); }

void GetSystemTimeAsFileTime(LPFILETIME file_time) {
  *file_time = platform::MakeFileTime(platform::CurrentClock().UtcFileTime());
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time) {
  // The null tests come first because the validators read through the pointer.
  if (system_time == nullptr || file_time == nullptr || !platform::ValidDate(*system_time) ||
      !platform::ValidTimeOfDay(*system_time)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& t = *system_time;
  // Not negative, since ValidDate admits no year before 1601. For 1970-01-01 it is 134774 days,
  // which times kTicksPerDay equals kUnixEpochAsFileTime.
  const uint64_t days = static_cast<uint64_t>(platform::DaysFromCivil(t.wYear, t.wMonth, t.wDay) - platform::kDaysTo1601);
  const uint64_t seconds = (t.wHour * 60ull + t.wMinute) * 60 + t.wSecond;
  *file_time = platform::MakeFileTime(days * platform::kTicksPerDay + seconds * platform::kTicksPerSecond +
                                      t.wMilliseconds * platform::kTicksPerMs);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  // The top bit of the high half is set exactly for values of 2^63 and above.
  if (file_time == nullptr || system_time == nullptr || file_time->dwHighDateTime >= 0x80000000u) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *system_time = platform::SystemTimeFromTicks(platform::FileTimeValue(*file_time));
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time) {
  uint64_t local;
  // The shift runs only after both null tests, and `local` is read only when it succeeded. The
  // output is written last, so both pointers may name the same FILETIME.
  if (file_time == nullptr || local_file_time == nullptr ||
      !platform::ShiftByMinutes(platform::FileTimeValue(*file_time),
                                -static_cast<int64_t>(platform::CurrentClock().TimeZoneBiasMinutes()), &local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *local_file_time = platform::MakeFileTime(local);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local_file_time, LPFILETIME file_time) {
  uint64_t utc;
  // The bias is added here and subtracted in FileTimeToLocalFileTime, so the two undo each other
  // while the clock's bias stays the same.
  if (file_time == nullptr || local_file_time == nullptr ||
      !platform::ShiftByMinutes(platform::FileTimeValue(*local_file_time),
                                platform::CurrentClock().TimeZoneBiasMinutes(), &utc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *file_time = platform::MakeFileTime(utc);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
  const uint64_t a = platform::FileTimeValue(*first), b = platform::FileTimeValue(*second);
  // Compares instead of subtracting, because a 64-bit difference would not fit in a LONG. Both
  // pointers must be valid.
  return a < b ? -1 : a > b ? 1 : 0;
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION information) {
  if (information == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  *information = TIME_ZONE_INFORMATION{};
  information->Bias = platform::CurrentClock().TimeZoneBiasMinutes();
  const std::u16string name = platform::ZoneName(information->Bias);
  // copy() writes no terminator; the zeroed structure supplies it, and the limit of 31 keeps the
  // last element zero.
  name.copy(information->StandardName, 31);
  name.copy(information->DaylightName, 31);
  return TIME_ZONE_ID_UNKNOWN;
}

int GetTimeFormatW(LCID, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int buffer_chars) {
  std::u16string text;
  // The buffer arguments are checked first, so a bad buffer is reported before any fault in the
  // time. Here 0 means failure, as even empty text counts its terminator.
  if (!platform::ValidOutput(buffer, buffer_chars) || !platform::FormatTimeText(flags, time, format, &text)) return 0;
  return platform::CopyOut(text, buffer, buffer_chars);
}

int GetDateFormatW(LCID, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR buffer, int buffer_chars) {
  std::u16string text;
  if (!platform::ValidOutput(buffer, buffer_chars) || !platform::FormatDateText(flags, date, format, &text)) return 0;
  return platform::CopyOut(text, buffer, buffer_chars);
}

int GetTimeFormatA(LCID, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer, int buffer_chars) {
  std::u16string text;
  // Held in a named variable because its c_str() must stay valid during formatting. The null test
  // is repeated at the call, so that a null format still selects the configured one instead of an
  // empty picture.
  const std::u16string wide_format = format ? platform::Cp1252ToUtf16(format) : std::u16string();
  if (!platform::ValidOutput(buffer, buffer_chars) ||
      !platform::FormatTimeText(flags, time, format ? wide_format.c_str() : nullptr, &text)) {
    return 0;
  }
  // Converting before CopyOut makes the size check and the returned count apply to the
  // Windows-1252 text.
  return platform::CopyOut(platform::Utf16ToCp1252(text), buffer, buffer_chars);
}

int GetDateFormatA(LCID, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR buffer, int buffer_chars) {
  std::u16string text;
  // As in GetTimeFormatA, the converted picture must outlive the call that reads it, and null must
  // stay null.
  const std::u16string wide_format = format ? platform::Cp1252ToUtf16(format) : std::u16string();
  if (!platform::ValidOutput(buffer, buffer_chars) ||
      !platform::FormatDateText(flags, date, format ? wide_format.c_str() : nullptr, &text)) {
    return 0;
  }
  return platform::CopyOut(platform::Utf16ToCp1252(text), buffer, buffer_chars);
}
