// The drawing calls: lines and polylines with the current position, polygons, rectangle-based shapes, arcs,
// brush fills of rectangles and regions, and the rectangle helpers.
#include "platform/gdi/drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/gdi_object.h"
#include "platform/gdi/paint.h"
#include "platform/gdi/rasterize.h"
#include "platform/kernel/errors.h"

using namespace platform::gdi;
using platform::Region;
using platform::SpanSet;

namespace {

POINT Clamped(const POINT& p) { return POINT{Clamp16(p.x), Clamp16(p.y)}; }

struct PenInfo {
  bool none = true;
  int width = 1;
  int style = PS_SOLID;
  bool inside_frame = false;
  COLORREF color = 0;
};

PenInfo PenOf(const Dc& dc) {
  PenInfo info;
  const Pen* pen = FindPen(dc.state.pen);
  if (!pen || pen->style == PS_NULL) return info;
  info.none = false;
  info.width = std::max(pen->width, 1);
  info.style = pen->style;
  info.inside_frame = pen->style == PS_INSIDEFRAME;
  info.color = pen->color;
  return info;
}

// The logical rectangle holding every pixel the target can show (with a pixel to spare): shapes are only
// rasterised inside it.
RECT LogicalLimit(const Target& t) {
  if (t.clip->IsEmpty()) return RECT{0, 0, 0, 0};
  RECT b = t.clip->Bounds();
  return RECT{b.left - t.dx - 1, b.top - t.dy - 1, b.right - t.dx + 1, b.bottom - t.dy + 1};
}

// The pixels a pen covers along `points` (logical) into `on`, and the gap pixels of a dashed cosmetic pen into
// `off` (when not NULL).
void StrokeSpans(const PenInfo& pen, const std::vector<POINT>& points, bool closed, SpanSet& on, SpanSet* off) {
  if (pen.width > 1) {
    WideStroke(points, closed, pen.width, on);
  } else {
    int phase = 0;
    size_t n = points.size();
    size_t segments = closed ? n : (n ? n - 1 : 0);
    for (size_t i = 0; i < segments; ++i) {
      CosmeticLine(points[i], points[(i + 1) % n], pen.style, phase, on, off);
    }
  }
}

// The span sets of the drawing calls, kept per thread so their storage outlives one shape.
SpanSet& StrokeSpans() {
  thread_local SpanSet spans;
  return spans;
}
SpanSet& FillSpans() {
  thread_local SpanSet spans;
  return spans;
}

// The pixels a pen covers along `points` (logical), and the gap pixels of a dashed cosmetic pen.
void StrokeRegion(const PenInfo& pen, const std::vector<POINT>& points, bool closed, const RECT& limit, Region& on,
                  Region& off) {
  SpanSet on_set(limit), off_set(limit);
  StrokeSpans(pen, points, closed, on_set, &off_set);
  on = on_set.ToRegion();
  off = Region::Combine(off_set.ToRegion(), on, RGN_DIFF);
}

void PaintStroke(Target& t, const PenInfo& pen, const Region& on, const Region& off) {
  const DcState& s = t.dc->state;
  PaintColor(t, on, TargetPixel(t, pen.color), s.rop2);
  if (!off.IsEmpty() && s.bk_mode == OPAQUE) PaintColor(t, off, TargetPixel(t, s.bk_color), s.rop2);
}

// Fills `fill` with the brush and strokes with the pen; the fill leaves out the stroke so each pixel is
// combined once, which matters for XOR modes.
void FillAndStroke(Target& t, const Region& fill, const Region& stroke_on, const Region& stroke_off,
                   const PenInfo& pen) {
  const Brush* brush = FindBrush(t.dc->state.brush);
  Region stroke_all = Region::Combine(stroke_on, stroke_off, RGN_OR);
  PaintBrush(t, Region::Combine(fill, stroke_all, RGN_DIFF), brush, t.dc->state.rop2);
  if (!pen.none) PaintStroke(t, pen, stroke_on, stroke_off);
}

BOOL DrawPolyline(HDC dc, const std::vector<POINT>& points, bool closed) {
  Lock lock(GdiMutex());
  Target t;
  if (!AcquireTarget(dc, t)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  PenInfo pen = PenOf(*t.dc);
  if (pen.none || points.empty()) return TRUE;
  if (pen.width > 1 || !DashedStyle(pen.style)) {
    // A pen without gaps: its pixels go straight from the span set to the target.
    SpanSet& on = StrokeSpans();
    on.Reset(LogicalLimit(t));
    StrokeSpans(pen, points, closed, on, nullptr);
    // Copying one colour gives every pixel that colour however often it is painted: the overlapping pieces of
    // the stroke need no merging then.
    if (t.dc->state.rop2 != R2_COPYPEN) on.Normalise();
    PaintColor(t, on, TargetPixel(t, pen.color), t.dc->state.rop2);
    return TRUE;
  }
  Region on, off;
  StrokeRegion(pen, points, closed, LogicalLimit(t), on, off);
  PaintStroke(t, pen, on, off);
  return TRUE;
}

// Geometry of the shapes given by a bounding rectangle: the pen path runs through the centres of the edge
// pixels; a wide pen is centred on it (PS_INSIDEFRAME moves it inside).
struct Box {
  double cx, cy, hx, hy;
};

bool NormalizedBox(int left, int top, int right, int bottom, Box& box) {
  left = Clamp16(left);
  right = Clamp16(right);
  top = Clamp16(top);
  bottom = Clamp16(bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right - left < 1 || bottom - top < 1) return false;
  box = Box{(left + right) / 2.0, (top + bottom) / 2.0, (right - left) / 2.0, (bottom - top) / 2.0};
  return true;
}

// `rx`, `ry`: corner radii of the path (ellipse: the half sizes); negative means "the half size".
void BoxRegions(const Box& box, double rx, double ry, const PenInfo& pen, const RECT& limit, Region& fill,
                Region& stroke) {
  double w = pen.none ? 0 : pen.width;
  double inset = pen.inside_frame ? w / 2 : 0.5;
  double hx = box.hx - inset, hy = box.hy - inset;
  if (rx < 0) rx = hx;
  if (ry < 0) ry = hy;
  if (pen.none) {
    // Without a pen the shape is one pixel smaller, as on the desktop.
    fill = RoundBox(box.cx - 0.5, box.cy - 0.5, box.hx - 0.5, box.hy - 0.5, std::max(0.0, rx), std::max(0.0, ry),
                    false, limit);
    stroke = Region();
    return;
  }
  double h = w / 2;
  Region outer = RoundBox(box.cx, box.cy, hx + h, hy + h, rx + h, ry + h, false, limit);
  Region inner =
      RoundBox(box.cx, box.cy, hx - h, hy - h, std::max(0.0, rx - h), std::max(0.0, ry - h), false, limit);
  fill = inner;
  stroke = Region::Combine(outer, inner, RGN_DIFF);
}

BOOL DrawBox(HDC dc, int left, int top, int right, int bottom, double rx, double ry) {
  Lock lock(GdiMutex());
  Target t;
  if (!AcquireTarget(dc, t)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Box box;
  if (!NormalizedBox(left, top, right, bottom, box)) return TRUE;
  PenInfo pen = PenOf(*t.dc);
  Region fill, stroke;
  BoxRegions(box, rx, ry, pen, LogicalLimit(t), fill, stroke);
  FillAndStroke(t, fill, stroke, Region(), pen);
  return TRUE;
}

enum class ArcKind { Arc, Pie, Chord };

PointF OnEllipse(const Box& box, double hx, double hy, int x, int y) {
  double dx = x - box.cx, dy = y - box.cy;
  if (dx == 0 && dy == 0) return PointF{box.cx + hx, box.cy};
  double s = 1 / std::sqrt((dx / hx) * (dx / hx) + (dy / hy) * (dy / hy));
  return PointF{box.cx + s * dx, box.cy + s * dy};
}

BOOL DrawArc(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2, ArcKind kind) {
  Lock lock(GdiMutex());
  Target t;
  if (!AcquireTarget(dc, t)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Box box;
  if (!NormalizedBox(left, top, right, bottom, box)) return TRUE;
  PenInfo pen = PenOf(*t.dc);
  Region fill, ring;
  PenInfo outline = pen;
  if (outline.none) outline.width = 1;
  // The ring is computed even without a pen: the fill of a null-pen pie is bounded by it.
  RECT limit = LogicalLimit(t);
  BoxRegions(box, -1, -1, pen.none ? outline : pen, limit, fill, ring);
  if (pen.none) BoxRegions(box, -1, -1, pen, limit, fill, ring);
  // Angles are taken at the pixel centre of the box's centre, y pointing up.
  double cx = box.cx, cy = box.cy;
  double a1 = std::atan2(-(y1 + 0.5 - cy), x1 + 0.5 - cx);
  double a2 = std::atan2(-(y2 + 0.5 - cy), x2 + 0.5 - cx);
  bool full = std::atan2(-(y1 - box.cy), x1 - box.cx) == std::atan2(-(y2 - box.cy), x2 - box.cx);
  if (full) a2 = a1;
  Region stroke = pen.none ? Region() : Sector(ring, cx, cy, a1, a2);
  if (kind == ArcKind::Arc) {
    if (!pen.none) PaintStroke(t, pen, stroke, Region());
    return TRUE;
  }
  double hx = box.hx - 0.5, hy = box.hy - 0.5;
  PointF p1 = OnEllipse(box, hx, hy, x1, y1);
  PointF p2 = OnEllipse(box, hx, hy, x2, y2);
  Region area = full ? fill : kind == ArcKind::Pie ? Sector(fill, cx, cy, a1, a2) : ChordSide(fill, p1, p2);
  if (!full && !pen.none) {
    std::vector<POINT> lines;
    POINT q1{static_cast<LONG>(std::lround(p1.x - 0.5)), static_cast<LONG>(std::lround(p1.y - 0.5))};
    POINT q2{static_cast<LONG>(std::lround(p2.x - 0.5)), static_cast<LONG>(std::lround(p2.y - 0.5))};
    POINT c{static_cast<LONG>(std::floor(cx)), static_cast<LONG>(std::floor(cy))};
    if (kind == ArcKind::Pie) {
      lines = {q1, c, q2};
    } else {
      lines = {q1, q2};
    }
    Region on, off;
    PenInfo line_pen = pen;
    line_pen.style = PS_SOLID;
    StrokeRegion(line_pen, lines, false, limit, on, off);
    if (line_pen.width == 1) {
      SpanSet end(limit);
      end.Add(lines.back().y, lines.back().x, lines.back().x + 1);
      on = Region::Combine(on, end.ToRegion(), RGN_OR);
    }
    stroke = Region::Combine(stroke, on, RGN_OR);
  }
  FillAndStroke(t, area, stroke, Region(), pen);
  return TRUE;
}

template <class Fn>
BOOL WithTarget(HDC dc, Fn&& fn) {
  Lock lock(GdiMutex());
  Target t;
  if (!AcquireTarget(dc, t)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return fn(t);
}

Region RectRegion(const RECT* rect) {
  return Region::FromRect(Clamp16(rect->left), Clamp16(rect->top), Clamp16(rect->right), Clamp16(rect->bottom));
}

// The one-pixel outline of `rect`: the rectangle less its inside. Built band by band where the rectangle lies
// within the drawing calls' coordinate space and has an inside, as every panel's frame does.
Region FrameRegion(const RECT* rect) {
  Region outer = RectRegion(rect);
  const bool in_range = Clamp16(rect->left) == rect->left && Clamp16(rect->top) == rect->top &&
                        Clamp16(rect->right) == rect->right && Clamp16(rect->bottom) == rect->bottom;
  if (!in_range) {
    Region inner = Region::FromRect(rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1);
    return Region::Combine(outer, inner, RGN_DIFF);
  }
  const int left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
  if (right - left <= 2 || bottom - top <= 2) return outer;
  Region frame;
  frame.AppendBand(top, top + 1, {left, right});
  frame.AppendBand(top + 1, bottom - 1, {left, left + 1, right - 1, right});
  frame.AppendBand(bottom - 1, bottom, {left, right});
  return frame;
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->state.position;
  d->state.position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) return FALSE;
  POINT from = Clamped(d->state.position);
  d->state.position = POINT{x, y};
  return DrawPolyline(dc, {from, Clamped(POINT{x, y})}, false);
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  // Kept per thread: a map frame draws thousands of polylines.
  thread_local std::vector<POINT> pts;
  pts.clear();
  for (int i = 0; i < count; ++i) pts.push_back(Clamped(points[i]));
  return DrawPolyline(dc, pts, false);
}

BOOL PolylineTo(HDC dc, const POINT* points, DWORD count) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d || !points) return FALSE;
  std::vector<POINT> pts{Clamped(d->state.position)};
  for (DWORD i = 0; i < count; ++i) pts.push_back(Clamped(points[i]));
  if (count) d->state.position = points[count - 1];
  return DrawPolyline(dc, pts, false);
}

BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines) {
  if (!points || !counts) return FALSE;
  size_t offset = 0;
  for (DWORD i = 0; i < polylines; ++i) {
    if (!Polyline(dc, points + offset, static_cast<int>(counts[i]))) return FALSE;
    offset += counts[i];
  }
  return TRUE;
}

BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons) {
  if (!points || !counts || polygons <= 0) return FALSE;
  return WithTarget(dc, [&](Target& t) {
    for (int i = 0; i < polygons; ++i) {
      if (counts[i] < 2) return FALSE;
    }
    PenInfo pen = PenOf(*t.dc);
    RECT limit = LogicalLimit(t);
    thread_local std::vector<POINT> clamped;
    clamped.clear();
    size_t total = 0;
    for (int i = 0; i < polygons; ++i) total += static_cast<size_t>(counts[i]);
    for (size_t k = 0; k < total; ++k) clamped.push_back(Clamped(points[k]));
    SpanSet& fill = FillSpans();
    fill.Reset(limit);
    FillPolygons(clamped.data(), counts, polygons, t.dc->state.poly_fill_mode, fill);
    fill.Normalise();
    if (pen.none) {
      // Without an outline the fill goes straight to the target.
      PaintBrush(t, fill, FindBrush(t.dc->state.brush), t.dc->state.rop2);
      return TRUE;
    }
    Region stroke_on, stroke_off;
    size_t offset = 0;
    for (int i = 0; i < polygons; ++i) {
      const std::vector<POINT> poly(clamped.begin() + static_cast<ptrdiff_t>(offset),
                                    clamped.begin() + static_cast<ptrdiff_t>(offset + static_cast<size_t>(counts[i])));
      offset += static_cast<size_t>(counts[i]);
      Region on, off;
      StrokeRegion(pen, poly, true, limit, on, off);
      stroke_on = Region::Combine(stroke_on, on, RGN_OR);
      stroke_off = Region::Combine(stroke_off, off, RGN_OR);
    }
    FillAndStroke(t, fill.ToRegion(), stroke_on, Region::Combine(stroke_off, stroke_on, RGN_DIFF), pen);
    return TRUE;
  });
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  if (count < 2) return FALSE;
  INT counts[1] = {count};
  return PolyPolygon(dc, points, counts, 1);
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) { return DrawBox(dc, left, top, right, bottom, 0, 0); }

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int corner_width, int corner_height) {
  return DrawBox(dc, left, top, right, bottom, std::abs(corner_width) / 2.0, std::abs(corner_height) / 2.0);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  return DrawBox(dc, left, top, right, bottom, -1, -1);
}

BOOL Arc(HDC dc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return DrawArc(dc, l, t, r, b, x1, y1, x2, y2, ArcKind::Arc);
}
BOOL Pie(HDC dc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return DrawArc(dc, l, t, r, b, x1, y1, x2, y2, ArcKind::Pie);
}
BOOL Chord(HDC dc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return DrawArc(dc, l, t, r, b, x1, y1, x2, y2, ArcKind::Chord);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect) return FALSE;
  return WithTarget(dc, [&](Target& t) {
    const Brush* b = FindBrush(brush);
    if (!b) return FALSE;
    PaintBrush(t, RectRegion(rect), b, R2_COPYPEN);
    return TRUE;
  });
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect) return FALSE;
  return WithTarget(dc, [&](Target& t) {
    const Brush* b = FindBrush(brush);
    if (!b) return FALSE;
    PaintBrush(t, FrameRegion(rect), b, R2_COPYPEN);
    return TRUE;
  });
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  if (!rect) return FALSE;
  return WithTarget(dc, [&](Target& t) {
    PaintColor(t, RectRegion(rect), 0, R2_NOT);
    return TRUE;
  });
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (!rect) return FALSE;
  return WithTarget(dc, [&](Target& t) {
    SpanSet dots;
    FrameRegion(rect).ForEachSpan([&](int y, int x0, int x1) {
      for (int x = x0; x < x1; ++x) {
        if (((x + y) & 1) == 0) dots.Add(y, x, x + 1);
      }
    });
    PaintColor(t, dots.ToRegion(), 0xFFFFFF, R2_XORPEN);
    return TRUE;
  });
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  return WithTarget(dc, [&](Target& t) {
    RegionObject* r = FindRegion(region);
    const Brush* b = FindBrush(brush);
    if (!r || !b) return FALSE;
    PaintBrush(t, r->region, b, R2_COPYPEN);
    return TRUE;
  });
}

BOOL PaintRgn(HDC dc, HRGN region) {
  return WithTarget(dc, [&](Target& t) {
    RegionObject* r = FindRegion(region);
    if (!r) return FALSE;
    PaintBrush(t, r->region, FindBrush(t.dc->state.brush), t.dc->state.rop2);
    return TRUE;
  });
}

BOOL InvertRgn(HDC dc, HRGN region) {
  return WithTarget(dc, [&](Target& t) {
    RegionObject* r = FindRegion(region);
    if (!r) return FALSE;
    PaintColor(t, r->region, 0, R2_NOT);
    return TRUE;
  });
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
  return WithTarget(dc, [&](Target& t) {
    RegionObject* r = FindRegion(region);
    const Brush* b = FindBrush(brush);
    if (!r || !b || width < 1 || height < 1) return FALSE;
    // The frame is the region minus its erosion by the frame size.
    Region inner = r->region;
    for (auto [dx, dy] : {std::pair{width, 0}, {-width, 0}, {0, height}, {0, -height}}) {
      Region shifted = r->region;
      shifted.Offset(dx, dy);
      inner = inner.Intersect(shifted);
    }
    PaintBrush(t, Region::Combine(r->region, inner, RGN_DIFF), b, R2_COPYPEN);
    return TRUE;
  });
}
