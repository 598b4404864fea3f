// Route trees: AddRoute's chains, numbering, references and refusals on hand-made routes, and the calculator's
// tree on a small grid (structure, numbering, stream agreement, progress, bounds on depth and limit, cancel).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "platform/kernel/clock.h"
#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "routing/calculation/route_search.h"
#include "routing/calculation/route_tree.h"
#include "routing/calculation/tests/support/calc_test_network.h"
#include "routing/network/tests/support/files_engine_link.h"

namespace {

using calc_test::AtPoint;
using calc_test::GridLevel;

// Tests route trees in two ways. Hand-made item lists with shapes from a link table go straight
// into AddRoute, which shows how one call extends a graph. The fixtures then load a small grid as
// the network and let a calculator fill a graph through a RouteTreeRequest, which holds pointers
// to the start and destination. CheckTree is the structure check that both fixtures share; it
// walks the finished tree, serialises it and parses the bytes back. The observers record or steer
// a calculation through the percent and cancel calls.
RouteItem Item(int32_t link, GeoPoint start, uint8_t attribute_byte = 3, int32_t length = 100) {
  RouteItem item;
  item.link_id = link;
  item.start = start;
  item.length = length;
  item.travel_time = 10;
  item.class_byte = 0x14;
  item.attribute_byte = attribute_byte;
  return item;
}

// Three stretches east along y = 0: (0,0)-(0.01,0)-(0.02,0)-(0.03,0); the destination on the last.
struct ThreeStretches {
  network_test::TableLinkHandle link;
  RouteItemList list;
  ThreeStretches() {
    link.link->geometries[11] = {{0.0f, 0.0f}, {0.01f, 0.0f}};
    link.link->geometries[12] = {{0.02f, 0.0f}, {0.01f, 0.0f}};  // stored the other way
    link.link->geometries[13] = {{0.02f, 0.0f}, {0.025f, 0.0f}, {0.03f, 0.0f}};
    // Each start is the point where the route enters the stretch. Link 12 is entered at 0.01, the
    // end of its stored shape, so its points must be reversed before they can join link 11.
    list.items = {Item(11, {0.0f, 0.0f}), Item(12, {0.01f, 0.0f}, 2), Item(13, {0.02f, 0.0f})};
    // Lies between the stored points 0.025 and 0.03 of link 13, so the last stretch has to be cut
    // inside a segment and not at a shape point.
    list.destination = {0.028f, 0.0f};
  }
};

TEST(RouteGraphAddRoute, FirstCallMakesRootAndChain) {
  ThreeStretches route;
  RouteGraph graph;
  const RoutingProfile profile = calc_test::TestProfile();
  // A null parent stands for the root, which this first call has to make before it can hang the
  // chain below it.
  CostedRouteLink* first = graph.AddRoute(nullptr, route.list, 0, 0, route.link.ptr, 0.5f, 300.0f, profile);
  ASSERT_NE(first, nullptr);
  RouteLink* root = graph.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->ItemNumber(), 1);
  // The root has no stretch of its own. It holds only the start point, from which the first
  // child's shape goes on.
  ASSERT_EQ(root->GetPoints().size(), 1u);
  ASSERT_EQ(root->GetChildren().size(), 1u);
  EXPECT_EQ(root->GetChildren()[0], first);
  EXPECT_EQ(first->ItemNumber(), 2);
  RouteLink* second = first->ChildAt(0);
  ASSERT_NE(second, nullptr);
  RouteLink* third = second->ChildAt(0);
  ASSERT_NE(third, nullptr);
  // AddRoute numbers only the root and the first stretch. The rest of the chain keeps 0, so it
  // can't be looked for by number at this stage.
  EXPECT_EQ(second->ItemNumber(), 0);
  EXPECT_EQ(third->ItemNumber(), 0);
  // Oriented and trimmed: the chain runs from the start to the destination, each stretch from its parent's end.
  EXPECT_EQ(second->GetPoints().front().x, 0.01f);
  // Link 12 is stored from 0.02 to 0.01, so an end at 0.02 shows that the points were turned
  // round.
  EXPECT_EQ(second->GetPoints().back().x, 0.02f);
  // The stored shape ends at 0.03; the chain must stop at the destination.
  EXPECT_EQ(third->GetPoints().back().x, 0.028f);
  EXPECT_EQ(graph.ExpectedItems(), 5);
  // The root and the first stretch, the two items that have a number so far.
  EXPECT_EQ(graph.AvailableItems(), 2);
  // Ten header bytes and six for a root record without pairs. The chain adds nothing to the length
  // yet, which agrees with the last complete item being 1.
  EXPECT_EQ(graph.GetStreamLength(), 16);
  EXPECT_EQ(graph.LastComplete(), 1);
  // Flags by direction code: 3 gives 1, 2 gives 0.
  EXPECT_TRUE(first->GetFlag());
  EXPECT_FALSE(second->GetFlag());
  EXPECT_FLOAT_EQ(first->remaining_length, 300.0f);

  // The same route again below the root: nothing changes, and an unlinked copy comes back.
  const size_t owned = graph.OwnedItemCount();
  CostedRouteLink* again = graph.AddRoute(nullptr, route.list, 0, 0, route.link.ptr, 0.5f, 300.0f, profile);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_EQ(again->ItemNumber(), 0);
  EXPECT_EQ(root->GetChildren().size(), 1u);
  EXPECT_EQ(graph.OwnedItemCount(), owned + 1);

  // Below a non-root parent whose first stretch already exists: none, and the stretch linked as a reference.
  EXPECT_EQ(graph.AddRoute(third, route.list, 1, 1, route.link.ptr, 0.1f, 100.0f, profile), nullptr);
  ASSERT_EQ(third->GetChildren().size(), 1u);
  EXPECT_EQ(third->GetChildren()[0], second);
  // This link leads back up the chain, from third to second, whose child is third again. Only the
  // reference mark tells a walk to stop here; without it the walk would never end.
  EXPECT_TRUE(third->IsReference(0));
}

TEST(RouteGraphAddRoute, RefusesWhatCannotStandInAStream) {
  const RoutingProfile profile = calc_test::TestProfile();
  network_test::TableLinkHandle link;
  // A winding road that needs more than 255 pairs is thinned until it fits; the chain stays joined.
  EnginePoints winding;
  // Each step is 0.0005 degree, about 46 units along both axes, and so takes one pair. The 600
  // steps make 600 pairs, far above 255. A straight line over the same 0.3 degree is 27962 units,
  // or 222 pairs of up to 126, so thinning can succeed.
  for (int i = 0; i <= 600; ++i) {
    winding.push_back({0.0005f * static_cast<float>(i), static_cast<float>(i % 2) * 0.0005f});
  }
  link.link->geometries[21] = winding;
  RouteItemList list;
  list.items = {Item(21, {0.0f, 0.0f})};
  list.destination = {0.3f, 0.0f};
  RouteGraph graph;
  CostedRouteLink* item = graph.AddRoute(nullptr, list, 0, 0, link.ptr, 1.0f, 1000.0f, profile);
  ASSERT_NE(item, nullptr);
  EXPECT_LT(item->GetPoints().size(), winding.size());
  // The encoder throws when a shape needs more than 255 pairs. Only the absence of the throw
  // counts here, so the pairs are dropped.
  EXPECT_NO_THROW((void)EncodeRoutePolyline(item->GetPoints()));
  // Thinning may drop inner points but not the first one: in the stream a shape starts at its
  // parent's last point. The points are compared in route units because that is the precision the
  // stream keeps.
  EXPECT_EQ(DegreesToRouteUnits(item->GetPoints().front()), DegreesToRouteUnits(graph.Root()->GetPoints().back()));

  // A straight step too long even as two points, and a negative link number: nothing added, not even a root.
  link.link->geometries[22] = {{0.0f, 0.0f}, {0.5f, 0.0f}};
  // Link 22 is 46603 units long and needs 370 pairs of up to 126. With only two points there is
  // nothing to thin, so it has to be refused.
  for (const int32_t id : {22, -23}) {
    RouteItemList bad;
    bad.items = {Item(id, {0.0f, 0.0f})};
    bad.destination = {0.5f, 0.0f};
    // A new graph for each link, so that a root left by one refusal can't be taken for the result
    // of the other.
    RouteGraph empty;
    EXPECT_EQ(empty.AddRoute(nullptr, bad, 0, 0, link.ptr, 1.0f, 1.0f, profile), nullptr) << id;
    EXPECT_EQ(empty.Root(), nullptr) << id;
    EXPECT_EQ(empty.GetStreamLength(), 0) << id;
  }
}

TEST(RouteGraphAddRoute, ItemSpeedFollowsTheClassCode) {
  RoutingProfile profile = calc_test::TestProfile(1, 3);
  // Entry 20 is what class byte 0x14 selects, since 0x14 is 20. Entry 0x505 is reached by class
  // byte 0x05 together with the second byte 0x28.
  profile.MutableRecord().speed_table[20] = 77;
  profile.MutableRecord().speed_table[0x505] = 33;
  EXPECT_EQ(RouteItemSpeed(profile, 0x14, 0), 77.0f);
  EXPECT_EQ(RouteItemSpeed(profile, 0x05, 0x28), 33.0f);
  RoutingProfile walking = calc_test::TestProfile(1, 12);
  walking.MutableRecord().speed_table[20] = 77;
  EXPECT_EQ(RouteItemSpeed(walking, 0x14, 0), 77.0f);
  // Entry 0x505 isn't set for this profile. The expected 5 is thus no value written in this test,
  // while the lookup of entry 20 works as in the first profile.
  EXPECT_EQ(RouteItemSpeed(walking, 0x05, 0x28), 5.0f);
}

// Keeps the percents in the order they arrive and counts the cancel questions. The answer is the
// cancel field, so a test can switch it before it starts the calculation.
class RecordingObserver final : public IPercentConsumer {
 public:
  bool ShouldCancel() override {
    ++asked;
    return cancel;
  }
  void SetPercent(int percent) override { seen.push_back(percent); }
  std::vector<int> seen;
  int asked = 0;
  bool cancel = false;
};

// Puts the unchanged grid in place as the network before each test. The two positions are members
// because a request stores their addresses, so they have to outlive the call that uses it.
class RouteTreeGrid : public calc_test::CalcFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(AddChangedLevel(m_grid.Level(), {})); }

  // The request points at m_start and m_destination and doesn't copy them here. Both must have
  // their values before CalculateRoute runs, though they may still be set after this call.
  RouteTreeRequest Request(const RouteGraphPtr& graph, int32_t depth, float limit) {
    RouteTreeRequest request;
    request.graph = graph;
    request.start = &m_start;
    request.destination = &m_destination;
    request.maximum_depth = depth;
    request.length_limit = limit;
    return request;
  }


 public:
  // The structure every calculated tree keeps: joined shapes, references to existing items, breadth-first numbers
  // that agree with the stream, and a complete stream.
  static void CheckTree(RouteGraph& graph) {
    RouteLink* root = graph.Root();
    ASSERT_NE(root, nullptr);
    int32_t highest = 0;
    // Collects the items met as real children, not through references. Their numbers are compared
    // again after Normalise.
    std::set<const RouteLink*> items;
    // Goes down one level at a time. The root is the only item without a parent, so it starts the
    // walk and its own joint isn't checked.
    std::vector<RouteLink*> level{root};
    while (!level.empty()) {
      std::vector<RouteLink*> next;
      for (RouteLink* item : level) {
        items.insert(item);
        highest = std::max(highest, item->ItemNumber());
        EXPECT_LE(item->GetLevel(), 7u);
        for (size_t j = 0; j < item->GetChildren().size(); ++j) {
          RouteLink* child = item->GetChildren()[j];
          ASSERT_NE(child, nullptr);
          // Checked before the reference test below, so the target of a reference must have a
          // number too; the stream names it by that number.
          EXPECT_GT(child->ItemNumber(), 0);
          // A referenced item hangs below another parent, so its shape needn't start at this
          // item's end. Following it could also lead round a cycle for ever.
          if (item->IsReference(static_cast<uint32_t>(j))) continue;
          ASSERT_FALSE(child->GetPoints().empty());
          EXPECT_EQ(DegreesToRouteUnits(child->GetPoints().front()), DegreesToRouteUnits(item->GetPoints().back()));
          next.push_back(child);
        }
      }
      level = std::move(next);
    }
    // The highest number met must also be the last complete one, so no linked item is left
    // unfinished at the end of the numbering.
    EXPECT_EQ(graph.LastComplete(), highest);
    EXPECT_EQ(graph.GetProgress(), 100);
    std::vector<uint8_t> bytes(1 << 20);
    EXPECT_EQ(graph.Serialise(bytes.data(), 0, static_cast<int32_t>(bytes.size())), graph.GetStreamLength());
    std::vector<std::pair<const RouteLink*, int32_t>> numbers;
    // The numbers are noted before Normalise, which renumbers breadth-first. A calculated tree
    // must already be in that order, so nothing may change.
    for (const RouteLink* item : items) numbers.emplace_back(item, item->ItemNumber());
    graph.Normalise();
    for (const auto& [item, number] : numbers) EXPECT_EQ(item->ItemNumber(), number);
    // Parsed back: the same stream.
    RouteGraph read;
    // Read after Normalise, while the bytes were written before it. The comparison at the end
    // therefore also shows that Normalise left the stream alone.
    const int32_t length = graph.GetStreamLength();
    EXPECT_EQ(read.Parse(bytes.data(), length, true), length);
    EXPECT_TRUE(read.IsParsedComplete());
    std::vector<uint8_t> again(static_cast<size_t>(length));
    EXPECT_EQ(read.Serialise(again.data(), 0, length), length);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
  }

 protected:
  GridLevel m_grid{5, 5, 200.0f};
  RoutePosition m_start;
  RoutePosition m_destination;
};

TEST_F(RouteTreeGrid, NoGraphAndBadEnds) {
  RouteCalculatorPtr calculator = NewCalculator();
  RecordingObserver observer;
  calculator->SetObserver(&observer);
  RouteTreeRequest none;
  EXPECT_EQ(calculator->CalculateRoute(&none), RouteCode::kNoRouteGraph);
  EXPECT_EQ(calculator->CalculateRoute(nullptr), RouteCode::kNoRouteGraph);
  // A request without a graph is turned away before any work starts, so the observer gets no
  // percent and no cancel question.
  EXPECT_TRUE(observer.seen.empty());
  EXPECT_EQ(observer.asked, 0);
  EXPECT_EQ(calculator->GetObserver(), &observer);

  RouteGraphPtr graph = CreateRouteGraph();
  m_start = AtPoint(GeoPoint{40.0f, 10.0f});  // far off the network
  m_destination = AtPoint(m_grid.Position(4, 4));
  RouteTreeRequest request = Request(graph, 1, 0.0f);
  const RouteCode code = calculator->CalculateRoute(&request);
  // The tree calculation has to pass on the code that the plain calculation gives for the same two
  // ends, and not one of its own.
  EXPECT_EQ(code, calculator->Calculate(m_start, m_destination, RouteRequestFlags{}));
  EXPECT_NE(code, RouteCode::kRouteFound);
  EXPECT_EQ(graph->Root(), nullptr);
  EXPECT_EQ(calculator->GetObserver(), &observer);
}

TEST_F(RouteTreeGrid, TreeOfTheGridKeepsItsStructureWhateverTheBounds) {
  m_start = OnLink(m_grid.Level(), 0, 1, m_grid.HorizontalId(0, 0), 60.0f);
  m_destination = AtPoint(m_grid.Position(4, 3));
  struct Case {
    int32_t depth;
    float limit;
  };
  // Depths and limits far outside the useful range must still give a route. CheckTree holds item
  // levels to 7 even for depth 1000, and a limit that is negative or not a number may not break
  // the search.
  const Case cases[] = {{1, 0.0f}, {0, 0.0f}, {-1, -5.0f}, {1000, 0.0f}, {1, std::numeric_limits<float>::quiet_NaN()},
                        {2, 600.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " limit " << c.limit);
    RouteCalculatorPtr calculator = NewCalculator();
    RecordingObserver observer;
    calculator->SetObserver(&observer);
    RouteGraphPtr graph = CreateRouteGraph();
    RouteTreeRequest request = Request(graph, c.depth, c.limit);
    ASSERT_EQ(calculator->CalculateRoute(&request), RouteCode::kRouteFound);
    EXPECT_EQ(calculator->GetObserver(), &observer);
    ASSERT_GE(observer.seen.size(), 3u);
    EXPECT_EQ(observer.seen[0], 0);
    EXPECT_EQ(observer.seen[1], 1);
    EXPECT_EQ(observer.seen.back(), 100);
    for (size_t i = 1; i < observer.seen.size(); ++i) EXPECT_GE(observer.seen[i], observer.seen[i - 1]);
    ASSERT_NO_FATAL_FAILURE(CheckTree(*graph));
    // The main route: level-0 items from the root to the destination.
    RouteLink* item = graph->Root();
    // The main route continues in child slot 0. The null test has to come first because the other
    // two conditions use that child; a reference or a higher level means the main route has ended.
    while (item->ChildAt(0) != nullptr && !item->IsReference(0) && item->ChildAt(0)->GetLevel() == 0) {
      item = item->ChildAt(0);
    }
    // The tolerance of 1e-5 degree is a little less than one route unit, which is about 1.07e-5
    // degree.
    EXPECT_NEAR(item->GetPoints().back().x, m_destination.x, 1e-5);
    EXPECT_NEAR(item->GetPoints().back().y, m_destination.y, 1e-5);
  }
}

TEST_F(RouteTreeGrid, OneStretchMainRoute) {
  m_start = OnLink(m_grid.Level(), 0, 1, m_grid.HorizontalId(0, 0), 40.0f);
  // Both ends lie on the same link, at 40 and 150 along it, so the main route is a single stretch
  // and passes no crossing where a branch could leave.
  m_destination = OnLink(m_grid.Level(), 0, 1, m_grid.HorizontalId(0, 0), 150.0f);
  RouteCalculatorPtr calculator = NewCalculator();
  RouteGraphPtr graph = CreateRouteGraph();
  RouteTreeRequest request = Request(graph, 0, 0.0f);
  ASSERT_EQ(calculator->CalculateRoute(&request), RouteCode::kRouteFound);
  RouteLink* root = graph->Root();
  ASSERT_NE(root, nullptr);
  ASSERT_GE(root->GetChildren().size(), 1u);
  const RouteLink* first = root->ChildAt(0);
  EXPECT_EQ(first->GetNumber(), m_grid.HorizontalId(0, 0));
  EXPECT_TRUE(first->GetChildren().empty());
  ASSERT_NO_FATAL_FAILURE(CheckTree(*graph));
}

// With maximum depth 0 and no length limit, the side exits of the first crossing are tried only while the start
// lies within 50 m (its offset on the start link).
TEST_F(RouteTreeGrid, NearStartExitsAreTriedWithinFiftyMetres) {
  m_destination = AtPoint(m_grid.Position(4, 3));
  size_t side_children[2] = {};
  const float offsets[2] = {30.0f, 60.0f};
  for (int k = 0; k < 2; ++k) {
    m_start = OnLink(m_grid.Level(), 0, 1, m_grid.HorizontalId(0, 0), offsets[k]);
    RouteCalculatorPtr calculator = NewCalculator();
    RouteGraphPtr graph = CreateRouteGraph();
    RouteTreeRequest request = Request(graph, 0, 0.0f);
    ASSERT_EQ(calculator->CalculateRoute(&request), RouteCode::kRouteFound);
    ASSERT_NO_FATAL_FAILURE(CheckTree(*graph));
    const RouteLink* first = graph->Root()->ChildAt(0);
    ASSERT_NE(first, nullptr);
    // Slot 0 is the main route's own continuation, so counting starts at 1. References are left
    // out because they add no new side stretch.
    for (size_t j = 1; j < first->GetChildren().size(); ++j) {
      if (!first->IsReference(static_cast<uint32_t>(j))) ++side_children[k];
    }
  }
  EXPECT_GT(side_children[0], 0u);
  EXPECT_EQ(side_children[1], 0u);
}

// A grid with a dead-end spur south of crossing (1, 0): on a first attempt the leg from the spur fails with 23,
// and a spur open both ways gives the turn-around branch (out along the spur, back, and on along the route).
class RouteTreeSpur : public calc_test::CalcFixture {
 protected:
  static constexpr int32_t kSpurId = 900001;
  // A negative direction leaves the spur as the grid made it, open both ways. Any other value
  // replaces the direction of the spur's entry at its far end. This has to run before Calculate,
  // as it also loads the level.
  void Build(int direction) {
    const GeoPoint at = m_grid.Position(1, 0);
    const GeoPoint end = at.OffsetMetres(0.0f, -200.0f);
    m_spur = m_grid.Level().AddCrossing(end.x, end.y);
    m_grid.Level().AddRoad(m_grid.Index(1, 0), m_spur, kSpurId, 40);
    std::vector<calc_test::EntryChange> changes;
    if (direction >= 0) {
      calc_test::EntryChange change;
      change.at = m_spur;
      change.link_id = kSpurId;
      change.direction = direction;
      changes.push_back(change);
    }
    ASSERT_NO_FATAL_FAILURE(AddChangedLevel(m_grid.Level(), changes));
  }
  // The level-1 chains below the main route's first item whose first stretch is the spur.
  std::vector<const RouteLink*> SpurBranch(RouteGraph& graph) {
    std::vector<const RouteLink*> chain;
    const RouteLink* first = graph.Root()->ChildAt(0);
    // Starts at slot 1, past the main route's continuation, and takes only real children on the
    // spur link.
    for (size_t j = 1; first != nullptr && j < first->GetChildren().size(); ++j) {
      const RouteLink* b = first->GetChildren()[j];
      if (first->IsReference(static_cast<uint32_t>(j)) || b->GetNumber() != kSpurId) continue;
      for (const RouteLink* it = b; it != nullptr; it = it->ChildAt(0)) {
        chain.push_back(it);
        // The target of the reference is added as the last element and the walk stops there. Going
        // on would run along the main route to the destination.
        if (it->IsReference(0)) {
          chain.push_back(it->ChildAt(0));
          break;
        }
      }
    }
    return chain;
  }
  RouteCode Calculate(RouteGraphPtr& graph) {
    RouteCalculatorPtr calculator = NewCalculator();
    const RoutePosition start = OnLink(m_grid.Level(), 0, 1, m_grid.HorizontalId(0, 0), 60.0f);
    const RoutePosition destination = AtPoint(m_grid.Position(4, 3));
    graph = CreateRouteGraph();
    RouteTreeRequest request;
    request.graph = graph;
    // Both positions are locals of this method. Their addresses need to hold only until
    // CalculateRoute returns; the graph handed back to the caller is what lives on.
    request.start = &start;
    request.destination = &destination;
    request.request.first_attempt = 1;
    request.maximum_depth = 1;
    return calculator->CalculateRoute(&request);
  }
  GridLevel m_grid{5, 5, 200.0f};
  int m_spur = -1;
};

TEST_F(RouteTreeSpur, TwoWaySpurGivesTheTurnAroundBranch) {
  ASSERT_NO_FATAL_FAILURE(Build(-1));
  RouteGraphPtr graph;
  ASSERT_EQ(Calculate(graph), RouteCode::kRouteFound);
  const std::vector<const RouteLink*> chain = SpurBranch(*graph);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0]->GetNumber(), kSpurId);
  // The spur appears twice in a row, once on the way out and once on the way back.
  EXPECT_EQ(chain[1]->GetNumber(), kSpurId);
  EXPECT_EQ(chain[0]->GetLevel(), 1u);
  // The third stretch is the main route's next item, linked as a reference.
  EXPECT_TRUE(chain[1]->IsReference(0));
  // Compares addresses: the branch has to rejoin the very item of the main route and not an equal
  // copy.
  EXPECT_EQ(chain[2], graph->Root()->ChildAt(0)->ChildAt(0));
  ASSERT_NO_FATAL_FAILURE(RouteTreeGrid::CheckTree(*graph));
}

TEST_F(RouteTreeSpur, OneWaySpurGivesNothing) {
  ASSERT_NO_FATAL_FAILURE(Build(3));  // arriving only at its end: still a way out from the crossing
  RouteGraphPtr graph;
  ASSERT_EQ(Calculate(graph), RouteCode::kRouteFound);
  EXPECT_TRUE(SpurBranch(*graph).empty());
}

// An observer on a fake clock that lets half a second pass with every percent, so the calculation asks it.
class ClockedObserver final : public IPercentConsumer {
 public:
  explicit ClockedObserver(platform::FakeClock& clock) : m_clock(clock) {}
  bool ShouldCancel() override {
    ++asked;
    return true;
  }
  void SetPercent(int) override { m_clock.Advance(500); }
  int asked = 0;

 private:
  platform::FakeClock& m_clock;
};

TEST_F(RouteTreeGrid, CancelLeavesAnEmptyGraph) {
  // The fake clock must exist before the observer, which keeps a reference to it and moves it on
  // with every percent.
  platform::ScopedFakeClock clock(0);
  m_start = OnLink(m_grid.Level(), 0, 1, m_grid.HorizontalId(0, 0), 60.0f);
  m_destination = AtPoint(m_grid.Position(4, 4));
  RouteCalculatorPtr calculator = NewCalculator();
  ClockedObserver observer(*clock);
  calculator->SetObserver(&observer);
  RouteGraphPtr graph = CreateRouteGraph();
  RouteTreeRequest request = Request(graph, 7, 100000.0f);
  EXPECT_EQ(calculator->CalculateRoute(&request), RouteCode::kCancelled);
  // Shows that the cancel came from the observer's answer and not from some other way out of the
  // calculation.
  EXPECT_GT(observer.asked, 0);
  // What had been built by the time of the cancel is gone: no root, no stream and no progress, as
  // in a graph that was never filled.
  EXPECT_EQ(graph->Root(), nullptr);
  EXPECT_EQ(graph->GetStreamLength(), 0);
  EXPECT_EQ(graph->GetProgress(), 0);
  EXPECT_EQ(calculator->GetObserver(), &observer);
}

TEST_F(RouteTreeGrid, RestartAtAndTracedUpwardSearch) {
  RouteCalculatorPtr calculator = NewCalculator();
  m_start = AtPoint(m_grid.Position(0, 0));
  m_destination = AtPoint(m_grid.Position(4, 4));
  // A full calculation has to come first, because the restarts and the top level checked below
  // rely on the state it leaves in the calculator.
  ASSERT_EQ(calculator->Calculate(m_start, m_destination, RouteRequestFlags{}), RouteCode::kRouteFound);
  const ElementRef crossing{m_grid.Level().Id(12), -1, 0};
  EXPECT_EQ(RouteCalculatorRestartAt(*calculator, m_destination, &crossing), RouteCode::kSamePosition);
  EXPECT_EQ(RouteCalculatorRestartAt(*calculator, AtPoint(m_grid.Position(2, 2)), &crossing),
            RouteCode::kOpenListEmpty);
  // After a restart that found nothing, the stretches of the earlier successful route may no
  // longer be returned.
  EXPECT_TRUE(calculator->GetResult(-1, true)->list.items.empty());
  // The top level follows the distance from the element to the kept destination point.
  auto* impl = dynamic_cast<RouteCalculatorImpl*>(calculator.Get());
  ASSERT_NE(impl, nullptr);
  const float distance = static_cast<float>(FlatDistance(m_grid.Level().Position(12), m_grid.Position(4, 4)));
  EXPECT_EQ(impl->TopLevel(), impl->TopLevelForDistance(distance));
  RecordingObserver observer;
  // This observer would answer yes to every cancel question, yet the traced searches below must
  // not end with the cancel code.
  observer.cancel = true;
  calculator->SetObserver(&observer);
  for (int from = 0; from < 3; ++from) {
    EXPECT_NE(RouteCalculatorTracedUpwardSearch(*calculator, from, from + 1), RouteCode::kCancelled);
  }
  EXPECT_EQ(calculator->GetObserver(), &observer);
}

}  // namespace
