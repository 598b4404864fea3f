// The viewport of a map window: it owns the projection, the map area that may be shown and the window size, fits
// rectangles into the window, scrolls by percentages of the view and announces every change of view, centre,
// scale, rotation and scroll position on its signals. The map canvas drives it and its scroll bars follow it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "display/map_projection.h"
#include "foundation/int_geometry.h"
#include "foundation/signal.h"

// Scroll word of one axis: the low 16 bits are the position, the high 16 bits the page, both as fractions of
// 32768 of the area's extent on that axis. A negative word (the page covers the whole area) hides the scroll bar.
struct ScrollWords {
  int32_t horizontal = 0;
  int32_t vertical = 0;
};

class MapViewport {
 public:
  // A viewport over `area` (normalised) with a SphereProjection of the flavour over it: rotation 0, scale 1,
  // centre (0, 0), window 1 x 1.
  explicit MapViewport(const IntRect& area, DisplayFlavour flavour = kBuildDisplayFlavour);
  virtual ~MapViewport() = default;
  MapViewport(const MapViewport&) = delete;
  MapViewport& operator=(const MapViewport&) = delete;

  virtual IntPoint WorldToScreen(const IntPoint& map_point) const { return m_projection->WorldToScreen(map_point); }
  virtual IntPoint ScreenToWorld(const IntPoint& pixel) const { return m_projection->ScreenToWorld(pixel); }
  virtual IntRect GetArea() const { return m_projection->GetArea(); }
  // Announces ViewChanged, ScaleChanged (the scale read back) and ScrollChanged.
  virtual void SetScale(double scale);
  virtual double GetScale() const { return m_projection->GetScale(); }
  // Announces ViewChanged, ScrollChanged and CentreChanged (the centre read back).
  virtual void SetCentre(const IntPoint& centre);
  virtual IntPoint GetCentre() const { return m_projection->GetCentre(); }
  // Announces ViewChanged, ScrollChanged and RotationChanged.
  virtual void SetRotation(double angle);
  virtual double GetRotation() const { return m_projection->GetRotation(); }

  // Replaces the projection: the new one takes the old one's scale and centre and the window size; then
  // ViewChanged and ScrollChanged. A null projection changes nothing.
  void SetProjection(std::unique_ptr<MapProjection> projection);
  MapProjection& Projection() { return *m_projection; }
  DisplayFlavour Flavour() const { return m_flavour; }
  const MapProjection& Projection() const { return *m_projection; }

  // The window size (at least 1 x 1) for the viewport and the projection; then ViewChanged and ScrollChanged.
  void SetWindowSize(int32_t width, int32_t height);
  WindowSize GetWindowSize() const { return {m_width, m_height}; }

  // The map rectangle seen in the window (bounding box of the four window corners), clamped to the area.
  IntRect VisibleRect() const;
  ScrollWords CurrentScrollWords() const;
  // Fits `rect` into the window: centres on it, then finds by halving the largest zoom at which all four of its
  // corners lie inside the window (stopping early at an exact fit on the border).
  void ShowRect(const IntRect& rect);

  // Move the view along one map axis by `percent` of its visible extent, only when there is area beyond the visible
  // edge in that direction (direction 1 or more: east or north; below 1: west or south). No announcement.
  void ScrollX(int32_t percent, int32_t direction);
  void ScrollY(int32_t percent, int32_t direction);
  // The handheld map windows' names of the two scrolls (vertical +1: north).
  void ScrollHorizontal(int32_t percent, int32_t direction) { ScrollX(percent, direction); }
  void ScrollVertical(int32_t percent, int32_t direction) { ScrollY(percent, direction); }
  // Scrolls along the window's axes (rotated into map axes), then announces ViewChanged, CentreChanged and
  // ScrollChanged.
  void ScrollHorizontally(int32_t percent, int32_t direction);
  void ScrollVertically(int32_t percent, int32_t direction);

  void NotifyScrollRequest(int32_t dx, int32_t dy) { ScrollRequest.Emit(dx, dy); }
  void NotifyScrolled() { Scrolled.Emit(); }
  // Centres on the area's centre when all area corners lie strictly inside the window. No announcement.
  void CentreIfAreaInside();

  // The announcements the setters make, for callers that change the projection directly (zooming).
  void AnnounceScale();
  void AnnounceScrollWords();

  Signal<> ViewChanged;
  Signal<IntPoint> CentreChanged;
  Signal<double> ScaleChanged;
  Signal<int32_t, int32_t> ScrollChanged;  // horizontal word, vertical word
  Signal<double> RotationChanged;
  // The shift signals around a step or page scroll of the canvas: shift start (horizontal and vertical shift in
  // percent of the view) and shift end.
  Signal<int32_t, int32_t> ScrollRequest;
  Signal<> Scrolled;

 private:
  void ScrollAlong(bool along_x, int32_t percent, int32_t direction);

  std::unique_ptr<MapProjection> m_projection;
  int32_t m_width = 1;
  int32_t m_height = 1;
  IntRect m_area;
  DisplayFlavour m_flavour;
};

// Where a pixel or a set of pixels lies against a window of the given size.
enum class CornerPlace { kInside, kBorder, kOutside };
CornerPlace PlaceInWindow(const IntPoint& pixel, int32_t width, int32_t height);
