// CTime and CTimeSpan of the MFC subset: whole seconds on the layer clock, so a fake clock drives them in tests.
#pragma once

#include <cstdint>

#include "platform/mfc/afx_string.h"

class CTimeSpan {
 public:
  CTimeSpan() = default;
  explicit CTimeSpan(int64_t seconds) : m_seconds(seconds) {}
  CTimeSpan(int64_t days, int hours, int minutes, int seconds)
      : m_seconds(((days * 24 + hours) * 60 + minutes) * 60 + seconds) {}

  int64_t GetTotalSeconds() const { return m_seconds; }
  int64_t GetTotalMinutes() const { return m_seconds / 60; }
  int64_t GetTotalHours() const { return m_seconds / 3600; }
  int64_t GetDays() const { return m_seconds / 86400; }
  // Parts of the span: the hour of the day, minute and second (0 .. 23 / 59 / 59).
  int GetHours() const { return static_cast<int>(m_seconds / 3600 % 24); }
  int GetMinutes() const { return static_cast<int>(m_seconds / 60 % 60); }
  int GetSeconds() const { return static_cast<int>(m_seconds % 60); }
  // %D days, %H hours of the day, %M minutes, %S seconds (two digits each but %D), %% a percent sign; other
  // characters are copied.
  CString Format(const char* format) const;

  CTimeSpan operator+(CTimeSpan other) const { return CTimeSpan(m_seconds + other.m_seconds); }
  CTimeSpan operator-(CTimeSpan other) const { return CTimeSpan(m_seconds - other.m_seconds); }
  bool operator==(const CTimeSpan&) const = default;
  auto operator<=>(const CTimeSpan&) const = default;

 private:
  int64_t m_seconds = 0;
};

class CTime {
 public:
  CTime() = default;
  // Seconds since 1970-01-01 00:00 UTC.
  explicit CTime(int64_t time) : m_time(time) {}
  // A local date and time.
  CTime(int year, int month, int day, int hour, int minute, int second);

  // The layer clock's wall time, to the second.
  static CTime GetCurrentTime();
  int64_t GetTime() const { return m_time; }
  // Local time parts.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  // Local time: %Y, %y, %m, %d, %H, %M, %S, %%; other characters are copied.
  CString Format(const char* format) const;

  CTimeSpan operator-(CTime other) const { return CTimeSpan(m_time - other.m_time); }
  CTime operator+(CTimeSpan span) const { return CTime(m_time + span.GetTotalSeconds()); }
  CTime operator-(CTimeSpan span) const { return CTime(m_time - span.GetTotalSeconds()); }
  bool operator==(const CTime&) const = default;
  auto operator<=>(const CTime&) const = default;

 private:
  int64_t m_time = 0;
};
