// The drawing target of one paint of a map canvas: device contexts, clip region, projection, scale, the canvas's
// paint options and its paint cache (offscreen bitmap and its spare kept from paint to paint, previous view, label layer,
// polyline batch). From the previous and the current view it decides how much must be drawn again. The
// engine-bound canvas builds one per paint; the renderer, the render style and the object drawing draw through it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "display/display_flavour.h"
#include "display/label_layer.h"
#include "display/map_projection.h"
#include "foundation/int_geometry.h"
#include "foundation/refcnt.h"
#include "platform/gdi/gdi.h"

class NameFile;
class PolylineBatch;
class RenderStyle;

// How the current view relates to the previous paint's.
enum ViewChange : int32_t {
  kViewNoPrevious = 0,      // no previous view (its rectangle is all zero)
  kViewResized = 1,         // the client rectangle changed
  kViewRotated = 2,         // only the rotation changed
  kViewZoomedIn = 3,        // same centre and rotation, smaller scale
  kViewZoomedOut = 4,       // same centre and rotation, larger scale
  kViewMovedStraight = 5,   // moved at least 3 pixels along at most one axis
  kViewUnchanged = 6,
  kViewFullRedraw = 7,      // forced, a top band, or rotation changed together with scale or position
  kViewMovedDiagonally = 8,
  kViewMovedAndScaled = 9,  // moved and the scale changed, rotation unchanged
};

// The handheld canvas's motion feedback: told when a paint zooms (codes 3, 4, 9), of the world rectangle of every
// paint, and when the paint ends.
class MotionFeedbackSink {
 public:
  virtual ~MotionFeedbackSink() = default;
  virtual void StartZoom() = 0;
  virtual void SetViewRectangle(const IntRect& world) = 0;
  virtual void FinishZoom() = 0;
};

// A bitmap compatible with the window's DC, selected into its own memory DC. Destroying it selects the previous
// bitmap back and deletes the bitmap and the DC.
//
// The bitmap may be larger than the picture by a margin on every side: the picture's top-left then lies at
// `origin`, which is also the DC's viewport origin, so everyone draws and reads it in the picture's own
// coordinates. A pan moves the origin instead of the pixels while the picture stays inside the bitmap.
class OffscreenBitmap {
 public:
  // Null DC and bitmap when they cannot be made (IsValid false). The picture is width x height; the bitmap has
  // margin_x and margin_y more on each side and the picture starts in its middle.
  OffscreenBitmap(HDC window_dc, int32_t width, int32_t height, int32_t margin_x = 0, int32_t margin_y = 0);
  ~OffscreenBitmap();
  OffscreenBitmap(const OffscreenBitmap&) = delete;
  OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;
  bool IsValid() const { return dc != nullptr && bitmap != nullptr; }

  // Moves the picture's top-left by (dx, dy) bitmap pixels when the picture stays inside the bitmap there; false
  // (and nothing moved) when it would not.
  bool MoveOrigin(int32_t dx, int32_t dy);
  // The picture back in the middle of the bitmap (its pixels are not moved).
  void CentreOrigin();
  bool SameShape(const OffscreenBitmap& other) const {
    return width == other.width && height == other.height && marginX == other.marginX && marginY == other.marginY;
  }

  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  // The picture's size, without the margins.
  int32_t width = 0;
  int32_t height = 0;
  int32_t marginX = 0;
  int32_t marginY = 0;
  // Where the picture's top-left lies in the bitmap.
  POINT origin{};
  RECT rect{};
  // The window DC while the context draws into this bitmap (restored at Finish).
  HDC windowDc = nullptr;

 private:
  // The DC's viewport and brush origins to `origin`.
  void ApplyOrigin();
};
using OffscreenBitmapPtr = six::RefCntPtr<OffscreenBitmap, six::PlainModel>;

// What a canvas keeps between paints.
struct PaintCache {
  explicit PaintCache(DisplayFlavour flavour = kBuildDisplayFlavour) : labels(flavour) {}
  ~PaintCache();
  PaintCache(const PaintCache&) = delete;
  PaintCache& operator=(const PaintCache&) = delete;

  OffscreenBitmapPtr bitmap;
  // A second bitmap of the same shape, made when a pan first reaches the bitmap's edge: the kept picture is shifted
  // into its middle and the two swap, so a pan neither allocates nor clears a bitmap.
  OffscreenBitmapPtr spare;
  float scale = 0;
  float rotation = 0;
  IntPoint centre;                   // world point under the centre of the previous client rectangle
  RECT viewRect{};                   // the previous paint's client rectangle
  std::array<IntPoint, 4> corners;   // world points under its corners: top-left, top-right, bottom-right, bottom-left
  RECT paintRect{};
  int32_t shiftX = 0;
  int32_t shiftY = 0;
  HRGN savedClip = nullptr;
  LabelLayer labels;
  // The polyline batch of the canvas; empty until the drawing of lines makes it (room for 1024 points).
  std::shared_ptr<PolylineBatch> polylineBatch;
  COLORREF background = 0xFFFFFF;
  int32_t lastChange = kViewNoPrevious;
};

// The switches of one canvas (defaults as initialised).
struct PaintOptions {
  explicit PaintOptions(DisplayFlavour flavour = kBuildDisplayFlavour) : flavour(flavour), cache(flavour) {}
  PaintOptions(const PaintOptions&) = delete;
  PaintOptions& operator=(const PaintOptions&) = delete;

  // Forwards to the label layer's colour scheme: dark text while a level is drawn with its primary style.
  void SetDarkLabels(bool dark) { cache.labels.SetDarkLabels(dark); }

  DisplayFlavour flavour;
  uint8_t haloText = 1;
  uint8_t useOffscreenBitmap = 1;
  uint8_t drawLabels = 1;
  uint8_t houseNumbers = 0;
  uint8_t lineLabels = 1;
  uint8_t drawNorthIndicator = 0;
  // The street attribute overlay's colours; 0 switches a colour off, all five 0 the overlay.
  COLORREF attributeColorA = 0;
  COLORREF attributeColorB = 0;
  COLORREF attributeColorC = 0;
  COLORREF attributeColorD = 0;
  COLORREF attributeColorE = 0;
  float labelScaleDivisor = 1.0f;
  uint8_t roadNumbers = 0;
  uint8_t widenPens = 1;
  float widenBelowScale = 4.0f;
  // Set by a handheld canvas with motion feedback on; not owned.
  MotionFeedbackSink* motionFeedback = nullptr;
  PaintCache cache;
};
using PaintOptionsPtr = six::RefCntPtr<PaintOptions, six::PlainModel>;

// A new PaintOptions with its defaults and a new cache; empty when allocation fails.
PaintOptionsPtr CreatePaintOptions(DisplayFlavour flavour = kBuildDisplayFlavour);

// One paint. Construction prepares it (offscreen bitmap, view comparison, clip region); the destructor finishes it
// (Finish), also when the drawing was interrupted or failed, so the clip region is always restored and the labels
// are always drawn and copied out.
class DrawContext {
 public:
  // `target_dc` null: the window DC is the target. `full_redraw` forces kViewFullRedraw.
  DrawContext(PaintOptionsPtr options, HDC window_dc, HDC target_dc, const RECT& client_rect,
              MapProjection* projection, bool full_redraw);
  ~DrawContext();
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  // Fills rect with the renderer's background colour when fillBackground is set and a renderer is present.
  void FillBackground();
  // Once per paint: restores the clip region and draws the placed labels.
  void EndMapDrawing();
  // Ends the paint: top band, EndMapDrawing, copy of the bitmap to the window, north indicator. Runs once.
  void Finish();

  // Label requests of the object drawing; each answers whether a label was placed. The name comes from
  // nameSource (nothing when it has none); a name "A/B" is labelled "A".
  bool LabelPoint(uint32_t name_offset, POINT point, uint32_t type_code, const LOGFONTA* font, COLORREF text_color,
                  COLORREF halo_color);
  bool LabelLine(uint32_t name_offset, const POINT* points, size_t count, uint32_t type_code);
  // A road number in its country's box; country 0 selects the fallback country.
  bool DrawRoadNumberLabel(uint32_t name_offset, const POINT* points, size_t count, int32_t country,
                           uint32_t type_code);

  // The view change found by the constructor.
  int32_t Change() const { return m_change; }
  LabelLayer& Labels() { return options->cache.labels; }
  PaintCache& Cache() { return options->cache; }

  PaintOptionsPtr options;
  HDC dc = nullptr;
  RECT rect{};
  RenderStyle* renderer = nullptr;
  MapProjection* projection = nullptr;
  float scale = 0;
  uint8_t colorDepthDiffers = 0;
  uint8_t clipPending = 1;
  uint8_t fillBackground = 1;
  int32_t screenDpiX = 96;
  int32_t screenDpiY = 96;
  int32_t targetDpiX = 96;
  int32_t targetDpiY = 96;
  six::RefCntPtr<NameFile, six::PlainModel> nameSource;
  // The cache's batch (null until the line drawing makes one).
  PolylineBatch* polylineBatch = nullptr;

 private:
  int32_t CompareViews();
  bool NameForLabel(uint32_t name_offset, std::string& text) const;

  HDC m_window_dc = nullptr;
  int32_t m_change = kViewNoPrevious;
  bool m_finished = false;
};

// Draws the compass rose whose bounding corner is (x, y) (the bottom-right of the paint), turned by `degrees`;
// the handheld leaves out the circle.
void DrawNorthIndicator(HDC dc, int32_t x, int32_t y, double degrees, DisplayFlavour flavour);
