// The junction picture drawn from the route and the map: the route's pieces around the junction point within a
// radius and the roads branching off at their nodes, turned so that the vehicle drives in upwards, fitted into
// the picture rectangle with the junction at its centre, and cut to it (see junction_image_view.h).
#include <cmath>
#include <limits>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "handheld/mapviews/highway_link.h"
#include "handheld/mapviews/junction_image_view.h"

namespace {

// Metres per degree of latitude as the picture's radius is turned into degrees.
constexpr double kMetresPerDegree = 108000.0;

// A link id of 0 stands for "no item"; the walks along the route stop on it.
RouteItem ZeroRouteItem() {
  RouteItem item;
  item.link_id = 0;
  return item;
}

RouteItem CurrentOrZero(const RouteCursorPtr& cursor) {
  return cursor && cursor->IsValid() ? cursor->Current() : ZeroRouteItem();
}

// A shape of four points gives three segments; an empty one or a single point gives none.
// Comparing k + 1 with the size avoids size() - 1, which would wrap round for an empty shape.
void AppendShape(JunctionSegmentList& list, int32_t id, const std::vector<GeoPoint>& shape) {
  for (size_t k = 0; k + 1 < shape.size(); ++k) list.push_back(JunctionSegment{id, shape[k], shape[k + 1]});
}

void RemoveId(JunctionSegmentList& list, int32_t id) {
  std::erase_if(list, [id](const JunctionSegment& s) { return s.id == id; });
}

bool IsUnset(GeoPoint p) { return p.x == -1.0f || p.y == -1.0f; }

// The flag bit of a route item that lets a motorway two items ahead take the schematic layout.
bool HasLinkBit(const RouteItem& item) { return (item.attributes & (1u << 11)) != 0; }

}  // namespace

// Looks at the current item and the two after it to choose the layout. The three motorway cases
// position m_route_cursor and hand over to BuildLayout; otherwise the arms are collected here in
// driving order. The arm lists are appended to, not cleared, and false means that too little route
// was there to start.
bool JunctionImageView::BuildFromRoute(double radius) {
  if (!m_route_cursor) return false;
  // The look-ahead uses a clone because the cases below still count their steps from the current
  // item.
  RouteCursorPtr walk = m_route_cursor->Clone();
  if (!walk || !walk->IsValid()) return false;
  m_current_item = walk->Current();
  m_entry_item = ZeroRouteItem();
  walk->Next();
  if (!walk->IsValid()) return false;
  m_entry_item = walk->Current();
  std::vector<GeoPoint> points;
  // An entry item without shape points has no junction node to centre the picture on.
  if (!ItemShape(walk, m_entry_item, points)) return false;
  // A missing second item is allowed and stays zero, unlike the entry item, without which there is
  // no picture.
  RouteItem after = ZeroRouteItem();
  walk->Next();
  if (walk->IsValid()) after = walk->Current();
  // RotateToEntry, FitToRect, PrepareSegments and Paint all branch on this value; 0 is the picture
  // drawn from map shapes.
  m_built = 0;

  // The approach is the road the vehicle arrives on, unless the route already runs on the motorway.
  if (IsHighwayLink(m_current_item)) {
    m_approach_item = m_current_item;
    RouteItem last = m_current_item;
    RouteItem c = last;
    // Goes back to the first item that is not on the motorway. With street A, then H1 and H2 on
    // the motorway and H2 current, it passes H1 and stops with c = A. If the route ends first or a
    // zero item turns up, the earliest motorway item found is used; an unchanged id also ends the
    // walk.
    for (;;) {
      if (!m_route_cursor->Previous()) {
        c = last;
        break;
      }
      c = m_route_cursor->Current();
      if (c.link_id == last.link_id) break;
      if (c.link_id == 0) {
        c = last;
        break;
      }
      if (!IsHighwayLink(c)) break;
      last = c;
    }
    m_approach_item = c;
    if (m_route_cursor->Next()) m_entry_item = m_route_cursor->Current();
    // The item after the approach is normally the motorway itself; then the approach also serves
    // as the entry item.
    if (IsHighwayLink(m_entry_item)) m_entry_item = m_approach_item;
    BuildLayout();
    return true;
  }
  if (IsHighwayLink(m_entry_item)) {
    m_approach_item = m_current_item;
    // One step puts the cursor on the motorway item before BuildLayout runs; the case below needs
    // two steps for the same position.
    m_route_cursor->Next();
    BuildLayout();
    return true;
  }
  if (IsHighwayLink(after) && HasLinkBit(m_entry_item)) {
    m_approach_item = m_current_item;
    m_route_cursor->Next();
    m_route_cursor->Next();
    BuildLayout();
    return true;
  }

  m_centre = points.front();
  // The radius in metres becomes degrees, for example 540 / 108000 = 0.005, and the same value is
  // used for both axes.
  const double r = radius / kMetresPerDegree;
  // The sines and cosines here are just -1 and 1, so the area is stored as minimum x, minimum y,
  // maximum x, maximum y.
  m_picture_area[0] = static_cast<float>(m_centre.x + r * std::cos(kGeodesyPi));
  m_picture_area[1] = static_cast<float>(m_centre.y + r * std::sin(3.0 * kGeodesyPi / 2.0));
  m_picture_area[2] = static_cast<float>(m_centre.x + r * std::cos(0.0));
  m_picture_area[3] = static_cast<float>(m_centre.y + r * std::sin(kGeodesyPi / 2.0));

  // Tests a piece by its two end points: one inside the radius is enough to draw it, but `both`
  // must hold for the walk to continue. The piece that leaves the circle is therefore still drawn
  // and is the last one.
  const auto near = [&](const std::vector<GeoPoint>& shape, bool& both) {
    if (shape.empty()) {
      both = false;
      return false;
    }
    const double d1 = GeoDistance(m_centre.x, m_centre.y, shape.front().x, shape.front().y);
    const double d2 = GeoDistance(m_centre.x, m_centre.y, shape.back().x, shape.back().y);
    both = d1 < radius && d2 < radius;
    return d1 < radius || d2 < radius;
  };

  // Backwards from the junction: the pieces the vehicle drives on before it.
  RouteCursorPtr back = m_route_cursor->Clone();
  RouteItem previous = m_current_item;
  JunctionSegmentList behind;
  while (back) {
    back->Previous();
    const RouteItem c = CurrentOrZero(back);
    // The result of Previous is not checked; a cursor that did not move shows up here as a
    // repeated link id.
    if (c.link_id == 0 || c.link_id == previous.link_id) break;
    std::vector<GeoPoint> shape;
    ItemShape(back, c, shape);
    bool both = false;
    if (near(shape, both)) {
      JunctionSegmentList own;
      AppendShape(own, c.link_id, shape);
      // Each piece is stored backwards and the whole list is reversed after the loop. Walking back
      // over B (b1, b2) and A (a1, a2) collects b2, b1, a2, a1, which turns into a1, a2, b1, b2,
      // the driving order.
      behind.insert(behind.end(), own.rbegin(), own.rend());
      // The shape is skipped because this loop has already stored it; otherwise the piece would be
      // in the route twice.
      AddRoadsAt(back, c, true);
    }
    previous = c;
    if (!both) break;
  }
  m_route_arms.insert(m_route_arms.end(), behind.rbegin(), behind.rend());

  // The current item goes between the pieces behind and those ahead, and this call adds its shape
  // as well.
  AddRoadsAt(m_route_cursor->Clone(), m_current_item, false);
  // This must happen before the forward walk appends more: at this point the last segment is the
  // one leading into the junction.
  if (!m_route_arms.empty()) m_entry_arm = m_route_arms.back();

  // Forwards: the pieces after the junction; the roads found at the last one are dropped again, so the picture
  // shows no side roads at its far edge.
  RouteCursorPtr ahead = m_route_cursor->Clone();
  RouteItem c = ZeroRouteItem();
  if (ahead && ahead->IsValid() && ahead->Next()) c = ahead->Current();
  previous = m_current_item;
  size_t kept_side = m_side_arms.size();
  size_t kept_entry = m_entry_arms.size();
  while (ahead) {
    if (c.link_id == 0 || c.link_id == previous.link_id) break;
    std::vector<GeoPoint> shape;
    ItemShape(ahead, c, shape);
    bool both = false;
    if (near(shape, both)) {
      AppendShape(m_route_arms, c.link_id, shape);
      // The sizes are noted before the roads of each piece are added, so after the loop they tell
      // where the last piece's roads begin. With 4 segments noted and 3 added, the list is cut
      // from 7 back to 4.
      kept_side = m_side_arms.size();
      kept_entry = m_entry_arms.size();
      AddRoadsAt(ahead, c, true);
    }
    previous = c;
    c = ZeroRouteItem();
    if (!ahead->Next()) break;
    c = ahead->Current();
    if (!both) break;
  }
  // AddRoadsAt can also shrink these lists; without the comparison resize would then pad them with
  // blank segments.
  if (m_side_arms.size() > kept_side) m_side_arms.resize(kept_side);
  if (m_entry_arms.size() > kept_entry) m_entry_arms.resize(kept_entry);
  return true;
}

// Collects the roads at the far end of `item`, and the shape of the item itself unless skip_shape
// is set. It steps a clone, so the caller's walk keeps its place.
void JunctionImageView::AddRoadsAt(const RouteCursorPtr& iterator, const RouteItem& item, bool skip_shape) {
  if (!iterator || !iterator->IsValid()) return;
  RouteCursorPtr next = iterator->Clone();
  if (!next) return;
  next->Next();
  if (item.link_id == 0) return;
  std::vector<GeoPoint> shape;
  if (!skip_shape && ItemShape(next, item, shape)) AppendShape(m_route_arms, item.link_id, shape);
  std::vector<RouteItem> leaving, entering;
  next->GetBranches(leaving, entering);
  for (const RouteItem& road : leaving) {
    // A road met again at another node is removed from both lists before it is added, so it is
    // held once and in its latest role. Since entering roads are handled second, one that is in
    // both results ends up among the entry arms.
    RemoveId(m_entry_arms, road.link_id);
    RemoveId(m_side_arms, road.link_id);
    if (ItemShape(next, road, shape)) AppendShape(m_side_arms, road.link_id, shape);
  }
  for (const RouteItem& road : entering) {
    RemoveId(m_entry_arms, road.link_id);
    RemoveId(m_side_arms, road.link_id);
    if (ItemShape(next, road, shape)) AppendShape(m_entry_arms, road.link_id, shape);
  }
}

// Turns all arms about m_centre so that the direction from `from` to `to` points straight up. The
// centre itself stays put, so FitToRect can still place the picture by it.
void JunctionImageView::RotateToEntry(GeoPoint from, GeoPoint to) {
  const bool scaled = m_built == 0;
  const double a = SegmentDirection(from.x, from.y, to.x, to.y, scaled);
  const double pi = kGeodesyPi;
  double rho = 0.0;
  // rho is the turn from the driving direction to straight up: east gives 90 degrees, north-east
  // 45, north-west 270 + 45 = 315, south 180 and north 0.
  if (to.x > from.x) {
    rho = to.y > from.y ? pi / 2.0 - a : std::fabs(a) + pi / 2.0;
  } else if (to.x < from.x) {
    rho = to.y > from.y ? 3.0 * pi / 2.0 + std::fabs(a) : (pi - std::fabs(a)) + pi / 2.0;
  } else {
    rho = to.y < from.y ? pi : 0.0;
  }
  const GeoPoint c = m_centre;
  const auto turn = [&](GeoPoint p, bool scale) { return RotatePoint(p.x, p.y, rho, c.x, c.y, scale); };
  for (JunctionSegmentList* list : {&m_route_arms, &m_side_arms, &m_entry_arms}) {
    for (JunctionSegment& s : *list) {
      s.from = turn(s.from, scaled);
      s.to = turn(s.to, scaled);
    }
  }
  // An arm with an unset end is left alone, because turning the -1 marker would make it look like
  // a real point.
  if (m_built == 1 && !IsUnset(m_exit_arm.from) && !IsUnset(m_exit_arm.to)) {
    m_exit_arm.from = turn(m_exit_arm.from, false);
    m_exit_arm.to = turn(m_exit_arm.to, false);
  }
  if (!IsUnset(m_entry_arm.from) && !IsUnset(m_entry_arm.to)) {
    m_entry_arm.from = turn(m_entry_arm.from, false);
    m_entry_arm.to = turn(m_entry_arm.to, false);
  }
}

// Scales the arms into the screen lists with m_centre in the middle of `rect`. The arm lists keep
// their map coordinates, but m_entry_arm is overwritten with screen coordinates, so it must hold
// map coordinates again before another call.
void JunctionImageView::FitToRect(RECT rect) {
  m_main.clear();
  m_second.clear();
  m_third.clear();
  float sx = 1.0f, sy = 1.0f;
  // The centre is taken from the full rectangle, before its edges are narrowed below.
  const int64_t cx = (static_cast<int64_t>(rect.left) + rect.right) / 2;
  const int64_t cy = (static_cast<int64_t>(rect.top) + rect.bottom) / 2;
  int32_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  if (m_built == 1) {
    const float pw = m_picture_area[2] - m_picture_area[0];
    const float ph = m_picture_area[3] - m_picture_area[1];
    // The shorter side is kept and the other follows the area's proportions: a square area in 240
    // x 320 gives 240 x 240.
    if (bottom - top < right - left) {
      right = SaturateToInt(left + (pw / ph) * static_cast<float>(bottom - top));
    } else {
      bottom = SaturateToInt(top + (ph / pw) * static_cast<float>(right - left));
    }
    ViewScaleFactors(left, top, right, bottom, m_picture_area[0], m_picture_area[1], m_picture_area[2],
                     m_picture_area[3], &sx, &sy, false);
  } else {
    GeoPoint a1{m_picture_area[0], m_picture_area[1]};
    GeoPoint a2{m_picture_area[2], m_picture_area[3]};
    // Here the scale comes from m_distance around the centre, and the rectangle loses half of the
    // enlargement on each side: 0.2 of 240 pixels takes 24 left and right and leaves 192.
    if (m_two_manoeuvres == 1) {
      const double d = m_distance / kMetresPerDegree;
      a1 = GeoPoint{static_cast<float>(m_centre.x + d * std::cos(kGeodesyPi)),
                    static_cast<float>(m_centre.y + d * std::sin(3.0 * kGeodesyPi / 2.0))};
      a2 = GeoPoint{static_cast<float>(m_centre.x + d * std::cos(0.0)),
                    static_cast<float>(m_centre.y + d * std::sin(kGeodesyPi / 2.0))};
      const double w = static_cast<double>(right) - left;
      const double h = static_cast<double>(bottom) - top;
      const double e = m_enlargement;
      left = SaturateToInt(left + w * e / 2.0);
      right = SaturateToInt(right - w * e / 2.0);
      top = SaturateToInt(top + h * e / 2.0);
      bottom = SaturateToInt(bottom - h * e / 2.0);
    }
    float aw = a2.x - a1.x;
    float ah = a2.y - a1.y;
    if (aw == 0.0f) aw = 1.0f;
    if (ah == 0.0f) ah = 1.0f;
    // A flat area gives an aspect height below one; one keeps the fit's division defined.
    int64_t bh = SaturateToInt((ah / aw) * 100.0f);
    if (bh < 1) bh = 1;
    int64_t fh = static_cast<int64_t>(bottom) - top;
    // bh is the height for each 100 of width. In 240 x 320 with bh = 100 the height asks for a
    // width of 320, which does not fit, so the width becomes 240 and the height 240.
    int64_t fw = (fh * 100) / bh;
    if (static_cast<int64_t>(right) - left < fw) {
      fw = static_cast<int64_t>(right) - left;
      fh = (fw * bh) / 100;
    }
    // An empty rectangle falls back to 100 by bh, so the scale is not computed for a target
    // without size.
    if (fw < 1) fw = 100;
    if (fh < 1) fh = bh;
    right = SaturateToInt(static_cast<double>(left) + static_cast<double>(fw));
    bottom = SaturateToInt(static_cast<double>(top) + static_cast<double>(fh));
    ViewScaleFactors(left, top, right, bottom, a1.x, a1.y, a2.x, a2.y, &sx, &sy, true);
  }
  const float ax = m_picture_area[0];
  const float ay = m_picture_area[1];
  const double height = static_cast<double>(bottom) - top;
  const auto x_of = [&](GeoPoint p) { return (static_cast<double>(p.x) - ax) * sx + left; };
  // Map y grows upwards and screen y downwards: a point on the area's lower edge lands at the
  // bottom of the rectangle.
  const auto y_of = [&](GeoPoint p) { return height - (static_cast<double>(p.y) - ay) * sy + top; };
  // The shift moves the junction to the middle of the picture. It also cancels the choice of
  // origin, so m_picture_area can serve as origin even where the scale came from another area.
  const double ox = SaturateToInt(static_cast<double>(cx) - x_of(m_centre));
  const double oy = SaturateToInt(static_cast<double>(cy) - y_of(m_centre));
  const auto map = [&](GeoPoint p) {
    return GeoPoint{static_cast<float>(x_of(p) + ox), static_cast<float>(y_of(p) + oy)};
  };
  m_screen_rect = RECT{SaturateToInt(left + ox), SaturateToInt(top + oy), SaturateToInt(right + ox),
                       SaturateToInt(bottom + oy)};
  for (const JunctionSegment& s : m_route_arms) {
    if (m_main.empty() || m_built == 1) {
      m_main.push_back(JunctionSegment{s.id, map(s.from), map(s.to)});
    } else {
      // Each segment starts where the one before ended, which closes small gaps between pieces;
      // the other layout keeps its segments separate.
      const GeoPoint start = m_main.back().to;
      m_main.push_back(JunctionSegment{s.id, start, map(s.to)});
    }
  }
  for (const JunctionSegment& s : m_side_arms) m_second.push_back(JunctionSegment{s.id, map(s.from), map(s.to)});
  for (const JunctionSegment& s : m_entry_arms) m_third.push_back(JunctionSegment{s.id, map(s.from), map(s.to)});
  if (!IsUnset(m_entry_arm.from) && !IsUnset(m_entry_arm.to)) {
    m_entry_arm.from = map(m_entry_arm.from);
    m_entry_arm.to = map(m_entry_arm.to);
  }
  if (m_built == 1) {
    // The ends are mapped one by one, so an exit with only its end point still gives Paint a place
    // for the band to finish.
    if (!IsUnset(m_exit_arm.from)) m_last_main.from = map(m_exit_arm.from);
    if (!IsUnset(m_exit_arm.to)) m_last_main.to = map(m_exit_arm.to);
  }
}

// Has to run after FitToRect, as it cuts the screen lists that method fills. KeepConnected comes
// after the cutting and so works on what is left inside the rectangle.
void JunctionImageView::PrepareSegments(RECT rect) {
  if (m_built != 0) return;
  ClipSegments(m_main, rect.left, rect.top, rect.right, rect.bottom);
  ClipSegments(m_second, rect.left, rect.top, rect.right, rect.bottom);
  ClipSegments(m_third, rect.left, rect.top, rect.right, rect.bottom);
  KeepConnected(m_main, m_second, m_third);
}
