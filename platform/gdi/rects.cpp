// Rectangle helpers: empty rectangles have right <= left or bottom <= top; edges right and bottom are exclusive.
#include "platform/gdi/rects.h"

#include <algorithm>

// Small operations on caller-owned rectangles that report their outcome as a BOOL and accept null
// pointers, mostly by returning FALSE. IsRectEmpty is the shared test of emptiness: intersection,
// union and subtraction use it to choose their result, so their FALSE can also mean an empty
// rectangle was written to dest.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dest, const RECT* src) {
  if (!dest || !src) return FALSE;
  *dest = *src;
  return TRUE;
}
BOOL IsRectEmpty(const RECT* rect) { return !rect || rect->right <= rect->left || rect->bottom <= rect->top; }
BOOL PtInRect(const RECT* rect, POINT p) {
  return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}
BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}
BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b) {
  if (!dest || !a || !b) return FALSE;
  // Built in a local, so dest may be the same rectangle as a or b. Rectangles that only touch do
  // not intersect: [0, 10) and [10, 20) give left 10 and right 10, which is empty.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dest = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dest = r;
  return TRUE;
}
BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b) {
  if (!dest || !a || !b) return FALSE;
  // An empty operand is skipped, since its coordinates would otherwise stretch the union.
  if (IsRectEmpty(a)) {
    *dest = *b;
  } else if (IsRectEmpty(b)) {
    *dest = *a;
  } else {
    *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                 std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(dest);
}
BOOL SubtractRect(LPRECT dest, const RECT* a, const RECT* b) {
  if (!dest || !a || !b) return FALSE;
  *dest = *a;
  RECT i;
  if (IntersectRect(&i, a, b)) {
    // Only a full-height or full-width cut leaves a rectangle.
    if (i.top == a->top && i.bottom == a->bottom) {
      // Taking columns 6 to 20 from a rectangle spanning 0 to 10 leaves 0 to 6. A full cover moves
      // left onto right, giving an empty result; a cut through the middle matches neither edge and
      // leaves dest equal to a.
      if (i.left == a->left) dest->left = i.right;
      else if (i.right == a->right) dest->right = i.left;
    } else if (i.left == a->left && i.right == a->right) {
      if (i.top == a->top) dest->top = i.bottom;
      else if (i.bottom == a->bottom) dest->bottom = i.top;
    }
  }
  return !IsRectEmpty(dest);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
