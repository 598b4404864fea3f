// Position queries on a small built map: the nearest-element search (its first square, its rings, the map's
// bounds), points placed on an element, element middles, element lists, addresses and the vehicle's matched
// position in both directions of travel.
#include "routing/access/position_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "routing/access/tests/access_test_support.h"
#include "routing/access/tests/access_town.h"

namespace access_test {
namespace {

// What a query's one record must hold. The offset is in metres along the shape from node, the
// element's end where travel or the stored shape begins, not from the nearer end. Where no element
// is found, link is -1, node repeats point and offset is 0.
struct Expected {
  GeoPoint point;
  GeoPoint node;
  int32_t link;
  double offset;
};

// The ASSERT on the count leaves only this helper, not the calling test, and keeps Records()[0]
// from being read on an empty query. The node is compared exactly because it must be an unchanged
// vertex of the shape, while the point and the offset are computed and get a tolerance.
void ExpectRecord(const PositionQuery& query, int32_t kind, const Expected& expected, const char* name) {
  EXPECT_EQ(query.GetKind(), kind) << name;
  ASSERT_EQ(query.GetCount(), 1) << name;
  const RoutePosition& r = query.Records()[0];
  // In single precision, values near 8.4 lie about 0.95e-6 apart and values near 49 about 3.8e-6.
  // The tolerance therefore admits one step in x but none in y.
  EXPECT_NEAR(r.x, expected.point.x, 1e-6) << name;
  EXPECT_NEAR(r.y, expected.point.y, 1e-6) << name;
  EXPECT_EQ(r.node_x, expected.node.x) << name;
  EXPECT_EQ(r.node_y, expected.node.y) << name;
  EXPECT_EQ(r.link_id, expected.link) << name;
  EXPECT_NEAR(r.offset, expected.offset, 0.2) << name;
  EXPECT_EQ(query.SingleElementId(), expected.link) << name;
}

class PositionQueryTest : public TownTest {
 protected:
  // Records and the kind stay in a query, so each case needs a new one for its count of 1 to mean
  // anything.
  std::unique_ptr<PositionQuery> Query() { return std::make_unique<PositionQuery>(m_engine); }
};

TEST_F(PositionQueryTest, EveryStreetPieceIsFoundAtItsOwnMiddle) {
  // The points lie on their pieces but away from the junction where A, B and C meet, so no tie
  // between pieces can decide the answer.
  const struct {
    GeoPoint point;
    int32_t id;
  } cases[] = {{{8.4025f, 49.0f}, Town().a},
               {{8.41f, 49.005f}, Town().b},
               {{8.415f, 49.0f}, Town().c},
               {{8.465f, 49.0f}, Town().e}};
  for (const auto& c : cases) EXPECT_EQ(NearestElement(m_engine.Get(), c.point), c.id) << c.point.x;
}

TEST_F(PositionQueryTest, PointsAreLocatedByTheNearestElementSearch) {
  const GeoPoint ring_point{8.4025f, 49.0003f};  // beyond the first square, found in the first ring
  const GeoPoint on_a{8.4025f, 49.0f};
  // East of the bounds but still a valid position on earth: the query keeps a record with the
  // point itself and no element, unlike the points refused in PointsOutsideTheWorldGiveNoRecord.
  const GeoPoint outside{8.5f, 49.0f};
  struct Case {
    const char* name;
    GeoPoint point;
    int32_t element;
    int32_t kind;
    Expected expected;
  };
  // Kind 2 marks a point placed by the search. An unknown id such as 999999 must give the same
  // record as -1, because the query falls back to the search instead of dropping the point.
  const Case cases[] = {
      {"0.0003 degree from the road", ring_point, -1, 2, {on_a, kWest, Town().a, GreatCircleDistance(kWest, on_a)}},
      {"an element the map does not know",
       ring_point,
       999999,
       2,
       {on_a, kWest, Town().a, GreatCircleDistance(kWest, on_a)}},
      {"outside the map's bounds", outside, -1, 2, {outside, outside, -1, 0.0}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PositionQuery> query = Query();
    query->AddPoint(c.point, c.element);
    ExpectRecord(*query, c.kind, c.expected, c.name);
  }
  EXPECT_EQ(NearestElement(m_engine.Get(), outside), -1);
  // A missing engine is answered with -1 as well, the same value as for a point that has no
  // element near it.
  EXPECT_EQ(NearestElement(nullptr, ring_point), -1);
}

// A point inside the map's bounds whose rings only meet pieces far away: the search ends at the first ring that
// yields one (here E, the only piece east of 8.43), never running on past the bounds.
TEST_F(PositionQueryTest, TheRingSearchEndsWithinTheBounds) {
  EXPECT_EQ(NearestElement(m_engine.Get(), GeoPoint{8.47f, 49.01f}), Town().e);
  // This point is 0.008 degree north of A's west end and 0.01 degree west of B, so A is nearer in
  // degrees. In metres the order would turn round, about 890 against at most 810, so the
  // expectation depends on the search comparing degrees.
  EXPECT_EQ(NearestElement(m_engine.Get(), GeoPoint{8.40f, 49.008f}), Town().a);
}

// A map whose only street piece is closed to motor vehicles holds nothing the search may take: inside its bounds the
// rings grow until they lie wholly outside them, and the search ends with nothing.
TEST(NearestElementSearch, EndsOutsideTheBoundsOfAMapWithoutRoads) {
  // A plain TEST with its own map, since the shared town has open roads that the rings would find.
  platform::testing::TempFolder folder("access_closed");
  basemap::TownModel::Content content;
  // One segment from (8.40, 49.00) to (8.42, 49.01), in units of 1e-5 degree. It alone sets the
  // map's bounds.
  basemap::TownObject closed = TownRoad(basemap::kStreetCode, {{840000, 4900000}, {842000, 4901000}});
  closed.object.object_word = basemap::kClosedToMotorVehicles;
  content.objects.push_back(closed);
  basemap::TownParameters parameters;
  parameters.levels = 1;
  const basemap::TownModel model(parameters, std::move(content));
  basemap::BaseMapResult result;
  std::string error;
  // The network is left out because the search and the query read only the level file opened
  // below.
  ASSERT_TRUE(basemap::BuildBaseMap(model, folder.Path() + "/closed", result, &error, basemap::IndexForm::kAreaTree,
                                    basemap::WithNetwork::kNo))
      << error;
  LevelEnginePtr engine = CreateLevelEngine(4096);
  ASSERT_TRUE(engine->Open(folder.Path() + "/closed/maps/basemap.lvl"));
  // The segment's middle and both its ends. All three lie on the closed piece itself, so only its
  // closure, not its distance, can explain the -1.
  const GeoPoint inside[] = {{8.41f, 49.005f}, {8.40f, 49.0f}, {8.42f, 49.01f}};
  for (const GeoPoint& p : inside) EXPECT_EQ(NearestElement(engine.Get(), p), -1) << p.x << "," << p.y;
  PositionQuery query{RouteEnginePtr(engine)};
  query.AddPoint(inside[0], -1);
  ASSERT_EQ(query.GetCount(), 1);
  // Finding no element does not refuse the point: the record is still added, with link -1 and kind
  // 2.
  EXPECT_EQ(query.Records()[0].link_id, -1);
  EXPECT_EQ(query.GetKind(), 2);
  engine->Close();
}

TEST_F(PositionQueryTest, PointsOutsideTheWorldGiveNoRecord) {
  // Not a number, infinite, longitude 200 beyond 180, and latitude -91 beyond -90. Each is refused
  // before any record is made, so the query stays at kind 0 with the position (0, 0).
  const GeoPoint refused[] = {{std::nanf(""), 49.0f}, {8.4f, INFINITY}, {200.0f, 49.0f}, {8.4f, -91.0f}};
  for (const GeoPoint& p : refused) {
    std::unique_ptr<PositionQuery> query = Query();
    query->AddPoint(p, -1);
    EXPECT_EQ(query->GetCount(), 0);
    EXPECT_EQ(query->GetKind(), 0);
    EXPECT_EQ(query->SingleElementId(), -1);
    EXPECT_EQ(query->GetPosition(), (GeoPoint{0.0f, 0.0f}));
  }
}

// Half a metre in from an end vertex, along its segment: a destination at a street's node stays at the node.
TEST_F(PositionQueryTest, PointsOnAnElementNeverLieOnItsEnds) {
  // Moves along the segment by the fraction 0.5 / length, so on a segment of 100 m by 0.005 of the
  // way. Both arguments must be the ends of one segment, as the step is a straight interpolation.
  auto half_metre_in = [](GeoPoint end, GeoPoint other) {
    return end + (other - end) * static_cast<float>(0.5 / GreatCircleDistance(end, other));
  };
  const GeoPoint a_in = half_metre_in(kWest, kMiddle);
  const GeoPoint b_in_first = half_metre_in(kNorth, kJunction);
  // Close to the junction, yet its offset is B's whole length less 0.5, because B is stored from
  // north to south and offsets count from kNorth.
  const GeoPoint b_in_last = half_metre_in(kJunction, kNorth);
  struct Case {
    const char* name;
    GeoPoint point;
    int32_t element;
    Expected expected;
  };
  // Here the element is given and known, so the kind is 1 rather than the search's 2. The last
  // point is 0.0002 degree, about 22 m, north of A and drops straight onto it at 8.404.
  const Case cases[] = {
      {"on the first vertex",
       kWest,
       Town().a,
       {a_in, kWest, Town().a, 0.5}},
      {"two points, on the first", kNorth, Town().b, {b_in_first, kNorth, Town().b, 0.5}},
      {"two points, on the last", kJunction, Town().b,
       {b_in_last, kNorth, Town().b, GreatCircleDistance(kNorth, kJunction) - 0.5}},
      {"beside the element",
       GeoPoint{8.404f, 49.0002f},
       Town().a,
       {GeoPoint{8.404f, 49.0f}, kWest, Town().a, GreatCircleDistance(kWest, GeoPoint{8.404f, 49.0f})}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PositionQuery> query = Query();
    query->AddPoint(c.point, c.element);
    ExpectRecord(*query, 1, c.expected, c.name);
  }
}

TEST_F(PositionQueryTest, ElementsArePlacedAtTheirMiddleVertex) {
  // With three points the inner vertex is taken as it stands, even where it is not half of the
  // length.
  std::unique_ptr<PositionQuery> middle = Query();
  middle->AddElementMiddle(Town().a);
  ExpectRecord(*middle, 1, {kMiddle, kWest, Town().a, GreatCircleDistance(kWest, kMiddle)}, "three points");

  // Two points: no inner vertex, so the middle of the one segment.
  std::unique_ptr<PositionQuery> two = Query();
  two->AddElementMiddle(Town().b);
  const GeoPoint b_half = kNorth + (kJunction - kNorth) * 0.5f;
  ExpectRecord(*two, 1, {b_half, kNorth, Town().b, GreatCircleDistance(kNorth, b_half)}, "two points");

  std::unique_ptr<PositionQuery> unknown = Query();
  // Without a point there is nothing to search from, so an unknown id adds no record, while
  // AddPoint with the same id falls back to the search.
  unknown->AddElementMiddle(999999);
  EXPECT_EQ(unknown->GetCount(), 0);
  EXPECT_EQ(unknown->GetKind(), 0);
}

using ListOf = access_test::ElementIdList;

TEST_F(PositionQueryTest, AnElementListGivesOneRecordPerKnownElement) {
  std::unique_ptr<PositionQuery> query = Query();
  // The query takes over the list. Unknown ids are skipped without leaving a gap, and the rest
  // keep their order, so C moves up to record 1.
  query->AddElements(std::make_unique<ListOf>(std::vector<int32_t>{Town().a, 999999, Town().c}));
  ASSERT_EQ(query->GetCount(), 2);
  EXPECT_EQ(query->Records()[0].link_id, Town().a);
  EXPECT_EQ(query->Records()[1].link_id, Town().c);
  EXPECT_EQ(query->GetKind(), 1);
  // With two records there is no single element and no single position, so both answers are the
  // same as for an empty query.
  EXPECT_EQ(query->SingleElementId(), -1);
  EXPECT_EQ(query->GetPosition(), (GeoPoint{0.0f, 0.0f}));
  EXPECT_EQ(query->GetRecordsEnd() - query->GetRecords(), 2);
}

// Answers with the same element and point for every house number. It fills both outputs even when
// it returns false, so a query that ignored the return value would add a record and fail the test.
class FixedAddress final : public IAddressObject {
 public:
  FixedAddress(int32_t element, GeoPoint point, bool known) : m_element(element), m_point(point), m_known(known) {}
  bool HouseNumberPosition(int32_t, int32_t& element_id, GeoPoint& point) override {
    element_id = m_element;
    point = m_point;
    return m_known;
  }

 private:
  int32_t m_element;
  GeoPoint m_point;
  bool m_known;
};

TEST_F(PositionQueryTest, AddressesGiveHouseNumberOrStreetKinds) {
  struct Case {
    int32_t house_number;
    int32_t element;
    int32_t kind;
  };
  // Kind 6 needs a positive house number; 0 and -1 give the street's kind 5. 65536 is 0x10000,
  // whose low 16 bits are 0, so it counts as no number. With element -1 the search still finds A,
  // but the kind stays 2.
  const Case cases[] = {
      {12, Town().a, 6}, {0, Town().a, 5}, {-1, Town().a, 5}, {65536, Town().a, 5},  // 16-bit value 0
      {12, -1, 2},                                                                   // not on a shape: stays 2
  };
  for (const Case& c : cases) {
    FixedAddress address(c.element, GeoPoint{8.403f, 49.0001f}, true);
    std::unique_ptr<PositionQuery> query = Query();
    query->AddAddress(address, c.house_number);
    EXPECT_EQ(query->GetKind(), c.kind) << c.house_number;
    ASSERT_EQ(query->GetCount(), 1) << c.house_number;
    EXPECT_EQ(query->Records()[0].link_id, Town().a) << c.house_number;
  }
  FixedAddress unknown(Town().a, kMiddle, false);
  std::unique_ptr<PositionQuery> query = Query();
  query->AddAddress(unknown, 12);
  EXPECT_EQ(query->GetCount(), 0);
}

TEST_F(PositionQueryTest, TheVehicleIsPlacedInItsDirectionOfTravel) {
  const GeoPoint east_matched{8.403f, 49.0f};
  const GeoPoint west_matched{8.407f, 49.0f};
  struct Case {
    const char* name;
    MatchedPosition vehicle;
    int32_t kind;
    Expected expected;
  };
  // The vehicle's segment is given in travel order, and the node is the element's end behind the
  // vehicle. Westward at 8.401 that is still kJunction, so the offset runs over both segments,
  // about 657 m. A raw position of (0, 0) keeps the matched record but lowers the kind to 2.
  // Without a matched element the raw position is searched, hence 8.4031 and not 8.403.
  const Case cases[] = {
      {"eastward, as stored",
       {{8.4031f, 49.0001f}, east_matched, kWest, kMiddle, Town().a},
       3,
       {east_matched, kWest, Town().a, GreatCircleDistance(kWest, east_matched)}},
      {"westward, against the stored shape",
       {{8.4071f, 49.0001f}, west_matched, kJunction, kMiddle, Town().a},
       3,
       {west_matched, kJunction, Town().a, GreatCircleDistance(kJunction, west_matched)}},
      {"westward on the first segment",
       {{8.4011f, 49.0001f}, {8.401f, 49.0f}, kMiddle, kWest, Town().a},
       3,
       {{8.401f, 49.0f},
        kJunction,
        Town().a,
        GreatCircleDistance(kJunction, kMiddle) + GreatCircleDistance(kMiddle, GeoPoint{8.401f, 49.0f})}},
      {"no raw position",
       {{0.0f, 0.0f}, east_matched, kWest, kMiddle, Town().a},
       2,
       {east_matched, kWest, Town().a, GreatCircleDistance(kWest, east_matched)}},
      {"no matched element",
       {{8.4031f, 49.0001f}, east_matched, kWest, kMiddle, -1},
       2,
       {GeoPoint{8.4031f, 49.0f}, kWest, Town().a, GreatCircleDistance(kWest, GeoPoint{8.4031f, 49.0f})}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PositionQuery> query = Query();
    query->AddVehicle(c.vehicle);
    ExpectRecord(*query, c.kind, c.expected, c.name);
  }
}

}  // namespace
}  // namespace access_test
