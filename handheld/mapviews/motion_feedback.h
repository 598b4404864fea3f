// The handheld map canvas's motion feedback: while a new view renders, the last rendered image follows the stylus
// (PanTracker), moves and scales towards its place in a zoomed view in at most five frames (ZoomAnimator), or
// shifts by a scroll step at once (ShiftAnimator). All three draw from one surface of 3 x 3 window sizes holding the
// last image in its middle tile (MapMotionSurface). The map windows register the surface's factory when the first
// of them is made; the canvas owns its surface while motion feedback is on.
//
// Threads: everything runs on the UI thread except the animations' drawing, one short worker thread per zoom or
// shift, which only reads its record and draws on the window DC that Start took. Start hands the record over and
// Finish takes it back after waiting for the thread, so no lock is needed.
#pragma once

#include <cstdint>
#include <memory>

#include "display/map_viewport.h"
#include "display/motion_surface.h"
#include "foundation/int_geometry.h"
#include "foundation/link.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/handles.h"

// A bitmap compatible with a reference DC, selected into its own memory DC. Handed to an animation thread and
// taken back after the wait, never shared by two threads at once: plain counting.
struct MemoryBitmap {
  // Made for the rectangle's right and bottom as width and height (rectangles here start at 0, 0).
  MemoryBitmap(HDC reference, const RECT& area);
  ~MemoryBitmap();
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;
  bool IsValid() const { return dc != nullptr && bitmap != nullptr; }

  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // The rectangle the content covers; the creation rectangle at first.
  RECT rect{};
};
using MemoryBitmapPtr = six::RefCntPtr<MemoryBitmap, six::PlainModel>;

// What the pan tracker and the animators ask of the surface: prepared for a client rectangle, its DC and the
// background colour it is filled with.
using SurfaceRequest = Signal<RECT, HDC*, COLORREF*>;

class PanTracker {
 public:
  PanTracker(HWND window, MapViewport* viewport, HCURSOR cursor, bool repaint_after_pan);
  ~PanTracker();
  PanTracker(const PanTracker&) = delete;
  PanTracker& operator=(const PanTracker&) = delete;

  // From the press at `start`: a nested message loop in which the old image follows the stylus, until the button
  // comes up (or the window loses the mouse, is destroyed, or WM_QUIT arrives, posted again for the outer loop).
  // Then the pixel offset becomes a scroll of the view in percent of the window, turned by the view's rotation.
  // Nothing happens while some window holds the mouse.
  void Track(POINT start);
  void SetViewport(MapViewport* viewport) { m_viewport = viewport; }
  // One step of the pan: the window shows the surface's middle tile moved by (dx, dy), background around it.
  void ShowOffset(int32_t dx, int32_t dy, HDC surface, const RECT& client);

  // The offset of the pan in progress (0 between pans).
  int32_t OffsetX() const { return m_dx; }
  int32_t OffsetY() const { return m_dy; }
  HandlerList& Links() { return m_links; }

  SurfaceRequest surfaceRequest;

 private:
  void ScrollByOffset();

  HandlerList m_links;
  HWND m_window;
  MapViewport* m_viewport;
  HCURSOR m_cursor;
  bool m_repaint_after_pan;
  int32_t m_dx = 0;
  int32_t m_dy = 0;
  // False once the tracker is gone: a message dispatched inside the pan loop may delete the canvas and with it
  // the surface and this tracker.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// What the zoom thread reads: given at Start, taken back at Finish.
struct ZoomRecord {
  HDC window_dc = nullptr;
  MemoryBitmapPtr image;
  RECT target{};
  COLORREF background = 0;
  // Written by the thread, read after the wait.
  int32_t frames = 0;
};

class ZoomAnimator {
 public:
  static constexpr int32_t kMaxFrames = 5;

  ZoomAnimator(HWND window, MapViewport* viewport);
  ~ZoomAnimator();
  ZoomAnimator(const ZoomAnimator&) = delete;
  ZoomAnimator& operator=(const ZoomAnimator&) = delete;

  // The world rectangle of the view being drawn: at the next Start, where the image on the screen came from.
  void SetTarget(IntRect world);
  // Starts the animation from the image on the screen towards the place the target has in the viewport's view.
  // A Start while an animation runs finishes that one first.
  void Start();
  // Waits for the thread and releases the window DC and the image; nothing to do without a Start.
  void Finish();
  void SetViewport(MapViewport* viewport) { m_viewport = viewport; }

  // Frames the last finished animation drew, and animations finished since construction.
  int32_t LastFrames() const { return m_last_frames; }
  int32_t Animations() const { return m_animations; }
  HandlerList& Links() { return m_links; }

  SurfaceRequest surfaceRequest;

 private:
  HandlerList m_links;
  HWND m_window;
  MapViewport* m_viewport;
  MemoryBitmapPtr m_image;
  HANDLE m_thread = nullptr;
  ZoomRecord m_record;
  IntRect m_target{};
  HDC m_window_dc = nullptr;
  int32_t m_last_frames = 0;
  int32_t m_animations = 0;
};

struct ShiftRecord {
  HDC window_dc = nullptr;
  MemoryBitmapPtr image;
  int32_t dx = 0;
  int32_t dy = 0;
  COLORREF background = 0;
  int32_t frames = 0;
};

class ShiftAnimator {
 public:
  // Connects itself to the viewport's shift-start and shift-end signals.
  ShiftAnimator(HWND window, MapViewport* viewport);
  ~ShiftAnimator();
  ShiftAnimator(const ShiftAnimator&) = delete;
  ShiftAnimator& operator=(const ShiftAnimator&) = delete;

  // Shows the old image shifted by the scroll (percent of the window; the image moves by that share of its size).
  void Start(int32_t dx_percent, int32_t dy_percent);
  void Finish();
  // Moves the two connections to the new viewport.
  void SetViewport(MapViewport* viewport);

  int32_t LastFrames() const { return m_last_frames; }
  int32_t Shifts() const { return m_shifts; }
  HandlerList& Links() { return m_links; }

  SurfaceRequest surfaceRequest;

 private:
  HandlerList m_links;
  HWND m_window;
  MapViewport* m_viewport = nullptr;
  HANDLE m_thread = nullptr;
  ShiftRecord m_record;
  HDC m_window_dc = nullptr;
  int32_t m_last_frames = 0;
  int32_t m_shifts = 0;
};

class MapMotionSurface final : public MotionSurface {
 public:
  // The surface is made for the window's client rectangle, compatible with its DC. `repaint_after_pan`: the
  // window is invalidated after a pan that moved the view.
  MapMotionSurface(HWND window, MapViewport* viewport, HCURSOR cursor, bool repaint_after_pan);
  // Finishes a running animation first.
  ~MapMotionSurface() override;

  // MotionSurface
  void BeginPan(POINT press) override;
  void SetImageSource(PaintOptionsPtr layer) override;
  void SetViewport(MapViewport* viewport) override;
  // MotionFeedbackSink
  void StartZoom() override;
  void SetViewRectangle(const IntRect& world) override;
  void FinishZoom() override;

  // Prepares the surface for the client rectangle `client`: re-made for a new size, refilled when the map's
  // background changed, then the last rendered image copied into the middle tile. Gives its DC (null when it
  // could not be made) and the background colour.
  void PrepareSurface(RECT client, HDC* dc, COLORREF* colour);

  PanTracker& Pan() { return *m_pan; }
  const PanTracker& Pan() const { return *m_pan; }
  const ZoomAnimator& Zoom() const { return *m_zoom; }
  const ShiftAnimator& Shift() const { return *m_shift; }
  // The surface bitmap (3 x 3 client sizes) and how often it was made.
  const MemoryBitmapPtr& Surface() const { return m_surface; }
  int32_t SurfacesMade() const { return m_surfaces_made; }
  HandlerList& Links() { return m_links; }

 private:
  void MakeSurface();
  void FillSurface();
  void ShowRenderedImage();
  COLORREF SourceBackground() const;

  HandlerList m_links;
  Signal<POINT> m_pan_request;
  Signal<> m_zoom_start;
  Signal<> m_zoom_end;
  Signal<IntRect> m_view_rectangle;
  HWND m_window;
  PaintOptionsPtr m_image_source;
  MapViewport* m_viewport;
  bool m_repaint_after_pan;
  std::unique_ptr<PanTracker> m_pan;
  std::unique_ptr<ZoomAnimator> m_zoom;
  std::unique_ptr<ShiftAnimator> m_shift;
  RECT m_client{};
  MemoryBitmapPtr m_surface;
  COLORREF m_background = 0xFFFFFF;
  int32_t m_surfaces_made = 0;
};

// Registers the map motion surface as the process's surface factory; the map window calls it when it is made
// (UI thread). Calling it again changes nothing.
void RegisterMotionSurfaceFactory();
