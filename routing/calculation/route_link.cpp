// Route links: the link word, the tree's link order and the shape operations (route_link.h).
#include "routing/calculation/route_link.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/polyline_geometry.h"

RouteLink::RouteLink(int32_t number, uint32_t level, std::vector<GeoPoint> shape)
    : m_link_word(level & route_link_word::kLevelMask), m_shape(std::move(shape)) {
  SetLinkNumber(number);
}

int32_t RouteLink::GetNumber() const {
  const auto magnitude = static_cast<int32_t>(m_link_word >> route_link_word::kMagnitudeShift);
  return (m_link_word & route_link_word::kNegative) != 0 ? -magnitude : magnitude;
}

bool RouteLink::IsReference(uint32_t child) const {
  return child < kReferenceBits && ((m_reference_mask >> child) & 1u) != 0;
}

void RouteLink::SetLinkNumber(int32_t number) {
  // Unsigned arithmetic: the magnitude of INT32_MIN is representable, and its low 27 bits are what is kept.
  const auto raw = static_cast<uint32_t>(number);
  const uint32_t magnitude = number < 0 ? 0u - raw : raw;
  m_link_word = (m_link_word & (route_link_word::kLevelMask | route_link_word::kFlag)) |
                (number < 0 ? route_link_word::kNegative : 0u) | (magnitude << route_link_word::kMagnitudeShift);
}

void RouteLink::SetFlag(bool flag) {
  m_link_word = flag ? (m_link_word | route_link_word::kFlag) : (m_link_word & ~route_link_word::kFlag);
}

const RouteLink& NoRouteLink() {
  static const RouteLink kNone;
  return kNone;
}

bool RouteLinkOrder(const RouteLink& a, const RouteLink& b) {
  const auto number_a = static_cast<uint32_t>(a.GetNumber());
  const auto number_b = static_cast<uint32_t>(b.GetNumber());
  if (number_a != number_b) return number_a < number_b;
  const GeoPoint last_a = a.GetPoints().empty() ? GeoPoint{} : a.GetPoints().back();
  const GeoPoint last_b = b.GetPoints().empty() ? GeoPoint{} : b.GetPoints().back();
  if (last_a.x != last_b.x) return last_a.x < last_b.x;
  return last_a.y < last_b.y;
}

void OrientPoints(std::vector<GeoPoint>& points, GeoPoint reference, bool at_end) {
  if (points.size() < 2) return;
  const auto manhattan = [&](GeoPoint p) { return std::fabs(p.x - reference.x) + std::fabs(p.y - reference.y); };
  const bool first_nearer = manhattan(points.front()) < manhattan(points.back());
  // To begin at the nearer end the list turns unless its first point is strictly nearer; to end there it turns
  // only when its first point is strictly nearer.
  if (at_end == first_nearer) std::reverse(points.begin(), points.end());
}

void TrimShapeStart(GeoPoint start, std::vector<GeoPoint>& shape) {
  const size_t from = std::max<size_t>(NearestShapeVertex(start, shape), 1);
  std::vector<GeoPoint> trimmed;
  trimmed.reserve(shape.size() >= from ? shape.size() - from + 1 : 1);
  trimmed.push_back(start);
  if (from < shape.size()) trimmed.insert(trimmed.end(), shape.begin() + static_cast<std::ptrdiff_t>(from), shape.end());
  shape = std::move(trimmed);
}

void TrimShapeEnd(GeoPoint end, std::vector<GeoPoint>& shape) {
  const size_t keep = std::min(std::max<size_t>(NearestSegmentEnd(end, shape), 1), shape.size());
  shape.resize(keep);
  shape.push_back(end);
}
