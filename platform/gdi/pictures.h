// Picture files: BMP reading (every DIB depth, RLE8/RLE4) and writing, the handheld's "2bp" pictures, GIF
// decoding for the desktop's picture objects, and PNG writing for screenshots.
//
// The handheld's "2bp" files are device-independent bitmaps of 2 bits per pixel in the BMP container: a
// BITMAPFILEHEADER, a BITMAPINFOHEADER with biBitCount 2 and a four-entry colour table. They go through the
// same reader as ".bmp" files, which accepts 2 bpp like every other depth.
//
// Every reader checks each size, offset and count against the bytes it has; a corrupt file gives false (or
// NULL) and an error text, never a crash or an overread. Writers replace files atomically (ReplaceFileContents).
// Paths here are host (UTF-8) paths; the *W / *A loaders take Win32 paths and map them through the kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace platform {

// A decoded picture: top-down 0x00RRGGBB pixels.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  int bits_per_pixel = 0;  // of the file
  // GIF transparency: pixels of the transparent index are marked here (empty when the picture has none).
  std::vector<uint8_t> transparent_mask;
};

// BMP and 2bp files (BITMAPFILEHEADER + DIB).
bool DecodeBmp(const uint8_t* data, size_t size, Picture& picture, std::string& error);
// As a bitmap selected into nothing: a colour bitmap, or a monochrome one for a 1-bpp file whose colour table is
// black and white. With `dib_section` a DIB section in the file's own format (CreateDIBSection).
HBITMAP LoadBmpMemory(const void* data, size_t size, bool dib_section = false);
HBITMAP LoadBmpFile(const std::string& host_path, bool dib_section = false);
// The handheld's picture loader: ".bmp" and ".2bp" from a Win32 path; NULL when missing or unreadable.
HBITMAP LoadDibPictureW(const WCHAR* path);
// Writes a BMP of 1, 2, 4, 8, 24 or 32 bpp (palette depths use the picture's own colours when they fit; 2 bpp is
// the handheld's "2bp" picture).
bool EncodeBmp(const uint32_t* pixels, int width, int height, int bits_per_pixel, std::vector<uint8_t>& out);
bool SaveBmp(HBITMAP bitmap, const std::string& host_path, int bits_per_pixel = 24);

// GIF87a/89a: the first frame composed on a canvas of the logical screen size; transparency from the graphic
// control extension (transparent pixels get the background colour 0xFFFFFF and are marked in the mask).
bool DecodeGif(const uint8_t* data, size_t size, Picture& picture, std::string& error);

// PNG (8-bit RGB) of pixels, a bitmap, or everything a DC's drawing target holds.
bool SavePng(const uint32_t* pixels, int width, int height, int stride, const std::string& host_path);
bool SavePng(HBITMAP bitmap, const std::string& host_path);
bool SavePngOfDC(HDC dc, const std::string& host_path);

// A bitmap from a resource holding a DIB without file header (RT_BITMAP, and the bitmap-backed RT_ICON /
// RT_CURSOR of LoadIcon / LoadCursor); NULL when `resource` is NULL or the DIB is malformed.
HBITMAP LoadBitmapResource(HINSTANCE instance, HRSRC resource, bool dib_section);

// Reads a whole host file (at most `limit` bytes); false when missing, unreadable or larger.
bool ReadWholeFile(const std::string& host_path, std::vector<uint8_t>& data, size_t limit = size_t{256} << 20);

}  // namespace platform

// Bitmap resources of a module (RT_BITMAP: a DIB without file header). Monochrome resources give monochrome
// bitmaps, others colour bitmaps.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// IMAGE_BITMAP only (icons and cursors come from LoadIcon / LoadCursor of the windowing half; other types fail
// with ERROR_INVALID_PARAMETER). LR_LOADFROMFILE reads a BMP file named by a Win32 path, otherwise the module's
// RT_BITMAP resource; LR_CREATEDIBSECTION keeps the file's format, LR_MONOCHROME makes a monochrome bitmap;
// non-zero `width`/`height` stretch the picture (nearest pixel). The result is a HANDLE to cast to HBITMAP.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
