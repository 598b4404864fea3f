// What is drawn for each kind of map object through a level's render style: segments and polylines go into the
// polyline batch (which draws them later with the style's line pens, line_drawing.h) and are labelled along their
// course, points are drawn as symbols and labelled beside them, areas are filled as polygons. The renderer
// dispatches every object here by its type letter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/line_drawing.h"
#include "foundation/int_geometry.h"
#include "platform/gdi/gdi_types.h"

class DrawContext;
class MapObject;
class RenderStyle;
struct AreaBrush;
struct DrawTally;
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
// The point's symbol and, in full detail, its label. The symbol's box goes into the tally when it keeps boxes.
void DrawPoint(RenderStyle& style, DrawContext& ctx, const MapObject& object, DrawTally* tally = nullptr);
void DrawArea(RenderStyle& style, DrawContext& ctx, const MapObject& object);

// Dispatch by the object's type letter ('l' to 'o' segments, 'p' polylines, 't' points, 'y' areas; other letters
// draw nothing). True when a line asks for the second pass. `tally` (may be null) hears of the point symbols.
bool DrawMapObject(RenderStyle& style, DrawContext& ctx, const MapObject& object, uint32_t phase, int32_t country,
                   DrawTally* tally = nullptr);

// Draws the symbol centred on the object's box, sized by the target's resolution; returns its top-left corner.
// `drawn` (may be null) receives the box blitted, and stays as it was when the symbol has nothing to draw.
POINT DrawPointSymbol(const PointSymbol& symbol, DrawContext& ctx, const MapObject& object, RECT* drawn = nullptr);
// The part of a closed outline inside `rect` (edges included), for filling with the alternate rule.
void ClipToRect(const std::vector<POINT>& outline, const RECT& rect, std::vector<POINT>& out);
// The outline that fills the same pixels inside `rect` (edges included) as `outline`, with the alternate or the
// winding rule: each part outside is replaced by the straight edge between its ends, so its points may lie outside.
// `out` may be `outline`.
void TrimToRect(const std::vector<POINT>& outline, const RECT& rect, std::vector<POINT>& out);
// The outline an area is filled with: points clamped to the 16-bit range, and a point halfway (clamped too)
// before each point whose side of the limit differs from its predecessor's (the outline is closed).
void ClipAreaOutline(const POINT* points, size_t count, std::vector<POINT>& out);
// Fills the object's outline with the brush (grey on a monochrome target).
void FillArea(const AreaBrush& brush, DrawContext& ctx, const MapObject& object);

// Whether a road of `type` is labelled with its road number at `scale`.
bool IsRoadNumberCase(uint32_t type, float scale);

// The grey a monochrome target fills a colour with.
COLORREF MonochromeGrey(COLORREF color);
