// Regions and clipping: rectangle, elliptic and polygon regions, combination, hit tests, and the DC clip region.
// Clip regions are kept in device coordinates, as on the desktop; GetClipBox reports logical coordinates.
#pragma once

#include "platform/gdi/gdi_types.h"

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int corner_width, int corner_height);
HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode);
// Returns NULLREGION, SIMPLEREGION, COMPLEXREGION or ERROR. `dest` may be one of the sources.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL EqualRgn(HRGN a, HRGN b);
int OffsetRgn(HRGN region, int dx, int dy);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
int GetRgnBox(HRGN region, LPRECT rect);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);

// Copies `region` (NULL removes the clip region) as the DC's clip region.
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
// 1 and a copy of the clip region in `region` when the DC has one, 0 when it has none, -1 on error.
int GetClipRgn(HDC dc, HRGN region);
// The bounding box of the visible part (clip region, device clip and the drawing surface), logical coordinates.
// Returns the region kind; NULLREGION with an empty box when nothing is visible.
int GetClipBox(HDC dc, LPRECT rect);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
BOOL RectVisible(HDC dc, const RECT* rect);
BOOL PtVisible(HDC dc, int x, int y);
