// The object iterator of QueryObjects over the plain and the typed rectangle search.
#include "BasicComp/RetrievalEngine/Code/result_set_iterator.h"

#include <new>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "BasicComp/RetrievalEngine/Code/road_attributes.h"

namespace {

// Adapts a positioned object query to the ResultSetIterator interface, so that the typed and the
// plain rectangle search share one class and MakeResultSetIterator picks between them at run time.
// The getters read either the raw index entry (layer, kind, road attributes) or the decoded object
// (bounds, points, type code). Once the query has no object they answer with fixed fallbacks, so a
// caller may ask past the end.
template <class Query>
class ObjectResultSetIterator final : public ResultSetIterator {
 public:
  explicit ObjectResultSetIterator(Query query) : m_query(std::move(query)) {}

  bool Next() override {
    Step();
    return IsValid();
  }
  uint32_t Id() const override { return CurrentId(); }
  bool IsValid() const override { return m_query.IsValid() && m_query.Object(); }
  // Next goes one entry on whatever its object is, so Advance has to follow it before the position
  // is used.
  void Step() override {
    if (!m_query.IsValid()) return;
    m_query.Next();
    m_query.Advance();
  }
  uint32_t CurrentId() const override { return IsValid() ? m_query.CurrentId() : 0; }
  uint8_t Layer() const override { return IsValid() ? m_query.Entry()[10] : 0; }
  int Kind() const override {
    // The fallback is kind 1 here, not 0 as in the other numeric getters.
    return IsValid() ? rid::ObjectKindFromTypeLetter(m_query.Entry()[11]) : 1;
  }
  DegreeRect BoundsDegrees() const override {
    return IsValid() ? DegreeRect::FromMapUnits(m_query.Object()->Bounds()) : DegreeRect();
  }
  uint32_t PointCount() const override { return IsValid() ? m_query.Object()->PointCount() : 0; }
  void PointDegrees(uint32_t index, float& x, float& y) const override {
    x = 0.0f;
    y = 0.0f;
    // The outputs are already zero at this point, so an ended iterator or an object without points
    // yields 0, 0.
    if (!IsValid() || m_query.Object()->PointCount() == 0) return;
    const IntPoint point = m_query.Object()->Point(index);
    x = MapUnitsToDegrees(point.x);
    y = MapUnitsToDegrees(point.y);
  }
  uint32_t TypeCode() const override { return IsValid() ? m_query.Object()->TypeCode() : 0; }
  uint32_t RoadAttributes() const override {
    return IsValid() ? MakeRoadAttributes(LoadU32(m_query.Entry())) : 0;
  }

 private:
  Query m_query;
};

}  // namespace

TypedObjectQuery MakeTypedQuery(const RidFile& index, PagedFilePtr object_file, const IntRect& rect, int32_t low,
                                int32_t end) {
  const IntRect normalised = rid::Normalised(rect);
  return TypedObjectQuery(index, std::move(object_file), TypeRangeTest{normalised, low, end}, normalised);
}

ResultSetIteratorPtr MakeResultSetIterator(const RidFile& index, PagedFilePtr object_file, const IntRect& rect,
                                           int32_t low, int32_t end) {
  // An empty or reversed range means every type: low 5 with end 5 takes the plain search, low 5
  // with end 6 the typed one for code 5 alone.
  if (low < end) {
    return ResultSetIteratorPtr(new (std::nothrow) ObjectResultSetIterator<TypedObjectQuery>(
        MakeTypedQuery(index, std::move(object_file), rect, low, end)));
  }
  return ResultSetIteratorPtr(
      new (std::nothrow) ObjectResultSetIterator<RectQuery>(MakeRectQuery(index, std::move(object_file), rect)));
}
