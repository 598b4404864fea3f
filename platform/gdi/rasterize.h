// Shape rasterisation into regions (logical coordinates): polygons under ALTERNATE and WINDING, cosmetic lines
// with dash styles, wide strokes with round caps and joins, rounded boxes (rectangles, round rectangles,
// ellipses) and angular sectors. Pixel (x, y) covers [x, x+1) x [y, y+1); fills sample pixel centres.
#pragma once

#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/region.h"

namespace platform::gdi {

struct PointF {
  double x;
  double y;
};

// The whole coordinate space: no limit on rasterisation.
constexpr RECT kNoLimit{-0x40000000, -0x40000000, 0x40000000, 0x40000000};

// Pixels whose centres lie inside the polygons (each implicitly closed) under `fill_mode`, within `limit`.
Region FillPolygons(const std::vector<std::vector<PointF>>& polygons, int fill_mode, const RECT& limit = kNoLimit);
// The same for `polygons` outlines of `counts[i]` points each, one after the other in `points`, into `out` (within
// its limit): the drawing calls' path, which builds no region.
void FillPolygons(const POINT* points, const INT* counts, int polygons, int fill_mode, SpanSet& out);

// Whether a cosmetic pen of `style` leaves gaps (the dash styles); the others draw every pixel of the line.
bool DashedStyle(int style);

// One-pixel line from `a` towards `b`, `b` excluded. `dash` is the pen style; `dash_phase` carries the dash
// position from segment to segment. Dash pixels go to `on`, gap pixels to `off` (when not NULL).
void CosmeticLine(POINT a, POINT b, int style, int& dash_phase, SpanSet& on, SpanSet* off);
// A pen of `width` > 1 along the points: a rectangle per segment and a disc at every point (within the limit of
// `out`).
void WideStroke(const std::vector<POINT>& points, bool closed, int width, SpanSet& out);
// Disc of diameter `width` centred on pixel (x, y).
void Disc(int x, int y, int width, SpanSet& out);

// A box centred on (cx, cy) with half sizes (hx, hy) and elliptic corners of radii (rx, ry), rows sampled at
// pixel centres. `half_open` excludes pixels whose centre lies exactly on the right or bottom boundary.
Region RoundBox(double cx, double cy, double hx, double hy, double rx, double ry, bool half_open,
                const RECT& limit = kNoLimit);

// Pixels whose centre direction from (cx, cy) lies counter-clockwise from angle `a1` to `a2` (radians, y up);
// equal angles select every direction.
Region Sector(const Region& within, double cx, double cy, double a1, double a2);
// Pixels on the far side of the chord from p1 to p2 (the side the arc from p1 to p2 counter-clockwise bulges to).
Region ChordSide(const Region& within, PointF p1, PointF p2);

}  // namespace platform::gdi
