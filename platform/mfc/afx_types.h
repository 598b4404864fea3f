// The value types of the MFC subset: CPoint, CSize and CRect over the layer's POINT, SIZE and RECT, so they pass
// wherever the layer takes a pointer to those.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/user/user_types.h"

// Adds constructors, comparison and arithmetic to the layer's plain structs without adding data or
// virtual functions, so a pointer to one of these objects serves as a pointer to its base struct.
// Points and sizes combine into rectangles, and the difference of two points is a size. Rectangles
// are half-open: the left and top sides belong to them, the right and bottom do not. Sides may be
// stored in reverse order, and operations do not reorder them until NormalizeRect is called.
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int x, int y) : SIZE{x, y} {}
  CSize(SIZE size) : SIZE(size) {}  // NOLINT: converts as MFC's does
  bool operator==(const SIZE& other) const { return cx == other.cx && cy == other.cy; }
  bool operator!=(const SIZE& other) const { return !(*this == other); }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x_, int y_) : POINT{x_, y_} {}
  CPoint(POINT point) : POINT(point) {}  // NOLINT
  // A message's packed coordinates (signed 16-bit halves).
  explicit CPoint(LPARAM packed)
      : POINT{static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>((packed >> 16) & 0xFFFF)} {}
  void Offset(int dx, int dy) { x += dx, y += dy; }
  bool operator==(const POINT& other) const { return x == other.x && y == other.y; }
  bool operator!=(const POINT& other) const { return !(*this == other); }
  CPoint operator+(SIZE size) const { return {x + size.cx, y + size.cy}; }
  CPoint operator-(SIZE size) const { return {x - size.cx, y - size.cy}; }
  CSize operator-(POINT other) const { return {x - other.x, y - other.y}; }
  CPoint& operator+=(SIZE size) { Offset(size.cx, size.cy); return *this; }
  // Goes through Offset with both parts negated, so the point moves against the size.
  CPoint& operator-=(SIZE size) { Offset(-size.cx, -size.cy); return *this; }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& rect) : RECT(rect) {}  // NOLINT
  // The pointer is read at once and must not be null.
  CRect(const RECT* rect) : RECT(*rect) {}  // NOLINT
  CRect(POINT top_left, SIZE size) : RECT{top_left.x, top_left.y, top_left.x + size.cx, top_left.y + size.cy} {}
  CRect(POINT top_left, POINT bottom_right) : RECT{top_left.x, top_left.y, bottom_right.x, bottom_right.y} {}

  // Negative while the sides are reversed: left 50 and right 10 give -40.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return {Width(), Height()}; }
  CPoint TopLeft() const { return {left, top}; }
  CPoint BottomRight() const { return {right, bottom}; }
  // Integer division drops the half: sides 0 and 5 give 2.
  CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // A reversed rectangle counts as empty too. One at 5, 5, 5, 5 is empty but not null, as
  // IsRectNull wants all four sides zero.
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // With sides 0 and 10, position 9 is inside and 10 is not, so adjoining rectangles share no
  // point. A reversed rectangle contains none; normalise it first.
  BOOL PtInRect(POINT point) const {
    return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
  }
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  // Assigns through the base type, since the source is a plain RECT.
  void CopyRect(const RECT* rect) { *static_cast<RECT*>(this) = *rect; }
  BOOL EqualRect(const RECT* rect) const { return *this == *rect; }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
  void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
  void InflateRect(int dx, int dy) { left -= dx, right += dx, top -= dy, bottom += dy; }
  void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
  // Nothing stops the sides from crossing: a width of 10 deflated by 6 becomes -2.
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  // Swaps the sides so that left <= right and top <= bottom.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // The leading :: reaches the layer's function, which this member would otherwise hide. The
  // result is written into this object.
  BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b); }

  bool operator==(const RECT& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
  bool operator!=(const RECT& other) const { return !(*this == other); }
  // Lets a rectangle be passed where a RECT pointer is expected; the callee then works on this
  // object itself, not on a copy.
  operator LPRECT() { return this; }
  operator const RECT*() const { return this; }
};
