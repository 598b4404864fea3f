// The drag tracker of the map windows: while the window holds the mouse, the user pulls a rectangle with the left
// button, shown as an inverted outline of the map-space rectangle (so it follows the projection's rotation); the
// result is the rectangle in map units. The map canvas zooms to it.
#pragma once

#include <cstdint>

#include "display/display_flavour.h"
#include "display/map_projection.h"
#include "foundation/int_geometry.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

class DragTracker {
 public:
  // Each edge of the outline is a series of at most this many points (one per pixel of drag distance); longer
  // drags step coarser.
  static constexpr int kMaxOutlinePoints = 1000;

  // The handheld flavour leaves the cursor free and uses the UTF-16 message functions.
  DragTracker(const MapProjection* projection, HWND window, DisplayFlavour flavour = kBuildDisplayFlavour);

  // Runs a private message loop from the press at `start` (client pixels) until the left button comes up (a
  // rectangle when the pointer moved at least `minimum` pixels on one axis), Escape or the right button (cancel).
  // Nothing happens when a window already holds the mouse (false, `end` untouched). Otherwise `end` receives the
  // last pointer position; on true the map rectangle (minimum corner first) is in Rect(), on false Rect() is as
  // before. The loop also ends (cancelled) when the window loses the mouse or is destroyed, or at WM_QUIT, which
  // is posted again for the outer loop.
  bool Track(POINT start, int minimum, POINT* end);

  const IntRect& Rect() const { return m_rect; }

 private:
  void DrawOutline(HDC dc, POINT a, POINT b) const;

  const MapProjection* m_projection;
  IntRect m_rect{};
  HWND m_window;
  DisplayFlavour m_flavour;
};
