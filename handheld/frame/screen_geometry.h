// Distances and bearings between map points as they appear in a window, and the table arc sine they use. The map
// matcher, the trip logbook, the junction views and the geodesic helpers of the handheld rely on them.
//
// Map points are any type with float members x and y; a map rectangle any type with float members left, top,
// right and bottom (the visible map area); the window size is given in pixels.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

// The largest k in 0..89 whose table value round(10000 x sin k degrees) is below s x 10000 (truncated), or 0;
// 1 gives 89. A binary search over the 91-entry table, as the handheld computes it without floating-point sine.
inline int ArcSineDegrees(double s) {
  static const std::array<int32_t, 91> table = [] {
    std::array<int32_t, 91> values{};
    for (int k = 0; k <= 90; ++k) values[k] = static_cast<int32_t>(std::lround(10000.0 * std::sin(k * M_PI / 180.0)));
    return values;
  }();
  const int32_t v = static_cast<int32_t>(s * 10000.0);
  int lo = 0;
  int hi = 90;
  while (lo < hi - 1) {
    const int mid = (lo + hi) / 2;
    if (v > table[mid]) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

namespace screen_geometry_detail {
template <class Rect>
void PixelOffset(float from_x, float from_y, float to_x, float to_y, const Rect& area, int width, int height,
                 float& dx, float& dy) {
  dx = (to_x - from_x) * static_cast<float>(width) / (area.right - area.left);
  dy = (to_y - from_y) * static_cast<float>(height) / (area.bottom - area.top);
}
}  // namespace screen_geometry_detail

// Pixels between `point` and (x, y) in a window of width x height showing `area`; the integer part.
template <class Point, class Rect>
int ScreenDistance(const Point& point, float x, float y, const Rect& area, int width, int height) {
  float dx = 0;
  float dy = 0;
  screen_geometry_detail::PixelOffset(point.x, point.y, x, y, area, width, height, dx, dy);
  return static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
}

// Bearing in whole degrees from `from` to `to` on the screen, 0 when they coincide.
template <class Point, class Rect>
int ScreenBearing(const Point& from, const Point& to, const Rect& area, int width, int height) {
  float dx = 0;
  float dy = 0;
  screen_geometry_detail::PixelOffset(from.x, from.y, to.x, to.y, area, width, height, dx, dy);
  const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  if (d == 0) return 0;
  double ratio = std::fabs(dy) / d;
  if (ratio > 1) ratio = 1;
  const int a = ArcSineDegrees(ratio);
  if (dx >= 0) return dy >= 0 ? 90 - a : 90 + a;
  return dy >= 0 ? 270 + a : 270 - a;
}

// True when the x values or the y values of two points differ.
template <class Point>
bool PositionsDiffer(const Point& a, const Point& b) {
  return a.x != b.x || a.y != b.y;
}
