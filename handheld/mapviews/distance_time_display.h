// The navigation screen's distance field: the distance to the destination, the remaining driving time and the
// estimated arrival time as texts, and which of the three is shown. The navigation screen feeds it with every
// advice (GPS dispatch thread) and the route (UI thread) and shows the mode's label and value; the route
// calculation page sets the mode. The mode is kept in TX.ini [Preferences] "DistToDestMode" across runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/counted_lock.h"

// The remaining time "H:MM" (hours not limited to a day): 3599 s is "0:59", 5400 s "1:30". A negative time (none
// left) is "0:00".
std::u16string FormatDuration(int32_t seconds);
// The local time `seconds` from now: "H:MM" on the 24-hour clock, or "H:MM am" / "H:MM pm" on the 12-hour clock
// (0:05 is "12:05 am", 12:30 "12:30 pm", 13:10 "1:10 pm"). A negative time counts as now.
std::u16string FormatArrivalTime(int32_t seconds, bool twelve_hour);

class DistanceTimeDisplay {
 public:
  enum Mode : int32_t { kDistance = 0, kRemainingTime = 1, kArrivalTime = 2 };
  static constexpr int32_t kModeCount = 3;

  // Reads the mode (a stored value outside 0..2 gives the distance) and loads the three labels (strings 554, 557
  // and 555, at most 64 characters each).
  DistanceTimeDisplay();
  // Writes the mode back, unless that was turned off.
  ~DistanceTimeDisplay();
  DistanceTimeDisplay(const DistanceTimeDisplay&) = delete;
  DistanceTimeDisplay& operator=(const DistanceTimeDisplay&) = delete;

  // Formats the three values; true when the text of the shown mode changed.
  bool Update(int32_t metres, int32_t seconds);
  // The next mode, after the arrival time the distance again.
  void NextMode();
  // A mode outside 0..2 is ignored.
  void SetMode(int32_t mode);
  int32_t GetMode();
  // Copies of the shown mode's value and label, taken under the lock.
  std::u16string GetValueText();
  std::u16string GetLabel();

  void SetMetric(bool metric);
  void SetTwelveHour(bool twelve_hour);
  // Whether the destructor writes the mode back (on by default; a page that only borrows the display turns it off).
  void SetSaveMode(bool save);

 private:
  int32_t m_mode = kDistance;
  std::array<std::u16string, kModeCount> m_values;
  std::array<std::u16string, kModeCount> m_labels;
  CountedLock m_lock;
  bool m_metric = true;
  bool m_twelve_hour = false;
  bool m_save_mode = true;
};
