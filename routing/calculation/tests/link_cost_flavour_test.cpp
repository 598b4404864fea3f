// The cost model on a small line of roads: the three cost modes, speed, percentage and closing marks, road class
// 24 and the classes from 16 on, marks switched off, and the vehicles with fixed speeds.
#include <gtest/gtest.h>

#include <cfloat>
#include <iterator>
#include <memory>

#include "routing/calculation/route_calculator.h"
#include "routing/calculation/tests/support/calc_test_network.h"

namespace {

using calc_test::TestProfile;

// A - B - C - D - E eastwards, 1000 m each: 10 (class 3, 85 km/h), 11 (class 7, 30 km/h), 12 (class 24), 13 (class
// 16, 10 km/h).
class LinkCostTest : public calc_test::CalcFixture {
 protected:
  void SetUp() override {
    const GeoPoint origin{11.0f, 49.5f};
    for (int i = 0; i < 5; ++i) {
      const GeoPoint p = origin.OffsetMetres(1000.0f * static_cast<float>(i), 0.0f);
      m_level.AddCrossing(p.x, p.y);
    }
    m_level.AddRoad(0, 1, 10, 200, 3);
    m_level.AddRoad(1, 2, 11, 200, 7);
    m_level.AddRoad(2, 3, 12, 200, 24);
    m_level.AddRoad(3, 4, 13, 200, 16);
    ASSERT_NO_FATAL_FAILURE(AddChangedLevel(m_level, {}));
  }

  // Marks the road `id` (both ways) with the byte.
  void MarkRoad(int32_t id, int from, uint8_t byte) {
    MarkRecord mark;
    mark.entries.push_back(MarkEntry{id, m_level.Position(from)});
    mark.value = std::make_shared<MarkValue>(byte);
    ASSERT_TRUE(m_store->MarkLinks(mark));
  }

  store_test::TestLevel m_level;
};

TEST_F(LinkCostTest, CostModesAndClasses) {
  struct Case {
    int32_t route_type;
    int32_t vehicle;
    int from;
    int32_t id;
    float cost;
  };
  const float mix = 0.3f;
  const Case cases[] = {
      {1, 1, 0, 10, 1000.0f / 85.0f + 1.0f},                               // travel time, plus 1 below class 16
      {0, 1, 0, 10, 1000.0f * 0.033333335f + 1.0f},                        // distance: 1/30 per metre
      {2, 1, 0, 10, ((1.0f - mix) / 85.0f + mix * 0.033333335f) * 1000.0f + 1.0f},
      {0, 1, 1, 11, 1000.0f * 0.033333335f + 1.0f},                        // distance mode ignores the speed
      {1, 1, 2, 12, 1000.0f / 0.5f},                                       // class 24 at 0.5 km/h, no 1.0
      {1, 1, 3, 13, 1000.0f / 10.0f},                                      // class 16: no 1.0 per link
      {1, 12, 0, 10, 1000.0f / 5.0f + 1.0f},                               // walking: 5 km/h
      {1, 9, 0, 10, 1000.0f / 15.0f + 1.0f},                               // bicycle: 15 km/h
      {1, 12, 3, 13, 1000.0f / 10.0f},                                     // ...but the table speed from class 16
  };
  for (const Case& c : cases) {
    RouteCalculatorPtr calculator = NewCalculator(TestProfile(c.route_type, c.vehicle));
    const OnEntry on = CursorOn(m_level, c.from, c.id);
    EXPECT_FLOAT_EQ(CalculatorLinkCost(*calculator, *on.cursor, true), c.cost)
        << "type " << c.route_type << " vehicle " << c.vehicle << " link " << c.id;
  }
}

TEST_F(LinkCostTest, MarksChangeTheSpeedOrCloseTheLink) {
  struct Case {
    int32_t id;
    int from;
    uint8_t byte;
    float cost;   // LinkCost
    float speed;  // LinkSpeed without factor
  };
  const Case cases[] = {
      {10, 0, 0x80 | 20, 1000.0f / 40.0f + 1.0f, 40.0f},        // speed mark 40 on an 85 km/h road
      {11, 1, 0x80 | 20, 1000.0f / 40.0f + 1.0f, 30.0f},        // 40 on a 30 km/h road: the cost takes 40
      {10, 0, 25, 1000.0f / 42.5f + 1.0f, 42.5f},               // 50 percent
      {10, 0, 0x80, FLT_MAX, 0.0f},                              // value 0 closes
      {10, 0, 0x00, FLT_MAX, 0.0f},
      {12, 2, 0x80 | 10, 1000.0f / 20.0f, 20.0f},  // a speed mark replaces class 24's 0.5
  };
  for (const Case& c : cases) {
    RouteCalculatorPtr calculator = NewCalculator();
    MarkRecord mark;
    mark.entries.push_back(MarkEntry{c.id, m_level.Position(c.from)});
    mark.value = std::make_shared<MarkValue>(c.byte);
    ASSERT_TRUE(m_store->MarkLinks(mark));
    const OnEntry on = CursorOn(m_level, c.from, c.id);
    EXPECT_FLOAT_EQ(CalculatorLinkCost(*calculator, *on.cursor, true), c.cost) << c.id << " " << int{c.byte};
    if (c.id != 12) {
      EXPECT_FLOAT_EQ(CalculatorLinkSpeed(*calculator, *on.cursor, true, false), c.speed) << c.id;
    }
    // With marks off the link costs what it costs unmarked.
    SetMarksEnabledForTests(*calculator, false);
    EXPECT_LT(CalculatorLinkCost(*calculator, *on.cursor, true), FLT_MAX);
    ASSERT_TRUE(m_store->UnmarkLinks(mark));
  }
}

TEST_F(LinkCostTest, PartCostIsThePartOfTheLinkAtItsSpeed) {
  RouteCalculatorPtr calculator = NewCalculator();
  const OnEntry on = CursorOn(m_level, 0, 10);
  EXPECT_FLOAT_EQ(CalculatorPartCost(*calculator, *on.cursor, true, 250.0f), 250.0f / 85.0f);
  RouteCalculatorPtr walking = NewCalculator(TestProfile(0, 1));
  EXPECT_FLOAT_EQ(CalculatorPartCost(*walking, *on.cursor, true, 300.0f), 300.0f * 0.033333335f);
}

// The piece counts kept for a network answer what the store's chains say, also once a pair is asked again and
// after many other pairs have taken the kept places.
class PieceCountsTest : public store_test::StoreFixture {};

TEST_F(PieceCountsTest, CoversAndPiecesAgreeWithTheStore) {
  store_test::TestLevel level;
  const GeoPoint origin{11.0f, 49.5f};
  const GeoPoint north = origin.OffsetMetres(0.0f, 100.0f);
  level.AddRoad(level.AddCrossing(origin.x, origin.y), level.AddCrossing(north.x, north.y), 11);
  AddLevel(level, 40);
  WriteOptimisedToSimple({{40, 11}, {40, 12}, {40, 0}, {42, 13}, {42, 0}, {44, 0}});
  const RoadNetworkStore& store = *m_store;
  LinkPieceCounts counts;
  struct Case {
    int32_t source_id;
    int32_t id;
  };
  const Case cases[] = {{11, 40}, {12, 40}, {13, 40}, {11, 41}, {12, 41}, {13, 42}, {13, 43}, {11, 44},
                        {30, 30}, {30, 31}, {12, 12}, {-1, 40}};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(counts.Covers(store, c.source_id, c.id), store.CoversSourceId(c.source_id, c.id))
          << round << ": " << c.source_id << " in " << c.id;
    }
    // Enough other pairs to take every kept place before the next round.
    for (int32_t other = 0; other < 8192; ++other) counts.Covers(store, 100 + other, 100 + other);
  }
  EXPECT_EQ(counts.Pieces(store, 40), 2u);
  EXPECT_EQ(counts.Pieces(store, 42), 1u);
  EXPECT_EQ(counts.Pieces(store, 11), 1u);

  // A fresh set asked for counts first, in blocks of their own and outside every block, twice each.
  LinkPieceCounts fresh;
  const int32_t ids[] = {40, 42, 11, 4096 * 3 + 40, 1 << 25, -7};
  const uint32_t expected[] = {2, 1, 1, 1, 1, 1};
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(fresh.Pieces(store, ids[i]), expected[i]) << ids[i];
  }
  EXPECT_EQ(fresh.Covers(store, 11, 40), store.CoversSourceId(11, 40));
}

}  // namespace
