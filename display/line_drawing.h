// What drawing a line needs of the render style and the drawing context: the screen point of a world point, the
// label scale of a type, the factor of widened pens, and the two pens of a line style drawing a run of screen
// points. The painter (map_object_painter.h) and the polyline batch (polyline_batch.h) both build on it, so the
// batch draws its points with the style's pens without calling back into the painter.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/int_geometry.h"
#include "platform/gdi/gdi_types.h"

class DrawContext;
class RenderStyle;

// The screen point of a world point in the context's projection.
POINT ScreenPointOf(const DrawContext& ctx, const IntPoint& world);
// The label scale of a type in the style's scale table; 0 for a type beyond it.
float LabelScaleOf(const RenderStyle& style, uint32_t type);
// The width factor of widened pens at `scale`: widen_below / scale + 0.5, truncated.
int32_t WidenFactor(float widen_below, float scale);

// Draws `points` as one polyline with the first pen of `type` (thin, widened or plain). The pen is selected only
// when the style's selectedPenType differs from `type`, and then recorded there.
void DrawBatchLine(RenderStyle& style, DrawContext& ctx, uint16_t type, const std::vector<POINT>& points);
// Draws `points` with the second pen of `type`; false, nothing drawn, when the type has none or is not drawn in
// full detail. Selects and records the pen like DrawBatchLine.
bool DrawBatchOverlay(RenderStyle& style, DrawContext& ctx, uint16_t type, const std::vector<POINT>& points);
