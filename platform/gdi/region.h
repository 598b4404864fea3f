// Pixel regions as y-bands of x-spans: the one representation behind HRGN, clip regions, the window layer's
// update and visible regions, and the coverage every shape is rasterised into before it is painted.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/inline_vector.h"

namespace platform {

// A set of pixels. Invariant: bands are sorted by y, do not overlap, are not empty and adjacent bands with equal
// spans are merged; spans inside a band are sorted, disjoint, non-adjacent half-open [x0, x1) pairs. Two equal
// pixel sets therefore have equal representations.
class Region {
 public:
  using Spans = InlineVector<int, 4>;  // x0, x1, x0, x1, ... (x1 exclusive)
  struct Band {
    int top = 0;
    int bottom = 0;  // exclusive
    Spans spans;
    bool operator==(const Band&) const = default;
  };
  using BandList = InlineVector<Band, 1>;

  Region() = default;
  static Region FromRect(int left, int top, int right, int bottom);
  static Region FromRect(const RECT& rect) { return FromRect(rect.left, rect.top, rect.right, rect.bottom); }

  bool IsEmpty() const { return m_bands.empty(); }
  // The smallest rectangle holding every pixel; all zero for an empty region.
  RECT Bounds() const;
  bool Contains(int x, int y) const;
  // NULLREGION, SIMPLEREGION (one rectangle) or COMPLEXREGION.
  int Kind() const;
  void Offset(int dx, int dy);
  const BandList& Bands() const { return m_bands; }
  bool operator==(const Region&) const = default;

  // RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF of `a` and `b`.
  static Region Combine(const Region& a, const Region& b, int mode);
  Region Intersect(const Region& other) const { return Combine(*this, other, RGN_AND); }

  // Calls `fn(y, x0, x1)` for every row span, top to bottom.
  template <class Fn>
  void ForEachSpan(Fn&& fn) const {
    for (const Band& band : m_bands) {
      for (int y = band.top; y < band.bottom; ++y) {
        for (size_t i = 0; i + 1 < band.spans.size(); i += 2) fn(y, band.spans[i], band.spans[i + 1]);
      }
    }
  }

  // Calls `fn(left, top, right, bottom)` for each rectangle of the pixels `a`, moved by (dx, dy), shares with `b`:
  // the pairs of bands that meet are cut once, so a paint clips its shape per band, not per row and span (a fill
  // in a rectangular clip is one rectangle, a panel's fill in an update area of several strips the strip it
  // meets). The rectangles are disjoint and come band by band, each band's left to right.
  template <class Fn>
  static void ForEachCommonRect(const Region& a, int dx, int dy, const Region& b, Fn&& fn) {
    size_t first = 0;
    for (const Band& band_a : a.m_bands) {
      const int a_top = band_a.top + dy, a_bottom = band_a.bottom + dy;
      while (first < b.m_bands.size() && b.m_bands[first].bottom <= a_top) ++first;
      for (size_t k = first; k < b.m_bands.size() && b.m_bands[k].top < a_bottom; ++k) {
        const Band& band_b = b.m_bands[k];
        const int top = a_top > band_b.top ? a_top : band_b.top;
        const int bottom = a_bottom < band_b.bottom ? a_bottom : band_b.bottom;
        // Both span lists are sorted and disjoint: one walk meets every overlapping pair.
        for (size_t i = 0, j = 0; i + 1 < band_a.spans.size() && j + 1 < band_b.spans.size();) {
          const int a0 = band_a.spans[i] + dx, a1 = band_a.spans[i + 1] + dx;
          const int b0 = band_b.spans[j], b1 = band_b.spans[j + 1];
          const int left = a0 > b0 ? a0 : b0, right = a1 < b1 ? a1 : b1;
          if (left < right) fn(left, top, right, bottom);
          if (a1 < b1) {
            i += 2;
          } else {
            j += 2;
          }
        }
      }
    }
  }

  // Whether any pixel of the rectangle [left, right) x [top, bottom) is in the region, without building the
  // intersection.
  bool IntersectsRect(int left, int top, int right, int bottom) const;

  // Appends a band below every existing one; `spans` must be normalised. Builders use it row by row.
  void AppendBand(int top, int bottom, Spans spans);

 private:
  BandList m_bands;
};

// Collects spans row by row in any order and overlapping (shape pieces, pen stamps) and yields their union.
// Spans outside `limit` (the visible part of the target) are dropped as they come, so shapes reaching far
// outside the screen cost no memory for their invisible rows. The spans sit in one flat array that keeps its
// storage across Reset, so a set reused from shape to shape stops allocating after the first frames.
class SpanSet {
 public:
  SpanSet() = default;
  explicit SpanSet(const RECT& limit) : m_limit(limit) {}
  const RECT& Limit() const { return m_limit; }
  // Empties the set for a new shape within `limit`, keeping the storage.
  void Reset(const RECT& limit);
  void Add(int y, int x0, int x1) {
    if (y < m_limit.top || y >= m_limit.bottom) return;
    if (x0 < m_limit.left) x0 = static_cast<int>(m_limit.left);
    if (x1 > m_limit.right) x1 = static_cast<int>(m_limit.right);
    if (x0 >= x1) return;
    if (m_spans.empty()) {
      m_min_y = y;
      m_max_y = y;
    } else if (y < m_min_y) {
      m_min_y = y;
    } else if (y > m_max_y) {
      m_max_y = y;
    }
    m_spans.push_back(Span{y, x0, x1});
  }
  void AddRect(int left, int top, int right, int bottom);
  bool IsEmpty() const { return m_spans.empty(); }
  // Sorts the spans by row and x and merges overlapping and touching ones, so ForEachSpan visits the union.
  void Normalise();
  // Calls `fn(y, x0, x1)` for every span in stored order: rows top to bottom after Normalise.
  template <class Fn>
  void ForEachSpan(Fn&& fn) const {
    for (const Span& span : m_spans) fn(span.y, span.x0, span.x1);
  }
  // The union as a region; empties the set.
  Region ToRegion();

 private:
  struct Span {
    int y;
    int x0;
    int x1;
  };
  std::vector<Span> m_spans;
  std::vector<Span> m_sorted;       // scratch of Normalise
  std::vector<uint32_t> m_row_ends;  // scratch of Normalise: the counting sort's row boundaries
  int m_min_y = 0;
  int m_max_y = 0;
  RECT m_limit{-0x40000000, -0x40000000, 0x40000000, 0x40000000};
};

// Cuts row spans to a region without building the intersection: the clipping of every painting call. Rows come
// top to bottom (a step back costs a walk back through the bands).
class SpanClipper {
 public:
  explicit SpanClipper(const Region& clip)
      : m_bands(clip.Bands()), m_rectangle(m_bands.size() == 1 && m_bands[0].spans.size() == 2) {}
  // Calls `fn(y, x0, x1)` for each piece of [x0, x1) on row y inside the region, left to right.
  template <class Fn>
  void Clip(int y, int x0, int x1, Fn&& fn) {
    if (m_rectangle) {
      // Most clips are one rectangle (the view, the bitmap): no band to find, no span to search.
      const Region::Band& band = m_bands[0];
      if (y < band.top || y >= band.bottom) return;
      const int from = x0 > band.spans[0] ? x0 : band.spans[0];
      const int to = x1 < band.spans[1] ? x1 : band.spans[1];
      if (from < to) fn(y, from, to);
      return;
    }
    while (m_band > 0 && m_bands[m_band - 1].bottom > y) --m_band;
    while (m_band < m_bands.size() && m_bands[m_band].bottom <= y) ++m_band;
    if (m_band == m_bands.size() || m_bands[m_band].top > y) return;
    const Region::Spans& spans = m_bands[m_band].spans;
    // The first pair ending after x0: bands of a complex clip can hold many spans.
    size_t lo = 0, hi = spans.size() / 2;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (spans[2 * mid + 1] <= x0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    for (size_t i = 2 * lo; i + 1 < spans.size() && spans[i] < x1; i += 2) {
      const int from = x0 > spans[i] ? x0 : spans[i];
      const int to = x1 < spans[i + 1] ? x1 : spans[i + 1];
      if (from < to) fn(y, from, to);
    }
  }

 private:
  const Region::BandList& m_bands;
  const bool m_rectangle;
  size_t m_band = 0;
};

}  // namespace platform
