// Fonts and text: logical fonts realised through FreeType from fixed font files, text output, measuring and
// formatted text (DrawText).
//
// Face mapping: "Arial", "MS Sans Serif", "Helvetica", "System" and unknown names use Liberation Sans; "Verdana",
// "Microsoft Sans Serif" and "Tahoma" DejaVu Sans; "Courier New" Liberation Mono; "Times New Roman" Liberation
// Serif. The files are looked up by fixed names in the setting `font.dir` if set, else in
// /usr/share/fonts/truetype/{liberation,liberation2,dejavu}; a missing family falls back to the other sans.
// Weight 600 and above uses the bold file, lfItalic the italic one.
// Sizes: lfHeight < 0 is the em height in pixels, > 0 the cell height (ascent + descent), 0 the default of 8
// points at the DC's LOGPIXELSY. lfWidth is ignored.
// Rendering is deterministic: FreeType light hinting, integer pixel advances, 8-bit grey antialiasing blended
// over the destination in the text colour; NONANTIALIASED_QUALITY and monochrome destinations render
// monochrome glyphs. Escapement (tenths of a degree, counter-clockwise) rotates the string about its reference
// point; extents are always measured unrotated.
#pragma once

#include "platform/gdi/gdi_types.h"


HFONT CreateFontIndirectA(const LOGFONTA* font);
HFONT CreateFontIndirectW(const LOGFONTW* font);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCSTR face);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCWSTR face);

UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length);
// `dx` gives each character's advance. ETO_OPAQUE fills `rect` with the background colour first; ETO_CLIPPED
// clips the text to `rect`.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length, const INT* dx);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size);
// `fit` receives how many characters fit in `max_extent` (when not NULL), `extents` the cumulative width after
// each character (for all `length` characters when `fit` is NULL, else for the fitting ones).
BOOL GetTextExtentExPointA(HDC dc, LPCSTR text, int length, int max_extent, LPINT fit, LPINT extents, LPSIZE size);
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int length, int max_extent, LPINT fit, LPINT extents, LPSIZE size);
BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
// The face name as requested in the LOGFONT.
int GetTextFaceA(HDC dc, int size, LPSTR name);
int GetTextFaceW(HDC dc, int size, LPWSTR name);

// Formats `text` in `rect`: DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM (single line only), DT_SINGLELINE,
// DT_WORDBREAK, DT_CALCRECT (adjusts `rect`, draws nothing), DT_NOPREFIX ('&' underlines the next character,
// "&&" is '&'), DT_END_ELLIPSIS, DT_NOCLIP, DT_EXTERNALLEADING, DT_EXPANDTABS. Without DT_SINGLELINE, "\n" and
// "\r\n" break lines. Returns the height of the text.
int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format);
int DrawTextW(HDC dc, LPCWSTR text, int length, LPRECT rect, UINT format);

namespace platform {
// Text over a one-pixel halo: the pixels of TextOutW at the eight neighbouring reference points in `halo` (row by
// row from the upper left) followed by TextOutW at (x, y) in the text colour, drawn in one pass where it can be.
// The DC's text colour is left as it was.
BOOL TextOutWithHalo(HDC dc, int x, int y, LPCWSTR text, int length, COLORREF halo);
}  // namespace platform
