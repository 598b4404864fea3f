/*
 * Turns points, element ids, addresses and matched vehicle positions into records that place each
 * one on a road element. The Add methods append to m_records, mostly through Locate, which
 * projects onto the named element or falls back to LocateNearest; that in turn asks NearestElement
 * to search the engine around the point. Locate overwrites the shared m_kind, so a caller that
 * wants a more specific kind has to set it after that call. A point that is not locatable adds no
 * record.
 */
#include "routing/access/position_query.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "BasicComp/RetrievalEngine/Code/object_geometry.h"
#include "BasicComp/RetrievalEngine/Code/polyline_geometry.h"

namespace {

// The square of the nearest-element search and the step of its rings, in degrees.
constexpr float kNearestStep = 0.0002f;
// Road attribute bits that mark a piece as a road the search may place positions on (its direction code).
constexpr uint32_t kRoadDirectionBits = 0x200 | 0x400;

// Type 1005 passes on its type alone, without a look at the id or the attribute word. Other types
// except 1007 need an id and at least one of the two direction bits.
bool Qualifies(int32_t id, uint32_t type, uint32_t road_attributes) {
  if (type == 1005) return true;
  return type != 1007 && id != -1 && (road_attributes & kRoadDirectionBits) != 0;
}

// The comparisons are strict, so a rectangle that merely touches the edge of the bounds is still
// searched.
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
    // The strict comparison keeps the first piece met when two lie at the same distance.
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
  // Stands for "no distance yet": the first qualifying piece at a smaller distance becomes the
  // result.
  double best = static_cast<double>(std::numeric_limits<float>::max());
  int32_t result = -1;
  const float step = kNearestStep;
  SearchRect(*engine, DegreeRect{p.x - step, p.y - step, p.x + step, p.y + step}, p, best, result);
  // Rings of growing size; once every rectangle of a ring lies outside the engine's bounds, so do all later
  // rings (the point itself lies inside), and the search ends with nothing.
  for (int32_t e = 2; result == -1; e += 2) {
    const float ef = static_cast<float>(e);
    // The four rectangles form a closed band from (e - 1) to (e + 1) steps around the point:
    // above, below, right, left. With e = 2 the band runs from 1 to 3 steps, directly outside the
    // first square, and e = 4 continues from 3 to 5, so no gap opens between rings. The side
    // rectangles are shorter because the upper and lower ones already cover the corners.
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

// `shape` is emptied first, so a caller never sees points of an earlier element after a failure.
// `reference` is optional and stays empty when the object has no reference points, which Locate
// tests for.
bool PositionQuery::ElementShape(int32_t id, std::vector<GeoPoint>& shape, std::vector<GeoPoint>* reference) const {
  shape.clear();
  if (id == -1 || !m_engine) return false;
  MapObjectHandlePtr object = m_engine->GetObjectByKey(id);
  if (!object) return false;
  shape = ShapePointsOf(*object);
  if (shape.empty()) return false;
  if (reference != nullptr) {
    reference->clear();
    std::vector<std::pair<float, float>> points;
    if (object->ReferencePoints(points)) *reference = ToGeoPoints(points);
  }
  return true;
}

// Without a nearest element the id is -1, ElementShape fails and the point itself is returned
// unprojected, at offset 0.
RoutePosition PositionQuery::LocateNearest(GeoPoint point) {
  const int32_t id = NearestElement(m_engine.Get(), point);
  std::vector<GeoPoint> shape;
  if (ElementShape(id, shape)) {
    // A single vertex has no segment to project on, so the vertex itself is the position.
    if (shape.size() < 2) return RoutePosition{shape[0].x, shape[0].y, shape[0].x, shape[0].y, id, 0.0f};
    const GeoPoint q = ProjectOnPolyline(point, shape);
    return RoutePosition{q.x, q.y, shape[0].x, shape[0].y, id, static_cast<float>(OffsetFromStart(q, shape))};
  }
  return RoutePosition{point.x, point.y, point.x, point.y, id, 0.0f};
}

// Sets m_kind on every path, replacing whatever an earlier record left there. An id the engine has
// no shape for is handled like -1: the nearest element is searched and its id goes into the
// record, not the one passed in. For a point object the given point is ignored.
RoutePosition PositionQuery::Locate(int32_t id, GeoPoint point) {
  std::vector<GeoPoint> shape;
  std::vector<GeoPoint> reference;
  if (ElementShape(id, shape, &reference)) {
    if (shape.size() >= 2) {
      m_kind = static_cast<int32_t>(PositionKind::kOnShape);
      const GeoPoint q = ProjectOnPolyline(point, shape);
      return RoutePosition{q.x, q.y, shape[0].x, shape[0].y, id, static_cast<float>(OffsetFromStart(q, shape))};
    }
    // A point object: placed on the street nearest to its reference point.
    m_kind = static_cast<int32_t>(PositionKind::kPointObject);
    return LocateNearest(reference.empty() ? shape[0] : reference[0]);
  }
  m_kind = static_cast<int32_t>(PositionKind::kNearest);
  return LocateNearest(point);
}

// With three or more vertices the middle one by index is taken, not the middle by length: five
// vertices give index 2. Locate then fetches the shape again and computes the offset.
void PositionQuery::AddElementMiddle(int32_t element_id) {
  std::vector<GeoPoint> shape;
  if (!ElementShape(element_id, shape)) return;
  // A shape of two points has no inner vertex: the middle of its segment (the projection keeps an end vertex only
  // half a metre away).
  const GeoPoint middle = shape.size() == 2 ? shape[0] + (shape[1] - shape[0]) * 0.5f : shape[shape.size() / 2];
  m_records.push_back(Locate(element_id, middle));
}

void PositionQuery::AddPoint(GeoPoint point, int32_t element_id) {
  if (!IsLocatablePoint(point)) return;
  m_records.push_back(Locate(element_id, point));
}

void PositionQuery::AddElements(std::unique_ptr<IElementList> list) {
  if (!list) return;
  std::unique_ptr<IElementIterator> it = list->CreateIterator();
  // The iterator is a local and so is destroyed before the list it came from.
  for (; it && it->IsValid(); it->Next()) AddElementMiddle(it->CurrentElementId());
}

void PositionQuery::AddAddress(IAddressObject& address, int32_t house_number) {
  int32_t element_id = -1;
  GeoPoint point;
  if (!address.HouseNumberPosition(house_number, element_id, point) || !IsLocatablePoint(point)) return;
  m_records.push_back(Locate(element_id, point));
  // Only a position projected onto the element's shape is relabelled; when Locate had to use a
  // point object or the nearest element, that kind stays. Numbers 0 and -1 count as no house
  // number.
  if (m_kind == static_cast<int32_t>(PositionKind::kOnShape)) {
    const auto number = static_cast<int16_t>(house_number);
    m_kind = static_cast<int32_t>(number != 0 && number != -1 ? PositionKind::kHouseNumber : PositionKind::kAddress);
  }
}

void PositionQuery::AddVehicle(const MatchedPosition& vehicle) {
  m_kind = static_cast<int32_t>(PositionKind::kVehicle);
  // A raw position counts as present only when both coordinates are non-zero; otherwise the
  // matched point takes its place and the nearest element is searched.
  const bool matched = vehicle.position.x != 0.0f && vehicle.position.y != 0.0f;
  const GeoPoint p = matched ? vehicle.position : vehicle.matched_point;
  if (!IsLocatablePoint(p)) return;
  if (vehicle.element_id == -1 || !matched) {
    m_records.push_back(Locate(-1, p));
    return;
  }
  std::vector<GeoPoint> v;
  // The direct record below needs both the element's shape and a usable matched point. If either
  // is missing, Locate works from the raw position and sets the kind itself, so kVehicle does not
  // remain.
  if (!ElementShape(vehicle.element_id, v) || !IsLocatablePoint(vehicle.matched_point)) {
    m_records.push_back(Locate(vehicle.element_id, p));
    return;
  }
  // The shape in the direction of travel: the matched segment's end met first means it was stored the other way.
  for (const GeoPoint& point : v) {
    // The comparison is exact, so the segment ends must be the very vertices of the shape. For a
    // shape A, B, C, D and a segment from C to B, B is met first as the segment's end, and the
    // shape becomes D, C, B, A. If neither end is found, the stored order stays.
    if (point.x == vehicle.segment_start.x && point.y == vehicle.segment_start.y) break;
    if (point.x == vehicle.segment_end.x && point.y == vehicle.segment_end.y) {
      std::reverse(v.begin(), v.end());
      break;
    }
  }
  // Measured after the possible reversal, so that the offset and v[0] refer to the same end of the
  // element.
  const double offset = OffsetFromStart(vehicle.matched_point, v);
  m_records.push_back(RoutePosition{vehicle.matched_point.x, vehicle.matched_point.y, v[0].x, v[0].y,
                                    vehicle.element_id, static_cast<float>(offset)});
}
