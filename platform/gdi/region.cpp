// Region arithmetic on y-bands: every operation sweeps the band boundaries of both operands and combines the
// spans of each strip; used by HRGN functions, clipping and shape rasterisation.
#include "platform/gdi/region.h"

#include <algorithm>
#include <climits>

namespace platform {
namespace {

// Spans of `region` covering row strip [y, ...): the band containing y, or none.
const Region::Spans* SpansAt(const Region::BandList& bands, size_t& cursor, int y) {
  while (cursor < bands.size() && bands[cursor].bottom <= y) ++cursor;
  if (cursor < bands.size() && bands[cursor].top <= y) return &bands[cursor].spans;
  return nullptr;
}

bool Inside(const Region::Spans* spans, size_t& i, int x) {
  if (!spans) return false;
  while (i + 1 < spans->size() && (*spans)[i + 1] <= x) i += 2;
  return i + 1 < spans->size() && (*spans)[i] <= x;
}

bool Apply(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
  }
}

Region::Spans CombineSpans(const Region::Spans* a, const Region::Spans* b, int mode) {
  InlineVector<int, 16> xs;
  if (a) {
    for (int x : *a) xs.push_back(x);
  }
  if (b) {
    for (int x : *b) xs.push_back(x);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  Region::Spans out;
  size_t ia = 0, ib = 0;
  bool inside = false;
  for (int x : xs) {
    size_t ta = ia, tb = ib;
    bool now = Apply(mode, Inside(a, ta, x), Inside(b, tb, x));
    ia = ta;
    ib = tb;
    if (now != inside) {
      out.push_back(x);
      inside = now;
    }
  }
  return out;
}

}  // namespace

Region Region::FromRect(int left, int top, int right, int bottom) {
  Region r;
  if (left < right && top < bottom) r.m_bands.push_back(Band{top, bottom, {left, right}});
  return r;
}

RECT Region::Bounds() const {
  if (m_bands.empty()) return RECT{0, 0, 0, 0};
  RECT r{INT_MAX, m_bands.front().top, INT_MIN, m_bands.back().bottom};
  for (const Band& b : m_bands) {
    r.left = std::min(r.left, b.spans.front());
    r.right = std::max(r.right, b.spans.back());
  }
  return r;
}

bool Region::Contains(int x, int y) const {
  for (const Band& b : m_bands) {
    if (y < b.top) return false;
    if (y >= b.bottom) continue;
    for (size_t i = 0; i + 1 < b.spans.size(); i += 2) {
      if (x >= b.spans[i] && x < b.spans[i + 1]) return true;
    }
    return false;
  }
  return false;
}

int Region::Kind() const {
  if (m_bands.empty()) return NULLREGION;
  if (m_bands.size() == 1 && m_bands[0].spans.size() == 2) return SIMPLEREGION;
  return COMPLEXREGION;
}

void Region::Offset(int dx, int dy) {
  for (Band& b : m_bands) {
    b.top += dy;
    b.bottom += dy;
    for (int& x : b.spans) x += dx;
  }
}

bool Region::IntersectsRect(int left, int top, int right, int bottom) const {
  if (left >= right || top >= bottom) return false;
  for (const Band& band : m_bands) {
    if (band.bottom <= top) continue;
    if (band.top >= bottom) break;
    for (size_t i = 0; i + 1 < band.spans.size() && band.spans[i] < right; i += 2) {
      if (band.spans[i + 1] > left) return true;
    }
  }
  return false;
}

void Region::AppendBand(int top, int bottom, Spans spans) {
  if (spans.empty() || top >= bottom) return;
  if (!m_bands.empty() && m_bands.back().bottom == top && m_bands.back().spans == spans) {
    m_bands.back().bottom = bottom;
    return;
  }
  m_bands.push_back(Band{top, bottom, std::move(spans)});
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
  // An empty operand decides the result without a sweep.
  if (a.IsEmpty() || b.IsEmpty()) {
    switch (mode) {
      case RGN_AND: return Region();
      case RGN_OR:
      case RGN_XOR: return a.IsEmpty() ? b : a;
      case RGN_DIFF: return a;
      default: break;
    }
  }
  // Clipping to rectangles (a bitmap's bounds, a view's clip rectangle) is most of the calls: two rectangles meet
  // in a rectangle, and a rectangle holding the other operand whole leaves it as it is. Regions are canonical, so
  // both are the sweep's result.
  const auto rectangle = [](const Region& r) { return r.m_bands.size() == 1 && r.m_bands[0].spans.size() == 2; };
  const auto holds = [](const Region& rect, const Region& r) {
    const Band& box = rect.m_bands[0];
    const RECT bounds = r.Bounds();
    return box.top <= bounds.top && box.bottom >= bounds.bottom && box.spans[0] <= bounds.left &&
           box.spans[1] >= bounds.right;
  };
  if (mode == RGN_AND) {
    const bool a_rect = rectangle(a), b_rect = rectangle(b);
    if (a_rect && holds(a, b)) return b;
    if (b_rect && holds(b, a)) return a;
    if (a_rect && b_rect) {
      const Band& x = a.m_bands[0];
      const Band& y = b.m_bands[0];
      return FromRect(std::max(x.spans[0], y.spans[0]), std::max(x.top, y.top), std::min(x.spans[1], y.spans[1]),
                      std::min(x.bottom, y.bottom));
    }
  }
  // A window's clip less siblings that lie elsewhere, an update area that already holds a repainted band: operands
  // apart, or a rectangle around the other, decide the result without a sweep too.
  if (mode == RGN_AND || mode == RGN_DIFF) {
    const RECT ab = a.Bounds();
    const RECT bb = b.Bounds();
    if (ab.right <= bb.left || bb.right <= ab.left || ab.bottom <= bb.top || bb.bottom <= ab.top) {
      return mode == RGN_AND ? Region() : a;
    }
    if (mode == RGN_DIFF && rectangle(b) && holds(b, a)) return Region();
  }
  if (mode == RGN_OR) {
    if (rectangle(a) && holds(a, b)) return a;
    if (rectangle(b) && holds(b, a)) return b;
  }
  InlineVector<int, 16> ys;
  for (const Band& band : a.m_bands) {
    ys.push_back(band.top);
    ys.push_back(band.bottom);
  }
  for (const Band& band : b.m_bands) {
    ys.push_back(band.top);
    ys.push_back(band.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  size_t ca = 0, cb = 0;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const Spans* sa = SpansAt(a.m_bands, ca, ys[i]);
    const Spans* sb = SpansAt(b.m_bands, cb, ys[i]);
    if (!sa && !sb) continue;
    out.AppendBand(ys[i], ys[i + 1], CombineSpans(sa, sb, mode));
  }
  return out;
}

void SpanSet::Reset(const RECT& limit) {
  m_spans.clear();
  m_limit = limit;
}

void SpanSet::AddRect(int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y) Add(y, left, right);
}

void SpanSet::Normalise() {
  if (m_spans.empty()) return;
  // A scan line fill adds its spans in order, apart and not touching: such a set is its own union.
  const auto apart = [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x1 < b.x0; };
  if (std::adjacent_find(m_spans.begin(), m_spans.end(), [&](const Span& a, const Span& b) {
        return !apart(a, b);
      }) == m_spans.end()) {
    return;
  }
  const auto by_row_then_x = [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; };
  const size_t rows = static_cast<size_t>(int64_t{m_max_y} - m_min_y + 1);
  if (rows > 2 * m_spans.size()) {
    // Few spans over a tall range: counting by row would cost more than it saves.
    std::sort(m_spans.begin(), m_spans.end(), by_row_then_x);
  } else {
    // Counting sort by row (linear), then each row's few spans by x.
    m_row_ends.assign(rows + 1, 0);
    for (const Span& span : m_spans) ++m_row_ends[static_cast<size_t>(span.y - m_min_y) + 1];
    for (size_t row = 1; row <= rows; ++row) m_row_ends[row] += m_row_ends[row - 1];
    m_sorted.resize(m_spans.size());
    for (const Span& span : m_spans) m_sorted[m_row_ends[static_cast<size_t>(span.y - m_min_y)]++] = span;
    m_spans.swap(m_sorted);
    // m_row_ends[row] now holds the end of the row's spans.
    size_t begin = 0;
    for (size_t row = 0; row < rows; ++row) {
      const size_t end = m_row_ends[row];
      if (end - begin > 1) std::sort(m_spans.begin() + begin, m_spans.begin() + end, by_row_then_x);
      begin = end;
    }
  }
  size_t out = 0;
  for (size_t i = 1; i < m_spans.size(); ++i) {
    Span& last = m_spans[out];
    const Span& span = m_spans[i];
    if (span.y == last.y && span.x0 <= last.x1) {
      last.x1 = std::max(last.x1, span.x1);
    } else {
      m_spans[++out] = span;
    }
  }
  m_spans.resize(out + 1);
}

Region SpanSet::ToRegion() {
  Normalise();
  Region out;
  Region::Spans row;
  for (size_t i = 0; i < m_spans.size(); ++i) {
    row.push_back(m_spans[i].x0);
    row.push_back(m_spans[i].x1);
    if (i + 1 == m_spans.size() || m_spans[i + 1].y != m_spans[i].y) {
      out.AppendBand(m_spans[i].y, m_spans[i].y + 1, std::move(row));
      row.clear();
    }
  }
  m_spans.clear();
  return out;
}

}  // namespace platform
