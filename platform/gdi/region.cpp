// Region arithmetic on y-bands: every operation sweeps the band boundaries of both operands and combines the
// spans of each strip; used by HRGN functions, clipping and shape rasterisation.
#include "platform/gdi/region.h"

#include <algorithm>
#include <climits>

namespace platform {
namespace {

// Spans of `region` covering row strip [y, ...): the band containing y, or none.
const std::vector<int>* SpansAt(const std::vector<Region::Band>& bands, size_t& cursor, int y) {
  while (cursor < bands.size() && bands[cursor].bottom <= y) ++cursor;
  if (cursor < bands.size() && bands[cursor].top <= y) return &bands[cursor].spans;
  return nullptr;
}

bool Inside(const std::vector<int>* spans, size_t& i, int x) {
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

std::vector<int> CombineSpans(const std::vector<int>* a, const std::vector<int>* b, int mode) {
  std::vector<int> xs;
  if (a) xs.insert(xs.end(), a->begin(), a->end());
  if (b) xs.insert(xs.end(), b->begin(), b->end());
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<int> out;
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

void Region::AppendBand(int top, int bottom, std::vector<int> spans) {
  if (spans.empty() || top >= bottom) return;
  if (!m_bands.empty() && m_bands.back().bottom == top && m_bands.back().spans == spans) {
    m_bands.back().bottom = bottom;
    return;
  }
  m_bands.push_back(Band{top, bottom, std::move(spans)});
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
  std::vector<int> ys;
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
    const std::vector<int>* sa = SpansAt(a.m_bands, ca, ys[i]);
    const std::vector<int>* sb = SpansAt(b.m_bands, cb, ys[i]);
    if (!sa && !sb) continue;
    out.AppendBand(ys[i], ys[i + 1], CombineSpans(sa, sb, mode));
  }
  return out;
}

void SpanSet::Add(int y, int x0, int x1) {
  if (y < m_limit.top || y >= m_limit.bottom) return;
  x0 = std::max(x0, static_cast<int>(m_limit.left));
  x1 = std::min(x1, static_cast<int>(m_limit.right));
  if (x0 >= x1) return;
  if (m_rows.empty()) m_top = y;
  if (y < m_top) {
    m_rows.insert(m_rows.begin(), static_cast<size_t>(m_top - y), {});
    m_top = y;
  }
  size_t row = static_cast<size_t>(y - m_top);
  if (row >= m_rows.size()) m_rows.resize(row + 1);
  m_rows[row].push_back(x0);
  m_rows[row].push_back(x1);
}

void SpanSet::AddRect(int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y) Add(y, left, right);
}

Region SpanSet::ToRegion() {
  Region out;
  for (size_t row = 0; row < m_rows.size(); ++row) {
    std::vector<std::pair<int, int>> spans;
    for (size_t i = 0; i + 1 < m_rows[row].size(); i += 2) spans.emplace_back(m_rows[row][i], m_rows[row][i + 1]);
    std::sort(spans.begin(), spans.end());
    std::vector<int> merged;
    for (auto [x0, x1] : spans) {
      if (!merged.empty() && x0 <= merged.back()) {
        merged.back() = std::max(merged.back(), x1);
      } else {
        merged.push_back(x0);
        merged.push_back(x1);
      }
    }
    int y = m_top + static_cast<int>(row);
    out.AppendBand(y, y + 1, std::move(merged));
  }
  m_rows.clear();
  return out;
}

}  // namespace platform
