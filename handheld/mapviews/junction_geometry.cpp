// The plane geometry of the junction pictures (see junction_geometry.h).
#include "handheld/mapviews/junction_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"

// Turns floating-point picture geometry into bounded integers, measures turns and thins segment
// lists. The clipper tests for inside on truncated integers, computes its crossings in doubles and
// stores a cut end as floats again. The connectivity filter compares ends as exact floats, so two
// pieces count as joined only if their shared end comes out with equal values in both. Clipping
// and filtering replace the contents of the caller's lists, so references into them do not survive
// a call.
int32_t SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  // The limits are tested before the cast, since converting an out-of-range double to int32_t is
  // undefined. 3e9 gives 2147483647, -2.7 gives -2.
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t ScreenCoordinate(double value) {
  return std::clamp(SaturateToInt(value), -kMaxScreenCoordinate, kMaxScreenCoordinate);
}

bool SideOfLine(GeoPoint a, GeoPoint b, GeoPoint c, int32_t& same_side) {
  // m is the slope of the perpendicular, and da and dc are the heights of a and c above that line
  // through b. For a (0,0), b (1,1), c (2,3): m is -1, da is -2 and dc is 3, so the points lie on
  // different sides and the answer is 0.
  const float m = -1.0f / ((b.y - a.y) / (b.x - a.x));
  const float da = (a.y - b.y) - m * (a.x - b.x);
  const float dc = (c.y - b.y) - m * (c.x - b.x);
  if (da >= 0.0f && dc >= 0.0f) {
    same_side = 1;
  } else if (da >= 0.0f || dc >= 0.0f) {
    same_side = 0;
  } else {
    same_side = 1;
  }
  return true;
}

namespace {

// The turn angle's own rounded pi (22/7), kept in its single-precision factors.
float TurnDegrees(float radians) { return radians * 180.0f * 7.0f / 22.0f; }
// 1260 is 7 * 180, so this uses the same 22/7 as the conversion back; 90 degrees give about
// 1.5714.
float TurnRadians(float degrees) { return degrees * 22.0f / 1260.0f; }

}  // namespace

bool TurnAngle(GeoPoint p1, GeoPoint joint, GeoPoint q0, GeoPoint q1, float& angle, TurnSide& side, bool flat) {
  const float dy1 = p1.y - joint.y;
  const float dy2 = q0.y - q1.y;
  float dx1 = p1.x - joint.x;
  float dx2 = q0.x - q1.x;
  if (!flat) {
    dx1 *= std::cos(TurnRadians(joint.y));
    dx2 *= std::cos(TurnRadians(q0.y));
  }
  float a = 0.0f;
  // The slope formula in the last branch divides by both x differences, so a vertical direction is
  // handled apart: the angle is then measured from the vertical with the other direction's atan2.
  if (dx2 == 0.0f && dx1 != 0.0f) {
    a = 90.0f - TurnDegrees(std::atan2(dy1, dx1));
    if (std::fabs(a) > 180.0f) a -= 180.0f;
  } else if (dx1 == 0.0f && dx2 != 0.0f) {
    a = 90.0f + TurnDegrees(std::atan2(dy2, dx2));
    if (std::fabs(a) > 180.0f) a -= 180.0f;
  } else if (dx1 == 0.0f && dx2 == 0.0f) {
    a = q1.y > joint.y ? 0.0f : 180.0f;
  } else {
    const float k1 = dy1 / dx1;
    const float k2 = dy2 / dx2;
    a = TurnDegrees(std::atan((k2 - k1) / (1.0f + k2 * k1)));
  }
  int32_t same_side = 0;
  SideOfLine(p1, joint, q1, same_side);
  if (same_side == 1) a = 180.0f - std::fabs(a);
  if (std::fabs(a) > 180.0f) a = 180.0f - std::fabs(a);
  angle = a;

  // The difference of two headings can pass 180 degrees either way, and the side then swaps: -270
  // is the same turn as +90, to the right. At exactly 0 or 180 no branch applies and the caller's
  // side stays.
  const float d = TurnDegrees(std::atan2(dy1, dx1)) - TurnDegrees(std::atan2(dy2, dx2));
  if (d > 0.0f && d < 180.0f) {
    side = TurnSide::kRight;
  } else if (d > -180.0f && d < 0.0f) {
    side = TurnSide::kLeft;
  } else if (d > 180.0f) {
    side = TurnSide::kLeft;
  } else if (d < -180.0f) {
    side = TurnSide::kRight;
  }
  angle = side == TurnSide::kRight ? std::fabs(angle) : -std::fabs(angle);
  return true;
}

namespace {

struct Point2 {
  double x = -1.0;
  double y = -1.0;
};

bool Inside(int32_t left, int32_t top, int32_t right, int32_t bottom, double x, double y) {
  // Must come before the truncation, which would turn NaN into 0 and might so place the point
  // inside.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  return PointInRect(left, top, right, bottom, SaturateToInt(x), SaturateToInt(y));
}

enum class Edge { kTop, kBottom, kLeft, kRight };

// The crossing of the line through i and o with the line of one edge of the rectangle.
bool CrossEdge(Point2 i, Point2 o, Edge edge, int32_t left, int32_t top, int32_t right, int32_t bottom, Point2& x) {
  double x3 = left, y3 = top, x4 = right, y4 = top;
  switch (edge) {
    case Edge::kTop:
      break;
    case Edge::kBottom:
      y3 = y4 = bottom;
      break;
    case Edge::kLeft:
      x4 = left;
      y4 = bottom;
      break;
    case Edge::kRight:
      x3 = x4 = right;
      y4 = bottom;
      break;
  }
  double cx = 0.0, cy = 0.0;
  if (!LineIntersection(i.x, i.y, o.x, o.y, x3, y3, x4, y4, &cx, &cy)) return false;
  if (!std::isfinite(cx) || !std::isfinite(cy)) return false;
  x = Point2{cx, cy};
  return true;
}

// The edges an outside end is cut against, in the order they are tried; none when the end lies on no side.
int EdgesFor(Point2 o, int32_t left, int32_t top, int32_t right, int32_t bottom, Edge edges[2]) {
  // The comma expression stores the edge and then returns how many entries of edges are filled.
  if (o.x > left && o.x < right && o.y < top) return edges[0] = Edge::kTop, 1;
  if (o.x > left && o.x < right && o.y > bottom) return edges[0] = Edge::kBottom, 1;
  if (o.y > top && o.y < bottom && o.x < left) return edges[0] = Edge::kLeft, 1;
  if (o.y > top && o.y < bottom && o.x > right) return edges[0] = Edge::kRight, 1;
  // The corner rows compare inclusively, so that an end on the line of an edge (outside only after the
  // truncation, or exactly on an edge's extension) still finds its edges.
  if (o.x <= left && o.y <= top) return edges[0] = Edge::kLeft, edges[1] = Edge::kTop, 2;
  if (o.x <= left) return edges[0] = Edge::kBottom, edges[1] = Edge::kLeft, 2;
  if (o.x >= right && o.y <= top) return edges[0] = Edge::kTop, edges[1] = Edge::kRight, 2;
  if (o.x >= right) return edges[0] = Edge::kBottom, edges[1] = Edge::kRight, 2;
  if (o.y <= top) return edges[0] = Edge::kTop, 1;
  if (o.y >= bottom) return edges[0] = Edge::kBottom, 1;
  return 0;
}

}  // namespace

void ClipSegments(JunctionSegmentList& list, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Added in 64 bits so that large coordinates cannot overflow. The centre only serves to choose
  // between two crossings that both miss the rectangle.
  const Point2 centre{static_cast<double>((static_cast<int64_t>(left) + right) / 2),
                      static_cast<double>((static_cast<int64_t>(top) + bottom) / 2)};
  JunctionSegmentList kept;
  kept.reserve(list.size());
  for (const JunctionSegment& segment : list) {
    const Point2 p{segment.from.x, segment.from.y};
    const Point2 q{segment.to.x, segment.to.y};
    const bool p_inside = Inside(left, top, right, bottom, p.x, p.y);
    const bool q_inside = Inside(left, top, right, bottom, q.x, q.y);
    if (p_inside && q_inside) {
      kept.push_back(segment);
      continue;
    }
    if (!p_inside && !q_inside) continue;
    const Point2 in = p_inside ? p : q;
    const Point2 out = p_inside ? q : p;
    if (!std::isfinite(out.x) || !std::isfinite(out.y)) continue;
    Edge edges[2] = {Edge::kTop, Edge::kTop};
    const int edge_count = EdgesFor(out, left, top, right, bottom, edges);
    bool found = false;
    Point2 cut;
    if (edge_count == 1) {
      found = CrossEdge(in, out, edges[0], left, top, right, bottom, cut);
    } else if (edge_count == 2) {
      Point2 x1, x2;
      const bool has1 = CrossEdge(in, out, edges[0], left, top, right, bottom, x1);
      // An end beyond a corner crosses the lines of two edges, but usually only one crossing lies
      // on the rectangle. For 0,0,100,100 with ends (50,50) and (150,-20), the top line is met at
      // x 121.4, outside, so the right edge is tried and gives (100,15).
      if (has1 && Inside(left, top, right, bottom, x1.x, x1.y)) {
        cut = x1;
        found = true;
      } else {
        const bool has2 = CrossEdge(in, out, edges[1], left, top, right, bottom, x2);
        if (has2 && Inside(left, top, right, bottom, x2.x, x2.y)) {
          cut = x2;
          found = true;
        } else if (has1 || has2) {
          const auto distance = [&](Point2 a) { return std::hypot(a.x - centre.x, a.y - centre.y); };
          cut = has1 ? x1 : x2;
          if (has1 && has2 && distance(x2) < distance(x1)) cut = x2;
          found = true;
        }
      }
    }
    // Without a crossing the segment has nowhere to end: dropped rather than drawn to a made-up point.
    if (!found) continue;
    JunctionSegment clipped;
    clipped.id = segment.id;
    const GeoPoint inner{static_cast<float>(in.x), static_cast<float>(in.y)};
    const GeoPoint edge_point{static_cast<float>(cut.x), static_cast<float>(cut.y)};
    // Whichever end was cut, the piece keeps its direction from `from` to `to`.
    if (p_inside) {
      clipped.from = inner;
      clipped.to = edge_point;
    } else {
      clipped.from = edge_point;
      clipped.to = inner;
    }
    if (SaturateToInt(clipped.from.x) == SaturateToInt(clipped.to.x) &&
        SaturateToInt(clipped.from.y) == SaturateToInt(clipped.to.y)) {
      continue;
    }
    kept.push_back(clipped);
  }
  list.swap(kept);
}

bool TouchesAny(const JunctionSegment& segment, const JunctionSegmentList& list) {
  for (const JunctionSegment& other : list) {
    // The comparison ignores ids. It also makes a segment skip itself when it is tested against
    // its own list, as KeepConnected does with the route.
    if (other.from == segment.from && other.to == segment.to) continue;
    if (other.from == segment.from || other.from == segment.to || other.to == segment.from ||
        other.to == segment.to) {
      return true;
    }
  }
  return false;
}

namespace {

// Grows `connected` road by road from the segments of `list` that touch `main`: each road's pieces are taken one
// at a time, each touching what is already connected; pieces that never do are dropped.
JunctionSegmentList GrowConnected(const JunctionSegmentList& list, const JunctionSegmentList& main,
                                  JunctionSegmentList& connected) {
  std::vector<int32_t> ids;
  for (const JunctionSegment& segment : list) {
    // Only a road with a piece touching `main` itself is started; one that merely touches another
    // side road is not collected.
    if (TouchesAny(segment, main) && std::find(ids.begin(), ids.end(), segment.id) == ids.end()) {
      ids.push_back(segment.id);
    }
  }
  JunctionSegmentList result;
  // Roads are grown in reverse order of discovery. The order can matter, because pieces taken for
  // one road stay in `connected` and can link pieces of the next.
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    JunctionSegmentList group;
    for (const JunctionSegment& segment : list) {
      if (segment.id == *id) group.push_back(segment);
    }
    bool taken = true;
    while (taken && !group.empty()) {
      taken = false;
      // The search starts again after each piece taken, since that piece may link one passed over
      // before. With B-C listed before A-B and A on the route, the first pass takes A-B and the
      // second B-C. The result can therefore be ordered differently from `list`.
      for (size_t k = 0; k < group.size(); ++k) {
        if (TouchesAny(group[k], connected)) {
          connected.push_back(group[k]);
          result.push_back(group[k]);
          group.erase(group.begin() + static_cast<std::ptrdiff_t>(k));
          taken = true;
          break;
        }
      }
    }
  }
  return result;
}

}  // namespace

void KeepConnected(JunctionSegmentList& main, JunctionSegmentList& second, JunctionSegmentList& third) {
  JunctionSegmentList connected;
  if (main.size() > 1) {
    for (const JunctionSegment& segment : main) {
      // Collected apart and assigned after the loop, so each piece is tested against the whole
      // route, not a partly filtered one.
      if (TouchesAny(segment, main)) connected.push_back(segment);
    }
    main = connected;
  }
  // The second list goes first: its accepted pieces stay in `connected`, where pieces of the third
  // list can join them.
  second = GrowConnected(second, main, connected);
  third = GrowConnected(third, main, connected);
}
