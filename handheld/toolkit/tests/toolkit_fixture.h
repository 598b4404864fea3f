// What the toolkit's picture and button tests share: a device with a picture folder and a language bundle of
// bitmap resources, pictures made at test time, and a memory canvas to draw on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handheld/testing/device_tree.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource_bundle.h"

namespace toolkit_test {

constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

// 0x00RRGGBB pixel of a COLORREF.
inline uint32_t Pixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// An 8 x 8 picture: magenta in the left half (the top-left pixel, so the key colour), `right` in the right half.
inline std::vector<uint32_t> KeyedPicture(COLORREF right) {
  std::vector<uint32_t> pixels(64);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = Pixel(x < 4 ? kMagenta : right);
  }
  return pixels;
}

inline std::vector<uint32_t> Plain(COLORREF colour) { return std::vector<uint32_t>(64, Pixel(colour)); }

// A 24-bit BMP file of 8 x 8 pixels.
inline std::vector<uint8_t> BmpFile(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> out;
  platform::EncodeBmp(pixels.data(), 8, 8, 24, out);
  return out;
}

// A bitmap resource: the DIB of the file, without its 14-byte file header.
inline std::vector<uint8_t> BitmapResource(const std::vector<uint32_t>& pixels) {
  const std::vector<uint8_t> file = BmpFile(pixels);
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

inline std::string_view Bytes(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The device: "\Travonix\Bitmaps\" with the pictures the test writes, and "LangEngCE.res" with the resources
// given, loaded.
class Device {
 public:
  explicit Device(const std::vector<platform::BundleResource>& resources) : m_tree("toolkit_test") {
    m_tree.Enter();
    m_tree.MakeFolder("Travonix/Bitmaps");
    platform::WriteResourceBundle(m_tree.Host("Travonix/LangEngCE.res").string(), resources);
    m_instance = LoadLibraryW(u"LangEngCE.dll");
  }
  ~Device() {
    if (m_instance != nullptr) FreeLibrary(m_instance);
  }
  bool Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    return m_tree.WriteFile("Travonix/Bitmaps/" + name, Bytes(bytes));
  }
  HINSTANCE Instance() const { return m_instance; }
  static constexpr const WCHAR* kFolder = u"\\Travonix\\Bitmaps\\";

 private:
  handheld::testing::DeviceTree m_tree;
  HINSTANCE m_instance = nullptr;
};

// A memory canvas filled with one colour.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill) : m_width(width), m_height(height) {
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT all{0, 0, width, height};
    FillRect(m_dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  HDC Dc() const { return m_dc; }
  COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y) & 0xFFFFFF; }
  // Whether any pixel of the rows [top, bottom) has the colour.
  bool RowsHave(int top, int bottom, COLORREF colour) const {
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < m_width; ++x) {
        if (At(x, y) == colour) return true;
      }
    }
    return false;
  }
  bool Has(COLORREF colour) const { return RowsHave(0, m_height, colour); }

 private:
  int m_width;
  int m_height;
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
};

}  // namespace toolkit_test
