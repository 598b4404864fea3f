/*
 * Answers questions about one list of route positions, m_records. The single-result getters give a
 * record's data only when the list holds exactly one; with more, callers walk the range from
 * GetRecords to GetRecordsEnd, whose length is GetCount.
 */
#include "routing/network/position_query.h"

PositionQuery::PositionQuery(RouteEnginePtr engine) : m_engine(std::move(engine)) {}
PositionQuery::~PositionQuery() = default;
int32_t PositionQuery::GetKind() const { return m_kind; }
// An empty list and a list of several both give -1, even when the several records share one link
// id.
int32_t PositionQuery::SingleElementId() const { return m_records.size() == 1 ? m_records[0].link_id : -1; }
GeoPoint PositionQuery::GetPosition() const {
  return m_records.size() == 1 ? GeoPoint{m_records[0].x, m_records[0].y} : GeoPoint{};
}
// Points into the vector's storage, so a change to m_records can invalidate it; on an empty list
// it equals GetRecordsEnd and must not be dereferenced.
const RoutePosition* PositionQuery::GetRecords() const { return m_records.data(); }
const RoutePosition* PositionQuery::GetRecordsEnd() const { return m_records.data() + m_records.size(); }
int32_t PositionQuery::GetCount() const { return static_cast<int32_t>(m_records.size()); }
void PositionQuery::AddElementMiddle(int32_t) {}
void PositionQuery::AddPoint(GeoPoint, int32_t) {}
void PositionQuery::AddElements(std::unique_ptr<IElementList>) {}
void PositionQuery::AddAddress(IAddressObject&, int32_t) {}
void PositionQuery::AddVehicle(const MatchedPosition&) {}
RoutePosition PositionQuery::Locate(int32_t, GeoPoint) { return {}; }
RoutePosition PositionQuery::LocateNearest(GeoPoint) { return {}; }
bool PositionQuery::ElementShape(int32_t, std::vector<GeoPoint>&, std::vector<GeoPoint>*) const { return false; }
bool IsLocatablePoint(GeoPoint) { return false; }
int32_t NearestElement(RetrievalEngine::IRetrievalEngine*, GeoPoint) { return -1; }
GeoPoint ProjectOnPolyline(GeoPoint point, const std::vector<GeoPoint>&) { return point; }
int32_t NearestShapeSegment(GeoPoint, const std::vector<GeoPoint>&, bool) { return 0; }
float OffsetAlongPolyline(GeoPoint, const std::vector<GeoPoint>&) { return 0.0f; }
double PolylineLength(const std::vector<GeoPoint>&) { return 0.0; }
