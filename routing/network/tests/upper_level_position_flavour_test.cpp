// Positions of upper-level crossings that no geometry of their own level places: two crossings that link only each
// other over one piece. The crossings of the level below at the piece's ends name their twins in their upper-level
// words, and that decides which end each twin takes, whatever order the writer numbered the pair in. And the
// positions a level keeps: each crossing's is computed once while the level is open.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "routing/network/network_element.h"
#include "routing/network/road_network_store.h"
#include "routing/network/tests/support/store_fixture.h"

namespace {

using store_test::TestLevel;

const GeoPoint kOrigin{8.4f, 49.0f};

class UpperLevelPositionTest : public store_test::StoreFixture {};

TEST_F(UpperLevelPositionTest, LonePairTakesTheEndsItsCrossingsBelowName) {
  // Level 0: A - B is piece 100 (drawn from A to B); C hangs off A (101) and D off B (102), so A and B have their
  // positions from two links each. Level 1 keeps only piece 100: A' and B', each with its single link.
  const GeoPoint a = kOrigin;
  const GeoPoint b = kOrigin.OffsetMetres(300.0f, 0.0f);
  const GeoPoint c = kOrigin.OffsetMetres(0.0f, 200.0f);
  const GeoPoint d = kOrigin.OffsetMetres(300.0f, 200.0f);
  struct Case {
    const char* what;
    bool a_numbered_first;  // node numbers follow file order: the first written has the lower number
  };
  const Case cases[] = {
      {"the piece's first end numbered lower", true},
      {"the piece's first end numbered higher", false},
  };
  for (const Case& the_case : cases) {
    SCOPED_TRACE(the_case.what);
    m_store = NetworkStorePtr(new RoadNetworkStore);
    m_store->SetEngineLink(m_link.ptr);

    TestLevel upper;
    const int first = upper.AddCrossing(the_case.a_numbered_first ? a.x : b.x, the_case.a_numbered_first ? a.y : b.y);
    const int second = upper.AddCrossing(the_case.a_numbered_first ? b.x : a.x, the_case.a_numbered_first ? b.y : a.y);
    const int upper_a = the_case.a_numbered_first ? first : second;
    const int upper_b = the_case.a_numbered_first ? second : first;
    upper.AddRoad(upper_a, upper_b, 100);
    ASSERT_TRUE(upper.Layout());

    TestLevel lower;
    const int lower_a = lower.AddCrossing(a.x, a.y);
    const int lower_b = lower.AddCrossing(b.x, b.y);
    const int lower_c = lower.AddCrossing(c.x, c.y);
    const int lower_d = lower.AddCrossing(d.x, d.y);
    lower.AddRoad(lower_a, lower_b, 100);
    lower.AddRoad(lower_a, lower_c, 101);
    lower.AddRoad(lower_b, lower_d, 102);
    lower.SetUpper(lower_a, upper.Id(upper_a));
    lower.SetUpper(lower_b, upper.Id(upper_b));

    AddLevel(lower);
    AddLevel(upper);
    ASSERT_EQ(m_store->GetPartCount(), 2);

    const auto position = [&](const TestLevel& level, int crossing, uint16_t part) {
      const ElementPtr element = m_store->GetElement(ElementRef{level.Id(crossing), -1, part});
      EXPECT_TRUE(element && element->IsValid());
      return element && element->IsValid() ? element->GetPosition() : GeoPoint{};
    };
    for (const auto& [crossing, expected, name] :
         {std::tuple{upper_a, a, "A'"}, std::tuple{upper_b, b, "B'"}}) {
      const GeoPoint at = position(upper, crossing, 1);
      EXPECT_EQ(at.x, expected.x) << name;
      EXPECT_EQ(at.y, expected.y) << name;
    }
    // The crossings below keep their own positions.
    EXPECT_EQ(position(lower, lower_a, 0).x, a.x);
    EXPECT_EQ(position(lower, lower_b, 0).x, b.x);
  }
}

TEST_F(UpperLevelPositionTest, EachCrossingPositionIsComputedOnce) {
  // A - B - C - D eastwards; read whole (budget 0) and paged with a one-kilobyte budget.
  for (const uint32_t paged_kb : {0u, 1u}) {
    SCOPED_TRACE("paged budget " + std::to_string(paged_kb));
    m_store = NetworkStorePtr(new RoadNetworkStore);
    m_store->SetEngineLink(m_link.ptr);
    TestLevel level;
    for (int i = 0; i < 4; ++i) {
      const GeoPoint p = kOrigin.OffsetMetres(100.0f * static_cast<float>(i), 0.0f);
      level.AddCrossing(p.x, p.y);
    }
    for (int i = 0; i < 3; ++i) level.AddRoad(i, i + 1, 200 + i);
    AddLevel(level, 0x7FFFFFFF, paged_kb);
    const uint64_t before = m_store->NodePositionCalls();
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < 4; ++i) {
        const GeoPoint at = m_store->PartAt(0)->Position(level.Id(i));
        EXPECT_EQ(at.x, level.Position(i).x) << "crossing " << i << " pass " << pass;
        EXPECT_EQ(at.y, level.Position(i).y) << "crossing " << i << " pass " << pass;
      }
      // The first pass computes every crossing once; the second computes none.
      EXPECT_EQ(m_store->NodePositionCalls() - before, 4u) << "after pass " << pass;
    }
  }
}

}  // namespace
