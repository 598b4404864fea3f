// The schematic motorway junction: the motorway carriageway at the junction chained from the map, the roads that
// meet it, and one straight arm per road towards its bearing, sorted into route, side and entry-only arms (see
// junction_image_view.h). Points are compared exactly: a road whose end lies a rounding step away from the chain
// does not meet it.
#include <algorithm>
#include <cmath>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "handheld/mapviews/highway_link.h"
#include "handheld/mapviews/junction_image_view.h"

namespace {

// Half the side of the first query square, in degrees.
constexpr double kFirstQueryHalfSide = 1.0 / 216.0;
// The margin around the chain's extent, in degrees.
constexpr double kSquareMargin = 1.0 / 54000.0;
// The arm length and the half side of the final square, in degrees.
constexpr float kArmLength = static_cast<float>(1.0 / 900.0);

bool IsIgnoredRoadType(uint32_t type) {
  return type == 200 || type == 201 || type == 203 || type == 1100 || type == 1400;
}

uint32_t DirectionCode(uint32_t attributes) { return (attributes >> 9) & 3u; }

RouteItem EmptyItem() {
  RouteItem item;
  item.link_id = 0;
  return item;
}

}  // namespace

bool JunctionImageView::SeekRouteItem(RouteCursorPtr& iterator, const RouteItem& item) const {
  iterator = m_route_result.route ? m_route_result.route->Rewind() : RouteCursorPtr();
  if (!iterator) return false;
  while (iterator->IsValid()) {
    if (iterator->Current().link_id == item.link_id) return true;
    iterator->Next();
  }
  return false;
}

RouteItem JunctionImageView::FindExitItem(const RouteItem& item) const {
  RouteCursorPtr iterator;
  if (!SeekRouteItem(iterator, item)) return EmptyItem();
  RouteItem last = iterator->Current();
  while (iterator->Next()) {
    last = iterator->Current();
    if (!IsHighwayLink(last)) return last;
  }
  return last;
}

RouteItem JunctionImageView::LastRouteItem() const {
  RouteCursorPtr iterator = m_route_result.route ? m_route_result.route->Rewind() : RouteCursorPtr();
  if (!iterator || !iterator->IsValid()) return EmptyItem();
  RouteItem last = iterator->Current();
  while (iterator->Next()) last = iterator->Current();
  return last;
}

std::vector<GeoPoint> JunctionImageView::RouteItemShape(const RouteItem& item) const {
  std::vector<GeoPoint> points;
  if (item.link_id == 0) return points;
  RouteCursorPtr iterator;
  if (!SeekRouteItem(iterator, item)) return points;
  ItemShape(iterator, iterator->Current(), points);
  return points;
}

int32_t JunctionImageView::LinkDirectionAt(int32_t link_id, const std::vector<GeoPoint>& points) const {
  const std::vector<GeoPoint> shape = ObjectShape(link_id);
  // A link without a map object or with fewer than two points has no ends to meet the polyline with.
  if (shape.size() < 2) return -1;
  const GeoPoint first = shape.front();
  const GeoPoint last = shape.back();
  const uint32_t code = DirectionCode(ObjectAttributes(link_id));
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    if (first == points[i]) {
      if (code == 1) return 0;
      if (code == 3) return 1;
      if (code == 2) return 2;
    }
    if (last == points[i]) {
      if (code == 1) return 1;
      if (code == 3) return 0;
      if (code == 2) return 2;
    }
  }
  return -1;
}

void JunctionImageView::BuildLayout() {
  if (!m_route_cursor) return;
  // Seed: the motorway item the caller left the route cursor on.
  RouteCursorPtr walk = m_route_cursor->Clone();
  if (!walk || !walk->IsValid()) return;
  const RouteItem first_item = walk->Current();
  bool has_seed = false;
  for (; walk->IsValid(); walk->Next()) {
    if (IsHighwayLink(walk->Current())) {
      has_seed = true;
      break;
    }
  }
  if (!has_seed) return;
  const std::vector<GeoPoint> seed_shape = ObjectShape(first_item.link_id);
  if (seed_shape.size() < 2) return;
  GeoPoint s = seed_shape.front();
  GeoPoint e = seed_shape.back();
  const GeoPoint c0 = seed_shape.front();

  // The motorway pieces near the junction.
  struct Link {
    int32_t id;
    std::vector<GeoPoint> shape;
  };
  std::vector<Link> candidates;
  {
    const float h = static_cast<float>(kFirstQueryHalfSide);
    DegreeRect rect{c0.x - h, c0.y + h, c0.x + h, c0.y - h};
    DegreeRect query{std::min(rect.x1, rect.x2), std::min(rect.y1, rect.y2), std::max(rect.x1, rect.x2),
                     std::max(rect.y1, rect.y2)};
    if (ResultSetIteratorPtr result = m_engine ? m_engine->QueryObjects(query, -1, -1) : ResultSetIteratorPtr()) {
      for (; result->IsValid(); result->Next()) {
        const int32_t id = static_cast<int32_t>(result->CurrentId());
        if (!IsHighwayLink(m_engine.Get(), id)) continue;
        std::vector<GeoPoint> shape = ObjectShape(id);
        if (shape.size() < 2) continue;
        candidates.push_back(Link{id, std::move(shape)});
      }
    }
  }

  // The chain: the carriageway grown from the seed at both ends until it closes or nothing joins.
  std::vector<Link> chain{Link{first_item.link_id, seed_shape}};
  bool closed = false;
  bool grown = true;
  while (grown && !closed) {
    grown = false;
    for (size_t k = 0; k < candidates.size(); ++k) {
      if (candidates[k].id == first_item.link_id) continue;
      const GeoPoint a = candidates[k].shape.front();
      const GeoPoint b = candidates[k].shape.back();
      if ((a == s && b == e) || (a == e && b == s)) {
        closed = true;
      } else if (a == s) {
        s = b;
      } else if (a == e) {
        e = b;
      } else if (b == s) {
        s = a;
      } else if (b == e) {
        e = a;
      } else {
        continue;
      }
      chain.push_back(std::move(candidates[k]));
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
      grown = true;
      break;
    }
  }
  std::vector<GeoPoint> chain_points;
  for (const Link& link : chain) chain_points.insert(chain_points.end(), link.shape.begin(), link.shape.end());
  if (chain_points.empty()) return;

  // The first square around the chain's extent.
  std::vector<GeoPoint> sorted = chain_points;
  SortCoordinates(sorted);
  const GeoPoint p0 = sorted.front();
  const GeoPoint p1 = sorted.back();
  const GeoPoint c{(p0.x + p1.x) / 2.0f, (p0.y + p1.y) / 2.0f};
  const double dx = (static_cast<double>(p1.x) - p0.x) * std::cos(p1.y * kGeodesyPi / 180.0);
  const double dy = static_cast<double>(p1.y) - p0.y;
  const double r = (dx > dy ? dx : dy) + kSquareMargin;
  float left = static_cast<float>(c.x + r * std::cos(kGeodesyPi));
  float right = static_cast<float>(c.x + r * std::cos(0.0));
  float bottom = static_cast<float>(c.y + r * std::sin(3.0 * kGeodesyPi / 2.0));
  float top = static_cast<float>(c.y + r * std::sin(kGeodesyPi / 2.0));
  m_picture_area[0] = left;
  m_picture_area[1] = bottom;
  m_picture_area[2] = right;
  m_picture_area[3] = top;

  // The roads in the square, without the chain and the kinds that never make an arm.
  std::vector<Link> roads;
  if (ResultSetIteratorPtr result =
          m_engine ? m_engine->QueryObjects(DegreeRect{std::min(left, right), std::min(bottom, top),
                                                       std::max(left, right), std::max(bottom, top)},
                                            -1, -1)
                   : ResultSetIteratorPtr()) {
    for (; result->IsValid(); result->Next()) {
      const int32_t id = static_cast<int32_t>(result->CurrentId());
      if (std::any_of(chain.begin(), chain.end(), [id](const Link& l) { return l.id == id; })) continue;
      if (IsIgnoredRoadType(ObjectType(id))) continue;
      roads.push_back(Link{id, ObjectShape(id)});
    }
  }

  // Roads meeting the chain: one working arm each, at the first chain point they share an end with.
  JunctionSegmentList arms;
  std::vector<uint8_t> joined;
  std::vector<int32_t> entry_candidates;
  std::vector<int32_t> exit_candidates;
  for (size_t k = roads.size(); k-- > 0;) {
    const Link& road = roads[k];
    bool met = false;
    if (road.shape.size() >= 2) {
      const GeoPoint a = road.shape.front();
      const GeoPoint b = road.shape.back();
      for (const GeoPoint& p : chain_points) {
        if (a == p || b == p) {
          arms.push_back(JunctionSegment{0, p, p});
          joined.push_back(0);
          const int32_t d = LinkDirectionAt(road.id, chain_points);
          entry_candidates.push_back(d == 0 ? 0 : road.id);
          exit_candidates.push_back(d == 0 || d == 2 ? road.id : 0);
          met = true;
          break;
        }
      }
    }
    if (!met) roads.erase(roads.begin() + static_cast<std::ptrdiff_t>(k));
  }

  // Pairs of joined roads (a ramp and its continuation) make one arm between their far ends.
  for (size_t i = roads.size(); i-- > 0;) {
    const GeoPoint ai = roads[i].shape.front();
    const GeoPoint bi = roads[i].shape.back();
    bool paired = false;
    for (size_t j = roads.size(); j-- > 0;) {
      if (j == i) continue;
      const GeoPoint aj = roads[j].shape.front();
      const GeoPoint bj = roads[j].shape.back();
      JunctionSegment arm;
      if (ai == aj) {
        arm = JunctionSegment{0, bi, bj};
      } else if (ai == bj) {
        arm = JunctionSegment{0, bi, aj};
      } else if (bi == aj) {
        arm = JunctionSegment{0, ai, bj};
      } else if (bi == bj) {
        arm = JunctionSegment{0, ai, aj};
      } else {
        continue;
      }
      arms.push_back(arm);
      joined.push_back(1);
      const int32_t d = LinkDirectionAt(roads[i].id, chain_points);
      // Every arm keeps one entry in each candidate list, so arms and candidates stay aligned by index.
      if (d == 1) {
        entry_candidates.push_back(roads[i].id);
        exit_candidates.push_back(roads[j].id);
      } else if (d == 0) {
        entry_candidates.push_back(roads[j].id);
        exit_candidates.push_back(roads[i].id);
      } else {
        entry_candidates.push_back(0);
        exit_candidates.push_back(0);
      }
      for (size_t k = arms.size() - 1; k-- > 0;) {
        const GeoPoint f = arms[k].from;
        if (f == ai || f == bi || f == aj || f == bj) {
          arms.erase(arms.begin() + static_cast<std::ptrdiff_t>(k));
          joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(k));
          entry_candidates.erase(entry_candidates.begin() + static_cast<std::ptrdiff_t>(k));
          exit_candidates.erase(exit_candidates.begin() + static_cast<std::ptrdiff_t>(k));
        }
      }
      paired = true;
      break;
    }
    if (paired) roads.erase(roads.begin() + static_cast<std::ptrdiff_t>(i));
  }

  m_centre = GeoPoint{left + (right - left) / 2.0f, top + (bottom - top) / 2.0f};
  for (JunctionSegment& arm : arms) {
    const GeoPoint target = arm.from == arm.to
                                ? arm.to
                                : GeoPoint{(arm.from.x + arm.to.x) / 2.0f, (arm.from.y + arm.to.y) / 2.0f};
    arm = JunctionSegment{0, m_centre, target};
  }

  const auto index_of = [](const std::vector<int32_t>& list, int32_t id) -> int32_t {
    if (id == 0) return -1;
    const auto found = std::find(list.begin(), list.end(), id);
    return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
  };
  const int32_t entry_index = index_of(entry_candidates, m_entry_item.link_id);
  const RouteItem exit_item = FindExitItem(m_entry_item);
  const int32_t exit_index = index_of(exit_candidates, exit_item.link_id);
  m_exit_arm.from = GeoPoint{-1.0f, -1.0f};
  m_exit_arm.to = GeoPoint{-1.0f, -1.0f};
  if (entry_index == -1) {
    m_entry_arm.from = m_approach_item.start;
    m_entry_arm.to = c;
  } else {
    m_entry_arm.from = arms[static_cast<size_t>(entry_index)].to;
    m_entry_arm.to = arms[static_cast<size_t>(entry_index)].from;
  }
  if (exit_index == -1) {
    const std::vector<GeoPoint> last_shape = RouteItemShape(LastRouteItem());
    if (!last_shape.empty()) m_exit_arm.to = last_shape.back();
  }

  // The final square: a fixed size around the chain's middle.
  const double R = static_cast<double>(kArmLength) + kSquareMargin;
  left = static_cast<float>(c.x + R * std::cos(kGeodesyPi));
  right = static_cast<float>(c.x + R * std::cos(0.0));
  bottom = static_cast<float>(c.y + R * std::sin(3.0 * kGeodesyPi / 2.0));
  top = static_cast<float>(c.y + R * std::sin(kGeodesyPi / 2.0));
  m_picture_area[0] = left;
  m_picture_area[1] = bottom;
  m_picture_area[2] = right;
  m_picture_area[3] = top;

  for (size_t i = 0; i < arms.size(); ++i) {
    const GeoPoint to = arms[i].to;
    double a = SegmentDirection(c.x, c.y, to.x, to.y, true);
    if (a == kNoDirection) {
      // Straight north or south of the centre; an arm ending on the centre itself has no direction at all.
      if (to.y == c.y) continue;
      a = to.y > c.y ? kGeodesyPi / 2.0 : 3.0 * kGeodesyPi / 2.0;
    } else if (to.x > c.x && to.y < c.y) {
      a = 2.0 * kGeodesyPi - std::fabs(a);
    } else if (to.x < c.x) {
      a = to.y > c.y ? kGeodesyPi - std::fabs(a) : kGeodesyPi + std::fabs(a);
    }
    JunctionSegment segment{static_cast<int32_t>(i), c,
                            GeoPoint{static_cast<float>(c.x + kArmLength * std::cos(a)),
                                     static_cast<float>(c.y + kArmLength * std::sin(a))}};
    const int32_t index = static_cast<int32_t>(i);
    if (index == entry_index || index == exit_index) {
      if (index == exit_index) {
        if (IsTargetLink(exit_item.link_id)) segment.id = exit_item.link_id;
        m_exit_arm = segment;
      }
      m_route_arms.push_back(segment);
    } else if (joined[i] == 1) {
      m_side_arms.push_back(segment);
    } else {
      const int32_t in = entry_candidates[i];
      const int32_t out = exit_candidates[i];
      if (in == out || (in == 0 && out != 0)) {
        m_side_arms.push_back(segment);
      } else {
        m_entry_arms.push_back(segment);
      }
    }
  }
  m_built = 1;
}
