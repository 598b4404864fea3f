// CTime and CTimeSpan over the layer clock; local time by the clock's own time-zone bias.
#include "platform/mfc/afx_time.h"

#include <cstdio>

#include "platform/kernel/clock.h"

namespace {

// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;

// The bias is UTC minus local time in minutes, so it is subtracted: a bias of -60 puts local time
// one hour ahead. It is read from the clock at the moment of the call, whatever date is being
// converted.
int64_t LocalSeconds(int64_t utc) {
  return utc - static_cast<int64_t>(platform::CurrentClock().TimeZoneBiasMinutes()) * 60;
}

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls at the end; January and February belong to
  // the year before.
  y -= m <= 2;
  // Rounds down for negative years too: y = -1 gives era -1 and year 399 within it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The 153-day pattern of five months counts the days before a month: April is month 1 after
  // March, and (153 + 2) / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 comes to 4 * 146097 + 135080 = 719468, so subtracting 719468 makes it day 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month, day, hour, minute, second, weekday;
};

Civil ToCivil(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Second -1 becomes day -1 with 86399 seconds left, which is 23:59:59 on 1969-12-31.
  if (rest < 0) rest += 86400, --days;
  Civil c{};
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  c.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday: 0 = Sunday
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. The last one matters on the final
  // day of an era: 145999 / 365 stays 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yoe + era * 400 + (c.month <= 2);
  return c;
}

// `digits` is a minimum width: 7 with two digits gives 07, and a longer number is not cut.
void AppendNumber(CString& out, int64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", digits, static_cast<long long>(value));
  out += text;
}

}  // namespace

CString CTimeSpan::Format(const char* format) const {
  CString out;
  if (format == nullptr) return out;
  for (const char* p = format; *p != '\0'; ++p) {
    // A lone percent sign at the end is copied; stepping past it would carry the loop beyond the
    // terminator.
    if (*p != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'D': AppendNumber(out, GetDays(), 1); break;
      case 'H': AppendNumber(out, GetHours(), 2); break;
      case 'M': AppendNumber(out, GetMinutes(), 2); break;
      case 'S': AppendNumber(out, GetSeconds(), 2); break;
      case '%': out += '%'; break;
      default: out += '%', out += *p; break;
    }
  }
  return out;
}

// The fields are summed without a range check, so hour 24 means midnight of the next day.
CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
  const int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  m_time = local + static_cast<int64_t>(platform::CurrentClock().TimeZoneBiasMinutes()) * 60;
}

CTime CTime::GetCurrentTime() {
  const auto file_time = static_cast<int64_t>(platform::CurrentClock().UtcFileTime());
  // Half a second before the epoch is -5000000 units and yields second -1, not 0.
  const int64_t units = file_time - kUnixEpochFileTime;
  // Floor division keeps whole seconds monotonic on either side of the epoch.
  return CTime(units >= 0 ? units / 10000000 : -((-units + 9999999) / 10000000));
}

int CTime::GetYear() const { return static_cast<int>(ToCivil(LocalSeconds(m_time)).year); }
int CTime::GetMonth() const { return ToCivil(LocalSeconds(m_time)).month; }
int CTime::GetDay() const { return ToCivil(LocalSeconds(m_time)).day; }
int CTime::GetHour() const { return ToCivil(LocalSeconds(m_time)).hour; }
int CTime::GetMinute() const { return ToCivil(LocalSeconds(m_time)).minute; }
int CTime::GetSecond() const { return ToCivil(LocalSeconds(m_time)).second; }
int CTime::GetDayOfWeek() const { return ToCivil(LocalSeconds(m_time)).weekday + 1; }

CString CTime::Format(const char* format) const {
  CString out;
  if (format == nullptr) return out;
  // Converted once, so all fields come from the same reading of the bias.
  const Civil c = ToCivil(LocalSeconds(m_time));
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'Y': AppendNumber(out, c.year, 4); break;
      // The second modulo keeps the result within 0 .. 99 for negative years.
      case 'y': AppendNumber(out, ((c.year % 100) + 100) % 100, 2); break;
      case 'm': AppendNumber(out, c.month, 2); break;
      case 'd': AppendNumber(out, c.day, 2); break;
      case 'H': AppendNumber(out, c.hour, 2); break;
      case 'M': AppendNumber(out, c.minute, 2); break;
      case 'S': AppendNumber(out, c.second, 2); break;
      case '%': out += '%'; break;
      default: out += '%', out += *p; break;
    }
  }
  return out;
}
