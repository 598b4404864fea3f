// The position file's text and its one write. The numbers are formatted with to_chars so that a locale with a
// decimal comma can never reach the file: its readers parse C-locale numbers.

#include "handheld/mapviews/position_file.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/paths.h"

namespace {

// A movement history is for its owner's eyes only.
constexpr uint32_t kOwnerOnly = 0600;

void AppendNumber(std::string& text, double value, int decimals) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec == std::errc()) {
    text.append(buffer, result.ptr);
  } else {
    text += "0";
  }
}

void AppendLine(std::string& text, const char* key, double value, int decimals) {
  text += key;
  text += " = ";
  AppendNumber(text, value, decimals);
  text += '\n';
}

}  // namespace

MapCorners MapCornersOf(const MapCanvas& canvas, const RECT& map_rect) {
  return MapCorners{canvas.ScreenToWorld(POINT{map_rect.left, map_rect.top}),
                    canvas.ScreenToWorld(POINT{map_rect.right, map_rect.top}),
                    canvas.ScreenToWorld(POINT{map_rect.right, map_rect.bottom})};
}

bool IsPlausiblePosition(const GeoPoint& point) {
  return std::isfinite(point.x) && std::isfinite(point.y) && std::fabs(point.x) <= 180.0f &&
         std::fabs(point.y) <= 90.0f;
}

std::string PositionFileText(const GpsData* fix, const MapCorners& corners) {
  std::string text;
  if (fix != nullptr) {
    text += "[GPSPosition]\n";
    AppendLine(text, "Lon", fix->matched.x, 6);
    AppendLine(text, "Lat", fix->matched.y, 6);
    AppendLine(text, "Speed", fix->speed, 1);
    AppendLine(text, "Course", fix->direction, 1);
    text += fix->fix.hdop > 0 ? "Valid = 1\n" : "Valid = 0\n";
    text += '\n';
  }
  text += "[MapCoordinates]\n";
  AppendLine(text, "LonTopLeft", corners.top_left.x, 6);
  AppendLine(text, "LatTopLeft", corners.top_left.y, 6);
  AppendLine(text, "LonTopRight", corners.top_right.x, 6);
  AppendLine(text, "LatTopRight", corners.top_right.y, 6);
  AppendLine(text, "LonBottomRight", corners.bottom_right.x, 6);
  AppendLine(text, "LatBottomRight", corners.bottom_right.y, 6);
  text += '\n';
  return text;
}

bool PositionFile::WriteInFileSetting() { return IniReadInt(u"Position", u"WriteInFile", SettingsIniPath(), 0) != 0; }

void PositionFile::Configure(std::u16string device_path, bool enabled) {
  CountedLockGuard guard(m_lock);
  m_path = std::move(device_path);
  m_enabled = enabled && !m_path.empty();
}

bool PositionFile::IsEnabled() {
  CountedLockGuard guard(m_lock);
  return m_enabled;
}

bool PositionFile::Write(const GpsData* fix, const MapCorners& corners) {
  if (fix != nullptr && !IsPlausiblePosition(fix->matched)) return false;
  if (!IsPlausiblePosition(corners.top_left) || !IsPlausiblePosition(corners.top_right) ||
      !IsPlausiblePosition(corners.bottom_right)) {
    return false;
  }
  const std::string text = PositionFileText(fix, corners);
  // One writer at a time: the dispatch thread and the UI thread both write, and each write is the whole file.
  CountedLockGuard guard(m_lock);
  if (!m_enabled) return false;
  const std::string host_path = platform::HostPathW(m_path);
  if (host_path.empty() || !platform::ReplaceFileContents(host_path, text, kOwnerOnly)) {
    // Once until a write succeeds again: the dispatch thread writes every second.
    if (!m_failure_reported) OutputDebugStringA("position file: cannot be written\n");
    m_failure_reported = true;
    return false;
  }
  m_failure_reported = false;
  return true;
}
