// The route side of the map window: a calculated route kept as segments with bounding boxes (straight lines between
// item points until a segment is large enough on the screen to need its street's own geometry), the boxes that fit
// the map to the whole route or to one leg, and the drawing of the route, the blocked streets, the highlighted
// results and the flags into the canvas while it paints. The map window (map_window.h) owns the data and the locks;
// these functions work on what it hands them.
#pragma once

#include <cstdint>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "display/map_canvas.h"
#include "platform/gdi/gdi.h"
#include "routing/access/route_cursor.h"

// A box of float degrees. Made empty (x1 = y1 = 180, x2 = y2 = -180), it grows over the points it includes.
struct FloatRect {
  float x1 = 180.0f;
  float y1 = 180.0f;
  float x2 = -180.0f;
  float y2 = -180.0f;

  static FloatRect Around(GeoPoint p) { return FloatRect{p.x, p.y, p.x, p.y}; }
  // Written as compares that leave a NaN coordinate out of the box.
  void Include(GeoPoint p) {
    if (!(x1 < p.x)) x1 = p.x;
    if (!(x2 > p.x)) x2 = p.x;
    if (!(y1 < p.y)) y1 = p.y;
    if (!(y2 > p.y)) y2 = p.y;
  }
  void Include(const FloatRect& box) {
    Include(GeoPoint{box.x1, box.y1});
    Include(GeoPoint{box.x2, box.y2});
  }
  void Inflate(float dx, float dy) {
    x1 -= dx;
    x2 += dx;
    y1 -= dy;
    y2 += dy;
  }
  // Widened by `fraction` of its own width and height on every side.
  void Widen(float fraction) { Inflate(fraction * (x2 - x1), fraction * (y2 - y1)); }
  bool IsValid() const { return x2 > x1 && y2 > y1; }
  bool Overlaps(const FloatRect& other) const {
    return x1 <= other.x2 && other.x1 <= x2 && y1 <= other.y2 && other.y1 <= y2;
  }
  bool Contains(GeoPoint p) const { return x1 <= p.x && p.x <= x2 && y1 <= p.y && p.y <= y2; }
};

// One piece of the drawn route.
struct RouteSegment {
  // The element id of a segment that is still a straight line standing for that element's geometry.
  static constexpr uint32_t kNoElement = 0xFFFFFFFFu;

  FloatRect box;
  std::vector<GeoPoint> points;
  uint32_t element_id = kNoElement;
};

// A whole route as the map window keeps it.
struct RouteGeometry {
  std::vector<RouteSegment> segments;
  FloatRect whole_box;
  std::vector<FloatRect> leg_boxes;
};

// Builds the segments of the legs (cursors on their first items) into `geometry`: the first and last item of each
// leg on their shapes, the items between as straight lines from start point to start point. The whole-route box
// and leg boxes are rebuilt only with an engine (null: only the segments are cleared). False when a leg has no
// valid cursor: the legs before it stay. On success the boxes are widened by a tenth.
bool BuildRouteGeometry(const std::vector<RouteCursorPtr>& legs, RetrievalEngine::IRetrievalEngine* engine,
                        RouteGeometry& geometry);

// Replaces a straight segment's points by its element's own geometry, in the segment's direction, and grows the
// whole-route box over it. False (segment unchanged) when the engine has no object for the element.
bool LoadSegmentGeometry(RetrievalEngine::IRetrievalEngine* engine, RouteSegment& segment, FloatRect& whole_box);

// The pen width of the route's first pass: trunc(4 / scale + 0.5) x route width, at least `minimum_factor` x route
// width (2 for the route, 2.5 for blocked streets). 0 for a scale that is not positive.
int RoutePenWidth(double scale, int route_width, double minimum_factor);

// What a route drawing reads of the canvas and the vehicle.
struct RouteDrawView {
  const MapCanvas* canvas = nullptr;
  RetrievalEngine::IRetrievalEngine* engine = nullptr;
  int route_width = 8;
  // Cut the route at the vehicle (the navigation screen).
  bool trim = false;
  GeoPoint vehicle;
};

// Draws the route with the DC's pen as polylines of screen points; loads the geometry of segments that are wider or
// taller on the screen than the route width. Returns the number of geometry loads.
int DrawRoute(HDC dc, const RouteDrawView& view, RouteGeometry& geometry);

// Draws `points` as one polyline through a buffer of 2048 screen points (equal neighbours dropped).
void DrawMarkLine(HDC dc, const MapCanvas& canvas, const std::vector<GeoPoint>& points);

// The blocked streets: each line with a point inside the visible box, as one polyline of its screen points.
void DrawBlockedSegments(HDC dc, const MapCanvas& canvas, const std::vector<std::vector<GeoPoint>>& blocked);

// The index a step to the next (forward) or previous tour point stops on: one on unless at the end, and on again
// over a separator (-1, -1). The caller shows the point there unless it is a separator (a walk that stopped at an
// end of the list). `current` unchanged for an empty list.
int StepTourPoint(const std::vector<GeoPoint>& points, int current, bool forward);
inline bool IsTourSeparator(GeoPoint p) { return p.x == -1.0f && p.y == -1.0f; }
