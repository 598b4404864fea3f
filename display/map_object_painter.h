// What is drawn for each kind of map object through a level's render style: segments and polylines go into the
// polyline batch (drawn later with the line pens chosen here) and are labelled along their course, points are
// drawn as symbols and labelled beside them, areas are filled as polygons. The renderer dispatches every object
// here by its type letter; the polyline batch draws its points with the pens chosen here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/int_geometry.h"
#include "platform/gdi/gdi_types.h"

class DrawContext;
class MapObject;
class PolylineBatch;
class RenderStyle;
struct AreaBrush;
struct PointSymbol;

// Phases of a line: the first drawing (first pen, labels) and the second pass (second pen).
constexpr uint32_t kFirstPass = 0;
constexpr uint32_t kSecondPass = 1;

// Screen coordinates an area is drawn with: the range the 16-bit drawing targets keep. Points inside it (up to
// kAreaInsideMax) are kept as they are, others clamped to it.
constexpr int32_t kAreaCoordinateMin = -16384;
constexpr int32_t kAreaInsideMax = 16382;
constexpr int32_t kAreaCoordinateMax = 16383;

// Line objects; false when the line must be drawn again in the second pass (its style has a second pen and it
// is drawn in full detail).
bool DrawSegment(RenderStyle& style, DrawContext& ctx, const MapObject& object, uint32_t phase, int32_t country);
bool DrawPolyline(RenderStyle& style, DrawContext& ctx, const MapObject& object, uint32_t phase, int32_t country);
// The point's symbol and, in full detail, its label.
void DrawPoint(RenderStyle& style, DrawContext& ctx, const MapObject& object);
void DrawArea(RenderStyle& style, DrawContext& ctx, const MapObject& object);

// Dispatch by the object's type letter ('l' to 'o' segments, 'p' polylines, 't' points, 'y' areas; other letters
// draw nothing). True when a line asks for the second pass.
bool DrawMapObject(RenderStyle& style, DrawContext& ctx, const MapObject& object, uint32_t phase, int32_t country);

// The pens of the polyline batch: the first pen of a type (thin, widened or plain), and its second pen (false,
// nothing drawn, when the type has none or is not drawn in full detail).
void DrawBatchLine(RenderStyle& style, DrawContext& ctx, uint16_t type, const PolylineBatch& batch);
bool DrawBatchOverlay(RenderStyle& style, DrawContext& ctx, uint16_t type, const PolylineBatch& batch);

// Draws the symbol centred on the object's box, sized by the target's resolution; returns its top-left corner.
POINT DrawPointSymbol(const PointSymbol& symbol, DrawContext& ctx, const MapObject& object);
// The part of a closed outline inside `rect` (edges included), for filling with the alternate rule.
void ClipToRect(const std::vector<POINT>& outline, const RECT& rect, std::vector<POINT>& out);
// The outline an area is filled with: points clamped to the 16-bit range, and a point halfway (clamped too)
// before each point whose side of the limit differs from its predecessor's (the outline is closed).
void ClipAreaOutline(const POINT* points, size_t count, std::vector<POINT>& out);
// Fills the object's outline with the brush (grey on a monochrome target).
void FillArea(const AreaBrush& brush, DrawContext& ctx, const MapObject& object);

// The screen point of a world point in the context's projection.
POINT ScreenPointOf(const DrawContext& ctx, const IntPoint& world);
// The label scale of a type in the style's scale table; 0 for a type beyond it.
float LabelScaleOf(const RenderStyle& style, uint32_t type);
// Whether a road of `type` is labelled with its road number at `scale`.
bool IsRoadNumberCase(uint32_t type, float scale);

// The width factor of widened pens at `scale`: widen_below / scale + 0.5, truncated.
int32_t WidenFactor(float widen_below, float scale);
// The grey a monochrome target fills a colour with.
COLORREF MonochromeGrey(COLORREF color);
