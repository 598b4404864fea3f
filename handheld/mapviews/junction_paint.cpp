// Painting of the junction picture's screen lists: widened, outlined roads in a fixed order (entry-only roads, side
// roads, the route, then the target roads on top), the circle and band of the motorway layout, and the arrow head
// at the route's end (see junction_image_view.h).
#include <cmath>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "handheld/mapviews/junction_image_view.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"

namespace {

// One coordinate at exactly -1 is enough for a point to count as unset.
bool IsUnset(GeoPoint p) { return p.x == -1.0f || p.y == -1.0f; }

// The perpendicular of length `h` to the direction (dx, dy) whose angle is `a`, turned as (-dy, dx) is.
void Normal(double a, double dx, double dy, double h, double& nx, double& ny) {
  // kNoDirection is handled as a vertical segment: sine 1 and cosine 0 put the whole offset on x.
  double s = 1.0, c = 0.0;
  if (a != kNoDirection) {
    s = std::sin(std::fabs(a));
    c = std::cos(std::fabs(a));
  }
  // The angle goes in as an absolute value, so the signs have to come from dx and dy. With h = 4,
  // direction (3, 4), sine 0.8 and cosine 0.6 the result is (-3.2, 2.4); 3 * -3.2 + 4 * 2.4 = 0
  // shows the right angle.
  if (dx >= 0 && dy >= 0) {
    nx = -h * s, ny = h * c;
  } else if (dx >= 0) {
    nx = h * s, ny = h * c;
  } else if (dy >= 0) {
    nx = -h * s, ny = -h * c;
  } else {
    nx = h * s, ny = -h * c;
  }
}

POINT Pt(double x, double y) { return POINT{ScreenCoordinate(x), ScreenCoordinate(y)}; }

// Takes ownership of a brush and a pen for one scope: selects both into the DC, then puts the old
// ones back and deletes its own. Instances on the same DC must end in reverse order of creation,
// or a deleted tool could be selected again.
class SelectedTools {
 public:
  SelectedTools(HDC dc, HBRUSH brush, HPEN pen) : m_dc(dc), m_brush(brush), m_pen(pen) {
    m_old_brush = SelectObject(dc, brush);
    m_old_pen = SelectObject(dc, pen);
  }
  ~SelectedTools() {
    // The old tools go back first, because GDI does not delete a pen or brush properly while it is
    // still selected into a DC.
    SelectObject(m_dc, m_old_brush);
    SelectObject(m_dc, m_old_pen);
    DeleteObject(m_brush);
    DeleteObject(m_pen);
  }
  // A copy would delete the same two handles a second time.
  SelectedTools(const SelectedTools&) = delete;
  SelectedTools& operator=(const SelectedTools&) = delete;

 private:
  HDC m_dc;
  HBRUSH m_brush;
  HPEN m_pen;
  HGDIOBJ m_old_brush;
  HGDIOBJ m_old_pen;
};

// The joins of one edge of a road: consecutive offset segments further apart than `limit` meet where their lines
// cross; nearer ones share a point.
void JoinEdge(std::vector<POINT>& points, double limit) {
  // Each segment gives two points, so three or fewer means there is no second segment to join.
  if (points.size() <= 3) return;
  for (size_t k = 0; k + 3 < points.size(); k += 2) {
    // These are references, so a moved join is written back and becomes the start point a1 of the
    // next round. The outer points a1 and b2 are copies, as they only define the lines.
    POINT& a2 = points[k + 1];
    POINT& b1 = points[k + 2];
    const POINT a1 = points[k];
    const POINT b2 = points[k + 3];
    const double gap = std::hypot(static_cast<double>(a2.x) - b1.x, static_cast<double>(a2.y) - b1.y);
    if (gap > limit) {
      double x = 0.0, y = 0.0;
      // If no crossing is found both points stay, and the outline bridges the gap with a straight
      // line.
      if (LineIntersection(a1.x, a1.y, a2.x, a2.y, b1.x, b1.y, b2.x, b2.y, &x, &y)) {
        a2 = Pt(x, y);
        b1 = a2;
      }
    } else {
      b1 = a2;
    }
  }
}

}  // namespace

// Offsets every segment to both sides, joins each side into one edge, fills the area between them
// and then strokes the two edges. The segments must be in order along the road, since neighbours
// in the list are joined.
void JunctionImageView::DrawRoad(HDC dc, const JunctionSegmentList& segments, int32_t width, COLORREF colour) {
  // This is an integer division, so a width of 15 gives an offset of 7 on each side.
  const double h = width / 2;
  std::vector<POINT> first, second;
  first.reserve(segments.size() * 2);
  second.reserve(segments.size() * 2);
  for (const JunctionSegment& s : segments) {
    // The angle is taken between whole pixels, while the signs passed to Normal come from the
    // unrounded differences.
    const double a = SegmentDirection(std::floor(s.from.x), std::floor(s.from.y), std::floor(s.to.x),
                                      std::floor(s.to.y), false);
    double nx = 0.0, ny = 0.0;
    Normal(a, static_cast<double>(s.to.x) - s.from.x, static_cast<double>(s.to.y) - s.from.y, h, nx, ny);
    first.push_back(Pt(s.from.x + nx, s.from.y + ny));
    first.push_back(Pt(s.to.x + nx, s.to.y + ny));
    second.push_back(Pt(s.from.x - nx, s.from.y - ny));
    second.push_back(Pt(s.to.x - nx, s.to.y - ny));
  }
  // Without segments there is no first point to close the outline with below.
  if (first.empty()) return;
  // The two edges use different limits: 4 pixels on the first, half the road width on the second.
  // At width 20 a gap of 6 is moved to the crossing on the first edge but collapsed to a shared
  // point on the second.
  JoinEdge(first, 4.0);
  JoinEdge(second, h);
  std::vector<POINT> outline(first);
  // The second edge is appended backwards so that the polygon runs up one side and down the other;
  // in forward order its outline would cross itself.
  outline.insert(outline.end(), second.rbegin(), second.rend());
  outline.push_back(first.front());
  {
    SelectedTools tools(dc, CreateSolidBrush(colour), CreatePen(PS_SOLID, 1, colour));
    Polygon(dc, outline.data(), static_cast<int>(outline.size()));
  }
  // The edges are stroked after the fill, which would otherwise cover half of each line. As two
  // open polylines they leave the road's ends without a line across.
  HPEN pen = CreatePen(PS_SOLID, 2, m_line_colour.Ref());
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Polyline(dc, first.data(), static_cast<int>(first.size()));
  Polyline(dc, second.data(), static_cast<int>(second.size()));
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

// Puts a triangle on the end point of the segment, its base across the road and its tip ahead in
// driving direction.
void JunctionImageView::DrawArrow(HDC dc, const JunctionSegment& segment) {
  const GeoPoint from = segment.from;
  const GeoPoint to = segment.to;
  const double a = SegmentDirection(from.x, from.y, to.x, to.y, false);
  // Half the base is 5/4 of the route width: 16 gives 20, so the base is 40 wide on a 16 wide
  // road. The product is formed in 64 bits so that it cannot overflow.
  const double s = static_cast<double>((static_cast<int64_t>(m_route_width) * 5) / 4);
  const double dx = static_cast<double>(to.x) - from.x;
  const double dy = static_cast<double>(to.y) - from.y;
  double nx = 0.0, ny = 0.0;
  // A normal of length 1 serves both the corners, scaled by s, and the road's edges, scaled by
  // half.
  Normal(a, dx, dy, 1.0, nx, ny);
  double ux = 0.0, uy = 0.0;
  if (a == kNoDirection) {
    uy = dy >= 0 ? 10.0 / s : -10.0 / s;
    if (s == 0.0) uy = 0.0;
  } else {
    ux = std::cos(std::fabs(a)) * (dx >= 0 ? 1.0 : -1.0);
    uy = std::sin(std::fabs(a)) * (dy >= 0 ? 1.0 : -1.0);
  }
  const POINT corner1 = Pt(to.x + s * nx, to.y + s * ny);
  const POINT corner2 = Pt(to.x - s * nx, to.y - s * ny);
  // Without a direction the tip lies 10 pixels above or below the end point, by the sign of dy;
  // otherwise it lies s pixels further along the segment.
  const POINT tip = a == kNoDirection ? Pt(to.x, to.y + (dy >= 0 ? 10.0 : -10.0)) : Pt(to.x + s * ux, to.y + s * uy);
  const COLORREF fill = IsTargetLink(segment.id) ? m_target_colour.Ref() : m_route_colour.Ref();
  {
    SelectedTools tools(dc, CreateSolidBrush(fill), CreatePen(PS_SOLID, 1, fill));
    const POINT triangle[3] = {corner1, tip, corner2};
    Polygon(dc, triangle, 3);
  }
  const double half = m_route_width / 2;
  // The outline starts at one edge of the road, goes round the head and ends at the other edge.
  // The stretch across the road stays open, so the arrow merges with it.
  const POINT outline[5] = {Pt(to.x + half * nx, to.y + half * ny), corner1, tip, corner2,
                            Pt(to.x - half * nx, to.y - half * ny)};
  HPEN pen = CreatePen(PS_SOLID, 2, m_line_colour.Ref());
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Polyline(dc, outline, 5);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

// Draws each run of neighbouring segments with the same id as one road and appends target segments
// to `targets` for later. Ids 5, 5, 7, 5 with 7 as a target draw the first two together, put 7
// aside and draw the last 5 on its own.
void JunctionImageView::DrawRoadGroups(HDC dc, const JunctionSegmentList& list, int32_t width, COLORREF colour,
                                       JunctionSegmentList& targets) {
  JunctionSegmentList group;
  for (const JunctionSegment& s : list) {
    if (!group.empty() && group.back().id != s.id) {
      DrawRoad(dc, group, width, colour);
      group.clear();
    }
    if (IsTargetLink(s.id)) {
      targets.push_back(s);
    } else {
      group.push_back(s);
    }
  }
  // The last run has no following id that would trigger its drawing.
  if (!group.empty()) DrawRoad(dc, group, width, colour);
}

// Groups by id as DrawRoadGroups does, but with the route's width, so a target from a narrower
// list is widened here.
void JunctionImageView::DrawTargetGroups(HDC dc, const JunctionSegmentList& list) {
  JunctionSegmentList group;
  for (const JunctionSegment& s : list) {
    if (!group.empty() && group.back().id != s.id) {
      DrawRoad(dc, group, m_route_width, m_target_colour.Ref());
      group.clear();
    }
    group.push_back(s);
  }
  if (!group.empty()) DrawRoad(dc, group, m_route_width, m_target_colour.Ref());
}

void JunctionImageView::Paint(HDC dc) {
  // The test is on the arm lists, from which FitToRect fills the screen lists drawn below.
  if (m_route_arms.empty() && m_side_arms.empty() && m_entry_arms.empty()) return;
  JunctionSegmentList third_targets, second_targets;
  DrawRoadGroups(dc, m_third, m_entry_width, m_entry_colour.Ref(), third_targets);
  DrawRoadGroups(dc, m_second, m_side_width, m_side_colour.Ref(), second_targets);

  const int64_t cx = (static_cast<int64_t>(m_screen_rect.left) + m_screen_rect.right) / 2;
  const int64_t cy = (static_cast<int64_t>(m_screen_rect.top) + m_screen_rect.bottom) / 2;
  // The radius is 3/8 of the width: a 240 pixel picture gives 90.
  const int32_t R = static_cast<int32_t>(((static_cast<int64_t>(m_screen_rect.right) - m_screen_rect.left) * 3) / 8);
  if (m_built == 1) {
    SelectedTools tools(dc, CreateSolidBrush(m_background_colour.Ref()), CreatePen(PS_SOLID, 3, m_side_colour.Ref()));
    Ellipse(dc, ScreenCoordinate(cx - R), ScreenCoordinate(cy - R), ScreenCoordinate(cx + R), ScreenCoordinate(cy + R));
  }
  if (m_built == 1) {
    // In this layout FitToRect does not chain the segments, so each is drawn alone. Target
    // segments wait until the band is painted, which would cover them.
    for (const JunctionSegment& s : m_main) {
      if (!IsTargetLink(s.id)) DrawRoad(dc, JunctionSegmentList{s}, m_route_width, m_route_colour.Ref());
    }
  } else {
    // The whole route is drawn as one road first, target pieces included, so its joins stay
    // continuous; the target pieces are then painted over it.
    DrawRoad(dc, m_main, m_route_width, m_route_colour.Ref());
    JunctionSegmentList targets;
    for (const JunctionSegment& s : m_main) {
      if (IsTargetLink(s.id)) targets.push_back(s);
    }
    if (!targets.empty()) DrawRoad(dc, targets, m_route_width, m_target_colour.Ref());
  }
  DrawTargetGroups(dc, third_targets);
  DrawTargetGroups(dc, second_targets);

  if (m_built == 1) {
    // The band is as thick as the route: R = 90 and a width of 16 leave an inner radius of 74.
    const int32_t r = R - m_route_width;
    if (IsUnset(m_last_main.to)) return;
    const GeoPoint end = m_last_main.to;
    GeoPoint start = m_entry_arm.from;
    if (!m_main.empty()) {
      // The exit may be either of the first two segments; the band starts at the outer end of the
      // other one.
      const bool first_is_exit = m_main[0].to == end;
      if (m_main.size() >= 2) start = first_is_exit ? m_main[1].to : m_main[0].to;
    }
    // From here y is flipped to grow upwards, so angles increase anticlockwise; the same height
    // flips the band back below.
    const double height = static_cast<double>(m_screen_rect.bottom) - m_screen_rect.top;
    double sx = start.x, sy = height - start.y;
    double ex = end.x, ey = height - end.y;
    const double ccx = static_cast<double>(cx), ccy = height - static_cast<double>(cy);
    const double pi = kGeodesyPi;
    // Extends the slope angle to a full turn by the side of the centre the point lies on. A slope
    // of 45 degrees at the upper left gives 180 - 45 = 135; no direction counts as 270, straight
    // below.
    const auto angle_of = [&](double px, double py) {
      double a = SegmentDirection(static_cast<float>(ccx), static_cast<float>(ccy), static_cast<float>(px),
                                  static_cast<float>(py), false);
      if (a == kNoDirection) return 3.0 * pi / 2.0;
      if (px > ccx && py < ccy) return 2.0 * pi - std::fabs(a);
      if (px > ccx) return a;
      if (px < ccx && py > ccy) return pi - std::fabs(a);
      if (px < ccx) return pi + std::fabs(a);
      return a;
    };
    double a_start = angle_of(sx, sy);
    double a_end = angle_of(ex, ey);
    // The loops need an end beyond the start: from 270 to 45 becomes 270 to 405, an arc of 135
    // degrees.
    if (a_end < a_start) a_end += 2.0 * pi;
    // Takes the remaining part of the circle instead: 270 to 405 turns into 405 to 630, which is
    // 225 degrees.
    if (m_kind_above_200 != 0) {
      const double old_start = a_start;
      a_start = a_end;
      a_end = old_start + 2.0 * pi;
    }
    std::vector<POINT> band;
    const double step = pi / 180.0;
    // A full turn holds 360 steps; the bound keeps a non-finite angle from running on.
    if (std::isfinite(a_start) && std::isfinite(a_end)) {
      // The outer arc runs forwards and the inner one backwards, so together they enclose a piece
      // of a ring.
      for (double t = a_start; t < a_end && band.size() < 1000; t += step) {
        band.push_back(POINT{SaturateToInt(R * std::cos(t)), SaturateToInt(R * std::sin(t))});
      }
      for (double t = a_end; t > a_start && band.size() < 2000; t -= step) {
        band.push_back(POINT{SaturateToInt(r * std::cos(t)), SaturateToInt(r * std::sin(t))});
      }
    }
    if (!band.empty()) band.push_back(band.front());
    for (POINT& p : band) {
      p = POINT{ScreenCoordinate(SaturateToInt(p.x + ccx)),
                ScreenCoordinate(height - SaturateToInt(p.y + ccy))};
    }
    {
      // An exit without a start point gets no arrow at the end of this method, so the band itself
      // carries the target colour.
      const COLORREF fill = IsUnset(m_last_main.from) ? m_target_colour.Ref() : m_route_colour.Ref();
      SelectedTools tools(dc, CreateSolidBrush(fill), CreatePen(PS_NULL, 1, fill));
      if (!band.empty()) Polygon(dc, band.data(), static_cast<int>(band.size()));
    }
    for (const JunctionSegment& s : m_main) {
      if (IsTargetLink(s.id)) DrawRoad(dc, JunctionSegmentList{s}, m_route_width, m_target_colour.Ref());
    }
    // The inner disc comes last and covers everything that reaches into the middle, leaving the
    // ring.
    SelectedTools tools(dc, CreateSolidBrush(m_background_colour.Ref()), CreatePen(PS_SOLID, 3, m_side_colour.Ref()));
    Ellipse(dc, ScreenCoordinate(cx - r), ScreenCoordinate(cy - r), ScreenCoordinate(cx + r),
            ScreenCoordinate(cy + r));
  }
  if (!IsUnset(m_last_main.from) && !IsUnset(m_last_main.to)) DrawArrow(dc, m_last_main);
}
