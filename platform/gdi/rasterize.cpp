// Scanline rasterisation of polygons, lines, strokes and rounded boxes into regions.
#include "platform/gdi/rasterize.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {

namespace {

// A polygon edge pointing down (y0 < y1); `dir` is +1 when the outline runs down along it, -1 when up.
struct Edge {
  double x0, y0, x1, y1;
  int dir;
};

// The scan's buffers, kept per thread from shape to shape: a frame fills thousands of shapes.
struct ScanScratch {
  std::vector<Edge> edges;
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> crossings;
  double top = 0;
  double bottom = 0;

  void Start() {
    edges.clear();
    top = 1e300;
    bottom = -1e300;
  }
  // Horizontal edges never cross a row's centre line and are left out.
  void AddEdge(PointF a, PointF b) {
    if (a.y == b.y) return;
    edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
    top = std::min(top, std::min(a.y, b.y));
    bottom = std::max(bottom, std::max(a.y, b.y));
  }
  // The outline through `points`, closed back to the first.
  template <class Point>
  void AddOutline(const Point* points, size_t n) {
    if (n < 2) return;
    for (size_t i = 0; i < n; ++i) {
      const Point& a = points[i];
      const Point& b = points[i + 1 < n ? i + 1 : 0];
      AddEdge(PointF{static_cast<double>(a.x), static_cast<double>(a.y)},
              PointF{static_cast<double>(b.x), static_cast<double>(b.y)});
    }
  }
};

// Out of line: the loops below then hold a plain reference instead of looking the thread's copy up again.
[[gnu::noinline]] ScanScratch& Scratch() {
  thread_local ScanScratch scratch;
  return scratch;
}

// std::ceil for a value whose ceiling is an int, without the library call or the generic rounding sequence:
// truncation is the ceiling of a negative value and at most one below it for a positive one.
inline int CeilToInt(double v) {
  const int truncated = static_cast<int>(v);
  return truncated + (truncated < v ? 1 : 0);
}

// A row usually has two crossings: an insertion sort does them without the general sort's set-up.
void SortCrossings(std::vector<std::pair<double, int>>& crossings) {
  constexpr size_t kInsertionSortMax = 16;
  if (crossings.size() > kInsertionSortMax) {
    std::sort(crossings.begin(), crossings.end());
    return;
  }
  for (size_t i = 1; i < crossings.size(); ++i) {
    const std::pair<double, int> crossing = crossings[i];
    size_t j = i;
    for (; j > 0 && crossing < crossings[j - 1]; --j) crossings[j] = crossings[j - 1];
    crossings[j] = crossing;
  }
}

// Active-edge scanline fill of the scratch's edges: `emit(y, x0, x1)` for every span of pixels whose centres lie
// inside, rows top to bottom, each row's spans left to right, disjoint and not touching. Only the edges crossing
// a row are looked at, so a long outline costs its edges once plus its crossings.
template <class Emit>
void ScanEdges(ScanScratch& s, int fill_mode, const RECT& limit, Emit&& emit) {
  if (s.edges.empty()) return;
  // A few edges (a pen's segment quad) are simply all tested per row; longer outlines keep an active list.
  constexpr size_t kFewEdges = 8;
  const bool few = s.edges.size() <= kFewEdges;
  if (!few) std::sort(s.edges.begin(), s.edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  const int y_start = std::max(static_cast<int>(std::ceil(s.top - 0.5)), static_cast<int>(limit.top));
  const int y_end = std::min(static_cast<int>(std::ceil(s.bottom - 0.5)), static_cast<int>(limit.bottom));
  s.active.clear();
  // The spans of one row between its sorted crossings.
  const auto emit_row = [&](int y, const std::pair<double, int>* crossings, size_t count) {
    int winding = 0;
    bool pending = false;
    int pending_x0 = 0, pending_x1 = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
      winding += fill_mode == WINDING ? crossings[i].second : 1;
      const bool inside = fill_mode == WINDING ? winding != 0 : (winding & 1) != 0;
      if (!inside) continue;
      const double left = std::max(crossings[i].first, static_cast<double>(limit.left));
      const double right = std::min(crossings[i + 1].first, static_cast<double>(limit.right) + 1);
      const int x0 = CeilToInt(left - 0.5);
      const int x1 = CeilToInt(right - 0.5);
      if (x0 >= x1) continue;
      if (pending && pending_x1 >= x0) {
        pending_x1 = std::max(pending_x1, x1);
      } else {
        if (pending) emit(y, pending_x0, pending_x1);
        pending = true;
        pending_x0 = x0;
        pending_x1 = x1;
      }
    }
    if (pending) emit(y, pending_x0, pending_x1);
  };
  // An edge covers the rows whose centres lie in [y0, y1).
  const auto crossing = [](const Edge& e, double yc) {
    return std::pair<double, int>{e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir};
  };
  if (few) {
    // A row's crossings of a few edges fit on the stack, sorted by insertion as they come.
    std::pair<double, int> crossings[kFewEdges];
    for (int y = y_start; y < y_end; ++y) {
      const double yc = y + 0.5;
      size_t count = 0;
      for (const Edge& e : s.edges) {
        if (yc < e.y0 || yc >= e.y1) continue;
        const std::pair<double, int> c = crossing(e, yc);
        size_t j = count++;
        for (; j > 0 && c < crossings[j - 1]; --j) crossings[j] = crossings[j - 1];
        crossings[j] = c;
      }
      emit_row(y, crossings, count);
    }
    return;
  }
  size_t next = 0;
  for (int y = y_start; y < y_end; ++y) {
    const double yc = y + 0.5;
    while (next < s.edges.size() && s.edges[next].y0 <= yc) s.active.push_back(&s.edges[next++]);
    s.active.erase(std::remove_if(s.active.begin(), s.active.end(), [yc](const Edge* e) { return yc >= e->y1; }),
                   s.active.end());
    s.crossings.clear();
    for (const Edge* e : s.active) {
      if (yc < e->y0 || yc >= e->y1) continue;
      s.crossings.push_back(crossing(*e, yc));
    }
    SortCrossings(s.crossings);
    emit_row(y, s.crossings.data(), s.crossings.size());
  }
}

}  // namespace

Region FillPolygons(const std::vector<std::vector<PointF>>& polygons, int fill_mode, const RECT& limit) {
  ScanScratch& s = Scratch();
  s.Start();
  for (const auto& poly : polygons) s.AddOutline(poly.data(), poly.size());
  Region out;
  Region::Spans row;
  int row_y = 0;
  ScanEdges(s, fill_mode, limit, [&](int y, int x0, int x1) {
    if (!row.empty() && y != row_y) {
      out.AppendBand(row_y, row_y + 1, std::move(row));
      row.clear();
    }
    row_y = y;
    row.push_back(x0);
    row.push_back(x1);
  });
  out.AppendBand(row_y, row_y + 1, std::move(row));
  return out;
}

void FillPolygons(const POINT* points, const INT* counts, int polygons, int fill_mode, SpanSet& out) {
  ScanScratch& s = Scratch();
  s.Start();
  size_t offset = 0;
  for (int i = 0; i < polygons; ++i) {
    const size_t n = counts[i] > 0 ? static_cast<size_t>(counts[i]) : 0;
    s.AddOutline(points + offset, n);
    offset += n;
  }
  ScanEdges(s, fill_mode, out.Limit(), [&](int y, int x0, int x1) { out.Add(y, x0, x1); });
}

namespace {

// Dash patterns of the cosmetic pen styles in pixels: on, off, on, off...
const std::vector<int>& DashPattern(int style) {
  static const std::vector<int> kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6}, kDashDotDot{9, 3, 3, 3, 3, 3};
  static const std::vector<int> kSolid;
  switch (style) {
    case PS_DASH: return kDash;
    case PS_DOT: return kDot;
    case PS_DASHDOT: return kDashDot;
    case PS_DASHDOTDOT: return kDashDotDot;
    default: return kSolid;
  }
}

}  // namespace

bool DashedStyle(int style) { return !DashPattern(style).empty(); }

namespace {

bool DashOn(const std::vector<int>& pattern, int phase) {
  int period = 0;
  for (int v : pattern) period += v;
  int p = phase % period;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (p < pattern[i]) return i % 2 == 0;
    p -= pattern[i];
  }
  return true;
}

}  // namespace

void CosmeticLine(POINT a, POINT b, int style, int& dash_phase, SpanSet& on, SpanSet* off) {
  const std::vector<int>& pattern = DashPattern(style);
  long long dx = std::llabs(static_cast<long long>(b.x) - a.x);
  long long dy = -std::llabs(static_cast<long long>(b.y) - a.y);
  int sx = a.x < b.x ? 1 : -1;
  int sy = a.y < b.y ? 1 : -1;
  long long err = dx + dy;
  int x = a.x, y = a.y;
  while (x != b.x || y != b.y) {
    if (pattern.empty() || DashOn(pattern, dash_phase)) {
      on.Add(y, x, x + 1);
    } else if (off) {
      off->Add(y, x, x + 1);
    }
    ++dash_phase;
    long long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

namespace {

// The spans of a disc of `width` centred on pixel (0, 0): row offset, first and end column.
struct DiscRow {
  int dy;
  int x0;
  int x1;
};

void DiscRows(int width, std::vector<DiscRow>& rows) {
  rows.clear();
  double r = width / 2.0;
  // Centre of pixel (0, 0) for odd widths; for even widths the disc centres on the pixel's corner so it stays
  // symmetric and exactly `width` pixels across.
  double c = (width % 2) ? 0.5 : 0.0;
  int y0 = static_cast<int>(std::floor(c - r));
  int y1 = static_cast<int>(std::ceil(c + r));
  for (int row = y0; row < y1; ++row) {
    double d = row + 0.5 - c;
    double h2 = r * r - d * d;
    if (h2 < 0) continue;
    double h = std::sqrt(h2);
    rows.push_back(
        DiscRow{row, static_cast<int>(std::ceil(c - h - 0.5)), static_cast<int>(std::floor(c + h - 0.5)) + 1});
  }
}

// Discs of the widths map pens use, made once per thread. A disc moved by whole pixels is the same disc: its
// edges h from the centre are never within rounding distance of a pixel boundary unless exactly on it (h^2 is a
// multiple of 1/4, so h is either a multiple of 1/2 or at least 1/(8h + 4) away from one).
constexpr int kCachedDiscWidths = 64;

const std::vector<DiscRow>& CachedDisc(int width) {
  thread_local std::vector<std::vector<DiscRow>> discs(kCachedDiscWidths + 1);
  std::vector<DiscRow>& rows = discs[static_cast<size_t>(width)];
  if (rows.empty()) DiscRows(width, rows);
  return rows;
}

}  // namespace

void Disc(int x, int y, int width, SpanSet& out) {
  // The disc lies within `width` pixels of (x, y): one wholly outside the limit adds nothing.
  const RECT& limit = out.Limit();
  if (x + width < limit.left || x - width > limit.right || y + width < limit.top || y - width > limit.bottom) return;
  if (width >= 1 && width <= kCachedDiscWidths) {
    for (const DiscRow& row : CachedDisc(width)) out.Add(y + row.dy, x + row.x0, x + row.x1);
    return;
  }
  thread_local std::vector<DiscRow> rows;
  DiscRows(width, rows);
  for (const DiscRow& row : rows) out.Add(y + row.dy, x + row.x0, x + row.x1);
}

void WideStroke(const std::vector<POINT>& points, bool closed, int width, SpanSet& out) {
  if (points.empty()) return;
  const RECT& limit = out.Limit();
  double r = width / 2.0;
  double off = (width % 2) ? 0.5 : 0.0;
  size_t n = points.size();
  size_t segments = closed ? n : n - 1;
  ScanScratch& s = Scratch();
  for (size_t i = 0; i < segments; ++i) {
    POINT a = points[i];
    POINT b = points[(i + 1) % n];
    double ax = a.x + off, ay = a.y + off, bx = b.x + off, by = b.y + off;
    // A segment's quad lies within r of its ends; beyond the limit by more than a pixel it adds nothing.
    if (std::max(ax, bx) + r < limit.left - 1 || std::min(ax, bx) - r > limit.right + 1 ||
        std::max(ay, by) + r < limit.top - 1 || std::min(ay, by) - r > limit.bottom + 1) {
      continue;
    }
    double len = std::hypot(bx - ax, by - ay);
    if (len == 0) continue;
    double nx = -(by - ay) / len * r, ny = (bx - ax) / len * r;
    const PointF quad[4] = {{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}};
    s.Start();
    s.AddOutline(quad, 4);
    ScanEdges(s, WINDING, limit, [&](int y, int x0, int x1) { out.Add(y, x0, x1); });
  }
  for (const POINT& p : points) Disc(p.x, p.y, width, out);
}

Region RoundBox(double cx, double cy, double hx, double hy, double rx, double ry, bool half_open,
                const RECT& limit) {
  Region out;
  if (hx <= 0 || hy <= 0) return out;
  rx = std::clamp(rx, 0.0, hx);
  ry = std::clamp(ry, 0.0, hy);
  int y0 = std::max(static_cast<int>(std::floor(cy - hy - 0.5)), static_cast<int>(limit.top));
  int y1 = std::min(static_cast<int>(std::ceil(cy + hy + 0.5)), static_cast<int>(limit.bottom) - 1);
  for (int y = y0; y <= y1; ++y) {
    double py = y + 0.5;
    double d = py - cy;
    if (half_open ? (d < -hy || d >= hy) : std::fabs(d) > hy) continue;
    double ad = std::fabs(d);
    double hw = hx;
    if (ad > hy - ry && ry > 0) {
      double t = (ad - (hy - ry)) / ry;
      hw = hx - rx + rx * std::sqrt(std::max(0.0, 1 - t * t));
    }
    // Pixel x is inside when its centre x + 0.5 lies in [cx - hw, cx + hw] (half-open: right end excluded).
    int x0 = static_cast<int>(std::ceil(cx - hw - 0.5));
    int x1 = half_open ? static_cast<int>(std::ceil(cx + hw - 0.5)) : static_cast<int>(std::floor(cx + hw - 0.5)) + 1;
    x0 = std::max(x0, static_cast<int>(limit.left));
    x1 = std::min(x1, static_cast<int>(limit.right));
    if (x0 < x1) out.AppendBand(y, y + 1, {x0, x1});
  }
  return out;
}

namespace {

double NormalizeAngle(double a) {
  const double kTwoPi = 2 * M_PI;
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

template <class Keep>
Region Filter(const Region& within, Keep&& keep) {
  SpanSet set;
  within.ForEachSpan([&](int y, int x0, int x1) {
    int start = x0;
    for (int x = x0; x <= x1; ++x) {
      bool inside = x < x1 && keep(x + 0.5, y + 0.5);
      if (!inside) {
        if (x > start) set.Add(y, start, x);
        start = x + 1;
      }
    }
  });
  return set.ToRegion();
}

}  // namespace

Region Sector(const Region& within, double cx, double cy, double a1, double a2) {
  a1 = NormalizeAngle(a1);
  a2 = NormalizeAngle(a2);
  if (a1 == a2) return within;
  double span = NormalizeAngle(a2 - a1);
  return Filter(within, [&](double px, double py) {
    double a = NormalizeAngle(std::atan2(-(py - cy), px - cx));
    return NormalizeAngle(a - a1) <= span;
  });
}

Region ChordSide(const Region& within, PointF p1, PointF p2) {
  // Counter-clockwise on screen (y down) from p1 to p2: the arc lies to the right of p1 -> p2 in screen terms.
  return Filter(within, [&](double px, double py) {
    double cross = (p2.x - p1.x) * (py - p1.y) - (p2.y - p1.y) * (px - p1.x);
    return cross >= 0;
  });
}

}  // namespace platform::gdi
