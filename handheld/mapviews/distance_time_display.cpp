// The distance field's texts. The remaining time is computed in single precision on purpose: a quarter-hour of
// rounding error would show, a second's never does, and the field must agree with the device's.

#include "handheld/mapviews/distance_time_display.h"

#include <cstdio>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/units.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/kernel/systime.h"

namespace {

constexpr char16_t kSection[] = u"Preferences";
constexpr char16_t kModeKey[] = u"DistToDestMode";
constexpr int kLabelLimit = 64;
// Label string ids in mode order: distance, remaining time, arrival time.
constexpr unsigned kLabelIds[DistanceTimeDisplay::kModeCount] = {554, 557, 555};
// A FILETIME counts steps of 100 nanoseconds, ten million to the second.
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

// Widens each char to one UTF-16 unit, which is right only for ASCII; the callers pass digits,
// colons, a space and am or pm.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// Guards each index into m_values and m_labels, which have kModeCount entries.
bool IsMode(int32_t mode) { return mode >= 0 && mode < DistanceTimeDisplay::kModeCount; }

}  // namespace

std::u16string FormatDuration(int32_t seconds) {
  if (seconds < 0) seconds = 0;
  const float hours_float = static_cast<float>(seconds) * 0.00027777778f;
  const int32_t hours = static_cast<int32_t>(hours_float);
  // Both casts cut rather than round, so a minute shows only once it is full: 5400 s is 1.5 hours,
  // leaving 0.5 * 60 = 30 minutes, while 3599 s is about 0.9997 hours and 59.98 minutes, shown as
  // 59.
  const int32_t minutes = static_cast<int32_t>((hours_float - static_cast<float>(hours)) * 60.0f);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", hours, minutes);
  return Ascii(text);
}

std::u16string FormatArrivalTime(int32_t seconds, bool twelve_hour) {
  if (seconds < 0) seconds = 0;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  FILETIME file_time{};
  // Starts as the present time, so a failed conversion shows now instead of an empty time.
  SYSTEMTIME arrival = now;
  if (SystemTimeToFileTime(&now, &file_time)) {
    // The two halves are joined into 64 bits so that the addition carries from the low word into
    // the high one. Going through FILETIME also rolls over days and months: 23:50 plus 1200 s
    // becomes 0:10.
    uint64_t units = (uint64_t{file_time.dwHighDateTime} << 32) | file_time.dwLowDateTime;
    units += static_cast<uint64_t>(seconds) * kFileTimeUnitsPerSecond;
    file_time.dwLowDateTime = static_cast<DWORD>(units & 0xFFFFFFFFu);
    file_time.dwHighDateTime = static_cast<DWORD>(units >> 32);
    if (!FileTimeToSystemTime(&file_time, &arrival)) arrival = now;
  }
  const int hour = arrival.wHour;
  const int minute = arrival.wMinute;
  char text[32];
  if (!twelve_hour) {
    std::snprintf(text, sizeof text, "%d:%02d", hour, minute);
  } else {
    // Midnight's hour is 12 am and noon's 12 pm: the clock face never shows 0.
    const int face_hour = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(text, sizeof text, "%d:%02d %s", face_hour, minute, hour < 12 ? "am" : "pm");
  }
  return Ascii(text);
}

DistanceTimeDisplay::DistanceTimeDisplay() {
  const int32_t mode = IniReadInt(kSection, kModeKey, SettingsIniPath(), kDistance);
  // The stored number comes from a file that can hold anything, and it indexes the arrays from
  // here on.
  m_mode = IsMode(mode) ? mode : kDistance;
  for (int32_t i = 0; i < kModeCount; ++i) m_labels[i] = LoadResourceString(kLabelIds[i], kLabelLimit);
}

// Takes no lock, so other threads must have stopped using the object by now.
DistanceTimeDisplay::~DistanceTimeDisplay() {
  if (m_save_mode) IniWriteInt(kSection, kModeKey, m_mode, SettingsIniPath());
}

bool DistanceTimeDisplay::Update(int32_t metres, int32_t seconds) {
  CountedLockGuard guard(m_lock);
  // Formatted under the lock because the unit and clock settings may be changed from another
  // thread. All three texts are renewed, so a mode switch has a current value at once.
  const std::u16string texts[kModeCount] = {frame::FormatDistanceText(metres, !m_metric), FormatDuration(seconds),
                                            FormatArrivalTime(seconds, m_twelve_hour)};
  bool changed = false;
  for (int32_t i = 0; i < kModeCount; ++i) {
    if (texts[i] == m_values[i]) continue;
    m_values[i] = texts[i];
    // A change in a hidden mode is stored but not reported, which spares the caller a needless
    // redraw.
    if (i == m_mode) changed = true;
  }
  return changed;
}

// Reports nothing, so the caller has to fetch label and value again afterwards.
void DistanceTimeDisplay::NextMode() {
  CountedLockGuard guard(m_lock);
  m_mode = (m_mode + 1) % kModeCount;
}

void DistanceTimeDisplay::SetMode(int32_t mode) {
  if (!IsMode(mode)) return;
  CountedLockGuard guard(m_lock);
  m_mode = mode;
}

int32_t DistanceTimeDisplay::GetMode() {
  CountedLockGuard guard(m_lock);
  return m_mode;
}

// Empty until the first Update.
std::u16string DistanceTimeDisplay::GetValueText() {
  CountedLockGuard guard(m_lock);
  return m_values[m_mode];
}

std::u16string DistanceTimeDisplay::GetLabel() {
  CountedLockGuard guard(m_lock);
  return m_labels[m_mode];
}

// The stored texts keep their old unit until the next Update; SetTwelveHour behaves the same way.
void DistanceTimeDisplay::SetMetric(bool metric) {
  CountedLockGuard guard(m_lock);
  m_metric = metric;
}

void DistanceTimeDisplay::SetSaveMode(bool save) {
  CountedLockGuard guard(m_lock);
  m_save_mode = save;
}

void DistanceTimeDisplay::SetTwelveHour(bool twelve_hour) {
  CountedLockGuard guard(m_lock);
  m_twelve_hour = twelve_hour;
}
