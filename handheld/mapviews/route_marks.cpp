// The route's segments and boxes, and the drawing of the route and the marks.
#include "handheld/mapviews/route_marks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Polylines are flushed at these sizes: the route's buffer is checked once per segment, the marks' per point.
constexpr size_t kRouteFlushPoints = 511;
constexpr size_t kMarkBufferPoints = 2048;

// A start point without coordinates carries the largest float as its longitude.
bool HasNoCoordinates(GeoPoint p) {
  // The whole bit pattern is compared, so only that exact float counts, and the latitude is not
  // looked at.
  uint32_t bits = 0;
  std::memcpy(&bits, &p.x, sizeof(bits));
  return bits == 0x7F7FFFFFu;
}

// Points and box grow together because DrawRoute culls by the box alone. Points already in the
// segment stay in front.
void GrowOver(RouteSegment& segment, const std::vector<GeoPoint>& shape) {
  for (const GeoPoint& p : shape) {
    segment.points.push_back(p);
    segment.box.Include(p);
  }
}

// Only a repeat of the last pixel is dropped; a line that returns to an earlier pixel keeps it.
void AppendScreenPoint(std::vector<POINT>& buffer, POINT p) {
  if (!buffer.empty() && buffer.back().x == p.x && buffer.back().y == p.y) return;
  buffer.push_back(p);
}

// A lone point draws nothing but is still cleared, so a caller that continues the line must save
// the last point first.
void Flush(HDC dc, std::vector<POINT>& buffer) {
  if (buffer.size() >= 2) Polyline(dc, buffer.data(), static_cast<int>(buffer.size()));
  buffer.clear();
}

// The corners are put in ascending order because Overlaps and the compares in DrawBlockedSegments
// need x1 <= x2 and y1 <= y2.
FloatRect VisibleBox(const MapCanvas& canvas) {
  const DegreeRect box = canvas.GetVisibleBox();
  return FloatRect{std::min(box.x1, box.x2), std::min(box.y1, box.y2), std::max(box.x1, box.x2),
                   std::max(box.y1, box.y2)};
}

// Squared distance from p to the segment a-b in integer screen space (64-bit, so far-off points do not overflow).
double SquaredDistanceToEdge(POINT p, POINT a, POINT b, POINT& nearest) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double length = dx * dx + dy * dy;
  double t = 0.0;
  // The clamp keeps the foot on the edge, and an edge of zero length keeps t = 0, its point a. For
  // p (4,3) and the edge (0,0)-(10,0), t = 40 / 100 = 0.4, nearest is (4,0) and the result is 9.
  if (length > 0.0) t = std::clamp(((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / length, 0.0, 1.0);
  nearest = POINT{static_cast<LONG>(std::lround(a.x + t * dx)), static_cast<LONG>(std::lround(a.y + t * dy))};
  const double ex = double(p.x) - nearest.x, ey = double(p.y) - nearest.y;
  return ex * ex + ey * ey;
}

// Drops the buffered route behind the vehicle: the polyline starts at the vehicle's point projected on it.
void CutAtVehicle(std::vector<POINT>& buffer, POINT vehicle) {
  if (buffer.size() < 2) return;
  size_t best_edge = 0;
  POINT best_point = buffer[0];
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i + 1 < buffer.size(); ++i) {
    POINT nearest{};
    const double d = SquaredDistanceToEdge(vehicle, buffer[i], buffer[i + 1], nearest);
    // The strict compare keeps the earliest edge when several are equally near.
    if (d < best) {
      best = d;
      best_edge = i;
      best_point = nearest;
    }
  }
  std::vector<POINT> rest;
  rest.reserve(buffer.size() - best_edge);
  rest.push_back(best_point);
  // Starts at the end of the chosen edge; if the projected point fell on that end, it is not
  // stored twice. With (0,0), (10,0), (10,10) and the vehicle at (4,3), edge 0 wins with 9 against
  // 36, leaving (4,0), (10,0), (10,10).
  for (size_t i = best_edge + 1; i < buffer.size(); ++i) AppendScreenPoint(rest, buffer[i]);
  buffer = std::move(rest);
}

}  // namespace

bool LoadSegmentGeometry(RetrievalEngine::IRetrievalEngine* engine, RouteSegment& segment, FloatRect& whole_box) {
  // The segment must still hold its start point, since the direction is judged from it. A segment
  // already loaded has no element id and returns here.
  if (engine == nullptr || segment.element_id == RouteSegment::kNoElement || segment.points.empty()) return false;
  MapObjectHandlePtr object = engine->GetObjectByKey(static_cast<int32_t>(segment.element_id));
  if (!object) return false;
  std::vector<std::pair<float, float>> shape;
  if (!object->ShapePoints(shape) || shape.empty()) return false;
  const DegreeRect bounds = object->BoundsDegrees();
  segment.box = FloatRect{bounds.x1, bounds.y1, bounds.x2, bounds.y2};
  whole_box.Include(segment.box);
  const GeoPoint s = segment.points.front();
  const GeoPoint f{shape.front().first, shape.front().second};
  const GeoPoint l{shape.back().first, shape.back().second};
  // The shape's end nearer to the segment's start, by the sum of the x and y differences, becomes
  // its front; a tie keeps the stored order.
  const bool forward = std::fabs(f.x - s.x) + std::fabs(f.y - s.y) <= std::fabs(l.x - s.x) + std::fabs(l.y - s.y);
  if (!forward) std::reverse(shape.begin(), shape.end());
  segment.points.clear();
  for (const auto& [x, y] : shape) segment.points.push_back(GeoPoint{x, y});
  // Marks the geometry as loaded, so later paints use these points without asking the engine
  // again.
  segment.element_id = RouteSegment::kNoElement;
  return true;
}

bool BuildRouteGeometry(const std::vector<RouteCursorPtr>& legs, RetrievalEngine::IRetrievalEngine* engine,
                        RouteGeometry& geometry) {
  geometry.segments.clear();
  if (engine == nullptr) return true;
  geometry.whole_box = FloatRect();
  geometry.leg_boxes.clear();
  std::vector<GeoPoint> shape;
  shape.reserve(1024);
  for (const RouteCursorPtr& leg : legs) {
    // Leaves before the widening below, so the boxes of the legs already built keep their exact
    // size.
    if (!leg || !leg->IsValid()) return false;
    RouteCursor& cursor = *leg;
    FloatRect leg_box;
    GeoPoint p = cursor.Current().start;
    RouteSegment first;
    first.box = FloatRect::Around(p);
    first.points.push_back(p);
    shape.clear();
    cursor.GetLinkShape(cursor.Current(), shape);
    GrowOver(first, shape);
    leg_box.Include(first.box);
    geometry.whole_box.Include(first.box);
    geometry.segments.push_back(std::move(first));
    // The walk moves the caller's own cursor and leaves it past its last item; another build needs
    // it back on the first one.
    cursor.Next();
    // The straight pieces run from item start to item start; the first one starts where the second item does.
    if (cursor.IsValid() && !HasNoCoordinates(cursor.Current().start)) p = cursor.Current().start;
    while (cursor.IsValid()) {
      RouteSegment segment;
      segment.element_id = static_cast<uint32_t>(cursor.Current().link_id);
      // Copied before Next, because only the step shows whether this item was the last, and its
      // shape is still needed then.
      const RouteItem item = cursor.Current();
      cursor.Next();
      if (!cursor.IsValid()) {
        // The last item: on its own shape.
        segment.element_id = RouteSegment::kNoElement;
        segment.box = FloatRect::Around(p);
        shape.clear();
        cursor.GetLinkShape(item, shape);
        GrowOver(segment, shape);
        leg_box.Include(segment.box);
        geometry.whole_box.Include(segment.box);
        geometry.segments.push_back(std::move(segment));
        break;
      }
      GeoPoint q = cursor.Current().start;
      segment.points = {p, q};
      segment.box = FloatRect::Around(p);
      // Without an end point no straight line can be made, so the element's geometry is loaded at
      // once and its last point becomes the end. If that fails, the piece stays a single point and
      // the next one starts at the same p.
      if (HasNoCoordinates(q)) {
        segment.box = FloatRect::Around(p);
        segment.points = {p};
        if (LoadSegmentGeometry(engine, segment, geometry.whole_box) && !segment.points.empty()) {
          q = segment.points.back();
        } else {
          q = p;
        }
      } else {
        segment.box.Include(q);
      }
      leg_box.Include(segment.box);
      geometry.whole_box.Include(segment.box);
      geometry.segments.push_back(std::move(segment));
      p = q;
    }
    geometry.leg_boxes.push_back(leg_box);
  }
  // A box that never grew has a width of -360, which Widen would turn into a still more inverted
  // box. A box from 10 to 12 becomes 9.8 to 12.2.
  if (!geometry.segments.empty()) {
    geometry.whole_box.Widen(0.1f);
    for (FloatRect& box : geometry.leg_boxes) box.Widen(0.1f);
  }
  return true;
}

int RoutePenWidth(double scale, int route_width, double minimum_factor) {
  // Written as a negated compare so that a NaN scale also gives 0.
  if (!(scale > 0.0)) return 0;
  // With route width 8 and factor 2, scale 0.8 gives 5 steps and a width of 40; scale 4 gives 1
  // step, so 8, which the minimum raises to 16.
  const double steps = std::trunc(4.0 / scale + 0.5);
  // A tiny scale would ask for a pen wider than any screen; the bound keeps the GDI call sane.
  const double width = std::min(std::max(steps * route_width, minimum_factor * route_width), 4096.0);
  return static_cast<int>(width);
}

// Painting can change `geometry`: loaded segments keep their new points and box, so the caller's
// lock must cover the whole call.
int DrawRoute(HDC dc, const RouteDrawView& view, RouteGeometry& geometry) {
  if (view.canvas == nullptr || geometry.segments.empty()) return 0;
  const MapCanvas& canvas = *view.canvas;
  if (!(canvas.GetScale() > 0.0)) return 0;  // no projection: nothing of the route can be placed
  bool trim = view.trim;
  const FloatRect visible = VisibleBox(canvas);
  // With both ends of the route in view, the box test is skipped and every segment is drawn.
  const bool fast = geometry.segments.front().box.Overlaps(visible) && geometry.segments.back().box.Overlaps(visible);
  int loads = 0;
  std::vector<POINT> buffer;
  buffer.reserve(kRouteFlushPoints + 64);
  bool run_open = false;
  for (RouteSegment& segment : geometry.segments) {
    if (!fast && !segment.box.Overlaps(visible)) {
      // Ending the polyline here keeps the next visible run from being joined to this one by a
      // line across the skipped segments.
      if (run_open && !trim && buffer.size() >= 2) Flush(dc, buffer);
      run_open = false;
      continue;
    }
    run_open = true;
    // Measured through the projection: the visible box is clamped to the map's area, so at an overview its size
    // in degrees no longer matches the window's pixels.
    const POINT low = canvas.WorldToScreen(GeoPoint{segment.box.x1, segment.box.y1});
    const POINT high = canvas.WorldToScreen(GeoPoint{segment.box.x2, segment.box.y2});
    const bool detailed = std::abs(int64_t{high.x} - low.x) > view.route_width ||
                          std::abs(int64_t{high.y} - low.y) > view.route_width;
    if (detailed && segment.element_id != RouteSegment::kNoElement) {
      // Counts attempts: a failed load leaves the element id in place, so the straight line is
      // drawn and the next paint tries again.
      ++loads;
      LoadSegmentGeometry(view.engine, segment, geometry.whole_box);
    }
    if (detailed) {
      for (const GeoPoint& p : segment.points) AppendScreenPoint(buffer, canvas.WorldToScreen(p));
    } else if (!segment.points.empty()) {
      AppendScreenPoint(buffer, canvas.WorldToScreen(segment.points.front()));
      AppendScreenPoint(buffer, canvas.WorldToScreen(segment.points.back()));
    }
    // The first drawn segment whose box holds the vehicle triggers the cut, which searches the
    // whole buffer and not just this segment. Clearing `trim` limits it to one cut per drawing.
    if (trim && segment.box.Contains(view.vehicle)) {
      CutAtVehicle(buffer, canvas.WorldToScreen(view.vehicle));
      trim = false;
      continue;
    }
    if (buffer.size() >= kRouteFlushPoints) {
      const POINT last = buffer.back();
      Flush(dc, buffer);
      buffer.push_back(last);  // the next run continues the line
    }
  }
  if (buffer.size() > 1) Flush(dc, buffer);
  return loads;
}

void DrawMarkLine(HDC dc, const MapCanvas& canvas, const std::vector<GeoPoint>& points) {
  std::vector<POINT> buffer;
  buffer.reserve(std::min(points.size(), kMarkBufferPoints));
  for (const GeoPoint& p : points) {
    AppendScreenPoint(buffer, canvas.WorldToScreen(p));
    // The last point opens the next polyline, so no gap appears: 3000 distinct pixels are drawn as
    // 2048 and then 953 points.
    if (buffer.size() >= kMarkBufferPoints) {
      const POINT last = buffer.back();
      Flush(dc, buffer);
      buffer.push_back(last);
    }
  }
  Flush(dc, buffer);
}

void DrawBlockedSegments(HDC dc, const MapCanvas& canvas, const std::vector<std::vector<GeoPoint>>& blocked) {
  const FloatRect visible = VisibleBox(canvas);
  for (const std::vector<GeoPoint>& line : blocked) {
    const bool shown = std::any_of(line.begin(), line.end(), [&](GeoPoint p) {
      // The upper bounds are exclusive, so a point exactly on x2 or y2 does not count as inside.
      return visible.x1 <= p.x && p.x < visible.x2 && visible.y1 <= p.y && p.y < visible.y2;
    });
    if (shown) DrawMarkLine(dc, canvas, line);
  }
}

int StepTourPoint(const std::vector<GeoPoint>& points, int current, bool forward) {
  const int count = static_cast<int>(points.size());
  if (count == 0) return current;
  // An index outside the list is brought to its nearest end before the step, so -1 going forward
  // in a list of three ordinary points stops on 1.
  int index = std::clamp(current, 0, count - 1);
  // Steps before it tests, so a start on a separator still moves. From 0 in (point, separator,
  // point), forward passes 1 and stops on 2.
  do {
    if (forward ? index + 1 >= count : index <= 0) break;
    index += forward ? 1 : -1;
  } while (IsTourSeparator(points[static_cast<size_t>(index)]));
  return index;
}
