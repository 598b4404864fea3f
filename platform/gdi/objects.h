// GDI objects: pens, brushes, stock objects, the selected-object model and object queries.
//
// SelectObject returns the previous object of the same kind (for a region: the region kind). DeleteObject of an
// object selected into a DC fails with FALSE and leaves it alive, as on the desktop; stock objects are never
// deleted (DeleteObject returns TRUE and does nothing).
#pragma once

#include <cstddef>

#include "platform/gdi/gdi_types.h"

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
// Geometric pens from a LOGBRUSH (solid colour or BS_NULL). Every wide pen has round caps and joins: the cap and
// join bits are kept but not drawn differently; GetObject reports a LOGPEN.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD style_count, const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF color);
// 8 x 8 (or larger, tiled from the brush origin) pattern. A monochrome pattern draws its 0 bits in the DC's text
// colour and its 1 bits in the background colour; a colour pattern draws its own pixels. The bitmap is copied.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HGDIOBJ GetStockObject(int index);

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// LOGPEN, LOGBRUSH, BITMAP (or DIBSECTION for a DIB section with a large enough buffer), LOGFONTA/W. With a NULL
// buffer returns the size needed.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
inline int GetObject(HGDIOBJ object, int size, LPVOID buffer) { return GetObjectA(object, size, buffer); }

namespace platform {

// Test seam: the GDI objects alive now (pens, brushes, bitmaps, fonts, regions, palettes and DCs), stock objects
// excluded. Tests compare it before and after code that must not leak objects.
size_t LiveGdiObjectCount();

}  // namespace platform
