// Bitmaps, DIBs and block transfers: compatible and monochrome bitmaps, DIB sections, DIB conversions at every
// depth and the ROP3 blits with the colour/monochrome conversion rules.
//
// Conversion rules between monochrome and colour (blits, pattern brushes):
//   colour -> monochrome: a source pixel equal to the SOURCE DC's background colour becomes 1 (white), every
//     other pixel 0 (black);
//   monochrome -> colour: 0 becomes the DESTINATION DC's text colour, 1 its background colour.
// Every one of the 256 ROP3 codes is evaluated from its truth table (bits 16..23 of the code).
// StretchBlt and StretchDIBits clip the source to the bitmap instead of failing (a negative source origin draws
// the part that exists); the stretch mode is always nearest pixel (COLORONCOLOR), whatever SetStretchBltMode says.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"

// planes must be 1; bits_per_pixel 1 gives a monochrome bitmap, anything else a colour one. `bits` (may be NULL)
// are rows padded to 2 bytes, top-down, in the given depth: 1, 16 (5-5-5), 24 or 32 (B, G, R, X bytes); bits of
// palette depths (4, 8) have no colour table to go by and are ignored.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
// Colour for a window/screen DC or a memory DC holding a colour bitmap; monochrome for a memory DC holding a
// monochrome bitmap (the initial one included), as on the desktop. Width or height 0 gives a 1 x 1 bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage);
// A bitmap whose bits the caller reads and writes directly in the DIB's own format (`*bits`). GDI drawing into it
// and the caller's writes are kept in step at every GDI call (GdiFlush is implied).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Copies rows [start, start + lines) in the DIB's orientation. With `bits` NULL fills in the header (size,
// biSizeImage) and the colour table. Returns the number of lines copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                  int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int src_x, int src_y, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size);

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
// Negative widths or heights mirror.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Copies with every pixel of colour `transparent` left out.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                    int src_height, UINT transparent);

COLORREF GetPixel(HDC dc, int x, int y);
// Returns the colour set (the nearest the bitmap holds: black or white on a monochrome one), CLR_INVALID outside.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
inline BOOL GdiFlush() { return TRUE; }

namespace platform {
// Pixels of a bitmap as 0x00RRGGBB, top-down rows of `width` (monochrome bitmaps hold 0 and 0xFFFFFF).
bool BitmapPixels(HBITMAP bitmap, int& width, int& height, std::vector<uint32_t>& pixels);
// A colour bitmap holding `pixels` (top-down, 0x00RRGGBB).
HBITMAP CreateBitmapFromPixels(int width, int height, const uint32_t* pixels);
// The bitmap selected into a memory DC (NULL for other DCs).
HBITMAP SelectedBitmap(HDC dc);
}  // namespace platform
