// The pens of a line style drawing a run of screen points, and the style and projection queries line drawing
// shares.
#include "display/line_drawing.h"

#include "display/drawing_context.h"
#include "display/render_style.h"

namespace {

// Selects a copy of `base` with `width` into the dc and keeps it in `cache`, deleting the
// previous one after the new one is selected.
void SelectWidened(DrawContext& ctx, HPEN base, OwnedGdi<HPEN>& cache, int32_t width) {
  LOGPEN logpen{};
  if (base == nullptr || GetObjectA(base, sizeof(logpen), &logpen) == 0) return;
  logpen.lopnWidth.x = width;
  HPEN widened = CreatePenIndirect(&logpen);
  if (widened == nullptr) {
    SelectObject(ctx.dc, base);
    return;
  }
  // GDI does not delete a pen that is still selected into a dc, so the new pen goes in before the
  // cache lets go of the old one.
  SelectObject(ctx.dc, widened);
  cache.Reset(widened);
}

int32_t PenWidth(HPEN pen) {
  LOGPEN logpen{};
  if (pen == nullptr || GetObjectA(pen, sizeof(logpen), &logpen) == 0) return 0;
  return logpen.lopnWidth.x;
}

}  // namespace

float LabelScaleOf(const RenderStyle& style, uint32_t type) {
  // The 0 for an unknown type lies below every positive scale, so such a type gets the thin pen
  // and no overlay.
  return type < style.scaleTable.Count() ? style.scaleTable[type].labelScale : 0.0f;
}

POINT ScreenPointOf(const DrawContext& ctx, const IntPoint& world) {
  const IntPoint screen = ctx.projection->WorldToScreen(world);
  return POINT{screen.x, screen.y};
}

// Both callers ask only at scales not above widen_below, which keeps the factor at 1 or more: 10 /
// 4 + 0.5 = 3.0 gives 3.
int32_t WidenFactor(float widen_below, float scale) { return static_cast<int32_t>(widen_below / scale + 0.5f); }

void DrawBatchLine(RenderStyle& style, DrawContext& ctx, uint16_t type, const std::vector<POINT>& points) {
  if (style.selectedPenType != type) {
    LinePens& pens = style.lineTable->Lookup(type);
    const PaintOptions& options = *ctx.options;
    if (LabelScaleOf(style, type) < ctx.scale) {
      SelectObject(ctx.dc, pens.thinPen.Get());
    } else if (options.widenPens && !(ctx.scale > options.widenBelowScale)) {
      const int32_t k = WidenFactor(options.widenBelowScale, ctx.scale);
      const int32_t width = PenWidth(pens.pen.Get());
      // The overlay on top becomes k times as wide, so this pen grows by the same number of pixels
      // and the visible rim keeps its width. Pens of 5 and 3 with k = 3 become 5 + 2 * 3 = 11 and
      // 3 * 3 = 9, a rim of 2 in both cases.
      const int32_t widened = pens.hasOverlay ? width + (k - 1) * PenWidth(pens.overlayPen.Get()) : width * k;
      SelectWidened(ctx, pens.pen.Get(), pens.widenedPen, widened);
    } else {
      SelectObject(ctx.dc, pens.pen.Get());
    }
    style.selectedPenType = type;
  }
  Polyline(ctx.dc, points.data(), static_cast<int>(points.size()));
}

bool DrawBatchOverlay(RenderStyle& style, DrawContext& ctx, uint16_t type, const std::vector<POINT>& points) {
  LinePens& pens = style.lineTable->Lookup(type);
  if (!pens.hasOverlay || LabelScaleOf(style, type) < ctx.scale) return false;
  // DrawBatchLine records its own pen under the same type, so a caller must change selectedPenType
  // between the two passes of one type, or the first pen stays selected here.
  if (style.selectedPenType != type) {
    const PaintOptions& options = *ctx.options;
    if (options.widenPens && !(ctx.scale > options.widenBelowScale)) {
      const int32_t k = WidenFactor(options.widenBelowScale, ctx.scale);
      SelectWidened(ctx, pens.overlayPen.Get(), pens.widenedOverlayPen, PenWidth(pens.overlayPen.Get()) * k);
    } else {
      SelectObject(ctx.dc, pens.overlayPen.Get());
    }
    style.selectedPenType = type;
  }
  Polyline(ctx.dc, points.data(), static_cast<int>(points.size()));
  return true;
}
