// Route trees used from another thread while they grow: one thread parses a tree in 1-byte chunks (or calculates
// one) while another takes views, walks rectangles and reads progress, bounds and the stream length. Meant for the
// ThreadSanitizer build as much as for the ordinary one: walkers never see an item beyond the last complete number.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "routing/calculation/route_tree.h"
#include "routing/calculation/tests/support/calc_test_network.h"
#include "routing/calculation/tests/support/route_tree_streams.h"

namespace {

using calc_test::GridLevel;

// Reads the graph over and over until told to stop; counts the reads that saw something.
void ReadWhileGrowing(RouteGraph& graph, std::atomic<bool>& stop, int& seen) {
  int last_progress = 0;
  while (!stop.load()) {
    const int32_t before = graph.LastComplete();
    RouteGraphViewPtr view = graph.GetRootView();
    if (view) {
      const RouteLink* root = view->Get();
      EXPECT_NE(root, nullptr);
      if (root != nullptr) {
        EXPECT_FALSE(root->GetPoints().empty());
      }
    }
    int visited = 0;
    for (ResultSetIteratorPtr walker = graph.CreateWalker(-180, -90, 180, 90); walker && walker->IsValid();
         walker->Step()) {
      float x = 0, y = 0;
      walker->PointDegrees(0, x, y);
      ++visited;
    }
    // Complete items are numbered 2 up to the last complete number below the root.
    const int32_t after = graph.LastComplete();
    EXPECT_LE(visited, std::max(0, after - 1));
    EXPECT_GE(after, before);
    const int32_t progress = graph.GetProgress();
    EXPECT_GE(progress, 0);
    if (progress < last_progress && graph.ExpectedItems() != 0) {
      // Only a fresh start (a header, a Clear) may take progress back.
      EXPECT_EQ(graph.AvailableItems() < graph.ExpectedItems(), true);
    }
    last_progress = progress;
    const RouteGraphBounds bounds = graph.GetBounds();
    EXPECT_LE(bounds.min_x, bounds.max_x);
    (void)graph.GetStreamLength();
    if (visited > 0) ++seen;
  }
}

TEST(RouteTreeThreads, ReadingWhileParsingByteByByte) {
  const route_tree_test::Bytes stream = route_tree_test::FiveThousandByteTree();
  RouteGraph graph;
  ASSERT_EQ(graph.Parse(stream.data(), 10, true), 10);
  std::atomic<bool> stop{false};
  int seen = 0;
  std::thread reader([&] { ReadWhileGrowing(graph, stop, seen); });
  for (size_t at = 10; at < stream.size(); ++at) ASSERT_EQ(graph.Parse(stream.data() + at, 1, false), 1);
  stop.store(true);
  reader.join();
  EXPECT_TRUE(graph.IsParsedComplete());
  EXPECT_EQ(graph.LastComplete(), 831);
}

class RouteTreeThreadsGrid : public calc_test::CalcFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(AddChangedLevel(m_grid.Level(), {})); }
  GridLevel m_grid{6, 6, 200.0f};
};

TEST_F(RouteTreeThreadsGrid, ReadingWhileCalculating) {
  RouteCalculatorPtr calculator = NewCalculator();
  const RoutePosition start = OnLink(m_grid.Level(), 0, 1, m_grid.HorizontalId(0, 0), 60.0f);
  const RoutePosition destination = calc_test::AtPoint(m_grid.Position(5, 4));
  RouteGraphPtr graph = CreateRouteGraph();
  RouteTreeRequest request;
  request.graph = graph;
  request.start = &start;
  request.destination = &destination;
  request.maximum_depth = 2;
  request.length_limit = 400.0f;
  std::atomic<bool> stop{false};
  int seen = 0;
  std::thread reader([&] { ReadWhileGrowing(*graph, stop, seen); });
  const RouteCode code = calculator->CalculateRoute(&request);
  stop.store(true);
  reader.join();
  EXPECT_EQ(code, RouteCode::kRouteFound);
  EXPECT_EQ(graph->GetProgress(), 100);
}

}  // namespace
