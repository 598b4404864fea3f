// The search on small grids with one and two levels: the top level by distance, routes over the upper level, the
// backward search's stop counts, cancelling, label tables too small for a phase, and the reuse of a backward phase.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/kernel/clock.h"
#include "routing/calculation/route_calculator.h"
#include "routing/calculation/route_search.h"
#include "routing/calculation/tests/support/calc_test_network.h"

namespace {

using calc_test::AtPoint;
using calc_test::GridLevel;
using calc_test::TwoLevelGrid;

// A fake clock that moves 60 ms at every reading, so that every second progress test passes the 200 ms period.
class SteppingClock : public platform::FakeClock {
 public:
  uint64_t MonotonicMs() override {
    Advance(60);
    return FakeClock::MonotonicMs();
  }
};

class ScopedSteppingClock {
 public:
  ScopedSteppingClock() { platform::SetClock(std::make_shared<SteppingClock>()); }
  ~ScopedSteppingClock() { platform::SetClock(nullptr); }
};

// Every percentage in order; never cancels.
class PercentLog : public IPercentConsumer {
 public:
  bool ShouldCancel() override { return false; }
  void SetPercent(int percent) override { percents.push_back(percent); }
  std::vector<int> percents;
};

const RouteSearchStatistics& Stats(RouteCalculator& calculator) {
  const RouteSearchStatistics* stats = GetRouteStatistics(calculator);
  EXPECT_NE(stats, nullptr);
  static const RouteSearchStatistics none;
  return stats != nullptr ? *stats : none;
}

class PartCountTest : public calc_test::CalcFixture {};

TEST_F(PartCountTest, TopLevelFollowsTheDistanceAndThePartCount) {
  struct Case {
    float metres;
    int32_t top[3];  // with 1, 2 and 3 parts
  };
  const Case cases[] = {
      {4999.0f, {0, 0, 0}}, {5000.0f, {0, 1, 1}}, {39999.0f, {0, 1, 1}}, {40000.0f, {0, 1, 2}}};
  std::vector<std::unique_ptr<store_test::TestLevel>> levels;
  for (int parts = 1; parts <= 3; ++parts) {
    levels.push_back(std::make_unique<store_test::TestLevel>());
    levels.back()->AddCrossing(11.0f, 49.5f);
    levels.back()->AddCrossing(11.0f, 49.51f);
    levels.back()->AddRoad(0, 1, 1, 200);
    ASSERT_NO_FATAL_FAILURE(AddChangedLevel(*levels.back(), {}));
    RouteCalculatorImpl calculator;
    calculator.SetNetwork(m_store);
    for (const Case& c : cases) {
      EXPECT_EQ(calculator.TopLevelForDistance(c.metres), c.top[parts - 1]) << c.metres << " m, " << parts;
    }
  }
}

class SingleLevelSearchTest : public calc_test::CalcFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(AddChangedLevel(m_grid.Level(), {})); }
  GridLevel m_grid{80, 80, 50.0f};
};

TEST_F(SingleLevelSearchTest, BackwardSearchStopsAfter101Or5001SettledNodes) {
  RouteCalculatorPtr calculator = NewCalculator();
  struct Case {
    int c, r;
    uint64_t settled;
  };
  // The start two blocks away is found at once: 101 nodes. The far corner is never reached: 5001.
  for (const Case c : {Case{2, 0, 101}, Case{79, 79, 5001}}) {
    ASSERT_EQ(calculator->Calculate(AtPoint(m_grid.Position(c.c, c.r)), AtPoint(m_grid.Position(0, 0)),
                                    RouteRequestFlags{}),
              RouteCode::kRouteFound);
    EXPECT_EQ(Stats(*calculator).settled[RouteSearchStatistics::kBackward][0], c.settled) << c.c;
    EXPECT_EQ(Stats(*calculator).top_level, 0);
    EXPECT_NEAR(calculator->GetLength(), 50.0f * static_cast<float>(c.c + c.r), 1.0f);
  }
}

TEST_F(SingleLevelSearchTest, CancelEndsTheBackwardPhaseAndTheNextLegWorks) {
  ScopedSteppingClock clock;
  RouteCalculatorPtr calculator = NewCalculator();
  RecordingProgress progress;
  progress.cancel_after_polls = 1;
  calculator->SetObserver(&progress);
  const RoutePosition start = AtPoint(m_grid.Position(60, 60));
  const RoutePosition destination = AtPoint(m_grid.Position(0, 0));
  EXPECT_EQ(calculator->Calculate(start, destination, RouteRequestFlags{}), RouteCode::kCancelled);
  EXPECT_EQ(progress.polls, 1);
  EXPECT_EQ(calculator->GetLength(), -1.0f);
  PercentLog log;
  calculator->SetObserver(&log);
  RouteRequestFlags reuse;
  reuse.reuse_search = 1;
  EXPECT_EQ(calculator->Calculate(start, destination, reuse), RouteCode::kRouteFound);
  EXPECT_FALSE(Stats(*calculator).backward_reused);
  ASSERT_FALSE(log.percents.empty());
  EXPECT_EQ(log.percents.back(), 100);
  for (size_t i = 0; i + 1 < log.percents.size(); ++i) {
    EXPECT_LE(log.percents[i], 99);
    if (i > 0) {
      EXPECT_GT(log.percents[i], log.percents[i - 1]);
    }
  }
}

// A start on a dead-end street whose only way out, crossing X, forbids turning from it towards the fast road on
// to the destination. The backward search labels X once, by that fast road, so it never follows the start's street
// back; the way out over the slow road (S - X - M - D) is allowed all the same and must be found. A destination on
// an island stays without a route, also when the backward search passed the turn rules.
//
//   S ---200--- X ---200--- F ---200--- D        I0 --- I1 (an island 1 km north)
//                \_______360_____ M ___360____/
class TurnRuleSearchTest : public calc_test::CalcFixture {
 protected:
  enum Crossing { kS, kX, kF, kD, kM, kI0, kI1 };
  void SetUp() override {
    const GeoPoint origin{11.0f, 49.5f};
    const struct {
      float east, north;
    } at[] = {{0, 0}, {200, 0}, {400, 0}, {600, 0}, {400, -300}, {0, 1000}, {200, 1000}};
    for (const auto& p : at) m_level.AddCrossing(origin.OffsetMetres(p.east, p.north).x,
                                                 origin.OffsetMetres(p.east, p.north).y);
    m_level.AddRoad(kS, kX, kSX, 40);  // index 0 at X
    m_level.AddRoad(kX, kF, kXF, 40);  // index 1 at X
    m_level.AddRoad(kF, kD, kFD, 40);
    m_level.AddRoad(kX, kM, kXM, 72);  // index 2 at X
    m_level.AddRoad(kM, kD, kMD, 72);
    m_level.AddRoad(kI0, kI1, kIsland, 40);
    m_level.SetTurns(kX, {MakeTurnByte(0, 1)});
    ASSERT_NO_FATAL_FAILURE(AddChangedLevel(m_level, {}));
  }
  RoutePosition At(Crossing c) const { return AtPoint(m_level.Position(c)); }

  static constexpr int32_t kSX = 1, kXF = 2, kFD = 3, kXM = 4, kMD = 5, kIsland = 6;
  store_test::TestLevel m_level{1024};
};

TEST_F(TurnRuleSearchTest, AWayPastAForbiddenTurnIsFoundFromEitherEnd) {
  struct Case {
    const char* name;
    Crossing from, to;
    RouteCode code;
    float metres;
    std::vector<int32_t> links;
  };
  const Case cases[] = {
      {"out of the dead end, round the forbidden turn", kS, kD, RouteCode::kRouteFound, 920.0f, {kSX, kXM, kMD}},
      {"the other way the turn is allowed", kD, kS, RouteCode::kRouteFound, 600.0f, {kFD, kXF, kSX}},
      {"from the crossing itself", kX, kD, RouteCode::kRouteFound, 400.0f, {kXF, kFD}},
      {"to an island", kS, kI1, RouteCode::kNoRoute, -1.0f, {}},
      {"from an island, the backward search passing the turn rules", kI0, kS, RouteCode::kNoRoute, -1.0f, {}},
  };
  for (const Case& c : cases) {
    RouteCalculatorPtr calculator = NewCalculator();
    ASSERT_EQ(calculator->Calculate(At(c.from), At(c.to), RouteRequestFlags{}), c.code) << c.name;
    if (c.code != RouteCode::kRouteFound) continue;
    EXPECT_NEAR(calculator->GetLength(), c.metres, 1.0f) << c.name;
    std::vector<int32_t> links;
    for (const RouteItem& item : calculator->GetResult(-1, true)->list.items) links.push_back(item.link_id);
    EXPECT_EQ(links, c.links) << c.name;
  }
}

class MultiLevelSearchTest : public calc_test::CalcFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_grid.AddTo(*this)); }
  RoutePosition At(int c, int r) const { return AtPoint(m_grid.Position(c, r)); }
  TwoLevelGrid m_grid{30, 30, 300.0f};
};

TEST_F(MultiLevelSearchTest, LongLegGoesOverTheUpperLevel) {
  RouteCalculatorPtr calculator = NewCalculator();
  ASSERT_EQ(m_store->GetPartCount(), 2);
  ASSERT_EQ(calculator->Calculate(At(1, 1), At(28, 28), RouteRequestFlags{}), RouteCode::kRouteFound);
  const RouteSearchStatistics& stats = Stats(*calculator);
  EXPECT_EQ(stats.top_level, 1);
  EXPECT_GT(stats.lifts[RouteSearchStatistics::kBackward], 0u);
  EXPECT_GT(stats.lifts[RouteSearchStatistics::kForward], 0u);
  EXPECT_GT(stats.settled[RouteSearchStatistics::kBackward][1], 0u);
  // 54 blocks of 300 m at the least; the upper roads are grid roads too.
  const float length = calculator->GetLength();
  EXPECT_GE(length, 54.0f * 300.0f - 1.0f);
  EXPECT_LE(length, 54.0f * 300.0f * 1.2f);
  int32_t sum = 0;
  for (const RouteItem& item : calculator->GetResult(-1, true)->list.items) sum += item.length;
  EXPECT_FLOAT_EQ(static_cast<float>(sum), length);
}

TEST_F(MultiLevelSearchTest, SmallLabelTablesEndEitherPhase) {
  // Level 0 gets one block (nodes 0-511, rows 0 to 17 of the 30 columns): crossing (1, 17) is node 511, its east
  // neighbour node 512 lies in the next block.
  struct Case {
    const char* name;
    RoutePosition start;
    RoutePosition destination;
    RouteCode code;
  };
  const Case cases[] = {
      {"backward", At(0, 0), At(1, 17), RouteCode::kBackwardLabelsFull},
      {"forward", At(1, 17), At(0, 0), RouteCode::kForwardLabelsFull},
  };
  for (const Case& c : cases) {
    RouteCalculatorPtr calculator = NewCalculator();
    SetLabelBudgetDivisorForTests(*calculator, 1000);
    EXPECT_EQ(calculator->Calculate(c.start, c.destination, RouteRequestFlags{}), c.code) << c.name;
    EXPECT_LE(Stats(*calculator).label_blocks[0], 1u) << c.name;
    EXPECT_LE(Stats(*calculator).label_blocks[1], 1u) << c.name;
    EXPECT_EQ(calculator->GetLength(), -1.0f);
    // Normal budgets route the same leg.
    SetLabelBudgetDivisorForTests(*calculator, 1);
    EXPECT_EQ(calculator->Calculate(c.start, c.destination, RouteRequestFlags{}), RouteCode::kRouteFound) << c.name;
  }
}

TEST_F(MultiLevelSearchTest, RecalculationTowardsTheSameDestinationReusesTheBackwardPhase) {
  ScopedSteppingClock clock;
  RouteCalculatorPtr calculator = NewCalculator();
  PercentLog log;
  calculator->SetObserver(&log);
  RouteRequestFlags reuse;
  reuse.reuse_search = 1;
  const RoutePosition destination = At(28, 28);
  ASSERT_EQ(calculator->Calculate(At(2, 2), destination, reuse), RouteCode::kRouteFound);
  EXPECT_FALSE(Stats(*calculator).backward_reused);
  const RouteItemList first = calculator->GetResult(-1, true)->list;
  // 1.2 km on along the way: reused, nothing settled backward, the first report at most 80.
  log.percents.clear();
  ASSERT_EQ(calculator->Calculate(At(6, 2), destination, reuse), RouteCode::kRouteFound);
  EXPECT_TRUE(Stats(*calculator).backward_reused);
  EXPECT_EQ(Stats(*calculator).settled[RouteSearchStatistics::kBackward][0], 0u);
  EXPECT_EQ(Stats(*calculator).settled[RouteSearchStatistics::kBackward][1], 0u);
  ASSERT_FALSE(log.percents.empty());
  EXPECT_LE(log.percents.front(), 80);
  EXPECT_EQ(log.percents.back(), 100);
  const float reused_length = calculator->GetLength();
  // The backward half comes from the first route: both end with the same items.
  const RouteItemList& second = calculator->GetResult(-1, true)->list;
  ASSERT_GE(second.items.size(), 3u);
  ASSERT_GE(first.items.size(), 3u);
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(second.items[second.items.size() - i].link_id, first.items[first.items.size() - i].link_id) << i;
    EXPECT_EQ(second.items[second.items.size() - i].length, first.items[first.items.size() - i].length) << i;
  }
  RouteCalculatorPtr fresh = NewCalculator();
  ASSERT_EQ(fresh->Calculate(At(6, 2), destination, RouteRequestFlags{}), RouteCode::kRouteFound);
  EXPECT_NEAR(reused_length, fresh->GetLength(), fresh->GetLength() * 0.01f);
  // A new destination searches anew (5.3 km); from 8.7 km, over 1.2 times that, anew again.
  ASSERT_EQ(calculator->Calculate(At(16, 16), At(29, 28), reuse), RouteCode::kRouteFound);
  EXPECT_FALSE(Stats(*calculator).backward_reused);
  ASSERT_EQ(calculator->Calculate(At(0, 28), At(29, 28), reuse), RouteCode::kRouteFound);
  EXPECT_FALSE(Stats(*calculator).backward_reused);
  // Within 1.2 times of the 8.7 km: reused; the same network set again drops the saved phase.
  ASSERT_EQ(calculator->Calculate(At(3, 28), At(29, 28), reuse), RouteCode::kRouteFound);
  EXPECT_TRUE(Stats(*calculator).backward_reused);
  calculator->SetNetwork(m_store);
  ASSERT_EQ(calculator->Calculate(At(4, 28), At(29, 28), reuse), RouteCode::kRouteFound);
  EXPECT_FALSE(Stats(*calculator).backward_reused);
  // Without the flag, never; nor under another profile.
  ASSERT_EQ(calculator->Calculate(At(5, 28), At(29, 28), RouteRequestFlags{}), RouteCode::kRouteFound);
  EXPECT_FALSE(Stats(*calculator).backward_reused);
  calculator->SetProfile(calc_test::TestProfile(0, 1));
  ASSERT_EQ(calculator->Calculate(At(6, 28), At(29, 28), reuse), RouteCode::kRouteFound);
  EXPECT_FALSE(Stats(*calculator).backward_reused);
}

TEST_F(MultiLevelSearchTest, CancelInTheUpwardSearchIsNeverReused) {
  ScopedSteppingClock clock;
  RouteCalculatorPtr calculator = NewCalculator();
  RecordingProgress progress;
  progress.cancel_after_polls = 1;
  calculator->SetObserver(&progress);
  RouteRequestFlags reuse;
  reuse.reuse_search = 1;
  EXPECT_EQ(calculator->Calculate(At(1, 1), At(28, 28), reuse), RouteCode::kCancelled);
  EXPECT_EQ(progress.polls, 1);
  calculator->SetObserver(nullptr);
  EXPECT_EQ(calculator->Calculate(At(2, 1), At(28, 28), reuse), RouteCode::kRouteFound);
  EXPECT_FALSE(Stats(*calculator).backward_reused);
}

// Whatever a failed leg leaves behind (open entries of a cancelled search, a full table, a backward phase without
// route), the next leg on the same calculator answers what a fresh calculator answers.
TEST_F(MultiLevelSearchTest, KeptCalculatorAnswersAsAFreshOneAfterFailedLegs) {
  ScopedSteppingClock clock;
  RouteCalculatorPtr kept = NewCalculator();
  RecordingProgress cancel;
  cancel.cancel_after_polls = 2;
  const RoutePosition start = At(20, 3);
  const RoutePosition destination = At(4, 25);
  struct Failure {
    const char* name;
    RoutePosition from;
    RoutePosition to;
    uint32_t divisor;
    bool cancel;
    RouteCode code;
  };
  const Failure failures[] = {
      {"cancelled backward", At(1, 1), At(28, 28), 1, true, RouteCode::kCancelled},
      {"labels full backward", At(0, 0), At(1, 17), 1000, false, RouteCode::kBackwardLabelsFull},
      {"labels full forward", At(1, 17), At(0, 0), 1000, false, RouteCode::kForwardLabelsFull},
  };
  for (const Failure& f : failures) {
    SetLabelBudgetDivisorForTests(*kept, f.divisor);
    kept->SetObserver(f.cancel ? &cancel : nullptr);
    cancel.polls = 0;
    cancel.cancelled = false;
    ASSERT_EQ(kept->Calculate(f.from, f.to, RouteRequestFlags{}), f.code) << f.name;
    SetLabelBudgetDivisorForTests(*kept, 1);
    kept->SetObserver(nullptr);
    ASSERT_EQ(kept->Calculate(start, destination, RouteRequestFlags{}), RouteCode::kRouteFound) << f.name;
    RouteCalculatorPtr fresh = NewCalculator();
    ASSERT_EQ(fresh->Calculate(start, destination, RouteRequestFlags{}), RouteCode::kRouteFound);
    EXPECT_EQ(kept->GetLength(), fresh->GetLength()) << f.name;
    const auto& kept_items = kept->GetResult(-1, true)->list.items;
    const auto& fresh_items = fresh->GetResult(-1, true)->list.items;
    ASSERT_EQ(kept_items.size(), fresh_items.size()) << f.name;
    for (size_t i = 0; i < kept_items.size(); ++i) EXPECT_EQ(kept_items[i].link_id, fresh_items[i].link_id) << i;
  }
}

}  // namespace
