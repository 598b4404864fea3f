// The plane geometry of the junction pictures: the segment type the pictures are made of, the turn between two
// directions, the side test it relies on, and the preparation of a map picture's screen lists (cut to the picture
// rectangle, then cleaned of pieces not connected to the route). The picture object (junction_image_view.h) and
// its tests use these; they hold no state and run on whatever thread calls them.
#pragma once

#include <cstdint>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

// One line of a junction picture: degrees before the picture is fitted, screen pixels (floats) after.
struct JunctionSegment {
  int32_t id = 0;
  GeoPoint from;
  GeoPoint to;
};
using JunctionSegmentList = std::vector<JunctionSegment>;

// The largest screen coordinate handed to the drawing calls; a coordinate beyond it is cut to it.
constexpr int32_t kMaxScreenCoordinate = 32767;

// A float-to-integer truncation towards zero that saturates at the int32 range; NaN gives 0.
int32_t SaturateToInt(double value);
// The same, limited to +-kMaxScreenCoordinate: every point handed to the drawing calls goes through it.
int32_t ScreenCoordinate(double value);

enum class TurnSide { kUnknown, kLeft, kRight };

// Whether a and c lie on the same side of the line through b perpendicular to a-b: `same_side` 1 when they do,
// 0 otherwise. The slope is divided in IEEE float arithmetic, so a horizontal or vertical a-b gives defined,
// if degenerate, results. Answers true.
bool SideOfLine(GeoPoint a, GeoPoint b, GeoPoint c, int32_t& same_side);

// The turn in degrees between the direction joint -> p1 and the direction q1 -> q0: 0 straight on, positive to
// the right, negative to the left. With `flat` false the x differences are scaled by the cosine of the latitude.
// `side` is set when the directions decide it and kept when they are parallel. Answers true.
bool TurnAngle(GeoPoint p1, GeoPoint joint, GeoPoint q0, GeoPoint q1, float& angle, TurnSide& side, bool flat);

// Cuts every segment to the rectangle (inclusive on all sides, coordinates truncated towards zero): a segment with
// both ends inside stays, one with both ends outside is dropped, one with one end inside ends where it crosses the
// rectangle's border. A cut segment that shrinks to one integer point, or whose crossing cannot be found, is
// dropped. Order and ids are kept.
void ClipSegments(JunctionSegmentList& list, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Whether `segment` shares an end (exactly equal floats) with a segment of `list`; a segment identical to it (same
// from, same to) is skipped, a reversed copy counts.
bool TouchesAny(const JunctionSegment& segment, const JunctionSegmentList& list);

// Keeps the route pieces that touch another route piece (when there are at least two), then the pieces of the
// second and third lists that connect to them through a chain of shared ends, road by road.
void KeepConnected(JunctionSegmentList& main, JunctionSegmentList& second, JunctionSegmentList& third);
