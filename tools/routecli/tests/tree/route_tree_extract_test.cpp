// A route tree on the real extract (the shared conversion of the test run, fixture north_bayreuth_base_map), made
// as `routecli tree` makes it: Neudrossenfeld to Gemein, depth 1, limit 2000 m. Its shape, numbering and stream
// agree; it survives serialising in pieces and parsing in any chunking, and a file written and read back lists the
// same. Without the map the cases skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/progress_consumer.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/test_seed.h"
#include "routing/calculation/route_tree.h"
#include "routing/network/routing_profile.h"
#include "tools/routecli/route_cli.h"
#include "tools/routecli/route_tree_cli.h"

namespace {

using namespace routecli;

// Keeps the percentages in the order they arrive, repeats included, and never asks to cancel, so
// the calculation runs to its end and the test can judge the whole sequence.
class Recorder final : public IPercentConsumer {
 public:
  bool ShouldCancel() override { return false; }
  void SetPercent(int percent) override { seen.push_back(percent); }
  std::vector<int> seen;
};

// What one calculation leaves behind for all cases. Members are destroyed in reverse order, so the
// session, declared first, outlives the graph and the two positions obtained through its module.
struct Tree {
  std::unique_ptr<MapSession> session;
  RouteGraphPtr graph;
  RoutePosition start;
  RoutePosition destination;
  // Empty until CalculateRoute has returned. An empty optional compares unequal to kRouteFound, so
  // SetUp fails rather than letting a case read a graph that was never filled.
  std::optional<RouteCode> code;
  std::vector<int> progress;
};

// Opens the map and calculates on the first call only; later calls get the same object. The flag
// is set before the work, so a failed attempt is not repeated: a map that does not open leaves a
// null session, which SetUp reports for each case.
Tree& Calculated() {
  static Tree tree;
  static bool made = false;
  if (made) return tree;
  made = true;
  MapFolder files;
  std::string error;
  tree.session = std::make_unique<MapSession>();
  if (!FindMapFolder(NORTH_BAYREUTH_BASE_MAP, "", files, &error) || !tree.session->Open(files, &error)) {
    tree.session.reset();
    return tree;
  }
  const RoutingModulePtr& module = tree.session->Module();
  RouteCalculatorPtr calculator = CreateRouteCalculator();
  calculator->SetNetwork(module->GetNetwork());
  calculator->SetProfile(calculator->ProfileFromSettings(module->GetOptions()));
  Recorder recorder;
  calculator->SetObserver(&recorder);
  // Longitude comes first, then latitude. With no record at the point, at(0) throws instead of
  // handing an invalid start to the request.
  tree.start = module->CreatePositionQueryForPoint(GeoPoint{11.5011f, 50.0183f}, -1)->Records().at(0);
  tree.destination = module->CreatePositionQueryForPoint(GeoPoint{11.5986f, 49.9913f}, -1)->Records().at(0);
  tree.graph = CreateRouteGraph();
  RouteTreeRequest request;
  request.graph = tree.graph;
  // The request takes addresses of fields in the static tree, so they stay valid during the
  // calculation and after this function returns.
  request.start = &tree.start;
  request.destination = &tree.destination;
  request.maximum_depth = 1;
  request.length_limit = 2000.0f;
  tree.code = calculator->CalculateRoute(&request);
  tree.progress = recorder.seen;
  return tree;
}

class RouteTreeOnExtract : public ::testing::Test {
 protected:
  // Only a missing map file skips. Once the file exists, a map that does not open or a route that
  // is not found is a failure. The fatal assertions also keep the test body from running, which is
  // why Graph() can dereference without a check.
  void SetUp() override {
    if (!std::filesystem::exists(std::string(NORTH_BAYREUTH_BASE_MAP) + "/kwa/mapa.rd")) {
      GTEST_SKIP() << "no north-bayreuth base map (fixture north_bayreuth_base_map)";
    }
    ASSERT_TRUE(Calculated().session) << "the extract does not open";
    ASSERT_EQ(Calculated().code, RouteCode::kRouteFound);
  }
  static RouteGraph& Graph() { return *Calculated().graph; }
};

// Every item reachable through full slots, breadth-first.
std::vector<RouteLink*> FullItems(RouteGraph& graph) {
  std::vector<RouteLink*> items;
  std::vector<RouteLink*> level{graph.Root()};
  while (!level.empty()) {
    std::vector<RouteLink*> next;
    for (RouteLink* item : level) {
      items.push_back(item);
      for (size_t j = 0; j < item->GetChildren().size(); ++j) {
        // A reference slot points to an item that has its own full slot elsewhere. Following it
        // would list that item twice and break the index-by-index comparison of two graphs.
        if (!item->IsReference(static_cast<uint32_t>(j))) next.push_back(item->GetChildren()[j]);
      }
    }
    level = std::move(next);
  }
  return items;
}

// Joins the stream from successive calls, each starting at the offset reached so far. The first
// request is for at least 10 bytes whatever the piece: with piece 7 the calls ask for 10 bytes at
// offset 0, then 7 at 10, then 7 at 17.
std::vector<uint8_t> SerialiseInPieces(RouteGraph& graph, int32_t piece) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(piece, 10)));
  int32_t offset = 0;
  for (;;) {
    const int32_t size = offset == 0 ? std::max(piece, 10) : piece;
    const int32_t produced = graph.Serialise(buffer.data(), offset, size);
    if (produced <= 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + produced);
    offset += produced;
    // A short answer marks the end. A 20-byte stream in pieces of 7 gives 10, 7 and 3 and stops
    // here; one of 24 bytes gives 10, 7 and 7, and needs a further call that produces nothing.
    if (produced < size) break;
  }
  return out;
}

TEST_F(RouteTreeOnExtract, MainRouteAlternativesAndProgress) {
  const std::vector<int>& progress = Calculated().progress;
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress[0], 0);
  EXPECT_EQ(progress[1], 1);
  EXPECT_EQ(progress.back(), 100);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);

  RouteGraph& graph = Graph();
  RouteLink* root = graph.Root();
  ASSERT_NE(root, nullptr);
  const RoutePosition& start = Calculated().start;
  const RoutePosition& destination = Calculated().destination;
  // Places are compared in route units, so two values in degrees count as equal when they convert
  // to the same unit.
  const RouteUnitPoint destination_units = DegreesToRouteUnits(GeoPoint{destination.x, destination.y});
  ASSERT_EQ(root->GetPoints().size(), 1u);
  EXPECT_EQ(DegreesToRouteUnits(root->GetPoints()[0]), DegreesToRouteUnits(GeoPoint{start.x, start.y}));

  // The main route: level-0 items from the root to the destination.
  RouteLink* item = root;
  int main_items = 0;
  // Follows slot 0 only, and stops at a missing child, a reference or a child of another level.
  // The null test must come first, as the level is read through the same pointer.
  while (item->ChildAt(0) != nullptr && !item->IsReference(0) && item->ChildAt(0)->GetLevel() == 0) {
    item = item->ChildAt(0);
    ++main_items;
  }
  EXPECT_GT(main_items, 3);
  EXPECT_EQ(DegreesToRouteUnits(item->GetPoints().back()), destination_units);

  const std::vector<RouteLink*> items = FullItems(graph);
  // Holds the items reached through full slots, so that a reference to anything outside the tree
  // is caught.
  const std::set<const RouteLink*> present(items.begin(), items.end());
  int32_t highest = 0;
  int alternatives = 0;
  uint32_t deepest = 0;
  for (const RouteLink* it : items) {
    highest = std::max(highest, it->ItemNumber());
    deepest = std::max(deepest, it->GetLevel());
    if (it->GetLevel() == 1) ++alternatives;
    EXPECT_LE(it->GetLevel(), 7u) << it->ItemNumber();
    for (size_t j = 0; j < it->GetChildren().size(); ++j) {
      const RouteLink* child = it->GetChildren()[j];
      ASSERT_NE(child, nullptr);
      if (it->IsReference(static_cast<uint32_t>(j))) {
        EXPECT_TRUE(present.count(child)) << "reference from " << it->ItemNumber();
        continue;
      }
      ASSERT_FALSE(child->GetPoints().empty());
      // Parent and child share the joining point: a full child's shape begins with the last point
      // of the item above it.
      EXPECT_EQ(DegreesToRouteUnits(child->GetPoints().front()), DegreesToRouteUnits(it->GetPoints().back()))
          << "item " << child->ItemNumber() << " below " << it->ItemNumber();
    }
    // Every route ends at the destination or where it joins the tree.
    if (it->GetChildren().empty()) {
      EXPECT_EQ(DegreesToRouteUnits(it->GetPoints().back()), destination_units) << it->ItemNumber();
    }
  }
  EXPECT_GT(alternatives, 0);
  // Within the 2000 m limit exits are tried down to depth 7 and no further: level 8 would set the sign bit.
  EXPECT_EQ(deepest, 7u);
  EXPECT_EQ(graph.LastComplete(), highest);
  EXPECT_EQ(graph.GetProgress(), 100);

  // The calculation numbers breadth-first: normalising changes nothing.
  std::map<const RouteLink*, int32_t> numbers;
  // Taken before Normalise, which works on the graph both cases share. Since the numbers must not
  // change, the order in which the cases run does not matter.
  for (const RouteLink* it : items) numbers[it] = it->ItemNumber();
  graph.Normalise();
  for (const RouteLink* it : items) EXPECT_EQ(it->ItemNumber(), numbers[it]);
}

TEST_F(RouteTreeOnExtract, StreamFileAndPiecesAgree) {
  RouteGraph& graph = Graph();
  // The yardstick for the smaller pieces, the file size and the parsing below.
  const std::vector<uint8_t> whole = SerialiseInPieces(graph, 1 << 20);
  EXPECT_EQ(static_cast<int32_t>(whole.size()), graph.GetStreamLength());
  for (const int32_t piece : {1, 7, 2048, 5000}) EXPECT_EQ(SerialiseInPieces(graph, piece), whole) << piece;

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("route_tree_extract_" + std::to_string(platform::testing::RunSeed()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "tree.bin").string();
  ASSERT_TRUE(graph.WriteFile(platform::Utf8ToUtf16(file).c_str()));
  EXPECT_EQ(std::filesystem::file_size(file), whole.size());
  RouteGraph read;
  EXPECT_TRUE(read.ReadFile(platform::Utf8ToUtf16(file).c_str(), 0));
  EXPECT_EQ(TreeListing(read), TreeListing(graph));
  std::filesystem::remove_all(folder);

  // Parsed in random chunkings: the same numbers, words, slots, shapes in route units, counts and bounds.
  RouteGraph reference;
  // Parsed in one go to supply the bounds, so that both sides of that comparison have passed
  // through the stream.
  ASSERT_EQ(reference.Parse(whole.data(), static_cast<int32_t>(whole.size()), true),
            static_cast<int32_t>(whole.size()));
  const std::vector<RouteLink*> original = FullItems(graph);
  std::mt19937 random(platform::testing::TestSeed("route tree extract chunkings"));
  for (int round = 0; round < 4; ++round) {
    RouteGraph parsed;
    size_t at = 0;
    bool first = true;
    while (at < whole.size()) {
      // Round 0 feeds single bytes, as a remainder modulo 1 is 0; the other rounds draw 1 to 300.
      // The first chunk is then raised to at least 10 and, last of all, each is cut to what
      // remains, so no read passes the end.
      size_t size = 1 + random() % (round == 0 ? 1 : 300);
      if (first) size = std::max<size_t>(size, 10);
      size = std::min(size, whole.size() - at);
      const int32_t consumed = parsed.Parse(whole.data() + at, static_cast<int32_t>(size), first);
      // The parser must take the whole chunk even when it ends inside an item, because the next
      // one starts right behind it and no bytes are offered again.
      ASSERT_EQ(consumed, static_cast<int32_t>(size));
      first = false;
      at += size;
    }
    ASSERT_TRUE(parsed.IsParsedComplete());
    EXPECT_EQ(parsed.ExpectedItems(), graph.ExpectedItems());
    EXPECT_EQ(parsed.GetStreamLength(), graph.GetStreamLength());
    const RouteGraphBounds a = parsed.GetBounds();
    const RouteGraphBounds b = reference.GetBounds();
    EXPECT_EQ(a.min_x, b.min_x);
    EXPECT_EQ(a.min_y, b.min_y);
    EXPECT_EQ(a.max_x, b.max_x);
    EXPECT_EQ(a.max_y, b.max_y);
    const std::vector<RouteLink*> copy = FullItems(parsed);
    ASSERT_EQ(copy.size(), original.size());
    for (size_t i = 0; i < copy.size(); ++i) {
      const RouteLink& x = *original[i];
      const RouteLink& y = *copy[i];
      EXPECT_EQ(y.ItemNumber(), x.ItemNumber());
      EXPECT_EQ(y.LinkWord(), x.LinkWord());
      EXPECT_EQ(y.ReferenceMask(), x.ReferenceMask());
      ASSERT_EQ(y.GetChildren().size(), x.GetChildren().size());
      for (size_t j = 0; j < x.GetChildren().size(); ++j) {
        // The two graphs own different objects, so children are matched by number; this covers
        // reference slots too.
        EXPECT_EQ(y.GetChildren()[j]->ItemNumber(), x.GetChildren()[j]->ItemNumber());
      }
      // The stream passes through every shape point (and the split points between them).
      const std::vector<PolylinePair> pairs = EncodeRoutePolyline(x.GetPoints());
      const std::vector<RouteUnitPoint> units =
          DecodeRoutePolylineUnits(DegreesToRouteUnits(x.GetPoints().front()), pairs);
      // The decoded units leave out the starting point, which is passed in separately: 3 units
      // mean 4 parsed points, and unit k belongs to point k + 1.
      ASSERT_EQ(y.GetPoints().size(), units.size() + 1);
      EXPECT_EQ(DegreesToRouteUnits(y.GetPoints().front()), DegreesToRouteUnits(x.GetPoints().front()));
      for (size_t k = 0; k < units.size(); ++k) EXPECT_EQ(DegreesToRouteUnits(y.GetPoints()[k + 1]), units[k]);
    }
  }
}

}  // namespace
