// QuerySpec: one name-grouped query of the engine (a rectangle with its filter text and what the rectangle was made
// from: area ids, place name, radius, polyline, a copy of the query options), with the rules that turn degrees,
// points with a radius and polylines with a width into query rectangles. The engine's queries build requests, the
// geometry result sets and the filtered object query read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "foundation/int_geometry.h"

struct QuerySpec {
  // Map units (1e-5 degree); the searches normalise it.
  IntRect rect;
  // Only the name-list result set reads it: names that begin with it (or contain it) are kept. In the engine's text
  // form (UTF-16 on the handheld); compared with the map's names after MapText.
  EngineString filter;
  // QueryInArea: the area and the ids listed under it, ascending (unsigned), duplicates kept.
  std::vector<uint32_t> area_ids;
  // QueryInNamedPlace: the place name, compared with the postal codes of the hits (engine's text form).
  EngineString place;
  // QueryAroundPoint: hits farther than `distance` metres from the rectangle's centre are dropped.
  bool radius = false;
  // Metres: the radius of QueryAroundPoint, the width of QueryAlongPolyline; 0 otherwise.
  int32_t distance = 0;
  // QueryAlongPolyline: the points of the polyline in degrees.
  std::vector<GeoPoint> polyline;
  QueryOptions options;
};

// Degrees to map units: the product with 100000 taken in double precision (a float product rounds 13.4 up to
// 1340000 where the double one keeps 1339999), truncated toward zero, clamped to the 32-bit range (NaN gives 0).
int32_t StoredValue(float degrees);
IntRect StoredRect(float x1, float y1, float x2, float y2);

// The box of `distance` metres around `centre`, in degrees: the latitude widened by distance x 8.998239e-6, the
// longitude by the metric offset at the centre's latitude (GeoPoint::OffsetMetres). Converted to map units.
IntRect AroundPointRect(GeoPoint centre, int32_t distance);

// The box of `points` widened by `distance` metres on every side, in map units: the latitude as around a point, the
// longitude by the offset at the box's latitude farthest from the equator (where a metre spans the most longitude),
// so that every point of the box is covered whichever way the polyline runs. Empty points give an empty IntRect.
IntRect WidenedBox(const std::vector<GeoPoint>& points, int32_t distance);

// The points of a polyline source: every point of the first part, every point but the first of each later part
// (a later part starts where the previous one ended).
std::vector<GeoPoint> CollectPolyline(PolylineSource& source);

// A polyline given as a list of parts of points (degrees): for callers that hold the points (tools, tests).
class PointListPolyline final : public PolylineSource {
 public:
  explicit PointListPolyline(std::vector<std::vector<GeoPoint>> parts) : m_parts(std::move(parts)) {}
  PolylinePartsPtr EnumerateParts() override;

 private:
  std::vector<std::vector<GeoPoint>> m_parts;
};
