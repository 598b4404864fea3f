// Quadtree keys of the spatial index writer.
#include "desktop/compiler/quad_grid.h"

#include <algorithm>
#include <cmath>

// Turns points into keys along a space-filling curve. KeyOf scales a point to a cell with the
// bounds and levels set beforehand, and QuadCellKey then peels off one quadrant digit per level,
// turning or mirroring the remainder for the next.
uint64_t QuadCellKey(uint32_t x, uint32_t y, int n) {
  uint64_t key = 0;
  while (n > 0) {
    const uint32_t f = 1u << n;
    uint64_t digit = 0;
    if (x < f && y < f) {
      digit = 0;
    } else if (x < f) {
      if (n % 2 == 0) {
        digit = 1;
        const uint32_t nx = y - f;
        y = x;
        x = nx;
      } else {
        digit = 3;
        x = f - 1 - x;
        y = 2 * f - 1 - y;
      }
    } else if (y >= f) {
      digit = 2;
      const uint32_t nx = y - f;
      y = x - f;
      x = nx;
    } else if (n % 2 == 0) {
      digit = 3;
      x = 2 * f - 1 - x;
      y = f - 1 - y;
    } else {
      digit = 1;
      const uint32_t nx = y;
      y = x - f;
      x = nx;
    }
    key += digit << (2 * n);
    --n;
  }
  // For n = 1, cell (1, 0) gets key 3 and its neighbour (2, 0) gets 4.
  const uint64_t last = x == 0 ? (y == 0 ? 0 : 1) : (y == 0 ? 3 : 2);
  return key + last;
}

void QuadGrid::SetLevels(int levels) {
  m_levels = std::clamp(levels, 1, 32);
  m_cell_maximum = static_cast<uint32_t>((uint64_t{1} << m_levels) - 1);
}

void QuadGrid::SetBounds(float min_x, float min_y, float max_x, float max_y) {
  m_min_x = min_x;
  m_min_y = min_y;
  m_max_x = max_x;
  m_max_y = max_y;
}

uint32_t QuadGrid::Cell(float value, float minimum, float maximum) const {
  const long double extent = static_cast<long double>(maximum) - minimum;
  if (extent == 0 || !std::isfinite(extent)) return 0;
  // With 2 levels and bounds 0 to 10, the value 5 gives 1.5 and so cell 1.
  const long double cell = std::truncl(m_cell_maximum * (static_cast<long double>(value) - minimum) / extent);
  if (!std::isfinite(cell)) return 0;
  // The low 32 bits of the truncated value, also for points far outside the bounds.
  constexpr long double kWrap = 4294967296.0L;
  long double low = std::fmod(cell, kWrap);
  if (low < 0) low += kWrap;
  return static_cast<uint32_t>(low);
}

uint64_t QuadGrid::KeyOf(float x, float y) const {
  // Starting at level 31 covers cells that wrapped to large numbers; for a cell inside a smaller
  // grid the extra leading digits are 0.
  return QuadCellKey(Cell(x, m_min_x, m_max_x), Cell(y, m_min_y, m_max_y), 31);
}
