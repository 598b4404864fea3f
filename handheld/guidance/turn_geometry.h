// The geometry of a turn at a junction: the angle through which the driver turns from an arriving segment into a
// leaving one, the direction word and turn code the angle sectors of General.properties give it, and the small
// helpers built on it (a point at a set distance along a shape, the slope form of the angle, the same-side test,
// the intersection of two lines, the icon of a junction from the turn codes of its streets).
//
// Angles are single-precision degrees in (-180, 180]: 0 straight on, positive to the right. Points are (longitude,
// latitude) in degrees. The angle is measured through whole-degree bearings with pi taken as 3.142857, so that
// the sectors configured for the guidance data keep their meaning; the numeric steps are kept exactly as the
// configured data was tuned against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "handheld/guidance/guidance_files.h"

namespace guidance {

// The turn codes of ClassifyTurn.
enum TurnCode : int32_t {
  kTurnNone = -1,
  kTurnLeft = 0,
  kTurnRight = 1,
  kTurnStraightAhead = 2,
  kTurnSlightLeft = 3,
  kTurnHardLeft = 4,
  kTurnSlightRight = 5,
  kTurnHardRight = 6,
  kTurnUTurn = 7,
};

// The eight direction sectors, each a minimum and a maximum angle. Right sectors run min..max; left sectors are
// negative with the bound nearer 0 as the minimum (max..min); Return is the two outer ranges -180..min, max..180.
struct TurnSectors {
  enum Sector { kStraightAhead, kSlightRight, kToTheRight, kHardRight, kHardLeft, kToTheLeft, kSlightLeft, kReturn };
  float min[8] = {};
  float max[8] = {};
};

// The sectors from the General settings ("minAngleStraightAhead" ...); a missing key is 0.
TurnSectors ReadTurnSectors(const KeyedTable& general);

// The angle between the arriving segment p1->p2 and the leaving segment p3->p4 through whole-degree bearings.
// `side` becomes "Right" for a positive angle, "Left" for a negative one, and stays as it was for 0. Segments of
// length 0 give the angle 0 (callers pick points that differ).
float TurnAngle(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4, std::u16string& side);

// The sector of `angle`: the first sector containing it decides its code and writes its direction word
// ("StraightAhead", "Slight" + side, side, "Hard" + side or "UTurn"); -1 and `direction` unchanged when none
// holds it. `uturn_hint` turns the hard sectors into "UTurn".
int32_t ClassifySector(float angle, const std::u16string& side, bool uturn_hint, const TurnSectors& sectors,
                       std::u16string& direction);

// The turn from shape `a` (the arriving street) into shape `b` (the leaving one). Without `b_follows_a` the common
// point is found by comparing the ends (end-start, start-end, start-start, end-end; none: end-start); with it, b
// leaves from a's end. The arriving point is the nearest point before a's arriving end that differs from it, the
// leaving point likewise on b; b is moved so that its end meets a's. -1 when a shape has fewer than two points or
// no differing point remains; otherwise the sector code (ClassifySector) with `angle` written. With `b_follows_a`
// the first segments' bearings (whole degrees, stored order) 160 to 200 degrees apart mark a U-turn.
int32_t ClassifyTurnShapes(const std::vector<GeoPoint>& a, const std::vector<GeoPoint>& b, bool b_follows_a,
                           const TurnSectors& sectors, float& angle, std::u16string& direction);

// "StraightAhead" for -5..5, "Left" below, "Right" above; empty for an angle that compares false both ways.
std::u16string GeneralDirection(float angle);

// Which side of a T-junction an angle lies on, for the "T-Street_Angle" setting: half := setting / 2 (integer
// division); 1 for 90 - half < angle < 90 + half, -1 for -90 - half < angle < half - 90, 0 otherwise.
int32_t TStreetSide(float angle, int32_t t_street_angle);

// The angle range within which a turn passes through a junction: -75..75 degrees.
inline bool IsPassThroughAngle(float angle) { return angle >= -75.0f && angle <= 75.0f; }

// The point along `points` at which the length walked from the chosen end reaches `threshold` metres, not counting
// that end; the far end when the shape is shorter. One point answers itself; no point answers false.
bool PointAtThreshold(const std::vector<GeoPoint>& points, bool from_start, float threshold, GeoPoint& point);

// Whether c lies on a's side of the line through b at right angles to ab (1 or 0), in slope form with IEEE
// single-precision arithmetic: a comparison with not-a-number is false.
int32_t SameSideOfNormal(GeoPoint a, GeoPoint b, GeoPoint c);

// The turn angle through the slopes of the two segments (pi as 22/7); `flat` skips the cosine of the latitude.
// A north-south segment has no slope: the angle between the two lines then comes from atan2.
void TurnAngleBySlopes(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4, bool flat, float& angle,
                       std::u16string& side);

// Where the line through a and b meets the line through c and d; false (point unwritten) for parallel lines that
// do not share b = c.
bool LineIntersection(GeoPoint a, GeoPoint b, GeoPoint c, GeoPoint d, GeoPoint& point);

// The junction's icon code from the turn code of the taken street and those of the other streets.
int32_t DirectionIconFromTurns(int32_t taken_code, const std::vector<int32_t>& other_codes);

}  // namespace guidance
