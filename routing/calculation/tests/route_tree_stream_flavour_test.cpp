// The route tree's byte stream and file: parsing in any chunking, serialising from any offset, the reader's
// refusals of hostile streams, files that are true exactly when complete and never half-written, and the paced
// reading on the layer's clock. Also the graph's views, walkers and progress over read trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/clock.h"
#include "platform/testing/test_seed.h"
#include "routing/calculation/route_graph.h"
#include "routing/calculation/tests/support/route_tree_streams.h"
#include "platform/testing/file_bytes.h"

namespace {

using route_tree_test::Bytes;
using namespace route_tree_test;

// Parses `stream` in chunks of the given sizes (the last repeated); the results of every call.
std::vector<int32_t> ParseChunked(RouteGraph& graph, const Bytes& stream, const std::vector<size_t>& sizes) {
  std::vector<int32_t> results;
  size_t at = 0;
  size_t k = 0;
  bool first = true;
  while (at < stream.size()) {
    // Moves through the sizes and stays on the last one when they run out, so {7} means 7 for
    // every chunk.
    size_t size = sizes[std::min(k++, sizes.size() - 1)];
    // Parse refuses a first chunk that doesn't hold the whole header. Sizes of {1} therefore give
    // 10, 1, 1 and so on.
    if (first) size = std::max<size_t>(size, kRouteTreeHeaderBytes);
    size = std::min(size, stream.size() - at);
    const int32_t consumed = graph.Parse(stream.data() + at, static_cast<int32_t>(size), first);
    first = false;
    results.push_back(consumed);
    // The refusal is recorded before the loop ends, so the caller sees it as the last result.
    // Without the break a result of 0 would repeat for ever.
    if (consumed <= 0) break;
    // Moves on by what was consumed and not by the chunk size; bytes that Parse left over are
    // offered again in the next chunk.
    at += static_cast<size_t>(consumed);
  }
  return results;
}

// Collects the whole stream by asking for one piece after another at a growing offset. A short
// piece marks the end; if the length is an exact multiple of the piece, the next call returns 0
// and ends the loop.
Bytes SerialiseAll(RouteGraph& graph, size_t piece) {
  Bytes out;
  std::vector<uint8_t> buffer(std::max<size_t>(piece, kRouteTreeHeaderBytes));
  int32_t offset = 0;
  for (;;) {
    // The first piece is raised to the header size, since Serialise writes nothing at offset 0
    // into a smaller buffer.
    const int32_t size = offset == 0 ? static_cast<int32_t>(std::max<size_t>(piece, kRouteTreeHeaderBytes))
                                     : static_cast<int32_t>(piece);
    const int32_t produced = graph.Serialise(buffer.data(), offset, size);
    if (produced <= 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + produced);
    offset += produced;
    if (produced < size) break;
  }
  return out;
}

// Widens the path one char at a time, which gives the right name for ASCII paths only.
std::u16string Wide(const std::filesystem::path& path) {
  const std::string text = path.string();
  return std::u16string(text.begin(), text.end());
}

// Gives each test its own directory, named after the seed and the test, so that tests don't meet
// each other's files. It is emptied before the test as well, in case an earlier run left something
// behind.
class RouteTreeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("route_tree_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  static void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // An empty list skips the write but still leaves a file of length 0, which one of the tests
    // needs.
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
  }
  std::filesystem::path m_dir;
};

TEST(RouteTreeStream, ReadsInEveryChunkingAndWritesTheSameBytes) {
  const std::vector<Bytes> streams = {SmallTree(), FiveThousandByteTree()};
  std::mt19937 random(platform::testing::TestSeed("route tree chunkings"));
  for (const Bytes& stream : streams) {
    // These cover single bytes, a size that cuts through records, the 2048-byte chunk, the whole
    // stream at once, and a first chunk that ends one byte after the header.
    std::vector<std::vector<size_t>> chunkings = {{1}, {7}, {2048}, {stream.size()}, {11, 1, 3, 5}};
    for (int r = 0; r < 5; ++r) {
      std::vector<size_t> sizes;
      // Sizes from 1 to 37. If 64 of them don't reach the end of the stream, the last one repeats.
      for (int i = 0; i < 64; ++i) sizes.push_back(1 + random() % 37);
      chunkings.push_back(sizes);
    }
    for (const auto& sizes : chunkings) {
      RouteGraph graph;
      const std::vector<int32_t> results = ParseChunked(graph, stream, sizes);
      ASSERT_FALSE(results.empty());
      for (int32_t result : results) ASSERT_GT(result, 0) << "chunk " << sizes[0];
      EXPECT_TRUE(graph.IsParsedComplete());
      EXPECT_EQ(graph.GetStreamLength(), static_cast<int32_t>(stream.size()));
      EXPECT_EQ(graph.GetProgress(), 100);
      // All four piece sizes run on the same graph, so each round also makes the writer start
      // again from offset 0.
      for (size_t piece : {size_t{1}, size_t{7}, size_t{2048}, size_t{5000}}) {
        EXPECT_EQ(SerialiseAll(graph, piece), stream) << "piece " << piece;
      }
    }
  }
}

TEST(RouteTreeStream, SmallTreeItemsShapesAndReferences) {
  RouteGraph graph;
  const Bytes stream = SmallTree();
  ASSERT_EQ(graph.Parse(stream.data(), static_cast<int32_t>(stream.size()), true), 52);
  EXPECT_EQ(graph.LastComplete(), 5);
  RouteLink* root = graph.ItemByNumber(1);
  RouteLink* two = graph.ItemByNumber(2);
  RouteLink* five = graph.ItemByNumber(5);
  ASSERT_TRUE(root && two && five);
  EXPECT_EQ(graph.Root(), root);
  ASSERT_EQ(two->GetChildren().size(), 2u);
  EXPECT_EQ(two->GetChildren()[1], five);  // the forward reference's placeholder was filled in place
  EXPECT_TRUE(two->IsReference(1));
  EXPECT_FALSE(two->IsReference(0));
  EXPECT_EQ(two->GetNumber(), 5);
  EXPECT_TRUE(two->GetFlag());
  // Shapes start at the parent's last point: the root's is the header point.
  ASSERT_EQ(two->GetPoints().size(), 3u);
  EXPECT_EQ(DegreesToRouteUnits(two->GetPoints().front()), DegreesToRouteUnits(RouteUnitsToDegrees({1000, 2000})));
  const RouteUnitPoint expected_end{1001, 2005};
  // The expected point goes through degrees and back as well. Truncation after the float
  // conversion can land one unit off, and this way both sides are off by the same amount.
  EXPECT_EQ(DegreesToRouteUnits(RouteUnitsToDegrees(expected_end)), DegreesToRouteUnits(two->GetPoints().back()));
  // The box is wider than the shapes by about one pair's reach: it starts at x 1000 - 128 + 1 =
  // 873 and ends at y 2005 + 127 = 2132.
  const RouteGraphBounds bounds = graph.GetBounds();
  EXPECT_FLOAT_EQ(bounds.min_x, RouteUnitsToDegrees({1000 - 128 + 1, 0}).x);
  EXPECT_FLOAT_EQ(bounds.max_y, RouteUnitsToDegrees({0, 2005 + 127}).y);
}

TEST(RouteTreeStream, SerialiseOffsetsAndRestarts) {
  RouteGraph graph;
  const Bytes stream = FiveThousandByteTree();
  ASSERT_EQ(graph.Parse(stream.data(), static_cast<int32_t>(stream.size()), true), 5000);
  std::vector<uint8_t> buffer(5000);
  // Offsets inside the header and a first buffer too small for it give nothing.
  for (int32_t offset = 1; offset < 10; ++offset) EXPECT_EQ(graph.Serialise(buffer.data(), offset, 100), 0);
  EXPECT_EQ(graph.Serialise(buffer.data(), 0, 9), 0);
  // A size of -1 sets no limit: the result is the full 5000, which is why the buffer is that
  // large.
  EXPECT_EQ(graph.Serialise(buffer.data(), 0, -1), 5000);
  // Ahead to 4096, then back to 2048: the writer restarts from the root and skips.
  EXPECT_EQ(graph.Serialise(buffer.data(), 4096, 2048), 904);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 904, stream.begin() + 4096));
  EXPECT_EQ(graph.Serialise(buffer.data(), 2048, 2048), 2048);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2048, stream.begin() + 2048));
  // An offset past the end gives 0 and no error, so a reader that asks once too often simply
  // stops.
  EXPECT_EQ(graph.Serialise(buffer.data(), 6000, 10), 0);
  // A root-only graph: the header and the record {0, 0, 0, 0, 0 children, 0 pairs}.
  Bytes root_only;
  Header(root_only, 0, 0, 2);
  Full(root_only, 0, 0, {});
  RouteGraph small;
  ASSERT_EQ(small.Parse(root_only.data(), 16, true), 16);
  EXPECT_EQ(small.Serialise(buffer.data(), 0, 2048), 16);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 16), root_only);
  EXPECT_EQ(small.LastComplete(), 1);
}

TEST(RouteTreeStream, CountsOf128To255AreUnsigned) {
  Bytes stream;
  Header(stream, 0, 0, 2);
  // Both counts in the root record go above 127. Read as signed bytes, 200 pairs would become -56
  // and 130 children -126.
  std::vector<Pair> pairs(200, Pair{1, -1});
  Full(stream, Word(3, 0, false), 130, pairs);
  for (int i = 0; i < 130; ++i) Full(stream, Word(10 + i, 1, false), 0, {{1, 0}});
  RouteGraph graph;
  ASSERT_EQ(graph.Parse(stream.data(), static_cast<int32_t>(stream.size()), true),
            static_cast<int32_t>(stream.size()));
  EXPECT_EQ(graph.Root()->GetChildren().size(), 130u);
  EXPECT_EQ(graph.Root()->GetPoints().size(), 201u);
  // The children take the numbers 2 to 131, so this is the last one. It starts at the root's end
  // (200, -200) and goes one unit east.
  EXPECT_EQ(DegreesToRouteUnits(graph.ItemByNumber(131)->GetPoints().back()),
            DegreesToRouteUnits(RouteUnitsToDegrees({201, -200})));
  EXPECT_EQ(SerialiseAll(graph, 2048), stream);
}

TEST(RouteTreeStream, RefusesHostileStreamsAndKeepsWhatItRead) {
  // Builds a header and a root with two child slots, then lets the caller add the records for
  // those slots. The cases thus differ only in what follows the root.
  const auto with_root_and = [](auto add) {
    Bytes stream;
    Header(stream, 0, 0, 3);
    Full(stream, Word(1, 0, false), 2, {});
    add(stream);
    return stream;
  };
  struct Case {
    const char* name;
    Bytes stream;
  };
  Bytes reference_root;
  Header(reference_root, 0, 0, 3);
  Reference(reference_root, 1, 0, false);
  Bytes seventeen_slots;
  Header(seventeen_slots, 0, 0, 3);
  Full(seventeen_slots, Word(1, 0, false), 17, {});
  // Sixteen full records fill slots 0 to 15, so the reference added after them falls into slot 16.
  for (int i = 0; i < 16; ++i) Full(seventeen_slots, Word(2 + i, 0, false), 0, {});
  Reference(seventeen_slots, 1, 0, false);
  const Case cases[] = {
      {"reference to item 0", with_root_and([](Bytes& s) { Reference(s, 0, 0, false); })},
      {"reference 16385 beyond", with_root_and([](Bytes& s) { Reference(s, 1 + 16385, 0, false); })},
      {"placeholders outstanding", with_root_and([](Bytes& s) {
         // The first target is 16384 beyond item 1, one less than in the case above, and the
         // second is another 16384 further on.
         Reference(s, 1 + 16384, 0, false);
         Reference(s, 1 + 2 * 16384, 0, false);
       })},
      {"root as a reference", reference_root},
      {"reference in slot 16", seventeen_slots},
  };
  for (const Case& c : cases) {
    RouteGraph graph;
    EXPECT_EQ(graph.Parse(c.stream.data(), static_cast<int32_t>(c.stream.size()), true), -1) << c.name;
    EXPECT_FALSE(graph.IsParsedComplete()) << c.name;
    // Later chunks are refused too; what was read stays usable.
    EXPECT_EQ(graph.Parse(c.stream.data(), 1, false), -1) << c.name;
    (void)graph.GetRootView();
    (void)graph.CreateWalker(-180, -90, 180, 90);
  }
  RouteGraph graph;
  // One byte short of the ten-byte header.
  EXPECT_EQ(graph.Parse(SmallTree().data(), 9, true), -1);
  EXPECT_EQ(graph.Parse(SmallTree().data(), 4, false), -1);  // no header yet

  // Garbage after a complete tree is not consumed; a reference to the item itself is never followed.
  Bytes self = with_root_and([](Bytes& s) {
    Reference(s, 1, 0, false);
    Full(s, Word(4, 0, false), 1, {{1, 1}});
    Reference(s, 3, 0, false);
  });
  const size_t tree_size = self.size();
  // Five bytes after the last record. The result must be the tree's own size, so that a caller can
  // tell where the tree ended.
  self.insert(self.end(), {1, 2, 3, 4, 5});
  RouteGraph cyclic;
  EXPECT_EQ(cyclic.Parse(self.data(), static_cast<int32_t>(self.size()), true), static_cast<int32_t>(tree_size));
  EXPECT_TRUE(cyclic.IsParsedComplete());
  // Renumbering has to come to an end although the tree refers back to itself.
  cyclic.Normalise();
  int visited = 0;
  for (ResultSetIteratorPtr walker = cyclic.CreateWalker(-1, -1, 1, 1); walker && walker->IsValid(); walker->Step()) {
    ++visited;
  }
  // The full item below the root is visited once. The root isn't visited, and neither reference
  // brings a second visit.
  EXPECT_EQ(visited, 1);
}

TEST(RouteTreeStream, CutStreamsKeepTheCompletePart) {
  const Bytes stream = SmallTree();
  // Starts at 10, because a first chunk without the whole header would be refused instead of being
  // kept as an incomplete tree.
  for (size_t cut = 10; cut < stream.size(); ++cut) {
    RouteGraph graph;
    // Everything is consumed even when the cut falls inside a record; the graph waits for the rest
    // and reports no error.
    ASSERT_EQ(graph.Parse(stream.data(), static_cast<int32_t>(cut), true), static_cast<int32_t>(cut));
    EXPECT_FALSE(graph.IsParsedComplete());
    EXPECT_LT(graph.LastComplete(), 5);
    // The walker sees complete items only: never more than the last complete number allows.
    int visited = 0;
    for (ResultSetIteratorPtr walker = graph.CreateWalker(-180, -90, 180, 90); walker && walker->IsValid();
         walker->Step()) {
      ++visited;
    }
    // One less than the last complete number because the root is never visited. The lower bound of
    // 0 covers the cuts where not even the root is complete.
    EXPECT_LE(visited, std::max(0, graph.LastComplete() - 1));
  }
}

TEST(RouteGraphViews, FreshPartialAndProgress) {
  RouteGraph fresh;
  EXPECT_TRUE(fresh.GetRootView().IsEmpty());
  EXPECT_TRUE(fresh.CreateWalker(-180, -90, 180, 90).IsEmpty());
  EXPECT_EQ(fresh.GetProgress(), 0);
  EXPECT_EQ(fresh.GetStreamLength(), 0);

  // Only the root complete (its two slots filled, neither child's): a walker visits nothing.
  const Bytes stream = SmallTree();
  RouteGraph partial;
  ASSERT_EQ(partial.Parse(stream.data(), 10 + 6 + 10 + 8, true), 34);
  EXPECT_EQ(partial.LastComplete(), 1);
  ResultSetIteratorPtr walker = partial.CreateWalker(-180, -90, 180, 90);
  // A graph with a root returns a walker that stands on nothing, whereas the fresh graph above
  // returned none at all. Callers therefore have to test both the pointer and IsValid.
  ASSERT_FALSE(walker.IsEmpty());
  EXPECT_FALSE(walker->IsValid());

  RouteGraphViewPtr view = partial.GetRootView();
  ASSERT_FALSE(view.IsEmpty());
  EXPECT_EQ(view->Get(), partial.Root());
  EXPECT_FALSE(view->IsHidden());
  view->Set(partial.ItemByNumber(2));  // beyond the limit
  EXPECT_FALSE(view->IsHidden());
  // An item beyond the last complete one is replaced by the shared empty link, so Get still
  // returns something that can be used. The view isn't marked hidden for it, and a clone behaves
  // the same.
  EXPECT_EQ(view->Get(), &NoRouteLink());
  EXPECT_EQ(view->Clone()->Get(), &NoRouteLink());

  Bytes seven;
  Header(seven, 0, 0, 7);
  RouteGraph progress;
  ASSERT_EQ(progress.Parse(seven.data(), 10, true), 10);
  progress.SetAvailableItems(3);
  // Three of seven items are 42.86 percent, and the fraction is cut off.
  EXPECT_EQ(progress.GetProgress(), 42);
}

TEST(RouteGraphViews, WalkerMeetsSegmentsNotEdges) {
  // Root at (0, 0); item 2 runs east 100 units then north 100; item 3 (its child) runs east 100 more.
  Bytes stream;
  Header(stream, 0, 0, 3);
  Full(stream, Word(1, 0, false), 1, {});
  // Its points are (0, 0), (100, 0) and (100, 100), so item 3 starts at (100, 100) and ends at
  // (200, 100).
  Full(stream, Word(2, 0, true), 1, {{100, 0}, {0, 100}});
  Full(stream, Word(3, 1, false), 0, {{100, 0}});
  RouteGraph graph;
  ASSERT_EQ(graph.Parse(stream.data(), static_cast<int32_t>(stream.size()), true),
            static_cast<int32_t>(stream.size()));
  const auto at = [](int32_t x, int32_t y) { return RouteUnitsToDegrees({x, y}); };
  const auto visit = [&](GeoPoint a, GeoPoint b) {
    std::vector<uint32_t> ids;
    for (ResultSetIteratorPtr w = graph.CreateWalker(a.x, a.y, b.x, b.y); w && w->IsValid(); w->Step()) {
      ids.push_back(w->Id());
      EXPECT_EQ(w->Kind(), 1);
      EXPECT_EQ(w->TypeCode(), 0xFFFFFFFFu);
      EXPECT_EQ(w->CurrentId(), w->Id());
      float x = 0, y = 0;
      // The index 1000 is far past the end of these short shapes, and the call must then give the
      // last point.
      w->PointDegrees(1000, x, y);
      EXPECT_EQ(x, graph.ItemByNumber(w->Id() == 2 ? 2 : 3)->GetPoints().back().x);
    }
    return ids;
  };
  // Meets only item 2's second stretch (x 100, y 20..80), and item 3 (children are queued all the same).
  EXPECT_EQ(visit(at(90, 20), at(110, 80)), std::vector<uint32_t>({2}));
  // The box meets item 3 only. It is found although its parent, item 2, lies outside the box.
  EXPECT_EQ(visit(at(150, 90), at(160, 110)), std::vector<uint32_t>({3}));
  // A box touching the rectangle's right edge only does not meet; a minimum on the rectangle's minimum does.
  EXPECT_TRUE(visit(at(-50, -10), at(0, 10)).empty());
  EXPECT_EQ(visit(at(200, 90), at(250, 110)).size(), 0u);
  EXPECT_EQ(visit(at(0, -10), at(10, 10)), std::vector<uint32_t>({2}));
  ResultSetIteratorPtr w = graph.CreateWalker(-1, -1, 1, 1);
  ASSERT_TRUE(w && w->IsValid());
  EXPECT_EQ(w->Layer(), 0);
  // The value carries the item's place in the low part and the flag in bit 9 and up: 1 when the
  // flag is set, 2 on the child below, whose flag is clear.
  EXPECT_EQ(w->RoadAttributes(), 1u << 9);  // flag set
  EXPECT_TRUE(w->Next());
  EXPECT_EQ(w->RoadAttributes(), 2u << 9);
  EXPECT_EQ(w->Layer(), 1);
  EXPECT_FALSE(w->Next());
}

TEST(RouteGraphViews, NormaliseRenumbersBreadthFirstOnce) {
  RouteGraph graph;
  const Bytes stream = SmallTree();
  ASSERT_GT(graph.Parse(stream.data(), static_cast<int32_t>(stream.size()), true), 0);
  // Scramble the numbers, then normalise: breadth-first again, references not followed.
  for (int32_t n = 1; n <= 5; ++n) graph.ItemByNumber(n)->SetItemNumber(10 - n);
  // The pointers are kept because the numbers are about to change. ItemByNumber still finds the
  // items by their place in the tree, although they now carry the numbers 9 down to 5.
  RouteLink* items[6] = {};
  for (int32_t n = 1; n <= 5; ++n) items[n] = graph.ItemByNumber(n);
  graph.Normalise();
  for (int32_t n = 1; n <= 5; ++n) EXPECT_EQ(items[n]->ItemNumber(), n);
  // The wrong number has to survive the second call, which shows that Normalise does its work only
  // the first time.
  items[3]->SetItemNumber(77);
  graph.Normalise();  // once per graph
  EXPECT_EQ(items[3]->ItemNumber(), 77);
}

TEST_F(RouteTreeFiles, TrueExactlyWhenCompleteAndNeverHalfWritten) {
  const std::filesystem::path target = m_dir / "tree.bin";
  // The second tree is written over the first one's file, so this also covers the replacement of a
  // file that exists.
  for (const Bytes& stream : {SmallTree(), FiveThousandByteTree()}) {
    RouteGraph graph;
    ASSERT_GT(graph.Parse(stream.data(), static_cast<int32_t>(stream.size()), true), 0);
    // The string from Wide is a temporary that lives until the call has returned, so the pointer
    // may be used inside WriteFile but not kept.
    ASSERT_TRUE(graph.WriteFile(Wide(target).c_str()));
    EXPECT_EQ(std::filesystem::file_size(target), stream.size());
    EXPECT_TRUE(platform::testing::TemporaryFilesOf(target).empty());
    RouteGraph read;
    EXPECT_TRUE(read.ReadFile(Wide(target).c_str(), 0));
    EXPECT_EQ(SerialiseAll(read, 2048), stream);
  }
  RouteGraph empty;
  EXPECT_FALSE(empty.WriteFile(Wide(m_dir / "empty.bin").c_str()));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "empty.bin"));
  RouteGraph graph;
  const Bytes stream = SmallTree();
  ASSERT_GT(graph.Parse(stream.data(), static_cast<int32_t>(stream.size()), true), 0);
  EXPECT_FALSE(graph.WriteFile(Wide(m_dir / "missing" / "tree.bin").c_str()));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));

  RouteGraph missing;
  EXPECT_FALSE(missing.ReadFile(Wide(m_dir / "none.bin").c_str(), 0));
  // A file cut short: false, and what was read is kept.
  const Bytes big = FiveThousandByteTree();
  WriteBytes(m_dir / "cut.bin", Bytes(big.begin(), big.begin() + 3000));
  RouteGraph cut;
  EXPECT_FALSE(cut.ReadFile(Wide(m_dir / "cut.bin").c_str(), 0));
  EXPECT_GT(cut.LastComplete(), 1);
  // All 3000 bytes count, including those of a record that the cut left incomplete.
  EXPECT_EQ(cut.GetStreamLength(), 3000);
  EXPECT_FALSE(cut.GetRootView().IsEmpty());
  WriteBytes(m_dir / "empty_file.bin", Bytes());
  EXPECT_FALSE(cut.ReadFile(Wide(m_dir / "empty_file.bin").c_str(), 0));
}

TEST_F(RouteTreeFiles, EveryFailedStepKeepsTheOldFile) {
  const std::filesystem::path target = m_dir / "tree.bin";
  const Bytes old = SmallTree();
  const Bytes stream = FiveThousandByteTree();
  RouteGraph graph;
  ASSERT_GT(graph.Parse(stream.data(), static_cast<int32_t>(stream.size()), true), 0);
  // Each step of the replacement and how often one file takes it: three chunks are three writes.
  struct Step {
    platform::ReplaceStep step;
    // The 5000 bytes go out in chunks of 2048, 2048 and 904, hence three writes; the other steps
    // happen once for each file.
    int calls;
  };
  for (const Step& s : {Step{platform::ReplaceStep::kCreate, 1}, Step{platform::ReplaceStep::kWrite, 3},
                        Step{platform::ReplaceStep::kSync, 1}, Step{platform::ReplaceStep::kRename, 1}}) {
    // Runs one past the number of calls. In that last round the fault is never reached, so the
    // write must succeed; in every earlier round it must fail.
    for (int occurrence = 0; occurrence <= s.calls; ++occurrence) {
      SCOPED_TRACE(::testing::Message() << "step " << static_cast<int>(s.step) << " occurrence " << occurrence);
      // Puts the old tree back before each round, since a successful round has replaced it.
      WriteBytes(target, old);
      platform::SetReplaceFaultForTesting(s.step, occurrence);
      const bool written = graph.WriteFile(Wide(target).c_str());
      // Cleared right after the write, so that the fault can't reach into a later one.
      platform::SetReplaceFaultForTesting(std::nullopt);
      EXPECT_EQ(written, occurrence == s.calls);
      EXPECT_TRUE(platform::testing::TemporaryFilesOf(target).empty());
      RouteGraph read;
      EXPECT_TRUE(read.ReadFile(Wide(target).c_str(), 0));
      // The target holds either the whole new stream or the whole old one, whichever step failed.
      EXPECT_EQ(SerialiseAll(read, 2048), written ? stream : old);
    }
  }
}

TEST_F(RouteTreeFiles, PacedReadingWaitsOnTheLayersClock) {
  // The time that the bytes take at the given bits per second, with 8 bits to a byte: 2048 * 8 *
  // 1000 / 9600 = 1706.67, cut to 1706. In the same way 904 bytes give 753.
  EXPECT_EQ(RouteTreeChunkWaitMs(2048, 9600), 1706u);
  EXPECT_EQ(RouteTreeChunkWaitMs(904, 9600), 753u);
  // A rate of zero or less means no waiting, which also keeps the rate from being used as a
  // divisor.
  EXPECT_EQ(RouteTreeChunkWaitMs(2048, 0), 0u);
  EXPECT_EQ(RouteTreeChunkWaitMs(2048, -5), 0u);
  const Bytes stream = FiveThousandByteTree();
  WriteBytes(m_dir / "paced.bin", stream);
  platform::ScopedFakeClock clock(1000);
  // The clock moves on by itself when something waits on it. Without this the reading would wait
  // for a time that nobody advances.
  clock->SetAutoAdvance(true);
  RouteGraph graph;
  EXPECT_TRUE(graph.ReadFile(Wide(m_dir / "paced.bin").c_str(), 9600));
  // Started at 1000, the clock shows one wait for each of the three chunks, the last short one
  // included, which makes 5165.
  EXPECT_EQ(clock->MonotonicMs(), 1000u + 1706u + 1706u + 753u);
}

}  // namespace
