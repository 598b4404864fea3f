// The geodesic helpers of route access in one place: the great-circle distance and metric offsets of geo_point.h,
// and the flat (equirectangular) distance the route search and the link marks measure with, plus the metric box
// around a point that network rectangle walks use. Everything on the sphere of kEarthRadiusMetres.
#pragma once

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"

// Metres between two points on a plane tangent at a's latitude: dx = (b.x - a.x) in radians x cos(a.y) x R,
// dy = (b.y - a.y) in radians x R, the result sqrt(dx^2 + dy^2). The cosine is taken in double. Not symmetric away
// from the equator (the cosine is a's), which the search's stop tests accept: they compare distances from one
// fixed point.
double FlatDistance(GeoPoint a, GeoPoint b);

// The position queries' and the route cursor's flat distance from a to (x, y), in metres: dy = (y - a.y) x k x R,
// dx = cos(a.y x 0.017453292 computed in single precision) x (x - a.x) x k x R with k = kRadiansPerDegree and
// R = kEarthRadiusMetres, the differences taken in single precision, the rest in double; sqrt(dx^2 + dy^2). It
// differs from FlatDistance above only in the cosine's argument (rounded to single precision first), which moves
// results by parts in ten million; the nearest-element ties are decided with this one.
double FlatDistanceSingleCosine(GeoPoint a, float x, float y);

// The compass bearing in degrees of the direction from `from` to `to` on the plane of FlatDistance (longitude
// differences scaled by the cosine of from's latitude): clockwise from north, 0 north, 90 east, 180 south, 270
// west, always in [0, 360); 0 when the points coincide.
double FlatBearing(GeoPoint from, GeoPoint to);

// The box {x1, y1, x2, y2} from the point moved by (-half_side, -half_side) metres to the point moved by
// (half_side, half_side) metres, through GeoPoint::OffsetMetres.
DegreeRect MetricBox(GeoPoint centre, float half_side);
