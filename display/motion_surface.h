// The handheld canvas's motion feedback surface: pans the last drawn image under the stylus and hears of the
// zooms and views the drawing context paints. The handheld map canvas owns one while motion feedback is on; the
// surface itself comes from the handheld's map windows, which register its factory once per process.
#pragma once

#include <memory>

#include "display/drawing_context.h"
#include "platform/gdi/gdi_types.h"

class MapViewport;

class MotionSurface : public MotionFeedbackSink {
 public:
  // Starts panning the shown image from the stylus press point (client pixels of the canvas window).
  virtual void BeginPan(POINT press) = 0;
  // The canvas's drawing layer whose kept bitmap the surface moves; the surface holds one count on it.
  virtual void SetImageSource(PaintOptionsPtr layer) = 0;
  // The canvas replaced its viewport (a new visible area); the previous one is destroyed right after.
  virtual void SetViewport(MapViewport* viewport) = 0;
};

// Makes the surface of a canvas window: the window, the canvas's viewport, the cursor shown while panning and
// whether the window repaints after a pan. Null when it cannot be made.
using MotionSurfaceFactory = std::unique_ptr<MotionSurface> (*)(HWND window, MapViewport* viewport, HCURSOR cursor,
                                                                bool repaint_after_pan);

namespace motion_surface_detail {
inline MotionSurfaceFactory& Factory() {
  static MotionSurfaceFactory factory = nullptr;
  return factory;
}
}  // namespace motion_surface_detail

// Registers the process's surface factory (null removes it). Called on the UI thread before canvases turn motion
// feedback on.
inline void SetMotionSurfaceFactory(MotionSurfaceFactory factory) { motion_surface_detail::Factory() = factory; }

// A new surface from the registered factory; null without one.
inline std::unique_ptr<MotionSurface> CreateMotionSurface(HWND window, MapViewport* viewport, HCURSOR cursor,
                                                          bool repaint_after_pan) {
  const MotionSurfaceFactory factory = motion_surface_detail::Factory();
  if (factory == nullptr) return nullptr;
  return factory(window, viewport, cursor, repaint_after_pan);
}
