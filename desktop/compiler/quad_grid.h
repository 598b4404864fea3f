// The quadtree curve of the spatial index writer: a point in degrees maps to a cell of a 2^L square grid over the
// level's bounds and the cell to a 64-bit key, so that sorting by key keeps nearby objects on the same pages.
#pragma once

#include <cstdint>

// The key of cell (x, y) with one base-4 digit per level from level n down to 0, most significant first. Quadrant
// order alternates with the parity of the level, with reflections, so consecutive keys stay adjacent.
uint64_t QuadCellKey(uint32_t x, uint32_t y, int n);

class QuadGrid {
 public:
  // Level count max(levels, 1) (at most 32); the cell maximum becomes 2^levels - 1.
  void SetLevels(int levels);
  void SetBounds(float min_x, float min_y, float max_x, float max_y);
  uint64_t CellKey(uint32_t gx, uint32_t gy) const { return QuadCellKey(gx, gy, m_levels - 1); }
  // The cell of a point: cell maximum x (x - min x) / (max x - min x), truncated, low 32 bits; the same for y. An
  // axis without extent puts every point in cell 0.
  uint64_t KeyOf(float x, float y) const;
  uint32_t CellMaximum() const { return m_cell_maximum; }

 private:
  uint32_t Cell(float value, float minimum, float maximum) const;

  float m_min_x = 0;
  float m_min_y = 0;
  float m_max_x = 0;
  float m_max_y = 0;
  int m_levels = 32;
  uint32_t m_cell_maximum = 0xFFFFFFFFu;
};
