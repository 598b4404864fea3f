// Device contexts: memory DCs, DC state (colours, modes, origins), coordinate mapping in MM_TEXT, device
// capabilities and MulDiv. Window and screen DCs come from the windowing half through surface.h.
//
// Not reproduced: mapping modes other than MM_TEXT, world transforms, SaveDC/RestoreDC stacks deeper than the
// calls' own use, palettes (every DC is true colour). Colour depth below 32 bits is reported by GetDeviceCaps but
// drawing keeps full 24-bit colour.
#pragma once

#include "platform/gdi/gdi_types.h"

// A memory DC starts with a 1 x 1 monochrome bitmap, the stock pen, brush and font, white background, black text.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// Saves the DC's whole state; RestoreDC(dc, -1) returns to the last saved one. Returns the save level or 0.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);

COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetMapMode(HDC dc, int mode);  // Only MM_TEXT is accepted.
int GetMapMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetWindowOrgEx(HDC dc, LPPOINT origin);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
// Logical <-> device: device = logical - window origin + viewport origin.
BOOL LPtoDP(HDC dc, LPPOINT points, int count);
BOOL DPtoLP(HDC dc, LPPOINT points, int count);
BOOL GetCurrentPositionEx(HDC dc, LPPOINT position);

// BITSPIXEL, PLANES, LOGPIXELSX/Y, HORZRES, VERTRES, NUMCOLORS, HORZSIZE, VERTSIZE, TECHNOLOGY, RASTERCAPS,
// SIZEPALETTE. A memory DC reports the depth of its selected bitmap (1 for the initial monochrome one).
int GetDeviceCaps(HDC dc, int index);
// OBJ_DC, OBJ_MEMDC, OBJ_PEN, ... or 0 for an invalid handle.
DWORD GetObjectType(HGDIOBJ object);

// (a * b) / c with 64-bit intermediate, rounded to nearest (halves away from zero); -1 when c is 0 or the result
// does not fit 32 bits.
int MulDiv(int a, int b, int c);
