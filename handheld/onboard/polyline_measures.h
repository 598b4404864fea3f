// Measures along a street piece's polyline from a matched point: how far to its last or back to its first point.
// Points are longitude/latitude degrees; distances are great-circle metres; comparisons use squared degree
// distances.
#pragma once

#include <cstddef>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

class MapObjectHandle;

namespace server {

// The object's shape points in degrees (empty when it has none).
std::vector<GeoPoint> ShapePointsOf(const MapObjectHandle& object);
// The vertex nearest to the point's projection: the segment i - 1 .. i nearest to the point (a later segment wins
// a tie), then that segment's nearer end (its first end on a tie). 0 with fewer than two points.
size_t PolylineNearestVertex(GeoPoint point, const std::vector<GeoPoint>& points);
// From the projection of the point onto segment k - 1 .. k (k the nearest vertex, at least 1) on to the last
// point.
double PolylineLengthFromPoint(GeoPoint point, const std::vector<GeoPoint>& points);
// From the same projection back to the first point.
double PolylineLengthToPoint(GeoPoint point, const std::vector<GeoPoint>& points);

}  // namespace server
