// Classic 3-D drawing: DrawEdge and DrawFrameControl in the system colours, used by every control's painting, the
// window frame's scroll bars and menus, and the programs' own owner-drawn buttons and scroll arrows.
#include "platform/user/classic_drawing.h"

#include <algorithm>

#include "platform/gdi/drawing.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/objects.h"

namespace {

// Fills a rectangle instead of stroking a pen. The right and bottom edges are excluded, so a
// one-pixel line is passed as a rectangle one pixel wide or high.
void Line(HDC dc, LONG left, LONG top, LONG right, LONG bottom, int color) {
  const RECT rect{left, top, right, bottom};
  FillRect(dc, &rect, GetSysColorBrush(color));
}

// One ring of an edge: top and left in `top_left`, bottom and right in `bottom_right`.
void Ring(HDC dc, RECT& rect, UINT flags, int top_left, int bottom_right) {
  // An empty rectangle draws nothing and is not shrunk, so a second ring on a tiny control cannot
  // turn the rectangle inside out.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  if (flags & BF_TOP) Line(dc, rect.left, rect.top, rect.right, rect.top + 1, top_left);
  if (flags & BF_LEFT) Line(dc, rect.left, rect.top, rect.left + 1, rect.bottom, top_left);
  // Bottom and right are drawn after top and left and so own the shared corners: on a 10 by 10
  // ring at the origin, pixel (0,9) ends up in the bottom colour.
  if (flags & BF_BOTTOM) Line(dc, rect.left, rect.bottom - 1, rect.right, rect.bottom, bottom_right);
  if (flags & BF_RIGHT) Line(dc, rect.right - 1, rect.top, rect.right, rect.bottom, bottom_right);
  // Shrinks only the sides that were drawn, so the next ring or the fill starts right inside them:
  // 0,0,10,10 with BF_RECT becomes 1,1,9,9.
  if (flags & BF_TOP) ++rect.top;
  if (flags & BF_LEFT) ++rect.left;
  if (flags & BF_BOTTOM) --rect.bottom;
  if (flags & BF_RIGHT) --rect.right;
}

// The arrow reaches a quarter of the shorter side from the centre, but at least 2 pixels. In a 12
// by 12 area at the origin the size is 3 and the centre (6,6), so the up arrow has corners (3,7),
// (9,7) and (6,4).
void Triangle(HDC dc, const RECT& rect, UINT direction, bool enabled) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const int size = std::max(std::min(width, height) / 4, 2);
  const int cx = rect.left + width / 2;
  const int cy = rect.top + height / 2;
  POINT points[3];
  switch (direction) {
    case DFCS_SCROLLUP:
      points[0] = {cx - size, cy + size / 2};
      points[1] = {cx + size, cy + size / 2};
      points[2] = {cx, cy - size / 2 - 1};
      break;
    case DFCS_SCROLLLEFT:
      points[0] = {cx + size / 2, cy - size};
      points[1] = {cx + size / 2, cy + size};
      points[2] = {cx - size / 2 - 1, cy};
      break;
    case DFCS_SCROLLRIGHT:
      points[0] = {cx - size / 2, cy - size};
      points[1] = {cx - size / 2, cy + size};
      points[2] = {cx + size / 2 + 1, cy};
      break;
    default:  // down and the combo box button
      points[0] = {cx - size, cy - size / 2};
      points[1] = {cx + size, cy - size / 2};
      points[2] = {cx, cy + size / 2 + 1};
      break;
  }
  const COLORREF color = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  HBRUSH brush = CreateSolidBrush(color);
  // The outline pen has the fill's colour, so the border pixels belong to the arrow.
  HPEN pen = CreatePen(PS_SOLID, 0, color);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Polygon(dc, points, 3);
  // The old objects go back into the context first, because a GDI object must not be deleted while
  // it is selected.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void CheckMark(HDC dc, const RECT& box, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 0, color);
  HGDIOBJ old = SelectObject(dc, pen);
  // Centres a 7 by 7 mark. In a 9 by 9 box at the origin x is 1 and y is 3, and since LineTo
  // leaves out its end point the three strokes cover columns and rows 1 to 7.
  const int x = box.left + (box.right - box.left - 7) / 2;
  const int y = box.top + (box.bottom - box.top - 7) / 2 + 2;
  for (int row = 0; row < 3; ++row) {
    MoveToEx(dc, x, y + row, nullptr);
    LineTo(dc, x + 2, y + 2 + row);
    LineTo(dc, x + 7, y - 3 + row);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Radio(HDC dc, const RECT& rect, UINT state) {
  // The circle is as wide as the shorter side, sits at the left and is centred vertically. The
  // rest of the rectangle stays untouched.
  const int size = std::min(rect.right - rect.left, rect.bottom - rect.top);
  const RECT box{rect.left, rect.top + (rect.bottom - rect.top - size) / 2, rect.left + size,
                 rect.top + (rect.bottom - rect.top - size) / 2 + size};
  const bool grey = state & (DFCS_INACTIVE | DFCS_PUSHED);
  HBRUSH fill = GetSysColorBrush(grey ? COLOR_3DFACE : COLOR_WINDOW);
  HPEN shadow = CreatePen(PS_SOLID, 0, GetSysColor(COLOR_3DSHADOW));
  HGDIOBJ old_pen = SelectObject(dc, shadow);
  HGDIOBJ old_brush = SelectObject(dc, fill);
  Ellipse(dc, box.left, box.top, box.right, box.bottom);
  if (state & DFCS_CHECKED) {
    const COLORREF color = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    HBRUSH dot = CreateSolidBrush(color);
    HPEN dot_pen = CreatePen(PS_SOLID, 0, color);
    SelectObject(dc, dot);
    SelectObject(dc, dot_pen);
    // Leaves a margin around the dot: a circle of size 13 gets an inset of 4, so the dot is 5
    // pixels wide.
    const int inset = size * 3 / 10 + 1;
    Ellipse(dc, box.left + inset, box.top + inset, box.right - inset, box.bottom - inset);
    SelectObject(dc, shadow);
    DeleteObject(dot_pen);
    DeleteObject(dot);
  }
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(shadow);
}

}  // namespace

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
  if (!dc || !rect) return FALSE;
  // The rings shrink this copy, and the caller's rectangle changes only with BF_ADJUST.
  RECT inner = *rect;
  if (flags & (BF_FLAT | BF_MONO)) {
    // Flat and mono edges are one ring whatever the edge style, so they take one pixel per side
    // where EDGE_RAISED takes two.
    if (edge & (BDR_OUTER | BDR_INNER)) {
      Ring(dc, inner, flags, (flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_3DSHADOW,
           (flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_3DSHADOW);
    }
  } else {
    if (edge & BDR_RAISEDOUTER) {
      Ring(dc, inner, flags, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    } else if (edge & BDR_SUNKENOUTER) {
      Ring(dc, inner, flags, COLOR_3DSHADOW, COLOR_3DHILIGHT);
    }
    if (edge & BDR_RAISEDINNER) {
      Ring(dc, inner, flags, COLOR_3DHILIGHT, COLOR_3DSHADOW);
    } else if (edge & BDR_SUNKENINNER) {
      Ring(dc, inner, flags, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    }
  }
  // Fills what the rings left over. A side without its BF_ flag was not shrunk, so the fill
  // reaches that side.
  if ((flags & BF_MIDDLE) && inner.right > inner.left && inner.bottom > inner.top) {
    FillRect(dc, &inner, GetSysColorBrush((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE));
  }
  if (flags & BF_ADJUST) *rect = inner;
  return TRUE;
}

BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state) {
  if (!dc || !rect) return FALSE;
  RECT r = *rect;
  const bool pushed = state & DFCS_PUSHED;
  if (type == DFC_SCROLL) {
    // A pushed arrow button gets the single flat ring. BF_ADJUST leaves the inside in r for the
    // arrow, which then moves by one pixel to look pressed.
    DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST | (pushed ? BF_FLAT : 0));
    if (pushed) OffsetRect(&r, 1, 1);
    // The direction is the low byte, the state flags lie above it: 0x0203 is a pushed right arrow.
    Triangle(dc, r, state & 0xFF, !(state & DFCS_INACTIVE));
    return TRUE;
  }
  if (type != DFC_BUTTON) return FALSE;
  if (state & DFCS_BUTTONPUSH) {
    DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    return TRUE;
  }
  if (state & DFCS_BUTTONRADIO) {
    Radio(dc, r, state);
    return TRUE;
  }
  // Check box (and the three-state one: DFCS_BUTTON3STATE with DFCS_CHECKED draws the grey mark).
  const int size = std::min(r.right - r.left, r.bottom - r.top);
  // A 13 by 21 rectangle at the origin gives a box from row 4 to row 17, at the left edge.
  RECT box{r.left, r.top + (r.bottom - r.top - size) / 2, r.left + size, 0};
  box.bottom = box.top + size;
  DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  const bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) || (state & DFCS_BUTTON3STATE);
  FillRect(dc, &box, GetSysColorBrush(grey ? COLOR_3DFACE : COLOR_WINDOW));
  if (state & DFCS_CHECKED) {
    // Pressing greys the box's background but not its mark, so DFCS_PUSHED is missing from this
    // test.
    const bool grey_mark = (state & DFCS_INACTIVE) || (state & DFCS_BUTTON3STATE);
    CheckMark(dc, box, GetSysColor(grey_mark ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  }
  return TRUE;
}
