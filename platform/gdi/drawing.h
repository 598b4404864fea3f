// Drawing calls: lines, polylines, polygons, rectangles, round rectangles, ellipses, arcs, pies, chords, filled
// and framed rectangles and regions.
//
// Conventions shared with the desktop: shapes given by a bounding rectangle exclude its right and bottom edge;
// LineTo does not draw its end point; the outline of closed shapes is drawn with the selected pen (a wide pen is
// centred on the outline, with round caps and joins) and the interior with the selected brush, NULL_PEN and
// NULL_BRUSH meaning none. Pens and brushes combine with the destination through the ROP2 mode.
// Coordinates are clamped to 16-bit values (-32768..32767) before drawing.
#pragma once

#include "platform/gdi/gdi_types.h"

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int corner_width, int corner_height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
// Counter-clockwise from the radial through (x1, y1) to the radial through (x2, y2); equal radials draw the full
// ellipse.
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);

// Brush fills that ignore the ROP2 mode and the pen.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
// Dotted XOR frame, drawn twice it disappears.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
BOOL InvertRgn(HDC dc, HRGN region);
// Fills with the selected brush through the ROP2 mode.
BOOL PaintRgn(HDC dc, HRGN region);
