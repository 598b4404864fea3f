#include "routing/access/position_query.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "BasicComp/RetrievalEngine/Code/object_geometry.h"

namespace {

// The square of the nearest-element search and the step of its rings, in degrees.
constexpr float kNearestStep = 0.0002f;
// Road attribute bits that mark a piece as a road the search may place positions on (its direction code).
constexpr uint32_t kRoadDirectionBits = 0x200 | 0x400;

std::vector<GeoPoint> ToGeoPoints(const std::vector<std::pair<float, float>>& points) {
  std::vector<GeoPoint> out;
  out.reserve(points.size());
  for (const auto& [x, y] : points) out.push_back(GeoPoint{x, y});
  return out;
}

float SquaredDegrees(GeoPoint a, GeoPoint b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool Qualifies(int32_t id, uint32_t type, uint32_t road_attributes) {
  if (type == 1005) return true;
  return type != 1007 && id != -1 && (road_attributes & kRoadDirectionBits) != 0;
}

bool WhollyOutside(const DegreeRect& rect, const DegreeRect& bounds) {
  return rect.x2 < bounds.x1 || rect.x1 > bounds.x2 || rect.y2 < bounds.y1 || rect.y1 > bounds.y2;
}

// Queries one rectangle for street pieces and keeps the nearest qualifying one in `best` / `result`; true when
// this rectangle produced a result.
bool SearchRect(RetrievalEngine::IRetrievalEngine& engine, const DegreeRect& rect, GeoPoint point, double& best,
                int32_t& result) {
  ResultSetIteratorPtr it = engine.QueryObjects(rect, kStreetTypes.first, kStreetTypes.end);
  if (!it) return false;
  bool found = false;
  std::vector<GeoPoint> shape;
  for (; it->IsValid(); it->Next()) {
    const uint32_t count = it->PointCount();
    if (count == 0) continue;
    shape.resize(count);
    for (uint32_t i = 0; i < count; ++i) it->PointDegrees(i, shape[i].x, shape[i].y);
    const double d = DistanceToPolyline(point, shape);
    const auto id = static_cast<int32_t>(it->CurrentId());
    if (d < best && Qualifies(id, it->Type(), it->AttributeWord())) {
      best = d;
      result = id;
      found = true;
    }
  }
  return found;
}

}  // namespace


bool IsLocatablePoint(GeoPoint point) {
  return std::isfinite(point.x) && std::isfinite(point.y) && point.x >= -180.0f && point.x <= 180.0f &&
         point.y >= -90.0f && point.y <= 90.0f;
}

int32_t NearestElement(RetrievalEngine::IRetrievalEngine* engine, GeoPoint p) {
  if (engine == nullptr || !IsLocatablePoint(p)) return -1;
  const DegreeRect bounds = engine->GetBounds();
  if (p.x < bounds.x1 || p.x > bounds.x2 || p.y < bounds.y1 || p.y > bounds.y2) return -1;
  double best = static_cast<double>(std::numeric_limits<float>::max());
  int32_t result = -1;
  const float step = kNearestStep;
  SearchRect(*engine, DegreeRect{p.x - step, p.y - step, p.x + step, p.y + step}, p, best, result);
  // Rings of growing size; once every rectangle of a ring lies outside the engine's bounds, so do all later
  // rings (the point itself lies inside), and the search ends with nothing.
  for (int32_t e = 2; result == -1; e += 2) {
    const float ef = static_cast<float>(e);
    const DegreeRect rings[4] = {
        {p.x - (ef + 1) * step, p.y + ef * step - step, p.x + (ef + 1) * step, p.y + ef * step + step},
        {p.x - (ef + 1) * step, p.y - ef * step - step, p.x + (ef + 1) * step, p.y - ef * step + step},
        {p.x + ef * step - step, p.y - (ef - 1) * step, p.x + ef * step + step, p.y + (ef - 1) * step},
        {p.x - ef * step - step, p.y - (ef - 1) * step, p.x - ef * step + step, p.y + (ef - 1) * step},
    };
    bool any_inside = false;
    for (const DegreeRect& rect : rings) {
      if (WhollyOutside(rect, bounds)) continue;
      any_inside = true;
      if (SearchRect(*engine, rect, p, best, result)) return result;
    }
    if (!any_inside) return -1;
  }
  return result;
}

GeoPoint ProjectOnPolyline(GeoPoint p, const std::vector<GeoPoint>& v) {
  if (v.empty()) return p;
  if (v.size() < 2) return v[0];
  GeoPoint q = v[0];
  double best = RouteFlatDistance(v[0], p);
  for (size_t i = 1; i < v.size(); ++i) {
    const GeoPoint a = v[i - 1];
    const GeoPoint d = v[i] - a;
    const float length2 = d.x * d.x + d.y * d.y;
    float t = 0.0f;
    if (length2 != 0.0f) t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / length2;
    t = Clamp(t, 0.0f, 1.0f);
    const GeoPoint c = a + d * t;
    const double distance = RouteFlatDistance(c, p);
    if (distance < best) {
      best = distance;
      q = c;
    }
  }
  // A position never lies on an end vertex of its element: the search could not tell which links meet there.
  if (q.x == v[0].x && q.y == v[0].y) q = v[0] + (v[1] - v[0]) * 0.5f;
  const size_t n = v.size();
  if (q.x == v[n - 1].x && q.y == v[n - 1].y) q = v[n - 2] + (v[n - 1] - v[n - 2]) * 0.5f;
  return q;
}

int32_t NearestShapeSegment(GeoPoint p, const std::vector<GeoPoint>& v, bool step_back) {
  if (v.size() < 2) return 0;
  float best = SquaredDegrees(p, v[0]);
  int32_t d = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    const float e = SquaredDegrees(p, NearestPointOnSegment(p, v[i - 1], v[i]));
    if (e <= best) {
      best = e;
      d = static_cast<int32_t>(i);
    }
  }
  if (step_back && d >= 1 &&
      SquaredDegrees(p, v[static_cast<size_t>(d)]) >= SquaredDegrees(p, v[static_cast<size_t>(d) - 1])) {
    --d;
  }
  return d;
}

float OffsetAlongPolyline(GeoPoint p, const std::vector<GeoPoint>& v) {
  if (v.size() < 2) return 0.0f;
  int32_t d = NearestShapeSegment(p, v);
  if (d == 0) d = 1;
  const auto du = static_cast<size_t>(d);
  const GeoPoint q = NearestPointOnSegment(p, v[du - 1], v[du]);
  double offset = GreatCircleDistance(q, v[du - 1]);
  for (size_t k = du - 1; k >= 1; --k) offset += GreatCircleDistance(v[k - 1], v[k]);
  return static_cast<float>(offset);
}

double PolylineLength(const std::vector<GeoPoint>& v) {
  double length = 0.0;
  for (size_t k = 1; k < v.size(); ++k) length += GreatCircleDistance(v[k - 1], v[k]);
  return length;
}

PositionQuery::PositionQuery(RouteEnginePtr engine) : m_engine(std::move(engine)) {}
PositionQuery::~PositionQuery() = default;

int32_t PositionQuery::GetKind() const { return m_kind; }
int32_t PositionQuery::SingleElementId() const { return m_records.size() == 1 ? m_records[0].link_id : -1; }
GeoPoint PositionQuery::GetPosition() const {
  return m_records.size() == 1 ? GeoPoint{m_records[0].x, m_records[0].y} : GeoPoint{};
}
const RoutePosition* PositionQuery::GetRecords() const { return m_records.data(); }
const RoutePosition* PositionQuery::GetRecordsEnd() const { return m_records.data() + m_records.size(); }
int32_t PositionQuery::GetCount() const { return static_cast<int32_t>(m_records.size()); }

bool PositionQuery::ElementShape(int32_t id, std::vector<GeoPoint>& shape, std::vector<GeoPoint>* reference) const {
  shape.clear();
  if (id == -1 || !m_engine) return false;
  MapObjectHandlePtr object = m_engine->GetObjectByKey(id);
  if (!object) return false;
  std::vector<std::pair<float, float>> points;
  if (!object->ShapePoints(points) || points.empty()) return false;
  shape = ToGeoPoints(points);
  if (reference != nullptr) {
    points.clear();
    reference->clear();
    if (object->ReferencePoints(points)) *reference = ToGeoPoints(points);
  }
  return true;
}

RoutePosition PositionQuery::LocateNearest(GeoPoint point) {
  const int32_t id = NearestElement(m_engine.Get(), point);
  std::vector<GeoPoint> shape;
  if (ElementShape(id, shape)) {
    if (shape.size() < 2) return RoutePosition{shape[0].x, shape[0].y, shape[0].x, shape[0].y, id, 0.0f};
    const GeoPoint q = ProjectOnPolyline(point, shape);
    return RoutePosition{q.x, q.y, shape[0].x, shape[0].y, id, OffsetAlongPolyline(q, shape)};
  }
  return RoutePosition{point.x, point.y, point.x, point.y, id, 0.0f};
}

RoutePosition PositionQuery::Locate(int32_t id, GeoPoint point) {
  std::vector<GeoPoint> shape;
  std::vector<GeoPoint> reference;
  if (ElementShape(id, shape, &reference)) {
    if (shape.size() >= 2) {
      m_kind = static_cast<int32_t>(PositionKind::kOnShape);
      const GeoPoint q = ProjectOnPolyline(point, shape);
      return RoutePosition{q.x, q.y, shape[0].x, shape[0].y, id, OffsetAlongPolyline(q, shape)};
    }
    // A point object: placed on the street nearest to its reference point.
    m_kind = static_cast<int32_t>(PositionKind::kPointObject);
    return LocateNearest(reference.empty() ? shape[0] : reference[0]);
  }
  m_kind = static_cast<int32_t>(PositionKind::kNearest);
  return LocateNearest(point);
}

void PositionQuery::AddElementMiddle(int32_t element_id) {
  std::vector<GeoPoint> shape;
  if (!ElementShape(element_id, shape)) return;
  m_records.push_back(Locate(element_id, shape[shape.size() / 2]));
}

void PositionQuery::AddPoint(GeoPoint point, int32_t element_id) {
  if (!IsLocatablePoint(point)) return;
  m_records.push_back(Locate(element_id, point));
}

void PositionQuery::AddElements(std::unique_ptr<IElementList> list) {
  if (!list) return;
  std::unique_ptr<IElementIterator> it = list->CreateIterator();
  for (; it && it->IsValid(); it->Next()) AddElementMiddle(it->CurrentElementId());
}

void PositionQuery::AddAddress(IAddressObject& address, int32_t house_number) {
  int32_t element_id = -1;
  GeoPoint point;
  if (!address.HouseNumberPosition(house_number, element_id, point) || !IsLocatablePoint(point)) return;
  m_records.push_back(Locate(element_id, point));
  if (m_kind == static_cast<int32_t>(PositionKind::kOnShape)) {
    const auto number = static_cast<int16_t>(house_number);
    m_kind = static_cast<int32_t>(number != 0 && number != -1 ? PositionKind::kHouseNumber : PositionKind::kAddress);
  }
}

void PositionQuery::AddVehicle(const MatchedPosition& vehicle) {
  m_kind = static_cast<int32_t>(PositionKind::kVehicle);
  const bool matched = vehicle.position.x != 0.0f && vehicle.position.y != 0.0f;
  const GeoPoint p = matched ? vehicle.position : vehicle.matched_point;
  if (!IsLocatablePoint(p)) return;
  if (vehicle.element_id == -1 || !matched) {
    m_records.push_back(Locate(-1, p));
    return;
  }
  std::vector<GeoPoint> v;
  if (!ElementShape(vehicle.element_id, v) || !IsLocatablePoint(vehicle.matched_point)) {
    m_records.push_back(Locate(vehicle.element_id, p));
    return;
  }
  // The shape in the direction of travel: the matched segment's end met first means it was stored the other way.
  for (const GeoPoint& point : v) {
    if (point.x == vehicle.segment_start.x && point.y == vehicle.segment_start.y) break;
    if (point.x == vehicle.segment_end.x && point.y == vehicle.segment_end.y) {
      std::reverse(v.begin(), v.end());
      break;
    }
  }
  double offset = 0.0;
  if (v.size() >= 2) {
    const auto n = static_cast<size_t>(std::max(NearestShapeSegment(vehicle.matched_point, v), 1));
    const GeoPoint q = NearestPointOnSegment(vehicle.matched_point, v[n - 1], v[n]);
    offset = GreatCircleDistance(q, v[n - 1]);
    for (size_t k = n - 1; k >= 1; --k) offset += GreatCircleDistance(v[k - 1], v[k]);
  }
  m_records.push_back(RoutePosition{vehicle.matched_point.x, vehicle.matched_point.y, v[0].x, v[0].y,
                                    vehicle.element_id, static_cast<float>(offset)});
}
