// Measures on a polyline of float degree points (a street piece's or a route link's shape): the segment nearest to
// a point with its tie rule, the point's projection, the metres from the shape's start to it and on to the shape's
// end, and a map object's shape points. Position queries, route calculation and access, guidance, the onboard
// server and the drive tools all measure with these, so that a matched position, its route and its advice agree to
// the bit.
//
// Nearness is the single-precision squared plane distance in degrees (SquaredDistance) from the point to its
// projection onto a segment (NearestPointOnSegment); metres are great-circle metres (GreatCircleDistance) summed in
// double precision from the projection outwards. A shape of fewer than two points has no segment: indexes are 0,
// metres 0. A NaN distance never wins a comparison, so a NaN point keeps the first candidate.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

class MapObjectHandle;

// The end vertex d of the segment d - 1 .. d nearest to `point`. Vertex 0 is the first candidate, at its own
// distance; a segment at most as near as the best so far takes over, so a tie goes to the later segment (a point
// on a shared vertex belongs to the segment leaving it). 0 when nothing beats vertex 0, and for fewer than two
// points.
size_t NearestSegmentEnd(GeoPoint point, const std::vector<GeoPoint>& shape);

// The vertex the point has reached along the shape: NearestSegmentEnd d, then d - 1 when that vertex is at least as
// near to `point` as d (the earlier vertex wins a tie).
size_t NearestShapeVertex(GeoPoint point, const std::vector<GeoPoint>& shape);

// Metres along `shape` from its first point to the projection of `point` onto segment k - 1 .. k, with k the
// NearestShapeVertex but at least 1. A point nearer the start of its segment is measured on the segment before,
// which clamps its projection to the vertex between them.
double OffsetFromStart(GeoPoint point, const std::vector<GeoPoint>& shape);

// Metres from the same projection as OffsetFromStart on to the last point of `shape`. `segment_metres`, when it
// holds one entry per point, gives at i the great-circle length of segment i - 1 .. i (entry 0 unused), measured
// once by a caller that asks for the same shape again and again; other sizes are ignored.
double LengthToEnd(GeoPoint point, const std::vector<GeoPoint>& shape,
                   const std::vector<double>* segment_metres = nullptr);

// Metres along the whole of `shape`: the great-circle lengths of its segments in order, in double precision.
double PolylineLength(const std::vector<GeoPoint>& shape);

// The squared plane distance from `point` to the nearest point of any segment of `shape`, without vertex 0 as a
// candidate of its own; +infinity for fewer than two points. For choosing the nearest of several shapes.
float SquaredDistanceToShape(GeoPoint point, const std::vector<GeoPoint>& shape);

// The point of `shape` (two or more points) nearest to `point` by the single-precision flat distance
// (FlatDistanceSingleCosine) from vertex 0 on, the earlier candidate winning a tie, each segment's candidate taken
// as A + t (B - A) from its first point A; never an end vertex: a projection onto the first or the last vertex moves
// half a metre along its segment into the shape (to the segment's middle when it is shorter than a metre), since
// the nearest-element search could not tell which links meet there. `point` itself for an empty shape, the one
// point of a one-point shape.
GeoPoint ProjectOnPolyline(GeoPoint point, const std::vector<GeoPoint>& shape);

// Longitude/latitude pairs as points.
std::vector<GeoPoint> ToGeoPoints(const std::vector<std::pair<float, float>>& points);

// The object's shape points (empty when it has none or they cannot be read).
std::vector<GeoPoint> ShapePointsOf(const MapObjectHandle& object);
