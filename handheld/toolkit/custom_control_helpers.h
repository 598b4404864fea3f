// What the handheld's own controls share besides their base class: the class names of the list and the combo box,
// the list's and the edit's timer, the stylus points of mouse messages and the lines, triangles and outlines they
// draw. Only the controls' own sources include this.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/user/user_types.h"

namespace custom_controls {

inline constexpr WCHAR kListClass[] = u"CUSTOMLISTBOX";
inline constexpr WCHAR kComboClass[] = u"CUSTOMCOMBOBOX";
// The list's scroll repeat and the edit's double-tap wait; each control owns its window's timers.
inline constexpr UINT_PTR kRepeatTimer = 1;

inline POINT PointOf(LPARAM l_param) {
  return POINT{static_cast<short>(LOWORD(l_param)), static_cast<short>(HIWORD(l_param))};
}

inline LPARAM LParamOf(POINT p) { return MAKELPARAM(p.x, p.y); }

inline bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT ClientOf(HWND window);
void FillTriangle(HDC dc, POINT a, POINT b, POINT c, COLORREF colour);
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);
// An outline: sunken (white and black edges) while pressed, else in `colour`.
void Outline(HDC dc, const RECT& r, bool pressed, COLORREF colour);

}  // namespace custom_controls
