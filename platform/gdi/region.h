// Pixel regions as y-bands of x-spans: the one representation behind HRGN, clip regions, the window layer's
// update and visible regions, and the coverage every shape is rasterised into before it is painted.
#pragma once

#include <vector>

#include "platform/gdi/gdi_types.h"

namespace platform {

// A set of pixels. Invariant: bands are sorted by y, do not overlap, are not empty and adjacent bands with equal
// spans are merged; spans inside a band are sorted, disjoint, non-adjacent half-open [x0, x1) pairs. Two equal
// pixel sets therefore have equal representations.
class Region {
 public:
  struct Band {
    int top;
    int bottom;              // exclusive
    std::vector<int> spans;  // x0, x1, x0, x1, ... (x1 exclusive)
    bool operator==(const Band&) const = default;
  };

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
  const std::vector<Band>& Bands() const { return m_bands; }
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

  // Appends a band below every existing one; `spans` must be normalised. Builders use it row by row.
  void AppendBand(int top, int bottom, std::vector<int> spans);

 private:
  std::vector<Band> m_bands;
};

// Collects spans row by row in any order and overlapping (shape pieces, pen stamps) and yields their union.
// Spans outside `limit` (the visible part of the target) are dropped as they come, so shapes reaching far
// outside the screen cost no memory for their invisible rows.
class SpanSet {
 public:
  SpanSet() = default;
  explicit SpanSet(const RECT& limit) : m_limit(limit) {}
  const RECT& Limit() const { return m_limit; }
  void Add(int y, int x0, int x1);
  void AddRect(int left, int top, int right, int bottom);
  Region ToRegion();

 private:
  std::vector<std::vector<int>> m_rows;  // unsorted x0, x1 pairs per row
  int m_top = 0;
  RECT m_limit{-0x40000000, -0x40000000, 0x40000000, 0x40000000};
};

}  // namespace platform
