// Test helpers of the GDI suite: a memory DC over a fresh bitmap, pictures as rows of characters, and a failure
// dump of the actual image as PNG in a unique temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi_test {

inline std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/gdi_test_XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (!mkdtemp(buffer.data())) return {};
  return buffer.data();
}

// A memory DC with a selected bitmap filled with `fill` (white by default).
class Canvas {
 public:
  Canvas(int width, int height, bool mono = false, COLORREF fill = RGB(255, 255, 255))
      : m_width(width), m_height(height) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
    m_old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc, m_old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

  // The bitmap's pixels as COLORREFs, row by row (a snapshot: one call instead of one per pixel).
  std::vector<COLORREF> Snapshot() const {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    platform::BitmapPixels(bitmap, w, h, pixels);
    std::vector<COLORREF> out;
    for (uint32_t p : pixels) out.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    return out;
  }

  // One character per pixel through `legend`; colours not in it print as '?'.
  std::vector<std::string> Rows(const std::map<COLORREF, char>& legend) const {
    std::vector<COLORREF> pixels = Snapshot();
    std::vector<std::string> rows;
    for (int y = 0; y < m_height; ++y) {
      std::string row;
      for (int x = 0; x < m_width; ++x) {
        auto it = legend.find(pixels[static_cast<size_t>(y * m_width + x)]);
        row += it == legend.end() ? '?' : it->second;
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Bounding box of pixels that differ from `background`; empty when none.
  RECT InkBox(COLORREF background) const {
    std::vector<COLORREF> pixels = Snapshot();
    RECT box{m_width, m_height, 0, 0};
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        if (pixels[static_cast<size_t>(y * m_width + x)] == background) continue;
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
    if (box.right == 0) box = RECT{0, 0, 0, 0};
    return box;
  }

  // Writes the canvas as PNG into a new temporary folder and returns the path.
  std::string Dump(const std::string& name) const {
    std::string dir = MakeTempDir();
    std::string path = dir + "/" + name + ".png";
    platform::SavePng(bitmap, path);
    return path;
  }

  HDC dc;
  HBITMAP bitmap;

 private:
  int m_width;
  int m_height;
  HGDIOBJ m_old;
};

// Compares the canvas with a picture drawn in characters; on a mismatch dumps the actual image and says where.
inline void ExpectPicture(const Canvas& canvas, const std::vector<std::string>& expected,
                          const std::map<COLORREF, char>& legend, const std::string& name) {
  std::vector<std::string> actual = canvas.Rows(legend);
  if (actual == expected) return;
  std::string text;
  for (const std::string& row : actual) text += "  \"" + row + "\"\n";
  ADD_FAILURE() << name << " differs; actual:\n" << text << "actual image written to " << canvas.Dump(name);
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

}  // namespace gdi_test
