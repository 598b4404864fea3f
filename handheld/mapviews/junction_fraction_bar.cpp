// The fraction bar (see junction_fraction_bar.h).
#include "handheld/mapviews/junction_fraction_bar.h"

#include "handheld/mapviews/junction_geometry.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"

// Stores a rectangle, two colours and a fraction, and paints them with GDI as a framed background
// with a filled part over it. Painting reads that state and changes none of it, so the rectangle
// and the fraction must be set beforehand; until a fraction other than 0 arrives, nothing is
// drawn.
void FractionBar::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_rect = RECT{left, top, right, bottom};
}

void FractionBar::Paint(HDC dc) const {
  if (m_fraction == 0.0) return;
  HBRUSH frame_brush = CreateSolidBrush(m_back_colour);
  HPEN frame_pen = CreatePen(PS_SOLID, 2, 0);
  HGDIOBJ old_brush = SelectObject(dc, frame_brush);
  HGDIOBJ old_pen = SelectObject(dc, frame_pen);
  Rectangle(dc, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
  // The DC gets its old brush and pen back first, because a GDI object must not be deleted while
  // it is selected; the second drawing ends in the same order.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(frame_brush);
  DeleteObject(frame_pen);

  RECT filled{0, 0, 0, 0};
  const double width = static_cast<double>(m_rect.right) - m_rect.left;
  const double height = static_cast<double>(m_rect.bottom) - m_rect.top;
  if (m_orientation == 0) {
    filled = RECT{m_rect.left, m_rect.top, ScreenCoordinate(width * m_fraction), m_rect.bottom};
  } else if (m_orientation == 1) {
    filled = RECT{m_rect.left, m_rect.top, m_rect.right, ScreenCoordinate(height * m_fraction)};
  }
  HBRUSH bar_brush = CreateSolidBrush(m_bar_colour);
  HPEN bar_pen = CreatePen(PS_SOLID, 0, m_bar_colour);
  old_brush = SelectObject(dc, bar_brush);
  old_pen = SelectObject(dc, bar_pen);
  Rectangle(dc, filled.left, filled.top, filled.right, filled.bottom);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(bar_brush);
  DeleteObject(bar_pen);
}
