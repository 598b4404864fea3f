/*
 * Measures how a route bends at a junction and turns the result into turn codes, direction words
 * and icon numbers. The main path is ClassifyTurnShapes: it orients two shapes, picks the segments
 * that meet, gets a signed angle from TurnAngle and passes it to ClassifySector, whose limits come
 * from ReadTurnSectors. DirectionIconFromTurns works on turn codes of the same kind, and the other
 * functions are independent helpers for angles, distances along a shape and line crossings. Angles
 * are in degrees, positive to the right, and no state is kept between calls.
 */
#include "handheld/guidance/turn_geometry.h"

#include <algorithm>
#include <cmath>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/vocabulary.h"

namespace guidance {

namespace {

// pi as 3.142857 in the bearings of TurnAngle.
constexpr double kBearingToDegrees = 57.27272987603318;
constexpr double kBearingToRadians = 0.017460316666666666;

// pi as 22/7 in TurnAngleBySlopes, each step in single precision.
float SlopeDegrees(double radians) { return static_cast<float>(radians) * 1260.0f * 0.045454547f; }
float SlopeRadians(float degrees) { return degrees * 22.0f * 0.0007936508f; }

// Rounding can push a quotient slightly past 1, where asin and acos give not-a-number, which must
// not reach the integer casts in BearingFromParts.
double Clamp1(double value) { return std::clamp(value, -1.0, 1.0); }

// Whole degrees counter-clockwise from east in (0, 360], from the truncated arcsine and arccosine of the segment.
int32_t BearingFromParts(double asin_value, double acos_value) {
  int32_t s = static_cast<int32_t>(std::trunc(asin_value * kBearingToDegrees));
  int32_t c = static_cast<int32_t>(std::trunc(acos_value * kBearingToDegrees));
  // The arcsine alone cannot tell east from west, so its reading is tested against the arccosine,
  // which fits either c or 360 - c. The tolerance of 3 absorbs the truncation, and 357 covers the
  // wrap at 360. Due east gives s = 0, candidate 360, c = 0 and is accepted.
  int32_t candidate = s > 0 ? s : s + 360;
  int32_t d1 = std::abs(candidate - c);
  int32_t d2 = std::abs(candidate - (360 - c));
  if (d1 <= 3 || d1 >= 357 || d2 <= 3 || d2 >= 357) return candidate;
  // The segment points west, so the arcsine is mirrored. North-west has s = 44 and c = 134: the
  // candidate 44 is 90 and 182 away from the two readings, and the result is 136.
  return 180 - s;
}

float Distance(GeoPoint a, GeoPoint b) { return GeoDistance(a.x, a.y, b.x, b.y); }

}  // namespace

TurnSectors ReadTurnSectors(const KeyedTable& general) {
  // The order must match TurnSectors::Sector, because the loop stores by position and
  // ClassifySector reads by enumerator.
  static constexpr std::u16string_view kNames[8] = {u"StraightAhead", u"SlightRight", u"ToTheRight", u"HardRight",
                                                    u"HardLeft",      u"ToTheLeft",   u"SlightLeft", u"Return"};
  TurnSectors sectors;
  for (int i = 0; i < 8; ++i) {
    sectors.min[i] = static_cast<float>(ParseInteger(Lookup(general, u"minAngle" + std::u16string(kNames[i]))));
    sectors.max[i] = static_cast<float>(ParseInteger(Lookup(general, u"maxAngle" + std::u16string(kNames[i]))));
  }
  return sectors;
}

// Returns the turn from p1-p2 into p3-p4 within -180..180. Bearings are truncated to whole
// degrees, so a change in the last digit can shift the result by a full degree; keep the mix of
// float and double as it is. `side` is written only for a nonzero angle.
float TurnAngle(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4, std::u16string& side) {
  // First bearing: double precision, the arccosine rounded to single.
  double dy1 = static_cast<double>(p2.y) - p1.y;
  double dx1 = (static_cast<double>(p2.x) - p1.x) * std::cos(p2.y * kBearingToRadians);
  double len1 = std::sqrt(dx1 * dx1 + dy1 * dy1);
  // Second bearing: the cosine of the far point's latitude; dx, length, arcsine and arccosine rounded to single.
  double dy2 = static_cast<double>(p4.y) - p3.y;
  float dx2 = static_cast<float>((static_cast<double>(p4.x) - p3.x) * std::cos(p4.y * kBearingToRadians));
  float len2 = static_cast<float>(std::sqrt(static_cast<double>(dx2) * dx2 + dy2 * dy2));
  // Written as negated comparisons so that a not-a-number length also ends here, before the
  // divisions.
  if (!(len1 > 0.0) || !(len2 > 0.0f)) return 0.0f;
  int32_t b1 = BearingFromParts(std::asin(Clamp1(dy1 / len1)), static_cast<float>(std::acos(Clamp1(dx1 / len1))));
  int32_t b2 = BearingFromParts(static_cast<float>(std::asin(Clamp1(dy2 / len2))),
                                static_cast<float>(std::acos(Clamp1(dx2 / len2))));
  float angle = static_cast<float>(b1 - b2);
  // The difference of two bearings can wrap past north-south. North then east is 89 - 360 = -271,
  // which becomes 89.
  if (angle > 180.0f) angle -= 360.0f;
  if (angle < -180.0f) angle += 360.0f;
  if (angle > 0.0f) side = words::kRight;
  if (angle < 0.0f) side = words::kLeft;
  return angle;
}

// Tests the sectors in a fixed order with both borders included, so on a shared border the earlier
// one wins. An angle in a gap between sectors gives kTurnNone and leaves `direction` as it was.
int32_t ClassifySector(float angle, const std::u16string& side, bool uturn_hint, const TurnSectors& sectors,
                       std::u16string& direction) {
  using S = TurnSectors;
  auto right = [&](S::Sector s) { return sectors.min[s] <= angle && angle <= sectors.max[s]; };
  // Left sectors are stored with min nearer to zero, for example min -20 and max -45, so the
  // comparison is reversed.
  auto left = [&](S::Sector s) { return sectors.max[s] <= angle && angle <= sectors.min[s]; };
  const std::u16string slight = std::u16string(words::kSlight) + side;
  const std::u16string hard = std::u16string(words::kHard) + side;
  if (right(S::kStraightAhead)) {
    direction = words::kStraightAhead;
    return kTurnStraightAhead;
  }
  if (right(S::kSlightRight)) {
    direction = slight;
    return kTurnSlightRight;
  }
  if (right(S::kToTheRight)) {
    direction = side;
    return kTurnRight;
  }
  if (right(S::kHardRight)) {
    // The hint matters only in the two hard sectors: 150 degrees in a 135..170 sector is HardRight
    // without it and UTurn with it.
    direction = uturn_hint ? std::u16string(words::kUTurn) : hard;
    return uturn_hint ? kTurnUTurn : kTurnHardRight;
  }
  if (left(S::kHardLeft)) {
    direction = uturn_hint ? std::u16string(words::kUTurn) : hard;
    return uturn_hint ? kTurnUTurn : kTurnHardLeft;
  }
  if (left(S::kToTheLeft)) {
    direction = side;
    return kTurnLeft;
  }
  if (left(S::kSlightLeft)) {
    direction = slight;
    return kTurnSlightLeft;
  }
  // The return sector spans the wrap at 180, so it is tested as two pieces: with min -170 and max
  // 170 it takes -180..-170 and 170..180.
  if ((-180.0f <= angle && angle <= sectors.min[S::kReturn]) || (sectors.max[S::kReturn] <= angle && angle <= 180.0f)) {
    direction = words::kUTurn;
    return kTurnUTurn;
  }
  return kTurnNone;
}

// With b_follows_a both shapes are read as stored; otherwise their direction is found from the end
// points they share. When a shape has no usable direction, the result is kTurnNone and `angle` and
// `direction` stay untouched.
int32_t ClassifyTurnShapes(const std::vector<GeoPoint>& a, const std::vector<GeoPoint>& b, bool b_follows_a,
                           const TurnSectors& sectors, float& angle, std::u16string& direction) {
  if (a.size() < 2 || b.size() < 2) return kTurnNone;
  bool a_forwards = true;  // a arrives at its last point
  bool b_forwards = true;  // b leaves from its first point
  if (!b_follows_a) {
    // The forward fit is tested first and needs no change; its empty branch keeps the later tests
    // from reversing shapes that already join. If no ends are equal, both are read forwards.
    if (a.back() == b.front()) {
    } else if (a.front() == b.back()) {
      a_forwards = false;
      b_forwards = false;
    } else if (a.front() == b.front()) {
      a_forwards = false;
    } else if (a.back() == b.back()) {
      b_forwards = false;
    }
  }
  // The arriving end and the nearest point before it that differs from it (repeated points carry no direction).
  const size_t na = a.size(), nb = b.size();
  GeoPoint p2 = a_forwards ? a[na - 1] : a[0];
  GeoPoint q1 = b_forwards ? b[0] : b[nb - 1];
  const GeoPoint* p1 = nullptr;
  for (size_t k = 1; k < na && p1 == nullptr; ++k) {
    const GeoPoint& candidate = a_forwards ? a[na - 1 - k] : a[k];
    if (candidate != p2) p1 = &candidate;
  }
  const GeoPoint* q2 = nullptr;
  for (size_t k = 1; k < nb && q2 == nullptr; ++k) {
    const GeoPoint& candidate = b_forwards ? b[k] : b[nb - 1 - k];
    if (candidate != q1) q2 = &candidate;
  }
  if (p1 == nullptr || q2 == nullptr) return kTurnNone;
  // Shifts b so that its start falls on a's end. With a ending at (0,1) and b running (5,5) to
  // (6,5), the leaving point becomes (1,1).
  GeoPoint moved = *q2 - (q1 - p2);
  std::u16string side;
  angle = TurnAngle(*p1, p2, p2, moved, side);
  bool uturn_hint = false;
  if (b_follows_a) {
    int32_t bearing_a = static_cast<int32_t>(FlatBearing(a[0], a[1]));
    int32_t bearing_b = static_cast<int32_t>(FlatBearing(b[0], b[1]));
    int32_t difference = std::abs(bearing_a - bearing_b);
    // First segments that run in roughly opposite directions, such as bearings 10 and 190, mark a
    // possible U-turn.
    uturn_hint = difference >= 160 && difference <= 200;
  }
  return ClassifySector(angle, side, uturn_hint, sectors, direction);
}

std::u16string GeneralDirection(float angle) {
  if (angle >= -5.0f && angle <= 5.0f) return std::u16string(words::kStraightAhead);
  if (angle < -5.0f) return std::u16string(words::kLeft);
  if (angle > 5.0f) return std::u16string(words::kRight);
  // Reached only by not-a-number, which fails every comparison above.
  return {};
}

int32_t TStreetSide(float angle, int32_t t_street_angle) {
  // Integer division comes first: 25 gives 12, so the right side is the open range 78..102 and 78
  // itself is outside.
  float half = static_cast<float>(t_street_angle / 2);
  if (90.0f - half < angle && angle < 90.0f + half) return 1;
  if (-90.0f - half < angle && angle < half - 90.0f) return -1;
  return 0;
}

// Walks from the chosen end until the summed length reaches the threshold and returns the shape
// point there, without interpolating. With segments of 30, 40 and 50 and threshold 60, the start
// gives index 2 (30 + 40) and the end gives index 1 (50 + 40). It moves at least one segment and
// stops at the opposite end.
bool PointAtThreshold(const std::vector<GeoPoint>& points, bool from_start, float threshold, GeoPoint& point) {
  const size_t n = points.size();
  if (n == 0) return false;
  if (n == 1) {
    point = points[0];
    return true;
  }
  if (from_start) {
    if (n == 2) {
      point = points[1];
      return true;
    }
    size_t i = 0;
    float d = Distance(points[0], points[1]);
    // The bound keeps points[i + 1] inside the shape after the increment.
    while (d < threshold && i < n - 2) {
      ++i;
      d += Distance(points[i], points[i + 1]);
    }
    point = points[i + 1];
    return true;
  }
  if (n == 2) {
    point = points[0];
    return true;
  }
  size_t j = n - 1;
  float d = Distance(points[n - 1], points[n - 2]);
  while (d < threshold && j > 1) {
    --j;
    d += Distance(points[j], points[j - 1]);
  }
  point = points[j - 1];
  return true;
}

// Answers 1 when a and c lie on the same side of the line through b at right angles to ab.
// Axis-parallel segments need no branch, since the infinite slopes still compare correctly.
int32_t SameSideOfNormal(GeoPoint a, GeoPoint b, GeoPoint c) {
  float s = -1.0f / ((b.y - a.y) / (b.x - a.x));
  float side_a = (a.y - b.y) - (a.x - b.x) * s;
  float side_c = (c.y - b.y) - (c.x - b.x) * s;
  return ((side_a >= 0.0f && side_c >= 0.0f) || (side_a < 0.0f && side_c < 0.0f)) ? 1 : 0;
}

void TurnAngleBySlopes(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4, bool flat, float& angle,
                       std::u16string& side) {
  float dy1 = p1.y - p2.y;
  float dy2 = p3.y - p4.y;
  float dx1 = p1.x - p2.x;
  float dx2 = p3.x - p4.x;
  if (!flat) {
    // Shrinks the east-west difference by the cosine of the latitude at the junction, so both axes
    // use the same scale.
    dx1 = static_cast<float>(static_cast<double>(dx1) * std::cos(static_cast<double>(SlopeRadians(p2.y))));
    dx2 = static_cast<float>(static_cast<double>(dx2) * std::cos(static_cast<double>(SlopeRadians(p3.y))));
  }
  float x;
  if (dx1 != 0.0f && dx2 != 0.0f) {
    float m1 = dy1 / dx1;
    float m2 = dy2 / dx2;
    // The tangent of the angle between two lines. Perpendicular slopes make the divisor zero, and
    // the infinite quotient still yields a quarter turn.
    x = SlopeDegrees(std::atan(static_cast<double>((m2 - m1) / (m1 * m2 + 1.0f))));
  } else {
    // A north-south segment has no slope: the angle between the two lines, folded into -90..90 degrees as the
    // arctangent of the slope difference would give it.
    double between = std::atan2(static_cast<double>(dy2), dx2) - std::atan2(static_cast<double>(dy1), dx1);
    constexpr double kPi = 3.14159265358979323846;
    while (between > kPi / 2) between -= kPi;
    while (between <= -kPi / 2) between += kPi;
    x = SlopeDegrees(between);
  }
  // Slopes ignore direction, so x is at most a quarter turn. If p4 lies back on p1's side of the
  // normal at p2, the turn is sharper and the supplement is taken: doubling back gives x = 0, then
  // 180.
  if (SameSideOfNormal(p1, p2, p4) == 1) x = static_cast<float>(180.0 - std::fabs(static_cast<double>(x)));
  float d = SlopeDegrees(std::atan2(static_cast<double>(dy1), dx1)) - SlopeDegrees(std::atan2(static_cast<double>(dy2), dx2));
  // The ranges beyond 180 handle the wrap: (0,0)-(1,1) then (1,1)-(2,1) gives about -135 - 180 =
  // -315, a right turn. With d at 0 or exactly 180 either way, `side` keeps the caller's value,
  // which then sets the sign below.
  if ((d > 0.0f && d < 180.0f) || d < -180.0f) side = words::kRight;
  else if ((d > -180.0f && d < 0.0f) || d > 180.0f) side = words::kLeft;
  angle = side == words::kRight ? std::fabs(x) : -std::fabs(x);
}

// Intersects the unbounded lines through a-b and c-d, so the point may lie outside both segments.
// Parallel lines count as meeting only when b equals c; otherwise the result is false and `point`
// is unchanged.
bool LineIntersection(GeoPoint a, GeoPoint b, GeoPoint c, GeoPoint d, GeoPoint& point) {
  float ab_dx = b.x - a.x;
  float cd_dx = c.x - d.x;
  if (ab_dx == 0.0f && cd_dx != 0.0f) {
    point = GeoPoint{b.x, (c.y - d.y) / cd_dx * (b.x - d.x) + d.y};
    return true;
  }
  if (cd_dx == 0.0f && ab_dx != 0.0f) {
    point = GeoPoint{c.x, (b.y - a.y) / ab_dx * (c.x - b.x) + b.y};
    return true;
  }
  if (ab_dx == 0.0f && cd_dx == 0.0f) {
    if (b != c) return false;
    point = b;
    return true;
  }
  float m1 = (b.y - a.y) / ab_dx;
  float m2 = (c.y - d.y) / cd_dx;
  if (m1 == m2) {
    if (b != c) return false;
    point = b;
    return true;
  }
  // Solves m1 * (x - b.x) + b.y = m2 * (x - c.x) + c.y. For (0,0)-(1,1) and (0,1)-(1,0) the slopes
  // are 1 and -1, so x = 1 / 2.
  float x = (m1 * b.x + (c.y - b.y) - m2 * c.x) / (m1 - m2);
  point = GeoPoint{x, (x - b.x) * m1 + b.y};
  return true;
}

// Picks an icon from the taken turn and the codes of the other branches. `one` demands a single
// other branch, while `several` accepts further branches besides its two. Combinations not listed
// fall back to the plain icon of the taken turn.
int32_t DirectionIconFromTurns(int32_t taken_code, const std::vector<int32_t>& other_codes) {
  auto one = [&](int32_t code) { return other_codes.size() == 1 && other_codes[0] == code; };
  auto several = [&](int32_t c1, int32_t c2) {
    if (other_codes.size() == 1) return false;
    return std::find(other_codes.begin(), other_codes.end(), c1) != other_codes.end() &&
           std::find(other_codes.begin(), other_codes.end(), c2) != other_codes.end();
  };
  switch (taken_code) {
    case kTurnStraightAhead:
      if (one(kTurnRight)) return 16;
      if (one(kTurnLeft)) return 17;
      if (one(kTurnSlightRight)) return 18;
      if (one(kTurnSlightLeft)) return 19;
      if (several(kTurnSlightLeft, kTurnSlightRight)) return 20;
      return 0;
    case kTurnSlightLeft:
      if (one(kTurnSlightRight)) return 8;
      if (one(kTurnStraightAhead)) return 12;
      if (one(kTurnRight)) return 10;
      if (several(kTurnStraightAhead, kTurnSlightRight)) return 14;
      return 1;
    case kTurnLeft: return 2;
    case kTurnSlightRight:
      if (one(kTurnSlightLeft)) return 9;
      if (one(kTurnStraightAhead)) return 13;
      if (one(kTurnLeft)) return 11;
      if (several(kTurnStraightAhead, kTurnSlightLeft)) return 15;
      return 3;
    case kTurnRight: return 4;
    case kTurnUTurn: return 5;
    case kTurnHardLeft: return 6;
    case kTurnHardRight: return 7;
    default: return -1;
  }
}

}  // namespace guidance
