/*
 * Turns metres and km/h into short UTF-16 texts. FormatDistance picks unit, step and suffix from
 * the size of the value and the mode; the other distance functions call it with a fixed mode, two
 * of them after CutToKilometres. Distance and speed texts alike end in Format. No state is kept
 * between calls.
 */
#include "handheld/frame/units.h"

#include <cstdio>

#include "platform/kernel/c_locale.h"
#include "platform/kernel/codepage.h"

namespace frame {

namespace {

// snprintf takes its decimal separator from the active locale, so the guard must stand before the
// call and live past it. A text over 63 bytes would be cut.
template <class... Args>
std::u16string Format(const char* format, Args... args) {
  platform::ScopedCLocale c_locale;
  char text[64];
  std::snprintf(text, sizeof(text), format, args...);
  return platform::Utf8ToUtf16(text);
}

// Makes FormatDistance print ".0" for spoken kilometres: 2500 becomes 2000. Above 10000 m it
// already drops the fraction itself.
int32_t CutToKilometres(int32_t metres, bool imperial) {
  if (!imperial && metres >= 1000 && metres <= 10000) return (metres / 1000) * 1000;
  return metres;
}

}  // namespace

std::u16string FormatDistance(int32_t d, int mode, bool imperial) {
  if (!imperial) {
    if (d < 200) return Format(mode == 0 ? "%d" : "%dm", (d / 10) * 10);
    if (d < 1000) return Format(mode == 0 ? "%d" : "%dm", (d / 100) * 100);
    if (d < 10000) return mode == 0 ? Format("%d", d / 1000) : Format("%.1fkm", d * 0.001);
    return Format(mode == 0 ? "%d" : "%dkm", d / 1000);
  }
  float miles = static_cast<float>(d) * 0.0006214f;
  // Mode 2 changes to miles at half a mile, the others at a full mile: 1000 m (0.62 mi) is
  // "0.6mls" in mode 2 but "900yd" in mode 1.
  double limit = mode == 2 ? 0.5 : 1.0;
  if (static_cast<double>(miles) < limit) {
    float yards = static_cast<float>(d) * 1.0936f;
    int32_t value = 0;
    bool done = false;
    if (mode == 0 || mode == 1) {
      if (yards > 900.0f) yards = 900.0f;
      value = static_cast<int32_t>(yards * 0.1f) * 10;
      done = value <= 200;
    }
    // Mode 2, and values above 200 yd in the other modes, go down to whole hundreds.
    if (!done) value = static_cast<int32_t>(yards * 0.01f) * 100;
    return Format(mode == 0 ? "%d" : "%dyd", value);
  }
  if (miles < 5.0f) {
    if (mode == 2) return Format("%.1fmls", static_cast<double>(miles));
    if (mode == 1) return Format("%.1fmls", static_cast<double>(static_cast<int32_t>(miles)));
    return Format("%d", static_cast<int32_t>(miles));
  }
  return Format(mode == 0 ? "%d" : "%dmls", static_cast<int32_t>(miles));
}

std::u16string FormatDistanceText(int32_t metres, bool imperial) { return FormatDistance(metres, 2, imperial); }

std::u16string FormatDistanceRounded(int32_t metres, bool imperial) {
  return FormatDistance(CutToKilometres(metres, imperial), 1, imperial);
}

std::u16string FormatDistanceNumber(int32_t metres, bool imperial) {
  return FormatDistance(CutToKilometres(metres, imperial), 0, imperial);
}

std::u16string FormatSpeedText(int32_t speed, bool imperial) {
  const char* unit = imperial ? "mph" : "km/h";
  // A negative speed stands for "not known".
  if (speed < 0) return Format("- %s", unit);
  if (imperial) return Format("%d %s", static_cast<int32_t>(static_cast<float>(speed) * 0.6214f), unit);
  return Format("%d %s", speed, unit);
}

}  // namespace frame
