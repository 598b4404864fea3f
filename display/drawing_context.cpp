// DrawContext: preparing a paint (offscreen bitmap, view comparison, exposed strip, clip region), the label
// requests, finishing a paint (labels, copy to the window, north indicator); PaintOptions and the offscreen bitmap.
#include "display/drawing_context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/name_file.h"
#include "display/render_style.h"
#include "display/road_number_labels.h"
#include "platform/user/paint.h"

namespace {

// World-corner differences below this many map units count as no movement.
constexpr double kCornerTolerance = 9.444444444444445;
// Shifts below this many pixels count as none.
constexpr int32_t kMinShift = 3;
constexpr COLORREF kTopBandColor = 0xC00000;
// The offscreen bitmap's margin on each side, as a share of the picture's side: a run of pans moves the picture's
// origin across it, a quarter of the view each way, before the kept picture has to be shifted once. A straight
// pan thus mostly copies the picture once (to the window) instead of twice, for 2.25 times the bitmap's memory.
constexpr int32_t kMarginDivisor = 4;

bool IsZero(const RECT& rect) { return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0; }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

IntPoint RectCentre(const RECT& rect) {
  return IntPoint{static_cast<int32_t>((int64_t{rect.left} + rect.right) / 2),
                  static_cast<int32_t>((int64_t{rect.top} + rect.bottom) / 2)};
}

std::array<IntPoint, 4> WorldCorners(const MapProjection& projection, const RECT& rect) {
  return {projection.ScreenToWorld({rect.left, rect.top}), projection.ScreenToWorld({rect.right, rect.top}),
          projection.ScreenToWorld({rect.right, rect.bottom}), projection.ScreenToWorld({rect.left, rect.bottom})};
}

int64_t Settle(int64_t difference) { return std::fabs(static_cast<double>(difference)) < kCornerTolerance ? 0 : difference; }

int32_t SettleShift(int32_t shift) { return std::abs(shift) < kMinShift ? 0 : shift; }

IntRect BoundsOf(const std::array<IntPoint, 4>& corners) {
  IntRect bounds{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const IntPoint& p : corners) {
    bounds.x1 = std::min(bounds.x1, p.x);
    bounds.y1 = std::min(bounds.y1, p.y);
    bounds.x2 = std::max(bounds.x2, p.x);
    bounds.y2 = std::max(bounds.y2, p.y);
  }
  return bounds;
}

}  // namespace

OffscreenBitmap::OffscreenBitmap(HDC window_dc, int32_t w, int32_t h, int32_t margin_x, int32_t margin_y)
    : width(w), height(h), marginX(std::max(margin_x, 0)), marginY(std::max(margin_y, 0)) {
  rect = RECT{0, 0, w, h};
  dc = CreateCompatibleDC(window_dc);
  if (dc == nullptr) return;
  bitmap = CreateCompatibleBitmap(window_dc, std::max(w + 2 * marginX, 1), std::max(h + 2 * marginY, 1));
  if (bitmap == nullptr) {
    DeleteDC(dc);
    dc = nullptr;
    return;
  }
  previousBitmap = SelectObject(dc, bitmap);
  CentreOrigin();
}

OffscreenBitmap::~OffscreenBitmap() {
  if (dc != nullptr) {
    if (previousBitmap != nullptr) SelectObject(dc, previousBitmap);
    DeleteDC(dc);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
}

bool OffscreenBitmap::MoveOrigin(int32_t dx, int32_t dy) {
  const int64_t x = int64_t{origin.x} + dx;
  const int64_t y = int64_t{origin.y} + dy;
  if (x < 0 || y < 0 || x > 2 * int64_t{marginX} || y > 2 * int64_t{marginY}) return false;
  origin = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
  ApplyOrigin();
  return true;
}

void OffscreenBitmap::CentreOrigin() {
  origin = POINT{marginX, marginY};
  ApplyOrigin();
}

void OffscreenBitmap::ApplyOrigin() {
  if (dc == nullptr) return;
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  // Pattern brushes are laid from the brush origin in bitmap pixels: it follows the picture, so a pattern lies on
  // the picture as it did without a margin.
  SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
}

PaintCache::~PaintCache() {
  if (savedClip != nullptr) DeleteObject(savedClip);
}

PaintOptionsPtr CreatePaintOptions(DisplayFlavour flavour) {
  return six::MakeRefCnt<PaintOptions, six::PlainModel>(flavour);
}

DrawContext::DrawContext(PaintOptionsPtr paint_options, HDC window_dc, HDC target_dc, const RECT& client_rect,
                         MapProjection* map_projection, bool full_redraw)
    : options(std::move(paint_options)), dc(window_dc), rect(client_rect), projection(map_projection),
      m_window_dc(window_dc) {
  if (!options || projection == nullptr) {
    // Nothing to prepare: no clip is installed and Finish has nothing to undo.
    clipPending = 0;
    m_finished = !options;
    return;
  }
  PaintCache& cache = options->cache;
  scale = static_cast<float>(projection->GetScale());
  polylineBatch = cache.polylineBatch.get();

  HDC target = target_dc != nullptr ? target_dc : window_dc;
  HDC screen = GetDC(nullptr);
  colorDepthDiffers = GetDeviceCaps(target, BITSPIXEL) != GetDeviceCaps(screen, BITSPIXEL) ? 1 : 0;
  screenDpiX = GetDeviceCaps(screen, LOGPIXELSX);
  screenDpiY = GetDeviceCaps(screen, LOGPIXELSY);
  targetDpiX = GetDeviceCaps(target, LOGPIXELSX);
  targetDpiY = GetDeviceCaps(target, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  cache.labels.SetDC(target);
  cache.labels.SetBounds(rect);

  bool new_bitmap = false;
  if (options->useOffscreenBitmap) {
    if (!cache.bitmap || cache.bitmap->width < rect.right || cache.bitmap->height < rect.bottom) {
      cache.spare.Reset();
      cache.bitmap = OffscreenBitmapPtr(new (std::nothrow) OffscreenBitmap(
          window_dc, rect.right, rect.bottom, rect.right / kMarginDivisor, rect.bottom / kMarginDivisor));
      if (cache.bitmap && !cache.bitmap->IsValid()) cache.bitmap.Reset();
      new_bitmap = static_cast<bool>(cache.bitmap);
    }
  } else {
    cache.bitmap.Reset();
    cache.spare.Reset();
  }

  m_change = full_redraw ? kViewFullRedraw : CompareViews();
  // A bitmap made for this paint (after paints straight into the window, or after a failed allocation) holds no
  // earlier picture: keeping or shifting it would copy an empty picture to the window.
  if (new_bitmap && (m_change == kViewMovedStraight || m_change == kViewUnchanged)) m_change = kViewFullRedraw;
  cache.lastChange = m_change;

  bool shifted = false;
  if (m_change == kViewMovedStraight && cache.bitmap) {
    const RECT previous = cache.viewRect;
    // The part of the previous view that stays visible, in the previous view's pixels.
    const RECT kept{previous.left + std::max(cache.shiftX, 0), previous.top + std::max(cache.shiftY, 0),
                    previous.right + std::min(cache.shiftX, 0), previous.bottom + std::min(cache.shiftY, 0)};
    if (cache.bitmap->MoveOrigin(cache.shiftX, cache.shiftY)) {
      // The kept picture stays where it is in the bitmap; only its origin moved.
      shifted = true;
    } else {
      if (!cache.spare || !cache.spare->SameShape(*cache.bitmap)) {
        cache.spare = OffscreenBitmapPtr(new (std::nothrow) OffscreenBitmap(
            window_dc, cache.bitmap->width, cache.bitmap->height, cache.bitmap->marginX, cache.bitmap->marginY));
        if (cache.spare && !cache.spare->IsValid()) cache.spare.Reset();
      }
      if (cache.spare) {
        shifted = true;
        cache.spare->CentreOrigin();
        // Only the kept part is copied; the exposed strip keeps the spare's old pixels until it is drawn.
        BitBlt(cache.spare->dc, kept.left - cache.shiftX, kept.top - cache.shiftY, kept.right - kept.left,
               kept.bottom - kept.top, cache.bitmap->dc, kept.left, kept.top, SRCCOPY);
        cache.spare->rect = cache.bitmap->rect;
        std::swap(cache.bitmap, cache.spare);
      }
    }
    if (shifted) {
      if (cache.shiftX > 0) {
        rect.left = rect.right - cache.shiftX;
      } else if (cache.shiftX < 0) {
        rect.right = rect.left - cache.shiftX;
      } else if (cache.shiftY > 0) {
        rect.top = rect.bottom - cache.shiftY;
      } else if (cache.shiftY < 0) {
        rect.bottom = rect.top - cache.shiftY;
      }
      cache.labels.Shift(POINT{-cache.shiftX, -cache.shiftY}, kept);
    }
  }
  if (!shifted) {
    if (m_change == kViewUnchanged) {
      if (GetClipBox(window_dc, &rect) == NULLREGION || IsRectEmpty(&rect)) rect = RECT{0, 0, 2, 2};
    } else {
      if (cache.bitmap) {
        // Everything is drawn again: the picture may as well start in the middle, with room to pan either way.
        cache.bitmap->CentreOrigin();
        cache.bitmap->rect = rect;
      }
      cache.labels.Clear();
    }
  }

  cache.rotation = static_cast<float>(projection->GetRotation());
  cache.scale = scale;
  cache.viewRect = client_rect;
  cache.paintRect = client_rect;
  cache.centre = projection->ScreenToWorld(RectCentre(client_rect));
  cache.corners = WorldCorners(*projection, client_rect);

  if (MotionFeedbackSink* sink = options->motionFeedback) {
    if (m_change == kViewZoomedIn || m_change == kViewZoomedOut || m_change == kViewMovedAndScaled) {
      sink->StartZoom();
    }
    sink->SetViewRectangle(BoundsOf(cache.corners));
  }

  if (cache.bitmap) {
    cache.bitmap->windowDc = window_dc;
    dc = cache.bitmap->dc;
  }

  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  if (options->flavour == DisplayFlavour::kDesktop) {
    LPtoDP(dc, corners, 2);
  } else if (cache.bitmap) {
    // The handheld's window DCs have no mapping; the offscreen bitmap's only mapping is the picture's origin.
    for (POINT& corner : corners) {
      corner.x += cache.bitmap->origin.x;
      corner.y += cache.bitmap->origin.y;
    }
  }
  OwnedGdi<HRGN> clip(CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y));
  if (cache.savedClip != nullptr) DeleteObject(cache.savedClip);
  cache.savedClip = CreateRectRgn(0, 0, 0, 0);
  if (GetClipRgn(dc, cache.savedClip) != 1) {
    DeleteObject(cache.savedClip);
    cache.savedClip = nullptr;
  }
  SelectClipRgn(dc, clip.Get());
}

DrawContext::~DrawContext() { Finish(); }

int32_t DrawContext::CompareViews() {
  PaintCache& cache = options->cache;
  if (IsZero(cache.viewRect)) return kViewNoPrevious;
  if (projection->TopBandHeight() != 0) return kViewFullRedraw;
  if (!SameRect(rect, cache.viewRect)) return kViewResized;

  const float s = scale;
  const float r = static_cast<float>(projection->GetRotation());
  const bool rotated = r != cache.rotation;
  if (rotated && s != cache.scale) return kViewFullRedraw;

  const IntPoint centre = projection->ScreenToWorld(RectCentre(rect));
  const int64_t tolerance = static_cast<int64_t>(s * 0.0001);
  if (std::llabs(int64_t{centre.x} - cache.centre.x) <= tolerance &&
      std::llabs(int64_t{centre.y} - cache.centre.y) <= tolerance) {
    if (!rotated) {
      if (s > cache.scale) return kViewZoomedOut;
      if (s == cache.scale) return kViewUnchanged;
      return kViewZoomedIn;
    }
    return s == cache.scale ? kViewRotated : kViewFullRedraw;
  }
  if (rotated) return kViewFullRedraw;

  const std::array<IntPoint, 4> corners = WorldCorners(*projection, rect);
  bool same_move = true;
  const int64_t move_x = Settle(int64_t{corners[0].x} - cache.corners[0].x);
  const int64_t move_y = Settle(int64_t{corners[0].y} - cache.corners[0].y);
  for (size_t i = 1; i < corners.size(); ++i) {
    if (Settle(int64_t{corners[i].x} - cache.corners[i].x) != move_x ||
        Settle(int64_t{corners[i].y} - cache.corners[i].y) != move_y) {
      same_move = false;
    }
  }
  if (same_move) {
    const IntPoint client_centre = RectCentre(rect);
    const IntPoint previous_centre = projection->WorldToScreen(cache.centre);
    cache.shiftX = SettleShift(client_centre.x - previous_centre.x);
    cache.shiftY = SettleShift(client_centre.y - previous_centre.y);
    if (cache.shiftX == 0 || cache.shiftY == 0) return kViewMovedStraight;
  }
  if (s == cache.scale) return kViewMovedDiagonally;
  if (!rotated) return kViewMovedAndScaled;
  return kViewFullRedraw;
}

void DrawContext::FillBackground() {
  if (fillBackground && renderer != nullptr) renderer->FillBackground(*this);
}

void DrawContext::EndMapDrawing() {
  if (!clipPending || !options) return;
  clipPending = 0;
  PaintCache& cache = options->cache;
  SelectClipRgn(dc, cache.savedClip);
  if (cache.savedClip != nullptr) {
    DeleteObject(cache.savedClip);
    cache.savedClip = nullptr;
  }
  // Labels outside the redrawn rectangle are in the kept picture already.
  cache.labels.DrawAll(dc, options->haloText != 0, cache.bitmap && dc == cache.bitmap->dc ? &rect : nullptr);
}

void DrawContext::Finish() {
  if (m_finished) return;
  m_finished = true;
  PaintCache& cache = options->cache;
  const int32_t band = projection != nullptr ? projection->TopBandHeight() : 0;
  if (band != 0) {
    OwnedGdi<HBRUSH> brush(CreateSolidBrush(kTopBandColor));
    const RECT top{0, 0, cache.paintRect.right, band};
    FillRect(dc, &top, brush.Get());
  }
  EndMapDrawing();
  rect = cache.paintRect;
  if (cache.bitmap && dc == cache.bitmap->dc) {
    dc = m_window_dc;
    BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, cache.bitmap->dc, rect.left,
           rect.top, SRCCOPY);
  }
  if (options->drawNorthIndicator) {
    DrawNorthIndicator(dc, cache.paintRect.right, cache.paintRect.bottom, cache.rotation, options->flavour);
  }
  if (renderer != nullptr) cache.background = renderer->backgroundColor;
  if (options->motionFeedback != nullptr) options->motionFeedback->FinishZoom();
  nameSource.Reset();
  options.Reset();
}

bool DrawContext::NameForLabel(uint32_t name_offset, std::string& text) const {
  if (!options || !options->drawLabels || !nameSource) return false;
  if (!nameSource->GetName(name_offset, text)) return false;
  std::string after;
  if (nameSource->GetNameAfterSlash(name_offset, after) && !after.empty()) {
    // "A/B" is labelled "A": the name is cut before the separator that precedes the second part. That part ends
    // the name, so its last occurrence is the one after the separator ("A7 Zubringer/A7" keeps "A7 Zubringer").
    const size_t at = text.rfind(after);
    if (at != std::string::npos) text.resize(at > 0 ? at - 1 : 0);
  }
  return !text.empty();
}

bool DrawContext::LabelPoint(uint32_t name_offset, POINT point, uint32_t type_code, const LOGFONTA* font,
                             COLORREF text_color, COLORREF halo_color) {
  std::string text;
  if (!NameForLabel(name_offset, text)) return false;
  return Labels().PlacePointLabel(point, text, type_code, font, text_color, halo_color);
}

bool DrawContext::LabelLine(uint32_t name_offset, const POINT* points, size_t count, uint32_t type_code) {
  if (!options || !options->lineLabels) return false;
  std::string text;
  if (!NameForLabel(name_offset, text)) return false;
  return Labels().PlacePolylineLabel(points, count, text, type_code);
}

bool DrawContext::DrawRoadNumberLabel(uint32_t name_offset, const POINT* points, size_t count, int32_t country,
                                      uint32_t type_code) {
  if (!options || !options->drawLabels || !nameSource) return false;
  std::string numbers;
  if (!nameSource->GetNameAfterSlash(name_offset, numbers)) return false;
  const std::string text = RoadNumberLabelText(numbers, RoadNumberPrefix(country, type_code));
  if (text.empty()) return false;
  return Labels().PlaceRoadNumber(points, count, text, RoadNumberColors(country, type_code), type_code);
}

void DrawNorthIndicator(HDC dc, int32_t x, int32_t y, double degrees, DisplayFlavour flavour) {
  if (dc == nullptr) return;
  const int32_t cx = x - 75;
  const int32_t cy = y - 75;
  // pi taken as 3.14159.
  const double angle = degrees * 0.01745327777777778;
  OwnedGdi<HPEN> pen(CreatePen(PS_SOLID, 3, 0));
  HGDIOBJ old_pen = SelectObject(dc, pen.Get());
  // Letters in strokes: r along the direction (25 inner, 45 outer), t across it (a quarter of 70 - 50 = 5).
  struct Stroke {
    int r1, t1, r2, t2;
  };
  static const std::vector<Stroke> kLetters[4] = {
      {{25, -5, 45, -5}, {45, -5, 25, 5}, {25, 5, 45, 5}},                                    // N
      {{25, -5, 45, -5}, {45, -5, 45, 5}, {35, -5, 35, 3}, {25, -5, 25, 5}},                   // E
      {{45, 5, 45, -5}, {45, -5, 35, -5}, {35, -5, 35, 5}, {35, 5, 25, 5}, {25, 5, 25, -5}},   // S
      {{45, -5, 25, -2}, {25, -2, 35, 0}, {35, 0, 25, 2}, {25, 2, 45, 5}},                     // W
  };
  for (int k = 0; k < 4; ++k) {
    // Clockwise from screen-up by the rotation plus k quarter turns.
    const double theta = angle + k * 1.5707963267948966;
    const double ux = std::sin(theta);
    const double uy = -std::cos(theta);
    const double vx = std::cos(theta);
    const double vy = std::sin(theta);
    auto at = [&](double r, double t) {
      return POINT{static_cast<LONG>(cx + std::lround(r * ux + t * vx)),
                   static_cast<LONG>(cy + std::lround(r * uy + t * vy))};
    };
    const POINT inner = at(50, 0);
    const POINT outer = at(70, 0);
    MoveToEx(dc, inner.x, inner.y, nullptr);
    LineTo(dc, outer.x, outer.y);
    for (const Stroke& stroke : kLetters[k]) {
      const POINT a = at(stroke.r1, stroke.t1);
      const POINT b = at(stroke.r2, stroke.t2);
      MoveToEx(dc, a.x, a.y, nullptr);
      LineTo(dc, b.x, b.y);
    }
  }
  MoveToEx(dc, cx - 5, cy - 50, nullptr);
  LineTo(dc, cx, cy - 70);
  MoveToEx(dc, cx + 5, cy - 50, nullptr);
  LineTo(dc, cx, cy - 70);
  if (flavour == DisplayFlavour::kDesktop) Arc(dc, x - 145, y - 145, x - 5, y - 5, cx + 70, cy, cx + 70, cy);
  SelectObject(dc, old_pen);
}
