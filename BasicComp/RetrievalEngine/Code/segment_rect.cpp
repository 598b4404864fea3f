// The segment-rectangle crossing test of the line map objects.
#include "BasicComp/RetrievalEngine/Code/segment_rect.h"

#include <algorithm>

int32_t Orientation(IntPoint p, IntPoint q, IntPoint r) {
  const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  const uint32_t value = (u(r.y) - u(p.y)) * u(q.x) + (u(p.y) - u(q.y)) * u(r.x) + (u(q.y) - u(r.y)) * u(p.x);
  return static_cast<int32_t>(value);
}

int OrientationSign(IntPoint p, IntPoint q, IntPoint r) {
  // Differences of 32-bit values take 33 bits, their products 66: 128 bits hold the exact value.
  using Wide = __int128;
  const Wide cross = (Wide{q.x} - p.x) * (Wide{r.y} - p.y) - (Wide{q.y} - p.y) * (Wide{r.x} - p.x);
  return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

bool SegmentCrossesRectangle(IntPoint p1, IntPoint p2, const IntRect& rect) {
  const IntRect box{std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)};
  if (!box.IntersectsHalfOpen(rect)) return false;
  const IntPoint a{rect.x1, rect.y1};
  const IntPoint b{rect.x2, rect.y2};
  const IntPoint c1{rect.x2, rect.y1};
  const IntPoint c2{rect.x1, rect.y2};
  const auto s = OrientationSign;
  // Each edge: its ends on opposite sides of the segment's line and the segment's ends on opposite sides of the
  // edge's line; zeros (a point on a line) pass.
  if (s(p1, p2, a) + s(p1, p2, c1) == 0 && s(a, c1, p1) == -s(a, c1, p2)) return true;
  if (s(p1, p2, c1) + s(p1, p2, b) == 0 && s(c1, b, p1) == -s(c1, b, p2)) return true;
  if (s(p1, p2, c2) + s(p1, p2, b) == 0 && s(c2, b, p1) == -s(c2, b, p2)) return true;
  if (s(p1, p2, a) == -s(p1, p2, c2) && s(a, c2, p1) + s(a, c2, p2) == 0) return true;
  return false;
}
