// The map window's route layer: the route's segments built under the route lock (from the dispatch thread too),
// its legs and whole box shown, the blocked segments, the tour points, and the route drawn in a paint's overlay
// pass.
#include "handheld/mapviews/map_window.h"

#include <vector>

// ---- Route -------------------------------------------------------------------------------------------------------

void MapWindow::SetRoute(GeoPoint& destination, const std::vector<RouteResult>& routes) {
  // The output is zeroed before anything can fail, so every early return below hands the caller
  // (0, 0).
  destination = GeoPoint{0.0f, 0.0f};
  HWND window = nullptr;
  bool has_route = false;
  {
    CountedLockGuard guard(m_route_lock);
    if (!m_canvas_alive) return;
    // Read before the build changes m_route. A repaint is needed if a route was there or is there
    // now; replacing an empty route by an empty one needs none.
    const bool had_route = !m_route.segments.empty();
    std::vector<RouteCursorPtr> legs;
    legs.reserve(routes.size());
    for (const RouteResult& result : routes) legs.push_back(RouteHolder::GetRoute(result));
    // A failed build leaves here with no repaint and with m_destination unchanged.
    if (!BuildRouteGeometry(legs, m_engine.Get(), m_route)) return;
    has_route = !m_route.segments.empty();
    if (had_route || has_route) window = m_canvas_window;
    if (has_route) {
      // The start is the first point of the first segment and the destination the last point of
      // the last one. A segment without points gives a default point instead of reading an empty
      // vector.
      m_route_start = m_route.segments.front().points.empty() ? GeoPoint{} : m_route.segments.front().points.front();
      const RouteSegment& last = m_route.segments.back();
      destination = last.points.empty() ? GeoPoint{} : last.points.back();
    }
  }
  if (window != nullptr) InvalidateRect(window, nullptr, TRUE);
  if (has_route) {
    // Taken only after the route lock has been released, in keeping with the rule DrawRouteLayer
    // follows for these two locks.
    CountedLockGuard guard(m_position_lock);
    m_destination = destination;
  }
}

void MapWindow::ClearRoute() {
  HWND window = nullptr;
  {
    CountedLockGuard guard(m_route_lock);
    // The window is noted only if there is something to erase, and it is invalidated after the
    // lock is released.
    if (!m_route.segments.empty()) window = m_canvas_window;
    m_route.segments.clear();
    m_route.whole_box = FloatRect();
  }
  if (window != nullptr) InvalidateRect(window, nullptr, TRUE);
}

bool MapWindow::HasRoute() {
  CountedLockGuard guard(m_route_lock);
  return !m_route.segments.empty();
}

// Returns a copy made under the lock, so the caller can read it while another thread sets a new
// route.
RouteGeometry MapWindow::RouteCopy() {
  CountedLockGuard guard(m_route_lock);
  return m_route;
}

// With three legs, indexes 0 to 2 show a leg, 3 shows the whole route, and anything else, or a leg
// whose box is invalid, leaves the view alone.
void MapWindow::ShowRouteLeg(int32_t index) {
  FloatRect box;
  {
    CountedLockGuard guard(m_route_lock);
    const auto count = static_cast<int32_t>(m_route.leg_boxes.size());
    if (index >= 0 && index < count && m_route.leg_boxes[static_cast<size_t>(index)].IsValid()) {
      box = m_route.leg_boxes[static_cast<size_t>(index)];
    } else if (index == count) {
      box = m_route.whole_box;
    } else {
      return;
    }
  }
  if (m_canvas != nullptr && box.IsValid()) m_canvas->ShowArea(box.x1, box.y1, box.x2, box.y2);
}

void MapWindow::ShowWholeRoute() {
  FloatRect box;
  {
    CountedLockGuard guard(m_route_lock);
    if (m_route.segments.empty()) return;
    box = m_route.whole_box;
  }
  if (m_canvas != nullptr) m_canvas->ShowArea(box.x1, box.y1, box.x2, box.y2);
  RecordManualMove();
}

void MapWindow::ShowWholeRouteByButton() {
  FloatRect box;
  {
    CountedLockGuard guard(m_route_lock);
    box = m_route.whole_box;
  }
  // Here the box itself decides, not the segment list, and a refused press does not count as a
  // manual move.
  if (!box.IsValid() || m_canvas == nullptr) return;
  m_canvas->ShowArea(box.x1, box.y1, box.x2, box.y2);
  RecordManualMove();
}

void MapWindow::SetBlockedSegments(const std::vector<std::vector<GeoPoint>>& blocked) {
  {
    CountedLockGuard guard(m_route_lock);
    m_blocked = blocked;
  }
  if (HWND window = GetWindow(); window != nullptr) InvalidateRect(window, nullptr, TRUE);
}

void MapWindow::SetTourPoints(const std::vector<GeoPoint>& points) {
  m_tour_points = points;
  // The old index could lie beyond the end of the new list.
  m_tour_index = 0;
}

void MapWindow::NextTourPoint() {
  if (m_tour_points.empty()) return;
  // The index moves even when it lands on a separator; the view then stays where it is until the
  // next step.
  m_tour_index = StepTourPoint(m_tour_points, m_tour_index, true);
  const GeoPoint p = m_tour_points[static_cast<size_t>(m_tour_index)];
  if (!IsTourSeparator(p)) ShowPoint(p.x, p.y);
}

void MapWindow::PreviousTourPoint() {
  if (m_tour_points.empty()) return;
  m_tour_index = StepTourPoint(m_tour_points, m_tour_index, false);
  const GeoPoint p = m_tour_points[static_cast<size_t>(m_tour_index)];
  if (!IsTourSeparator(p)) ShowPoint(p.x, p.y);
}

void MapWindow::DrawRouteLayer(HDC dc) {
  RouteDrawView view;
  view.canvas = m_canvas;
  view.engine = m_engine.Get();
  view.route_width = m_settings.route_width;
  view.trim = m_navigation_mode;
  {
    // The vehicle is copied before the route lock is taken: the two locks are never held together.
    CountedLockGuard guard(m_position_lock);
    view.vehicle = m_marker.position;
  }
  // Held for the whole drawing, so SetRoute and ClearRoute cannot change the segments while they
  // are being read.
  CountedLockGuard guard(m_route_lock);
  m_geometry_loads += DrawRoute(dc, view, m_route);
}
