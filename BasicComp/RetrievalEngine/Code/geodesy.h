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

// The box {x1, y1, x2, y2} from the point moved by (-half_side, -half_side) metres to the point moved by
// (half_side, half_side) metres, through GeoPoint::OffsetMetres.
DegreeRect MetricBox(GeoPoint centre, float half_side);
