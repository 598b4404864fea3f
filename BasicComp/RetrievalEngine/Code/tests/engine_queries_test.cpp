// Tests of the engine's query slots: empty answers, the object iterator of QueryObjects with and without a type
// range, the area query's id list, the place record of a point object and the engine's molecules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/query_spec.h"
#include "BasicComp/RetrievalEngine/Code/road_attributes.h"
#include "BasicComp/RetrievalEngine/Code/rte_crawler.h"
#include "BasicComp/RetrievalEngine/Code/tests/street_map_fixture.h"
#include "foundation/fsr_writer.h"
#include "foundation/id_file.h"

namespace {

using street_map::Object;
using street_map::Segment;
using street_map::StreetMap;

// The type letter 't' is what the iterator test expects to be reported as kind 0. With a single
// point, the object's box shrinks to that one position.
Object Point(IntPoint at, const std::string& name, uint16_t code, uint32_t attributes = 0) {
  Object object;
  object.letter = 't';
  object.points = {at};
  object.names = {{name, 1}};
  object.code = code;
  object.attributes = attributes;
  return object;
}

// The arguments are ones an open map could answer: a positive radius and width and a line of two
// points. So an empty answer can come only from the engine having no open map. Empty here means a
// null pointer, not a result set without entries.
void ExpectAllEmpty(MapRetrievalEngine& engine) {
  const PolylineSourcePtr line(new PointListPolyline({{{10.0f, 50.0f}, {10.01f, 50.01f}}}));
  EXPECT_FALSE(engine.QueryRectDegrees(9, 49, 11, 51, ""));
  EXPECT_FALSE(engine.QueryAroundPoint(10.0f, 50.0f, 1000, ""));
  EXPECT_FALSE(engine.QueryAlongPolyline(line, 100, ""));
  EXPECT_FALSE(engine.QueryInArea(7, ""));
  EXPECT_FALSE(engine.QueryInNamedPlace("Town", 0, ""));
  EXPECT_FALSE(engine.QueryObjects(DegreeRect{9, 49, 11, 51}, -1, -1));
  EXPECT_FALSE(engine.GetObjectArea(129, 1));
  EXPECT_FALSE(engine.GetGeoMoleculeByKey(129, "", 0xFFFF));
}

// Covers both ways of having no map: an engine that was never opened and one closed after use.
TEST(EngineQueries, AClosedEngineAnswersEveryQueryEmpty) {
  MapRetrievalEngine engine(FilePool::Create(16));
  ExpectAllEmpty(engine);
  StreetMap map({Segment({1000000, 5000000}, {1000100, 5000000}, "Road")});
  map.Engine().Close();
  ExpectAllEmpty(map.Engine());
}

// Here the map is open, so each null answer comes from the argument or from a table the map lacks.
// The two queries at the end show the other side of the limit, where a set comes back.
TEST(EngineQueries, QueriesWithNothingToSearchAreEmpty) {
  StreetMap map({Segment({1000000, 5000000}, {1000100, 5000000}, "Road")});
  MapRetrievalEngine& engine = map.Engine();
  const PolylineSourcePtr line(new PointListPolyline({{{10.0f, 50.0f}, {10.01f, 50.0f}}}));
  const PolylineSourcePtr no_points(new PointListPolyline({{}, {}}));
  EXPECT_FALSE(engine.QueryAroundPoint(10.0f, 50.0f, 0, ""));
  EXPECT_FALSE(engine.QueryAroundPoint(10.0f, 50.0f, -5, ""));
  EXPECT_FALSE(engine.QueryAlongPolyline(PolylineSourcePtr(), 100, ""));
  EXPECT_FALSE(engine.QueryAlongPolyline(line, 0, ""));
  EXPECT_FALSE(engine.QueryAlongPolyline(no_points, 100, ""));
  EXPECT_FALSE(engine.QueryInArea(7, ""));  // no area tables: no bounds
  EXPECT_FALSE(engine.QueryInNamedPlace("Town", 0, ""));
  // A radius of one metre is a query; so is a corridor along the road.
  const ResultSetPtr near = engine.QueryAroundPoint(10.0f, 50.0f, 1, "");
  // The road starts at 1000000, 5000000 map units, which is 10.0, 50.0 degrees, so even a one
  // metre circle around that point touches it.
  ASSERT_TRUE(near);
  EXPECT_TRUE(near->IsValid());
  const ResultSetPtr along = engine.QueryAlongPolyline(line, 10, "");
  ASSERT_TRUE(along);
  ASSERT_TRUE(along->IsValid());
  EXPECT_EQ(along->Current()->Name(), "Road");
}

// ---- QueryObjects ----

class ObjectIteratorTest : public ::testing::Test {
 protected:
  // The first four objects lie between 10.0 and 10.004 degrees, while the last is at 11.0, 51.0
  // and so outside the town rectangle used below. Code 5 is given to points and to the line, so a
  // type range has to pick across both kinds. The 0x2 gives one object a non-zero attribute word
  // for Walk to compare.
  ObjectIteratorTest()
      : m_map({Point({1000000, 5000000}, "Five", 5, 0x2), Point({1000100, 5000000}, "Six", 6),
               Point({1000200, 5000000}, "Seven", 7), Segment({1000300, 5000000}, {1000400, 5000100}, "Road", 5),
               Point({1100000, 5100000}, "Far Five", 5)}) {}

  // The ids an iterator hands out, with every accessor checked against the model.
  std::vector<uint32_t> Walk(ResultSetIteratorPtr it) {
    std::vector<uint32_t> ids;
    // A null iterator counts as no ids, so a case that expects nothing accepts either a null
    // answer or an iterator that is invalid from the start.
    if (!it) return ids;
    // The iterator already stands on its first object when it is handed out. Calling Next before
    // reading would skip that object.
    for (bool valid = it->IsValid(); valid; valid = it->Next()) {
      const uint32_t id = it->CurrentId();
      EXPECT_EQ(it->Id(), id);
      const size_t index = std::find(m_map.Ids().begin(), m_map.Ids().end(), id) - m_map.Ids().begin();
      EXPECT_LT(index, m_map.Objects().size());
      // EXPECT_LT records a failure but does not stop the function, so an unknown id must leave
      // the loop before it is used as an index.
      if (index >= m_map.Objects().size()) break;
      const Object& model = m_map.Objects()[index];
      EXPECT_EQ(it->TypeCode(), model.code);
      EXPECT_EQ(it->Type(), model.code);
      EXPECT_EQ(it->Kind(), model.letter == 't' ? 0 : 1);
      EXPECT_EQ(it->Layer(), model.layer);
      EXPECT_EQ(it->RoadAttributes(), MakeRoadAttributes(model.attributes));
      EXPECT_EQ(it->AttributeWord(), it->RoadAttributes());
      EXPECT_EQ(it->BoundsDegrees(), DegreeRect::FromMapUnits(model.Box()));
      EXPECT_EQ(it->PointCount(), model.points.size());
      float x = 0;
      float y = 0;
      // The last point has index 0 for a point object and 1 for the road. The exact float
      // comparison holds because the expected value goes through the same unit conversion.
      it->PointDegrees(static_cast<uint32_t>(model.points.size() - 1), x, y);
      EXPECT_EQ(x, MapUnitsToDegrees(model.points.back().x));
      EXPECT_EQ(y, MapUnitsToDegrees(model.points.back().y));
      ids.push_back(id);
    }
    // Moving on after the end must change nothing: Next stays false, Step is harmless and the
    // current id reads 0.
    EXPECT_FALSE(it->IsValid());
    EXPECT_FALSE(it->Next());
    it->Step();
    EXPECT_FALSE(it->IsValid());
    EXPECT_EQ(it->CurrentId(), 0u);
    // The order in which objects are found is not part of the check. Duplicates are kept, so an
    // object handed out twice makes the comparison fail.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::vector<uint32_t> Expected(std::vector<size_t> indexes) {
    std::vector<uint32_t> ids;
    for (size_t i : indexes) ids.push_back(m_map.Id(i));
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Ids and Objects run in parallel: Walk finds an id's position in the first and reads the model
  // at the same position in the second.
  StreetMap m_map;
};

// The range includes low and excludes high: 5 to 6 matches only code 5, objects 0 and 3, and 6 to
// 8 matches codes 6 and 7, objects 1 and 2. When low is not below high, as in 5, 5 or 7, 5, no
// type filter applies and all four objects in the town come back.
TEST_F(ObjectIteratorTest, TypeRangeOnlyWhenLowIsBelowHigh) {
  const DegreeRect town{9.99f, 49.99f, 10.01f, 50.01f};
  const struct {
    int32_t low;
    int32_t high;
    std::vector<size_t> objects;
  } cases[] = {
      {-1, -1, {0, 1, 2, 3}}, {5, 5, {0, 1, 2, 3}}, {7, 5, {0, 1, 2, 3}},
      {5, 6, {0, 3}},         {6, 8, {1, 2}},       {8, 100, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Walk(m_map.Engine().QueryObjects(town, c.low, c.high)), Expected(c.objects)) << c.low << " " << c.high;
  }
  // Corners in any order name the same rectangle.
  EXPECT_EQ(Walk(m_map.Engine().QueryObjects(DegreeRect{10.01f, 50.01f, 9.99f, 49.99f}, 5, 6)), Expected({0, 3}));
  EXPECT_EQ(Walk(m_map.Engine().QueryObjects(DegreeRect{10.9f, 50.9f, 11.1f, 51.1f}, 5, 6)), Expected({4}));
}

// ---- QueryInArea ----

TEST(EngineQueries, AreaSpecListsTheAreaAndItsIdsInAscendingOrder) {
  StreetMap map({Segment({1000000, 5000000}, {1000100, 5000000}, "Road")});
  MapRetrievalEngine& engine = map.Engine();
  const std::string base = engine.BasePath();
  const std::string folder = base.substr(0, base.find_last_of('/') + 1);
  // EAreaI.fsr: id, parent, name (64), level, bounds as four floats.
  std::vector<uint8_t> record(4 + 4 + 64 + 4 + 16, 0);
  // Copies four raw bytes. The offsets follow from the field sizes: the name fills 8 to 71, the
  // level starts at 72 and the four bounds run from 76 to the end at 92.
  const auto put = [&](size_t at, const void* value) { std::memcpy(record.data() + at, value, 4); };
  const int32_t id = 7;
  const int32_t parent = -1;
  const int32_t level = 8;
  const float bounds[4] = {9.9f, 49.9f, 10.1f, 50.1f};
  put(0, &id);
  put(4, &parent);
  std::memcpy(record.data() + 8, "TOWN", 4);
  put(72, &level);
  for (int i = 0; i < 4; ++i) put(76 + 4 * i, &bounds[i]);
  const int32_t types[] = {4, 4, 11, 4, 6, 6, 6, 6};
  const std::string table = folder + "EAreaI.fsr";
  const fsr::WriteRequest request{table.c_str(), "test", 8192, 0, 0, types, 8, 1};
  ASSERT_TRUE(fsr::WriteRecordBytes(request, record.size(), record));
  // The ids are unsorted, hold 5 twice and include a value that would be negative as a signed
  // number, so the expected list below also proves that the order is unsigned.
  ASSERT_TRUE(WriteIdFile(folder + "EAreaP.fsr", IdFileMap{{7, {30, 5, 0xFFFFFFF0u, 12, 5}}}));
  // The tables were written while the map was open, so it is opened again before they are queried.
  engine.Close();
  ASSERT_TRUE(engine.Open(base + ".dat"));

  QuerySpec area_query;
  ASSERT_TRUE(engine.MakeAreaSpec(7, "ro", area_query));
  // The area's own id 7 is merged into the five listed ids at its sorted place, and the repeated 5
  // stays.
  EXPECT_EQ(area_query.area_ids, (std::vector<uint32_t>{5, 5, 7, 12, 30, 0xFFFFFFF0u}));
  EXPECT_EQ(area_query.filter, "ro");
  EXPECT_EQ(area_query.rect, StoredRect(9.9f, 49.9f, 10.1f, 50.1f));
  EXPECT_FALSE(engine.MakeAreaSpec(8, "", area_query));
  const ResultSetPtr set = engine.QueryInArea(7, "");
  ASSERT_TRUE(set);
  ASSERT_TRUE(set->IsValid());
  EXPECT_EQ(set->Current()->Name(), "Road");
}

// ---- GetObjectArea ----

TEST(EngineQueries, ObjectAreaOfAPointWithoutAreaIsItsOwnPlace) {
  StreetMap map({Point({1000000, 5000000}, "Hamlet", 800), Segment({1000100, 5000000}, {1000200, 5000000}, "Road")});
  MapRetrievalEngine& engine = map.Engine();
  const CityRecordPtr place = engine.GetObjectArea(map.Id(0), 1);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->Name(), "Hamlet");
  // With no area to refer to, the place takes the object's own id and reports -1 as its area.
  EXPECT_EQ(place->PlaceId(), static_cast<int32_t>(map.Id(0)));
  EXPECT_EQ(place->AreaId(), -1);
  float bounds[4];
  place->GetBounds(bounds);
  EXPECT_EQ(bounds[0], 10.0f);
  EXPECT_EQ(bounds[1], 50.0f);
  EXPECT_FALSE(engine.GetObjectArea(map.Id(1), 1));  // a line is no place
  // The same object that answered for 1 gives nothing for -1 or 0x10000, the values just outside
  // the unsigned 16-bit range.
  EXPECT_FALSE(engine.GetObjectArea(map.Id(0), -1));
  EXPECT_FALSE(engine.GetObjectArea(map.Id(0), 0x10000));
  EXPECT_FALSE(engine.GetObjectArea(0, 1));
}

// ---- molecules ----

TEST(EngineQueries, MoleculesByIdAndByKeyGatherTheirStreet) {
  // The slash separates two name components: "Ring" is number 0 and "Long Street" number 1. The
  // first segment therefore belongs to the same street as the second, while "Other" touches it but
  // must stay out.
  StreetMap map({Segment({1000000, 5000000}, {1000100, 5000000}, "Ring/Long Street"),
                 Segment({1000100, 5000000}, {1000200, 5000000}, "Long Street"),
                 Segment({1000200, 5000000}, {1000300, 5000000}, "Other")});
  MapRetrievalEngine& engine = map.Engine();
  EXPECT_FALSE(engine.GetGeoMolecule(0, 0xFFFF));
  EXPECT_FALSE(engine.GetGeoMolecule(0xFFFFFFFF, 0xFFFF));
  const GeoMoleculePtr by_id = engine.GetGeoMolecule(map.Id(1), 0xFFFF);
  ASSERT_TRUE(by_id);
  EXPECT_EQ(by_id->Name(), "Long Street");
  std::vector<uint32_t> street{map.Id(0), map.Id(1)};
  std::sort(street.begin(), street.end());
  EXPECT_EQ(by_id->MemberIds(), street);

  const GeoMoleculePtr by_key = engine.GetGeoMoleculeByKey(static_cast<int32_t>(map.Id(0)), "Long", 0xFFFF);
  ASSERT_TRUE(by_key);
  // The text "Long" matches the start of component 1, and that number is stored from bit 28 of the
  // molecule's id upwards. The member ids below are plain object ids without it.
  EXPECT_EQ(by_key->Id(), map.Id(0) | (1u << 28));
  EXPECT_EQ(by_key->Name(), "Long Street");
  EXPECT_EQ(by_key->MemberIds(), street);
  EXPECT_FALSE(engine.GetGeoMoleculeByKey(0, "Long", 0xFFFF));
}

// ---- failures ----

TEST(EngineQueries, ACrawlThatCannotBuildItsObjectRaisesTheNamedErrorAndLeavesTheLock) {
  StreetMap map({Segment({1000000, 5000000}, {1000100, 5000000}, "Road"),
                 Segment({1000100, 5000000}, {1000200, 5000000}, "Road")});
  MapRetrievalEngine& engine = map.Engine();
  // Every object slot of this thread but one is taken: the query's cursor takes the last, the crawl finds none.
  std::vector<MapObjectHandlePtr> held;
  while (MapObjectPool::SlotsInUse() < MapObjectPool::kSlotCount - 1) held.push_back(engine.MakeObject(map.Id(0)));
  try {
    engine.QueryRectDegrees(9, 49, 11, 51, "");
    ADD_FAILURE() << "no error";
  } catch (const CrawlError& error) {
    // Either segment may be the one the crawl was working on, so both ids are accepted.
    EXPECT_EQ(error.GetReason(), CrawlError::Reason::kCandidateNotCrawled);
    EXPECT_TRUE(error.Cookie() == map.Id(0) || error.Cookie() == map.Id(1)) << error.Cookie();
  }
  // The exception must have undone the query's reader entry on its way out, or a writer on another
  // thread would wait forever.
  EXPECT_EQ(engine.Lock().ReaderCount(), 0);
  // Giving the slots back lets the same query succeed, now with both segments gathered into one
  // street.
  held.clear();
  const ResultSetPtr set = engine.QueryRectDegrees(9, 49, 11, 51, "");
  ASSERT_TRUE(set);
  ASSERT_TRUE(set->IsValid());
  EXPECT_EQ(set->Current()->MemberIds().size(), 2u);
  EXPECT_FALSE(set->Next());
}

// Four differently named roads give four results, so after one Next there are more to come and a
// later false cannot simply mean the set ran out. The first pass only closes the map. The second
// opens the same file again before the set is touched, so the set must notice the change even
// though a map is open.
TEST(EngineQueries, AResultSetEndsWhenItsMapIsClosedOrReplaced) {
  std::vector<Object> objects;
  for (int i = 0; i < 4; ++i) {
    objects.push_back(Segment({1000000 + 1000 * i, 5000000}, {1000100 + 1000 * i, 5000000}, "Road " + std::to_string(i)));
  }
  StreetMap map(objects);
  MapRetrievalEngine& engine = map.Engine();
  const std::string path = engine.BasePath() + ".dat";
  for (bool reopen : {false, true}) {
    const ResultSetPtr set = engine.QueryRectDegrees(9, 49, 11, 51, "");
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->Next());
    engine.Close();
    if (reopen) {
      ASSERT_TRUE(engine.Open(path));
    }
    EXPECT_FALSE(set->Next());
    EXPECT_FALSE(set->IsValid());
    // The first pass left the engine closed, and the next one needs an open map for its query.
    if (!reopen) {
      ASSERT_TRUE(engine.Open(path));
    }
  }
}

}  // namespace
