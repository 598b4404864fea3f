// A bar showing a fraction as the filled part of a framed rectangle. The junction picture can own one (CreateBar,
// PaintBar); no view of the program paints it yet.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_types.h"

class FractionBar {
 public:
  // 0 horizontal, 1 vertical; any other orientation fills nothing.
  explicit FractionBar(int32_t orientation) : m_orientation(orientation) {}
  virtual ~FractionBar() = default;

  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetBarColor(COLORREF colour) { m_bar_colour = colour; }
  void SetBackColor(COLORREF colour) { m_back_colour = colour; }
  void SetFraction(double value) { m_fraction = value; }
  // Nothing for a fraction of exactly 0; otherwise the frame, then the filled part, whose far edge is the product
  // of the size and the fraction (not added to the near edge, and not limited to the frame).
  void Paint(HDC dc) const;

  RECT Rect() const { return m_rect; }
  double Fraction() const { return m_fraction; }

 private:
  RECT m_rect{0, 0, 0, 0};
  COLORREF m_bar_colour = 0xFF0000;
  COLORREF m_back_colour = 0xC0C0C0;
  double m_fraction = 0.0;
  int32_t m_orientation;
};
