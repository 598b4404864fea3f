// The geodesic helpers in one place: the great-circle distance and metric offsets of geo_point.h, the flat
// (equirectangular) distance the route search, the link marks and the map matcher measure with, the metric box
// around a point that network rectangle walks use, and the haversine distance, great-circle stepping and plane
// geometry of the positioning, guidance and map views. Pure functions, callable from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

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

// The answer of SegmentDirection for a vertical segment: no direction.
constexpr double kNoDirection = 1.7976931348623157e308;
// The rounded pi the geodesic formulas were tuned with.
constexpr double kGeodesyPi = 3.14159265359;
// Half the earth's circumference GeoDistance measures with (its effective radius is this over kGeodesyPi, about
// 737 m less than kEarthRadiusMetres).
constexpr double kHalfCircumferenceMetres = 2.00016e7;

// The cosine of x (radians). Below 0.004 rad it is sqrt(1 - x^2), the sine taken as the angle itself, which keeps
// tiny angles exact; above, the signed cosine (also beyond 90 degrees, where sqrt(1 - sin^2 x) would lose the sign).
double CosFromSin(double x);
// Haversine distance in metres on the sphere of kHalfCircumferenceMetres / kGeodesyPi (so about 0.01 % less than
// GreatCircleDistance for the same points).
float GeoDistance(float lon1, float lat1, float lon2, float lat2);
// The point `metres` from P1 on the great circle towards P2 into `out`; answers 1. Equal points give P1 (the
// course is undefined there).
int PointTowards(float lon1, float lat1, float lon2, float lat2, double metres, GeoPoint* out);
// fmod(x, y), plus y when negative.
double PositiveMod(double x, double y);
// Sum of GeoDistance over consecutive points.
float PolylineLength(std::span<const GeoPoint> points);
// The point `metres` along the polyline into `out`; `out` is left as it was when the polyline is shorter or has
// fewer than two points. Answers 1.
int PointAlongPolyline(std::span<const GeoPoint> points, double metres, GeoPoint* out);
// Angle of the segment against the x axis in radians, in (-pi/2, pi/2) (the quadrant is not resolved); with
// `scale_longitude` the longitude difference is scaled by the cosine of the end's latitude. kNoDirection for a
// vertical segment.
double SegmentDirection(float lon1, float lat1, float lon2, float lat2, bool scale_longitude);
// P rotated by `angle` radians about C; with `scale_longitude` the x offset is first scaled by the cosine of P's
// latitude (and not scaled back).
GeoPoint RotatePoint(float px, float py, double angle, float cx, float cy, bool scale_longitude);
// Scale factors from degrees to rectangle units: |x2 - x1| / (lon2 - lon1) (times the cosine of the middle
// latitude with `scale_longitude`) and |y2 - y1| / (lat2 - lat1); 1.0 for an empty span.
void ViewScaleFactors(int x1, int y1, int x2, int y2, float lon1, float lat1, float lon2, float lat2, float* sx,
                      float* sy, bool scale_longitude);
bool PointInRect(int x1, int y1, int x2, int y2, int px, int py);
// The crossing of the line through (x1, y1), (x2, y2) with the line through (x3, y3), (x4, y4); false for parallel
// lines (two vertical ones included).
bool LineIntersection(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                      double* x, double* y);
// Sorts the x values and the y values ascending, each on its own: two opposite corners become the minimum and the
// maximum corner.
void SortCoordinates(std::span<GeoPoint> points);
// Text in the system code page (Windows-1252) to UTF-16 and back ('?' for what it cannot hold).
std::u16string WideFromMultiByte(std::string_view text);
std::string NarrowFromWide(std::u16string_view text);
