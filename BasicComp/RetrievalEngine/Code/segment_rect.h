// The crossing test of a straight segment against a rectangle's border, and the orientation of three points it is
// built on. Segment and polyline map objects answer their rectangle test with it.
#pragma once

#include <cstdint>

#include "foundation/int_geometry.h"

// (R.y - P.y) * Q.x + (P.y - Q.y) * R.x + (Q.y - R.y) * P.x in 32-bit arithmetic with wrap-around: the cross product
// (Q - P) x (R - P), exact whenever it fits in 32 bits; positive when R lies left of the direction P to Q.
int32_t Orientation(IntPoint p, IntPoint q, IntPoint r);

// -1, 0 or 1: the sign of the exact cross product (Q - P) x (R - P). Taken in wide arithmetic, because the 32-bit
// value wraps for points a few tenths of a degree apart and would then give a wrong side.
int OrientationSign(IntPoint p, IntPoint q, IntPoint r);

// The segment P1-P2 crosses or touches the border of `rect` (corners (x1, y1) and (x2, y2)). The boxes must
// overlap (half-open on both axes); then one of the four edges must cross the segment, where an end lying on a
// line or a collinear overlap counts as crossing. A segment wholly inside the rectangle does not cross it.
bool SegmentCrossesRectangle(IntPoint p1, IntPoint p2, const IntRect& rect);
