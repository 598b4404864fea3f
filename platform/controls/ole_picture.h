// The OLE picture object of the desktop programs' GIF pictures: a memory stream over a global block
// (CreateStreamOnHGlobal), OleLoadPicture of a GIF or BMP from it, and IPicture with its size in HIMETRIC and
// Render. Sizes convert between pixels and HIMETRIC (2540 per inch) at the screen's dpi (LOGPIXELSX/Y), so a
// caller converting back at the same dpi gets the pixel size again. Render takes the source rectangle in HIMETRIC
// with y running upwards, as OLE does: (0, height) with extent (width, -height) draws the picture upright.
// Transparent GIF pixels leave the target untouched.
#pragma once

#include <cstdint>

#include "platform/controls/common_dialogs.h"
#include "platform/gdi/gdi_types.h"
#include "platform/kernel/com_results.h"
#include "platform/kernel/memory.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
  friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using REFIID = const IID&;

inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

constexpr HRESULT CTL_E_INVALIDPICTURE = static_cast<HRESULT>(0x800A01E1u);

inline bool SUCCEEDED(HRESULT result) { return result >= 0; }
inline bool FAILED(HRESULT result) { return result < 0; }

using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;
using OLE_HANDLE = UINT;

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// A byte stream; only what the picture loader reads.
struct IStream : IUnknown {
  // Reads up to `size` bytes; S_OK with `*read` (may be null) the count, fewer at the end of the stream.
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;
  // The new position goes to `*position` (may be null); a position before the start fails.
  virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) = 0;

 protected:
  ~IStream() = default;
};
using LPSTREAM = IStream*;

struct IPicture : IUnknown {
  // The bitmap the picture draws (owned by the picture).
  virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;
  virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  // Draws the source rectangle (HIMETRIC, y upwards from the picture's bottom) into the target rectangle
  // (pixels); `bounds` is accepted and unused (no metafiles).
  virtual HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC x_src, OLE_YPOS_HIMETRIC y_src,
                         OLE_XSIZE_HIMETRIC cx_src, OLE_YSIZE_HIMETRIC cy_src, const RECT* bounds) = 0;

 protected:
  ~IPicture() = default;
};
using LPPICTURE = IPicture*;

// A stream over `global` (GMEM_MOVEABLE block from GlobalAlloc); with `delete_on_release` the stream frees the
// block when its last reference goes. A NULL block makes a new, empty one. E_INVALIDARG for a NULL `stream`.
HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL delete_on_release, LPSTREAM* stream);

// Reads `size` bytes (0: to the end of the stream) from the stream's position and decodes a GIF or a BMP file.
// `iid` must be IID_IPicture. CTL_E_INVALIDPICTURE for bytes that are no picture; `*picture` is then null.
HRESULT OleLoadPicture(LPSTREAM stream, LONG size, BOOL run_mode, REFIID iid, LPVOID* picture);
