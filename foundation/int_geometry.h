// Integer points and rectangles (map units of 1e-5 degree, screen pixels): the overlap tests of the spatial searches
// and the engine's rectangle queries, and the nearest-point helpers the moving map uses on polylines.
#pragma once

#include <cmath>
#include <cstdint>

struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

// Two corners, x1/y1 the minimum and x2/y2 the maximum when the rectangle is well formed.
struct IntRect {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;

  // Half-open overlap, the rule of the network tiles: each axis covers [x1, x2), and two ranges overlap when each
  // starts before the other ends; equal starts always count as overlapping (so an empty range overlaps a range
  // that starts at the same place).
  bool IntersectsHalfOpen(const IntRect& other) const {
    return OverlapsHalfOpen(x1, x2, other.x1, other.x2) && OverlapsHalfOpen(y1, y2, other.y1, other.y2);
  }

  // Closed overlap, the rule of the spatial-index searches: each axis covers [x1, x2], boundaries included, so
  // rectangles that only touch overlap. Exactly: false when (x1 < other.x1 and x2 < other.x1) or other.x2 < x1,
  // or the same on y; true otherwise.
  bool IntersectsClosed(const IntRect& other) const {
    return OverlapsClosed(x1, x2, other.x1, other.x2) && OverlapsClosed(y1, y2, other.y1, other.y2);
  }

  friend bool operator==(const IntRect&, const IntRect&) = default;

 private:
  static bool OverlapsHalfOpen(int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
    return a1 == b1 || (a1 < b2 && b1 < a2);
  }
  static bool OverlapsClosed(int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
    return !((a1 < b1 && a2 < b1) || b2 < a1);
  }
};

// (P.x - Q.x)^2 + (P.y - Q.y)^2, in 64 bits so that points far apart do not overflow.
inline int64_t SquaredDistance(const IntPoint& p, const IntPoint& q) {
  const int64_t dx = static_cast<int64_t>(p.x) - q.x;
  const int64_t dy = static_cast<int64_t>(p.y) - q.y;
  return dx * dx + dy * dy;
}

// (s * v.x, s * v.y) with 32-bit wrap-around.
inline IntPoint ScaleVector(const IntPoint& v, int32_t s) {
  return IntPoint{static_cast<int32_t>(static_cast<int64_t>(v.x) * s),
                  static_cast<int32_t>(static_cast<int64_t>(v.y) * s)};
}

// The point of the segment from B to A nearest to P, written to `result` and returned. The parameter along the
// segment is kept as a fraction and the point rounded to the nearest integer point, so a projection that falls
// inside the segment gives the inner point (an integer parameter could only give B or A, which the nearest-segment
// search of the moving map would then compare wrongly). A equal to B gives B.
inline IntPoint& ProjectIntPointOnSegment(const IntPoint& p, const IntPoint& a, const IntPoint& b, IntPoint& result) {
  const int64_t dx = static_cast<int64_t>(a.x) - b.x;
  const int64_t dy = static_cast<int64_t>(a.y) - b.y;
  const int64_t length2 = dx * dx + dy * dy;
  if (length2 == 0) {
    result = b;
    return result;
  }
  const int64_t along = (static_cast<int64_t>(p.x) - b.x) * dx + (static_cast<int64_t>(p.y) - b.y) * dy;
  if (along <= 0) {
    result = b;
  } else if (along >= length2) {
    result = a;
  } else {
    const double t = static_cast<double>(along) / static_cast<double>(length2);
    result = IntPoint{static_cast<int32_t>(b.x + std::llround(t * static_cast<double>(dx))),
                      static_cast<int32_t>(b.y + std::llround(t * static_cast<double>(dy)))};
  }
  return result;
}
