// Composes the screen from the top-level surfaces and saves screenshots.
#include "platform/host/screen_capture.h"

#include <algorithm>

#include "platform/gdi/pictures.h"
#include "platform/user/window.h"
#include "platform/user/window_host.h"

namespace platform {
namespace {

// Copies `width` x `height` pixels from (sx, sy) of `from` to (dx, dy) of `to`, clipped to both surfaces.
void CopyPixels(Surface& from, int sx, int sy, Surface& to, int dx, int dy, int width, int height) {
  // A negative source start skips the missing columns on both sides: sx = -3, dx = 10, width = 20
  // becomes sx = 0, dx = 13, width = 17. The destination checks below do the same the other way
  // round; they only increase sx and sy, so these stay non-negative.
  if (sx < 0) {
    dx -= sx;
    width += sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    height += sy;
    sy = 0;
  }
  if (dx < 0) {
    sx -= dx;
    width += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    height += dy;
    dy = 0;
  }
  // Either size can turn out negative when nothing overlaps. The row loop then does not run for
  // the height, and the copy clamps the width to 0.
  width = std::min({width, from.Width() - sx, to.Width() - dx});
  height = std::min({height, from.Height() - sy, to.Height() - dy});
  for (int row = 0; row < height; ++row) {
    const uint32_t* src = from.Pixels() + (sy + row) * from.Stride() + sx;
    std::copy(src, src + std::max(width, 0), to.Pixels() + (dy + row) * to.Stride() + dx);
  }
}

}  // namespace

std::shared_ptr<Surface> ComposeScreen() {
  ScreenMetrics metrics = CurrentScreenMetrics();
  auto screen = std::make_shared<Surface>(std::max(metrics.width, 1), std::max(metrics.height, 1), 0x000000);
  // Bottom-up order lets higher windows overwrite the lower ones they cover.
  for (HWND hwnd : VisibleTopLevelWindowsBottomUp()) {
    auto surface = WindowSurface(hwnd);
    RECT rect;
    if (!surface || !GetWindowRect(hwnd, &rect)) continue;
    // Held for this window's copy only, so that its pixels are not read while another holder of
    // the lock changes them.
    std::lock_guard guard(surface->lock);
    CopyPixels(*surface, 0, 0, *screen, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  }
  return screen;
}

std::shared_ptr<Surface> CaptureWindow(HWND hwnd) {
  HWND top = TopLevelWindow(hwnd);
  auto surface = WindowSurface(top);
  RECT top_rect;
  RECT rect;
  if (!surface || !GetWindowRect(top, &top_rect) || !GetWindowRect(hwnd, &rect)) return nullptr;
  int width = std::max<int>(rect.right - rect.left, 1);
  int height = std::max<int>(rect.bottom - rect.top, 1);
  auto capture = std::make_shared<Surface>(width, height, 0x000000);
  std::lock_guard guard(surface->lock);
  // Subtracting the top-level window's corner turns screen coordinates into surface ones: a child
  // at left 130 in a window at left 100 starts at column 30. Parts outside the surface stay black.
  CopyPixels(*surface, rect.left - top_rect.left, rect.top - top_rect.top, *capture, 0, 0, width, height);
  return capture;
}

bool SaveScreenPng(const std::string& host_path) {
  auto screen = ComposeScreen();
  return SavePng(screen->Pixels(), screen->Width(), screen->Height(), screen->Stride(), host_path);
}

bool SaveWindowPng(HWND hwnd, const std::string& host_path) {
  auto capture = CaptureWindow(hwnd);
  if (!capture) return false;
  return SavePng(capture->Pixels(), capture->Width(), capture->Height(), capture->Stride(), host_path);
}

}  // namespace platform
