// DragTracker: capture, cursor clip, the private message loop and the inverted outline of the map rectangle.
#include "display/drag_tracker.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The map-unit step and point count of one edge series: one point per pixel of drag distance (at most
// kMaxOutlinePoints), and never a step of 0, which would not advance.
struct EdgeSteps {
  int64_t step = 1;
  int count = 0;
};

EdgeSteps StepsAlong(int64_t map_extent, int pixel_distance) {
  EdgeSteps steps;
  const int intervals = std::min(pixel_distance, DragTracker::kMaxOutlinePoints - 1);
  steps.step = std::max<int64_t>(map_extent / intervals, 1);
  steps.count = static_cast<int>(std::min<int64_t>(map_extent / steps.step + 1, DragTracker::kMaxOutlinePoints));
  return steps;
}

int32_t ClampToInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

POINT ToPixel(const MapProjection& projection, int64_t x, int64_t y) {
  const IntPoint pixel = projection.WorldToScreen({ClampToInt32(x), ClampToInt32(y)});
  return POINT{pixel.x, pixel.y};
}

}  // namespace

DragTracker::DragTracker(const MapProjection* projection, HWND window, DisplayFlavour flavour)
    : m_projection(projection), m_window(window), m_flavour(flavour) {}

void DragTracker::DrawOutline(HDC dc, POINT a, POINT b) const {
  if (m_projection == nullptr) return;
  const IntPoint map_a = m_projection->ScreenToWorld({a.x, a.y});
  const IntPoint map_b = m_projection->ScreenToWorld({b.x, b.y});
  const int64_t min_x = std::min(map_a.x, map_b.x);
  const int64_t max_x = std::max(map_a.x, map_b.x);
  const int64_t min_y = std::min(map_a.y, map_b.y);
  const int64_t max_y = std::max(map_a.y, map_b.y);
  std::vector<POINT> first;
  std::vector<POINT> second;
  if (a.x != b.x) {
    const EdgeSteps steps = StepsAlong(max_x - min_x, std::abs(a.x - b.x));
    for (int i = 0; i < steps.count; ++i) {
      const int64_t x = min_x + i * steps.step;
      first.push_back(ToPixel(*m_projection, x, map_a.y));
      second.push_back(ToPixel(*m_projection, x, map_b.y));
    }
    if (first.size() > 1) {
      Polyline(dc, first.data(), static_cast<int>(first.size()));
      Polyline(dc, second.data(), static_cast<int>(second.size()));
    }
  }
  if (a.y != b.y) {
    first.clear();
    second.clear();
    const EdgeSteps steps = StepsAlong(max_y - min_y, std::abs(a.y - b.y));
    for (int i = 0; i < steps.count; ++i) {
      const int64_t y = min_y + i * steps.step;
      first.push_back(ToPixel(*m_projection, map_a.x, y));
      second.push_back(ToPixel(*m_projection, map_b.x, y));
    }
    // The last point of a vertical edge is a corner the horizontal edge already inverted: drawing it again
    // would invert it back.
    if (first.size() > 2) {
      Polyline(dc, first.data(), static_cast<int>(first.size()) - 1);
      Polyline(dc, second.data(), static_cast<int>(second.size()) - 1);
    }
  }
}

bool DragTracker::Track(POINT start, int minimum, POINT* end) {
  if (GetCapture() != nullptr) return false;
  const bool handheld = m_flavour == DisplayFlavour::kHandheld;
  SetCapture(m_window);
  RECT saved_clip{};
  const bool clip = !handheld && GetClipCursor(&saved_clip);
  if (clip) {
    RECT client{};
    GetClientRect(m_window, &client);
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    ClientToScreen(m_window, &corners[0]);
    ClientToScreen(m_window, &corners[1]);
    const RECT screen{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    ClipCursor(&screen);
  }
  HDC dc = GetDC(m_window);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int old_rop = SetROP2(dc, R2_NOT);
  POINT current = start;
  DrawOutline(dc, start, current);

  bool cancelled = false;
  bool moved = false;
  for (;;) {
    MSG msg{};
    const BOOL got = handheld ? GetMessageW(&msg, nullptr, 0, 0) : GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      cancelled = true;
      break;
    }
    if (msg.hwnd == m_window && msg.message == WM_MOUSEMOVE) {
      DrawOutline(dc, start, current);
      current = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      DrawOutline(dc, start, current);
      moved = true;
    } else if (msg.hwnd == m_window && msg.message == WM_LBUTTONUP) {
      break;
    } else if (msg.hwnd == m_window && msg.message == WM_RBUTTONDOWN) {
      cancelled = true;
      break;
    } else if (msg.message == WM_KEYDOWN) {
      // Keys belong to the drag while it runs, wherever the focus is: Escape cancels, the others are dropped.
      if (msg.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
        cancelled = true;
        break;
      }
    } else if (handheld) {
      DispatchMessageW(&msg);
    } else {
      DispatchMessageA(&msg);
    }
    // A window that lost the mouse (or was destroyed) by a dispatched message never sees its button come up.
    if (!IsWindow(m_window) || GetCapture() != m_window) {
      cancelled = true;
      break;
    }
  }
  const bool too_short = std::abs(current.x - start.x) < minimum && std::abs(current.y - start.y) < minimum;
  if (!moved || too_short) cancelled = true;

  if (IsWindow(m_window)) {
    DrawOutline(dc, start, current);
    SetROP2(dc, old_rop);
    SelectObject(dc, old_brush);
  }
  ReleaseDC(m_window, dc);
  if (GetCapture() == m_window) ReleaseCapture();
  if (end != nullptr) *end = current;
  if (!cancelled && m_projection != nullptr) {
    const IntPoint a = m_projection->ScreenToWorld({start.x, start.y});
    const IntPoint b = m_projection->ScreenToWorld({current.x, current.y});
    m_rect = IntRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  if (clip) ClipCursor(&saved_clip);
  return !cancelled;
}
