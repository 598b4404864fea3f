// The map canvas window: a child window over a MapViewport with optional scroll bars that follow it, mouse,
// keyboard and scroll-bar navigation (step and page scrolls, rotation, zoom keys, drag a rectangle to zoom), scale
// limits and nine signals through which its owner paints and reacts to input. The engine-bound canvas derives from
// it; the map views of the programs hold one.
//
// Coordinates at this interface are float degrees (x longitude, y latitude); the canvas keeps them as map units
// (degrees x 100000, truncated). Until Create there is no window, until SetVisibleArea no viewport: the conversions
// then answer (0, 0) and the navigation does nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "display/display_flavour.h"
#include "display/map_projection.h"
#include "display/map_viewport.h"
#include "display/motion_surface.h"
#include "display/window_base.h"
#include "foundation/link.h"
#include "foundation/signal.h"
#include "platform/user/user.h"

class MapCanvas {
 public:
  // What a stylus or left-button press on the map does when no receiver of ButtonDown takes it.
  static constexpr int kToolZoom = 0;  // pull a rectangle and zoom to it
  static constexpr int kToolPan = 1;   // pan the shown image (needs motion feedback on)

  explicit MapCanvas(DisplayFlavour flavour = kBuildDisplayFlavour);
  virtual ~MapCanvas();
  MapCanvas(const MapCanvas&) = delete;
  MapCanvas& operator=(const MapCanvas&) = delete;

  // Creates the child window of `parent` in `rect` (null: the parent's client rectangle) with `style`; the erase
  // flag decides whether WM_ERASEBKGND erases and whether Invalidate asks for erasing. True when the window
  // exists afterwards.
  bool Create(HWND parent, const RECT* rect, DWORD style, bool erase_background = false);
  HWND GetWindow() const { return m_window.Handle(); }

  // A new viewport over the area (degrees), centred on it at scale 10 and sized to the client rectangle; scroll
  // bars follow it when the window has WS_HSCROLL or WS_VSCROLL.
  void SetVisibleArea(float x1, float y1, float x2, float y2);
  void SetVisibleArea(const DegreeRect& area) { SetVisibleArea(area.x1, area.y1, area.x2, area.y2); }

  // The viewport's projection; null without a viewport.
  MapProjection* GetProjection() const;
  MapViewport* GetViewport() const { return m_viewport.get(); }

  POINT WorldToScreen(const GeoPoint& point) const;
  GeoPoint ScreenToWorld(POINT pixel) const;
  void SetCentre(const GeoPoint& point);
  GeoPoint GetCentre() const;

  // 0 without a viewport.
  double GetScale() const;
  // Applied only when minimum <= scale <= maximum.
  void SetScale(double scale);
  // Stores both limits, then clamps the current scale into them.
  void SetScaleLimits(double minimum, double maximum);
  double MinimumScale() const { return m_min_scale; }
  double MaximumScale() const { return m_max_scale; }
  // Halve / double the scale; the limit when the step would cross it.
  void ZoomIn();
  void ZoomOut();

  // Fits the view to the rectangle (degrees), then clamps the scale into the limits.
  void ShowArea(float x1, float y1, float x2, float y2);
  void ShowArea(const DegreeRect& area) { ShowArea(area.x1, area.y1, area.x2, area.y2); }
  // The full height of the viewport's area on its centre longitude, or its full width on its centre latitude.
  void FitAreaHeight();
  void FitAreaWidth();
  void FitHeight() { FitAreaHeight(); }
  void FitWidth() { FitAreaWidth(); }

  // Rotation of the view in degrees (the projection keeps it in the process's angle unit). 0 without a viewport.
  void SetRotation(double degrees);
  double GetRotation() const;
  // The map rectangle seen in the window (clamped to the area), in degrees; all zero without a viewport.
  DegreeRect GetVisibleBox() const;

  // Redraws the whole window (erasing when the erase flag is set). Connected to the viewport's ViewChanged.
  void Invalidate();

  // While set, a left-button press does not start the zoom rectangle (a pan still starts).
  void SetDragLock(bool locked) { m_drag_lock = locked; }
  bool DragLock() const { return m_drag_lock; }
  void SetToolMode(int mode) { m_tool_mode = mode; }
  int ToolMode() const { return m_tool_mode; }

  // Handheld only: on makes the canvas's motion surface (through the registered factory) and keeps it; off
  // deletes it. True when a surface exists afterwards (on) or none exists (off). The desktop canvas has no
  // motion feedback: false for on.
  bool SetMotionFeedback(bool on, HCURSOR cursor);
  MotionSurface* GetMotionSurface() const { return m_motion_surface.get(); }

  DisplayFlavour Flavour() const { return m_window.Flavour(); }
  HandlerList& Links() { return m_links; }

  // Input signals: wParam, lParam (the packed client point) and the handled flag a receiver may set.
  Signal<WPARAM, LPARAM, bool*> MouseMove;
  Signal<WPARAM, LPARAM, bool*> ButtonDown;
  // WM_LBUTTONUP, and at the end of the press handling (with the point where the button came up).
  Signal<WPARAM, LPARAM, bool*> ButtonUp;
  Signal<WPARAM, LPARAM, bool*> DoubleClick;
  // Virtual key, key flags, handled. A receiver that sets the flag suppresses the canvas's own keys.
  Signal<WPARAM, LPARAM, bool*> KeyDown;
  // After a vertical scroll-bar step: the scroll code word, 0, handled.
  Signal<WPARAM, LPARAM, bool*> VerticalScroll;
  Signal<WPARAM, LPARAM, bool*> Command;
  // Between BeginPaint and EndPaint, with the paint's device context.
  Signal<HDC> Paint;
  Signal<> AfterPaint;

 private:
  class ScrollBarLink;

  void OnSize(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnMouseMove(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnButtonDown(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnButtonUp(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnDoubleClick(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnKeyDown(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnEraseBackground(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnHorizontalScroll(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnVerticalScroll(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnCommand(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnPaint(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnViewChanged() { Invalidate(); }

  // Request, move and notification of a step or page scroll along the window's axes (dx: + west, dy: + north).
  void ScrollByPercent(int32_t dx, int32_t dy);
  void ClampScale();
  void ShowMapRect(const IntRect& rect);

  HandlerList m_links;
  WindowBase m_window;
  std::unique_ptr<MapViewport> m_viewport;
  // A viewport replaced while the drag tracker's loop runs on its projection; freed when the drag ends.
  std::unique_ptr<MapViewport> m_retired_viewport;
  bool m_tracking = false;
  // False once the canvas is destroyed: a receiver or a message run by the drag loop may delete it.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::unique_ptr<ScrollBarLink> m_scroll_link;
  // The scroll-bar styles the window was made with: a bar hidden because the whole area was in view loses its
  // style bit, and a later visible area must still get bars that follow it.
  DWORD m_scroll_styles = 0;
  double m_min_scale = 0.0;
  double m_max_scale = 100000.0;
  bool m_erase = false;
  bool m_drag_lock = false;
  int m_tool_mode = kToolZoom;
  std::unique_ptr<MotionSurface> m_motion_surface;
};
