// An engine-bound canvas in a frame window on the headless host, and a small town to show in it, for the canvas
// tests: the script driver runs the messages, pixels are read from the canvas window.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "display/engine_canvas.h"
#include "display/tests/render_fixture.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace canvas_host {

// The town's south-west corner (10 E, 50 N) and size in map units.
constexpr IntPoint kOrigin{1000000, 5000000};
constexpr int32_t kSize = 2000;

inline GeoPoint Degrees(IntPoint p) {
  return GeoPoint{static_cast<float>(p.x * 0.00001), static_cast<float>(p.y * 0.00001)};
}

// A square park on layer 0 in the middle, a main road across it west to east and a street south to north on
// layer 1, and a short side street in the north-east corner.
inline std::vector<street_map::Object> SmallTown() {
  using street_map::Segment;
  const int32_t mid_x = kOrigin.x + kSize / 2;
  const int32_t mid_y = kOrigin.y + kSize / 2;
  street_map::Object road =
      Segment({kOrigin.x, mid_y}, {kOrigin.x + kSize, mid_y}, "Main Road", render_fixture::kRoad);
  road.layer = 1;
  street_map::Object street =
      Segment({mid_x, kOrigin.y}, {mid_x, kOrigin.y + kSize}, "Long Street", render_fixture::kStreet);
  street.layer = 1;
  street_map::Object side = Segment({kOrigin.x + 1500, kOrigin.y + 1800}, {kOrigin.x + 1900, kOrigin.y + 1800},
                                    "Side Street", render_fixture::kStreet);
  side.layer = 1;
  return {render_fixture::Square({mid_x, mid_y}, 400, render_fixture::kLowArea, 0), road, street, side};
}

inline const WCHAR* FrameClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"CanvasTestFrame";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"CanvasTestFrame";
}

// Starts the headless host for the fixture's lifetime (before any window exists, stopped after all are gone).
struct HeadlessHostScope {
  HeadlessHostScope() {
    platform::SetSetting("host", "headless");
    platform::StartHost();
  }
  ~HeadlessHostScope() { platform::StopHost(); }
};

// A width x height canvas (client area; the frame is the same size and the canvas has no border) in a frame.
class HostedCanvas {
 public:
  // `prepare` runs before the canvas window exists (to hear its first paint).
  HostedCanvas(DisplayFlavour flavour, int32_t width, int32_t height,
               const std::function<void(EngineCanvas&)>& prepare = nullptr)
      : m_width(width), m_height(height) {
    m_frame = CreateWindowExW(0, FrameClass(), u"map", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                              nullptr, nullptr);
    canvas = std::make_unique<EngineCanvas>(flavour);
    if (prepare) prepare(*canvas);
    const RECT rect{0, 0, width, height};
    created = canvas->Create(m_frame, &rect, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    driver.RunUntilIdle();
  }
  ~HostedCanvas() {
    canvas.reset();
    DestroyWindow(m_frame);
    driver.RunUntilIdle();
  }
  HostedCanvas(const HostedCanvas&) = delete;
  HostedCanvas& operator=(const HostedCanvas&) = delete;

  HWND Window() const { return canvas->GetWindow(); }
  COLORREF Pixel(POINT client) const {
    HDC dc = GetDC(Window());
    const COLORREF color = GetPixel(dc, client.x, client.y);
    ReleaseDC(Window(), dc);
    return color;
  }
  COLORREF PixelAt(IntPoint map_point) const { return Pixel(canvas->WorldToScreen(Degrees(map_point))); }
  // Fills the window with a colour no paint of the canvas makes, so that a test sees what the next paint draws.
  void Smear(COLORREF color) const {
    HDC dc = GetDC(Window());
    const RECT all{0, 0, m_width, m_height};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(Window(), dc);
  }
  // Counts the window's pixels of one colour (read in one copy: a GetPixel per pixel is slow).
  int CountPixels(COLORREF color) const {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC window_dc = GetDC(Window());
    HDC memory = CreateCompatibleDC(window_dc);
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, m_width, m_height, window_dc, 0, 0, SRCCOPY);
    const uint32_t wanted = uint32_t{GetRValue(color)} << 16 | uint32_t{GetGValue(color)} << 8 | GetBValue(color);
    int count = 0;
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (int32_t i = 0; bits != nullptr && i < m_width * m_height; ++i) count += (pixels[i] & 0xFFFFFF) == wanted;
    SelectObject(memory, previous);
    DeleteObject(copy);
    DeleteDC(memory);
    ReleaseDC(Window(), window_dc);
    return count;
  }
  // Invalidates the whole window and runs the messages: one paint.
  void Repaint() {
    InvalidateRect(Window(), nullptr, FALSE);
    driver.RunUntilIdle();
  }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }

  HeadlessHostScope host;
  platform::ScriptDriver driver;
  std::unique_ptr<EngineCanvas> canvas;
  bool created = false;

 private:
  int32_t m_width;
  int32_t m_height;
  HWND m_frame = nullptr;
};

// Counts emissions of a signal without arguments.
class Counter {
 public:
  HandlerList& Links() { return m_links; }
  void Count() { ++count; }
  int count = 0;

 private:
  HandlerList m_links;
};

}  // namespace canvas_host
