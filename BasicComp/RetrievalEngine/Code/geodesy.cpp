/*
 * Measures distances, bearings and positions between float degree points on a sphere, and adds
 * plane helpers for view scales, rotation, line crossings and text conversion. The flat distances
 * scale longitude by the cosine of the first point's latitude, so swapping the points can change
 * the result, while the haversine distance treats both alike. The polyline functions add up
 * haversine lengths, and the search along a polyline hands the metres left over to the
 * great-circle step. Nothing is kept between calls, so they can come in any order.
 */
#include "BasicComp/RetrievalEngine/Code/geodesy.h"

#include <algorithm>
#include <cmath>

#include "platform/kernel/codepage.h"

double FlatDistance(GeoPoint a, GeoPoint b) {
  // The differences are taken in double to keep the digits of close points. At latitude 60 the
  // cosine is 0.5, so one degree of longitude measures about 55.6 km instead of 111.1 km.
  const double dx = (static_cast<double>(b.x) - a.x) * kRadiansPerDegree * std::cos(a.y * kRadiansPerDegree) *
                    kEarthRadiusMetres;
  const double dy = (static_cast<double>(b.y) - a.y) * kRadiansPerDegree * kEarthRadiusMetres;
  return std::sqrt(dx * dx + dy * dy);
}

double FlatDistanceSingleCosine(GeoPoint a, float x, float y) {
  // The angle and the coordinate differences are rounded to single precision here, unlike in
  // FlatDistance, so the two can differ in their last digits and are not interchangeable where
  // results must match exactly.
  const float latitude_radians = a.y * kRadiansPerDegreeF;
  const double dy = static_cast<double>(y - a.y) * kRadiansPerDegree * kEarthRadiusMetres;
  const double dx = std::cos(static_cast<double>(latitude_radians)) * static_cast<double>(x - a.x) *
                    kRadiansPerDegree * kEarthRadiusMetres;
  return std::sqrt(dx * dx + dy * dy);
}

double FlatBearing(GeoPoint from, GeoPoint to) {
  const double dx = (static_cast<double>(to.x) - from.x) * std::cos(from.y * kRadiansPerDegree);
  const double dy = static_cast<double>(to.y) - from.y;
  if (dx == 0.0 && dy == 0.0) return 0.0;
  // East comes first in atan2, so the angle runs clockwise from north: due west gives -90 and
  // becomes 270.
  double degrees = std::atan2(dx, dy) * kDegreesPerRadian;
  if (degrees < 0.0) degrees += 360.0;
  // A tiny negative angle plus 360 rounds to 360 itself, which is north.
  return degrees >= 360.0 ? 0.0 : degrees;
}

// Both corners use the cosine at the centre's latitude, so the box reaches equally far east and
// west. A negative half_side would swap the low and high corners.
DegreeRect MetricBox(GeoPoint centre, float half_side) {
  const GeoPoint low = centre.OffsetMetres(-half_side, -half_side);
  const GeoPoint high = centre.OffsetMetres(half_side, half_side);
  return {low.x, low.y, high.x, high.y};
}

namespace {

constexpr double kMetresToNauticalMiles = 0.0005399568034557236;
// One nautical mile is one arc minute, pi / 10800 radians; with the factor above, 1852 metres
// become that angle.
constexpr double kNauticalMilesToRadians = kGeodesyPi * 9.259259259259259e-5;

// The haversine central angle between two points given in radians.
double CentralAngle(double lon1, double lat1, double lon2, double lat2) {
  // Sines of half the differences keep their digits for close points, where the cosine of the
  // angle would be almost 1.
  const double s_lon = std::sin((lon1 - lon2) / 2);
  const double s_lat = std::sin((lat1 - lat2) / 2);
  const double h = s_lon * s_lon * std::cos(lat2) * std::cos(lat1) + s_lat * s_lat;
  return 2 * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

}  // namespace

double CosFromSin(double x) {
  if (std::fabs(x) < 0.004) return std::sqrt(1 - x * x);
  return std::cos(x);
}

float GeoDistance(float lon1, float lat1, float lon2, float lat2) {
  const double c = CentralAngle(lon1 * kRadiansPerDegree, lat1 * kRadiansPerDegree, lon2 * kRadiansPerDegree,
                                lat2 * kRadiansPerDegree);
  // The angle's share of pi is the share of half the circumference: a quarter turn gives half of
  // it.
  return static_cast<float>(c / kGeodesyPi * kHalfCircumferenceMetres);
}

// Walks the given metres from the first point along the great circle through the second. The
// distance is not capped, so it can run past the second point. The return value is 1 on each path.
int PointTowards(float lon1, float lat1, float lon2, float lat2, double metres, GeoPoint* out) {
  if (out == nullptr) return 1;
  // Equal points define no course, so the start is the answer whatever the distance.
  if (lon1 == lon2 && lat1 == lat2) {
    *out = GeoPoint{lon1, lat1};
    return 1;
  }
  const double l1 = lon1 * kRadiansPerDegree;
  const double p1 = lat1 * kRadiansPerDegree;
  const double l2 = lon2 * kRadiansPerDegree;
  const double p2 = lat2 * kRadiansPerDegree;
  const double c = CentralAngle(l1, p1, l2, p2);
  const double denominator = std::cos(p1) * std::sin(c);
  // Rounding can push the cosine of the course a hair past 1; a pole as the start leaves no course at all.
  const double q = denominator != 0 ? std::acos(std::clamp((std::sin(p2) - std::cos(c) * std::sin(p1)) / denominator,
                                                           -1.0, 1.0))
                                    : 0.0;
  // The arccosine cannot tell east from west, so the longitude difference decides. The course
  // counts counterclockwise from north: from the equator due east q is pi/2 and the course 3 pi/2,
  // which makes d_lon negative, and subtracting it below moves the point east.
  const double course = std::sin(l2 - l1) >= 0 ? 2 * kGeodesyPi - q : q;
  const double delta = metres * kMetresToNauticalMiles * kNauticalMilesToRadians;
  const double phi = std::asin(
      std::clamp(std::cos(course) * std::sin(delta) * std::cos(p1) + std::cos(delta) * std::sin(p1), -1.0, 1.0));
  const double d_lon =
      std::atan2(std::cos(p1) * std::sin(delta) * std::sin(course), std::cos(delta) - std::sin(phi) * std::sin(p1));
  // Shifting by pi before and after the modulo wraps the longitude at the date line: 180.5 degrees
  // becomes -179.5.
  const double lambda = PositiveMod(l1 - d_lon + kGeodesyPi, 2 * kGeodesyPi) - kGeodesyPi;
  out->x = static_cast<float>(lambda / kGeodesyPi * 180);
  out->y = static_cast<float>(phi * 180 / kGeodesyPi);
  return 1;
}

double PositiveMod(double x, double y) {
  // fmod takes the sign of x, so -30 modulo 360 gives -30 and is lifted to 330. This holds for
  // positive y.
  const double r = std::fmod(x, y);
  return r < 0 ? r + y : r;
}

// Fewer than two points give 0.
float PolylineLength(std::span<const GeoPoint> points) {
  float length = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    length += GeoDistance(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
  }
  return length;
}

int PointAlongPolyline(std::span<const GeoPoint> points, double metres, GeoPoint* out) {
  if (out == nullptr) return 1;
  float sum = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const float length = GeoDistance(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    sum += length;
    if (sum >= metres) {
      // The metres walked before this segment are taken off: with segments of 100 and 50 and a
      // target of 120, the sum is 150 and the point lies 20 into the second.
      PointTowards(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, metres - (sum - length), out);
      return 1;
    }
  }
  // The polyline is shorter than the distance or has no segment; out keeps the value the caller
  // put there.
  return 1;
}

double SegmentDirection(float lon1, float lat1, float lon2, float lat2, bool scale_longitude) {
  const float dx = lon2 - lon1;
  const float dy = lat2 - lat1;
  // Vertical segments and equal points both end here, which also avoids dividing by zero.
  if (dx == 0) return kNoDirection;
  if (scale_longitude) return std::atan(dy / (dx * std::cos(lat2 * kRadiansPerDegree)));
  // The arctangent covers only -pi/2 to pi/2, so a segment and its reverse give the same angle.
  return std::atan(static_cast<double>(dy) / dx);
}

GeoPoint RotatePoint(float px, float py, double angle, float cx, float cy, bool scale_longitude) {
  const double dx = px - cx;
  const double dy = py - cy;
  const double k = scale_longitude ? std::cos(py * kRadiansPerDegree) : 1.0;
  // The angle is in radians and turns counterclockwise with y pointing up: unscaled, a point 1
  // right of the centre turned by pi/2 ends 1 above it.
  return GeoPoint{static_cast<float>(cx + dx * k * std::cos(angle) - dy * std::sin(angle)),
                  static_cast<float>(cy + dx * k * std::sin(angle) + dy * std::cos(angle))};
}

void ViewScaleFactors(int x1, int y1, int x2, int y2, float lon1, float lat1, float lon2, float lat2, float* sx,
                      float* sy, bool scale_longitude) {
  const float mid = (lat2 + lat1) * 0.5f * kRadiansPerDegreeF;
  float x_scale = 1.0f;
  if (lon2 != lon1) {
    // Pixels per degree: 800 pixels over 2 degrees give 400, and 200 with scaling at middle
    // latitude 60. The pixel extent is absolute but the degree extent keeps its sign, so reversed
    // corners give a negative factor.
    x_scale = static_cast<float>(std::abs(x2 - x1)) / (lon2 - lon1);
    if (scale_longitude) x_scale *= std::cos(mid);
  }
  const float y_scale = lat2 == lat1 ? 1.0f : static_cast<float>(std::abs(y2 - y1)) / (lat2 - lat1);
  if (sx != nullptr) *sx = x_scale;
  if (sy != nullptr) *sy = y_scale;
}

bool PointInRect(int x1, int y1, int x2, int y2, int px, int py) {
  // All four edges belong to the rectangle. The corners must come in ascending order, otherwise no
  // point is inside.
  return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

// Treats the pairs as endless lines, so the crossing may lie outside both segments. Vertical lines
// have no slope and get their own branches; when false is returned the outputs are untouched.
bool LineIntersection(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                      double* x, double* y) {
  const bool first_vertical = x2 == x1;
  const bool second_vertical = x3 == x4;
  if (first_vertical && second_vertical) return false;
  double rx = 0;
  double ry = 0;
  if (first_vertical) {
    const double m2 = (y3 - y4) / (x3 - x4);
    rx = x2;
    ry = m2 * (x2 - x4) + y4;
  } else if (second_vertical) {
    const double m1 = (y2 - y1) / (x2 - x1);
    rx = x3;
    ry = m1 * (x3 - x2) + y2;
  } else {
    const double m1 = (y2 - y1) / (x2 - x1);
    const double m2 = (y3 - y4) / (x3 - x4);
    if (m1 == m2) return false;
    // The lines through (0,0), (2,2) and (0,2), (2,0) have slopes 1 and -1: rx is (2 + 0 - 0) / 2
    // = 1, and ry is (1 - 2) * 1 + 2 = 1.
    rx = (m1 * x2 + (y3 - y2) - m2 * x3) / (m1 - m2);
    ry = (rx - x2) * m1 + y2;
  }
  if (x != nullptr) *x = rx;
  if (y != nullptr) *y = ry;
  return true;
}

// Sorts the x values and the y values separately, so points do not stay together: (3,1), (1,2)
// becomes (1,1), (3,2). Afterwards the first and last points are the corners of the bounding box.
void SortCoordinates(std::span<GeoPoint> points) {
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      if (points[i].x > points[j].x) std::swap(points[i].x, points[j].x);
    }
  }
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      if (points[i].y > points[j].y) std::swap(points[i].y, points[j].y);
    }
  }
}

// Narrow text is fixed to code page 1252, here and in the opposite direction below.
std::u16string WideFromMultiByte(std::string_view text) { return platform::Cp1252ToUtf16(text); }
std::string NarrowFromWide(std::u16string_view text) { return platform::Utf16ToCp1252(text); }
