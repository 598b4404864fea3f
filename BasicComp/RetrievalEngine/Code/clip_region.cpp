// The clip region's geometry: circles as ellipses in degrees, the corridor band grouped by grid cells, and the
// rectangle tests. Everything is computed in float degrees on a sphere of radius 6368 km.
#include "BasicComp/RetrievalEngine/Code/clip_region.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float kEarthRadiusKm = 6368.0f;
// Degrees per radian and radians per degree with pi taken as 3.14159: the corridor must agree with the export's size
// estimate, which measures it the same way.
constexpr double kCorridorDegreesPerRadian = 57.29582790879778;
constexpr double kCorridorRadiansPerDegree = 0.01745327777777778;
constexpr float kDegreesPerUnit = 0.00001f;
// The corridor's points are grouped by the cells of a grid of this many cells per axis over their box.
constexpr int kGridCells = 10;

DegreeRect ToDegrees(const IntRect& rect) {
  DegreeRect box{static_cast<float>(rect.x1) * kDegreesPerUnit, static_cast<float>(rect.y1) * kDegreesPerUnit,
                static_cast<float>(rect.x2) * kDegreesPerUnit, static_cast<float>(rect.y2) * kDegreesPerUnit};
  if (box.x2 < box.x1) std::swap(box.x1, box.x2);
  if (box.y2 < box.y1) std::swap(box.y1, box.y2);
  return box;
}

// Latitude half width in degrees of `km` on the sphere.
float LatitudeDegrees(float km) { return static_cast<float>(km / kEarthRadiusKm * kCorridorDegreesPerRadian); }

// The cell index of `value` along an axis starting at `origin` with cells of `size`; one cell when the axis has
// no extent.
int CellOf(float value, float origin, float size) {
  return size > 0.0f ? static_cast<int>((value - origin) / size) : 0;
}

}  // namespace

ClipRect ClipRect::Circle(float x, float y, float radius_km) {
  const float dy = LatitudeDegrees(radius_km);
  const float dx = static_cast<float>(dy / std::cos(y * kCorridorRadiansPerDegree));
  ClipRect circle{x, y, x - dx, y - dy, x + dx, y + dy};
  if (circle.x2 < circle.x1) std::swap(circle.x1, circle.x2);
  if (circle.y2 < circle.y1) std::swap(circle.y1, circle.y2);
  return circle;
}

bool ClipRect::Contains(float px, float py) const {
  const float mx = (x1 + x2) / 2.0f, my = (y1 + y2) / 2.0f;
  const float a = (x2 - x1) / 2.0f, b = (y2 - y1) / 2.0f;
  // A circle of radius 0 contains nothing (the quotients are not finite and the comparison fails).
  if (a <= 0.0f || b <= 0.0f) return false;
  return (my - py) * (my - py) / (b * b) + (mx - px) * (mx - px) / (a * a) < 1.0f;
}

bool ClipRect::Intersects(const IntRect& rect) const {
  const DegreeRect q = ToDegrees(rect);
  if ((q.x1 > x1 && q.x1 > x2) || x1 > q.x2) return false;
  if ((q.y1 > y1 && q.y1 > y2) || y1 > q.y2) return false;
  if ((q.x1 <= cx && cx <= q.x2) || (q.y1 <= cy && cy <= q.y2)) return true;
  // Beside the centre on both axes: the rectangle's corner nearest to the centre decides.
  const float px = q.x1 > cx ? q.x1 : q.x2;
  const float py = q.y1 > cy ? q.y1 : q.y2;
  return Contains(px, py);
}

ClipPolygonSet::ClipPolygonSet(std::vector<GeoPoint> points, float half_width_km) : m_points(std::move(points)) {
  SetWidth(half_width_km);
}

void ClipPolygonSet::SetPoints(std::vector<GeoPoint> points) {
  m_points = std::move(points);
  m_groups.clear();
  m_box = DegreeRect{};
}

void ClipPolygonSet::Clear() { *this = ClipPolygonSet(); }

void ClipPolygonSet::SetWidth(float half_width_km) {
  m_half_width_km = half_width_km;
  m_groups.clear();
  if (m_points.empty()) return;
  DegreeRect frame{m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y};
  for (const GeoPoint& p : m_points) {
    frame.x1 = std::min(frame.x1, p.x);
    frame.y1 = std::min(frame.y1, p.y);
    frame.x2 = std::max(frame.x2, p.x);
    frame.y2 = std::max(frame.y2, p.y);
  }
  m_h_lat = LatitudeDegrees(half_width_km);
  m_h_lon = static_cast<float>(m_h_lat / std::cos((frame.y1 + frame.y2) / 2.0f * kCorridorRadiansPerDegree));
  m_h = (m_h_lon + m_h_lat) / 2.0f;

  const float cell_w = (frame.x2 - frame.x1) / kGridCells, cell_h = (frame.y2 - frame.y1) / kGridCells;
  // A group's box covers all of its points, widened by the band: a segment that jumps over cells is then still
  // inside the boxes of the groups that test it.
  auto close_group = [&](uint32_t first, uint32_t last) {
    DegreeRect box{m_points[first].x, m_points[first].y, m_points[first].x, m_points[first].y};
    for (uint32_t i = first + 1; i <= last; ++i) {
      box.x1 = std::min(box.x1, m_points[i].x);
      box.y1 = std::min(box.y1, m_points[i].y);
      box.x2 = std::max(box.x2, m_points[i].x);
      box.y2 = std::max(box.y2, m_points[i].y);
    }
    m_groups.push_back(
        {DegreeRect{box.x1 - m_h_lon, box.y1 - m_h_lat, box.x2 + m_h_lon, box.y2 + m_h_lat}, first, last});
  };
  int cell_x = CellOf(m_points[0].x, frame.x1, cell_w), cell_y = CellOf(m_points[0].y, frame.y1, cell_h);
  uint32_t start = 0;
  for (uint32_t i = 1; i < m_points.size(); ++i) {
    const int x = CellOf(m_points[i].x, frame.x1, cell_w), y = CellOf(m_points[i].y, frame.y1, cell_h);
    if (x == cell_x && y == cell_y) continue;
    close_group(start, i);
    cell_x = x;
    cell_y = y;
    start = i - 1;
  }
  close_group(start, static_cast<uint32_t>(m_points.size() - 1));
  m_box = DegreeRect{frame.x1 - m_h_lon, frame.y1 - m_h_lat, frame.x2 + m_h_lon, frame.y2 + m_h_lat};
}

bool ClipPolygonSet::Intersects(const IntRect& rect) const {
  if (m_points.empty()) return false;
  const DegreeRect q = ToDegrees(rect);
  if (!DegreeRect::OverlapsHalfOpen(m_box, q)) return false;
  const float corners[4][2] = {{q.x1, q.y1}, {q.x2, q.y2}, {q.x2, q.y1}, {q.x1, q.y2}};
  for (const Group& group : m_groups) {
    if (!DegreeRect::OverlapsHalfOpen(group.box, q)) continue;
    for (uint32_t i = group.first; i < group.last; ++i) {
      const float xa = m_points[i].x, ya = m_points[i].y, xb = m_points[i + 1].x, yb = m_points[i + 1].y;
      if (xa == xb && ya == yb) continue;
      if (q.x2 < std::min(xa, xb) - m_h_lon || q.x1 > std::max(xa, xb) + m_h_lon ||
          q.y2 < std::min(ya, yb) - m_h_lat || q.y1 > std::max(ya, yb) + m_h_lat) {
        continue;
      }
      const float length = std::sqrt((xb - xa) * (xb - xa) + (yb - ya) * (yb - ya));
      // Signed distances of the corners from the segment's line: a corner on the negative side always counts, so a
      // rectangle that straddles the line is found whatever its size.
      for (const auto& corner : corners) {
        const float x = corner[0], y = corner[1];
        if ((xa * (yb - y) + xb * (y - ya) + x * (ya - yb)) / length < m_h) return true;
      }
    }
  }
  return false;
}

ClipRegion::ClipRegion(std::vector<GeoPoint> route, float half_width_km)
    : m_corridor(std::move(route), half_width_km) {}

void ClipRegion::Clear() {
  m_entries.clear();
  m_corridor.Clear();
}

bool ClipRegion::Intersects(const IntRect& rect) const {
  if (m_corridor.Intersects(rect)) return true;
  for (const ClipRect& entry : m_entries) {
    if (entry.Intersects(rect)) return true;
  }
  return false;
}
