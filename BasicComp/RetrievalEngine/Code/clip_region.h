// The clip region of an export selection: circles around route points and a corridor of a given width along the
// route's polyline, in float degrees. The clipped object queries, the region queries of the object-query family,
// the map compiler's region selection and the export's size estimate ask it whether an integer rectangle (an
// object's box or an index branch rectangle, in map units of 1e-5 degree) touches the region. The tests are
// conservative: they may say yes for a rectangle just outside, never no for one that touches.
#pragma once

#include <cstdint>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "foundation/int_geometry.h"

// A circle around a point: its centre and the box of the ellipse it makes in degrees (wider in longitude away
// from the equator).
struct ClipRect {
  float cx = 0.0f;
  float cy = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;

  // The circle of `radius_km` around (x, y) in degrees.
  static ClipRect Circle(float x, float y, float radius_km);
  // The point lies strictly inside the ellipse inscribed in the box.
  bool Contains(float px, float py) const;
  // The rectangle (map units) touches the ellipse.
  bool Intersects(const IntRect& rect) const;
};

// The corridor: a band of a half width in km along a polyline. Points are grouped by the cells of a 10 x 10 grid
// over their box, so that a long route is rejected group by group before segments are measured.
class ClipPolygonSet {
 public:
  // A group of consecutive points that stay in one grid cell, with the cell widened by the band's half widths.
  struct Group {
    DegreeRect box;
    uint32_t first = 0;
    uint32_t last = 0;
  };

  ClipPolygonSet() = default;
  ClipPolygonSet(std::vector<GeoPoint> points, float half_width_km);

  // Replaces the points; the band follows with the next SetWidth.
  void SetPoints(std::vector<GeoPoint> points);
  // Sets the half width and, with at least one point, computes the box, the half widths in degrees and the groups.
  void SetWidth(float half_width_km);
  void Clear();

  // The rectangle (map units) reaches into the band. False without points.
  bool Intersects(const IntRect& rect) const;

  const std::vector<GeoPoint>& Points() const { return m_points; }
  const std::vector<Group>& Groups() const { return m_groups; }
  const DegreeRect& Box() const { return m_box; }
  float HalfWidthKm() const { return m_half_width_km; }
  float HalfWidthLongitude() const { return m_h_lon; }
  float HalfWidthLatitude() const { return m_h_lat; }

 private:
  std::vector<GeoPoint> m_points;
  DegreeRect m_box;
  float m_half_width_km = 0.0f;
  float m_h_lat = 0.0f;
  float m_h_lon = 0.0f;
  float m_h = 0.0f;
  std::vector<Group> m_groups;
};

class ClipRegion {
 public:
  ClipRegion() = default;
  // The corridor along `route` of `half_width_km`, and no circles yet.
  ClipRegion(std::vector<GeoPoint> route, float half_width_km);

  void AddCircle(float x, float y, float radius_km) { m_entries.push_back(ClipRect::Circle(x, y, radius_km)); }
  void AddEntry(const ClipRect& entry) { m_entries.push_back(entry); }
  ClipPolygonSet& Corridor() { return m_corridor; }
  const ClipPolygonSet& Corridor() const { return m_corridor; }
  const std::vector<ClipRect>& Entries() const { return m_entries; }
  void Clear();
  // Neither circles nor corridor points: the region meets nothing.
  bool IsEmpty() const { return m_entries.empty() && m_corridor.Points().empty(); }

  // The corridor or one of the circles touches the rectangle (map units).
  bool Intersects(const IntRect& rect) const;

 private:
  std::vector<ClipRect> m_entries;
  ClipPolygonSet m_corridor;
};
