// The street attribute overlay: attribute lines and junction markers over the drawn map.
#include "display/street_attribute_overlay.h"

#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_object.h"
#include "display/drawing_context.h"
#include "display/map_object_painter.h"
#include "display/map_renderer.h"

namespace {

// Draws coloured attribute lines and junction markers for the objects a rectangle query returns.
// Flag bits in each object's SourceId decide what it gets, and a colour of 0 switches that
// attribute off. Lines follow the object's own points, while a marker starts a second query at the
// object's flagged end and marks the flagged ends of the objects found there. Everything goes
// straight to the context's dc, so later attributes cover earlier ones.
constexpr int kPenWidth = 4;
constexpr int kDotRadius = 6;

}  // namespace

StreetAttributeColors AttributeColorsOf(const PaintOptions& options) {
  return {options.attributeColorA, options.attributeColorB, options.attributeColorC, options.attributeColorD,
          options.attributeColorE};
}

void DrawStreetAttributes(MapRetrievalEngine& engine, DrawContext& ctx, const IntRect& rect,
                          const StreetAttributeColors& colors) {
  if (!colors.Any() || !engine.IsOpen() || !(ctx.scale < kAttributeOverlayScale)) return;
  for (EntryFilterQuery query(engine, rect); query.IsValid(); query.Step()) {
    const MapObject& object = *query.Object();
    // Since 0 means off, pure black cannot be used as an attribute colour.
    if (colors.a != 0) {
      JunctionMarkers(engine, ctx, kJunctionGroup1, object, colors.a);
      JunctionMarkers(engine, ctx, kJunctionGroup2, object, colors.a);
    }
    if (colors.b != 0) JunctionMarkers(engine, ctx, kJunctionGroup3, object, colors.b);
    if (colors.c != 0) AttributeLine(ctx, object, kAttributeLineBitC, colors.c);
    if (colors.d != 0) AttributeLine(ctx, object, kAttributeLineBitD, colors.d);
    if (colors.e != 0) AttributeLine(ctx, object, kAttributeLineBitE, colors.e);
  }
}

void AttributeLine(DrawContext& ctx, const MapObject& object, uint32_t bit, COLORREF color) {
  if ((object.SourceId() & bit) == 0) return;
  const uint32_t count = object.PointCount();
  std::vector<POINT> points;
  points.reserve(count);
  for (uint32_t i = 0; i < count; ++i) points.push_back(ScreenPointOf(ctx, object.Point(i)));
  HPEN pen = CreatePen(PS_SOLID, kPenWidth, color);
  HGDIOBJ old_pen = SelectObject(ctx.dc, pen);
  Polyline(ctx.dc, points.data(), static_cast<int>(points.size()));
  // The old pen goes back first because GDI must not delete a pen that is still selected into a
  // dc.
  SelectObject(ctx.dc, old_pen);
  DeleteObject(pen);
}

void JunctionMarkers(MapRetrievalEngine& engine, DrawContext& ctx, const JunctionGroup& group, const MapObject& object,
                     COLORREF color) {
  const uint32_t word = object.SourceId();
  IntPoint junction;
  // The start bit is tested first, so an object with both bits set is queried at its start point
  // only.
  if (word & group.start) {
    junction = object.Point(0);
  } else if (word & group.end) {
    junction = object.Point(object.PointCount() - 1);
  } else {
    return;
  }
  // A point at 0 marks a missing coordinate.
  if (junction.x == 0 || junction.y == 0) return;
  // Pen and brush stay selected through the whole loop, because JunctionMarker draws with whatever
  // the dc holds.
  HPEN pen = CreatePen(PS_SOLID, kPenWidth, color);
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ old_pen = SelectObject(ctx.dc, pen);
  HGDIOBJ old_brush = SelectObject(ctx.dc, brush);
  for (EntryFilterQuery query(engine, IntRect{junction.x, junction.y, junction.x, junction.y}); query.IsValid();
       query.Step()) {
    const MapObject& other = *query.Object();
    const uint32_t w = other.SourceId();
    const uint32_t n = other.PointCount();
    // Both ends need a neighbouring point; with n = 1 the unsigned n - 2 would wrap to 4294967295.
    if (n < 2) continue;
    if (w & group.start) JunctionMarker(ctx, other.Point(1), other.Point(0));
    // The end point is passed second because the dot goes there: with n = 5 the line runs from
    // point 3 to point 4.
    if (w & group.end) JunctionMarker(ctx, other.Point(n - 2), other.Point(n - 1));
    if (w & group.other_start) JunctionMarker(ctx, other.Point(1), other.Point(0));
    if (w & group.other_end) JunctionMarker(ctx, other.Point(n - 2), other.Point(n - 1));
  }
  SelectObject(ctx.dc, old_brush);
  SelectObject(ctx.dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// Expects the caller's pen and brush in the dc. The dot is centred on q: at x = 100 its box runs
// from 94 to 106.
void JunctionMarker(DrawContext& ctx, const IntPoint& p, const IntPoint& q) {
  const POINT line[2] = {ScreenPointOf(ctx, p), ScreenPointOf(ctx, q)};
  Polyline(ctx.dc, line, 2);
  Ellipse(ctx.dc, line[1].x - kDotRadius, line[1].y - kDotRadius, line[1].x + kDotRadius, line[1].y + kDotRadius);
}
