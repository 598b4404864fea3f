// 100,000 random view-sized rectangle queries over one million objects: the RID spatial index reader with a warm
// page cache, a Boost.Geometry R-tree bulk-loaded with its packing constructor over the same boxes, and a linear
// scan, in one run. Before timing, the results of every query are checked: the RID reader against the R-tree for
// all queries and both against the scan for the first 1,000; a difference ends the program with exit code 1.
//
// The RID entries carry no boxes (a reader tests each candidate's own geometry), so the RID case tests every
// candidate against the object's box from memory, kept in index order (position number) the way a compiled level's
// object file keeps its records: a reader with that file in its cache reads the boxes of one page side by side.
//
// The index is built once per seed and kept in the build folder (rid_query_<seed>_v2.rid: the suffix changes with the data). RID_QUERY_SEED chooses
// another seed. Run: build with -DTRAVONIX_BENCH=ON, then bin/rid_query_bench (optimised build for meaningful
// figures).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#ifdef RID_QUERY_WITH_BOOST
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#endif

#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "bench/ratio_reporter.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/compiler/batch_rect_index.h"
#include "foundation/file_pool.h"

namespace {

constexpr uint32_t kObjects = 1000000;
constexpr uint32_t kQueries = 100000;
constexpr uint32_t kScanQueries = 300;
constexpr uint32_t kCheckedAgainstScan = 1000;
// Objects lie in an 8 x 8 degree country (map units of 1e-5 degree); a view of 240 x 240 pixels at 10 m per pixel
// spans about 3,000 units.
constexpr int32_t kWorldMin = 500000;
constexpr int32_t kWorldSpan = 800000;
constexpr int32_t kViewMin = 2000;
constexpr int32_t kViewMax = 4000;
// Enough for the whole index (about 16 MB): every page stays cached once read.
constexpr uint32_t kWarmCacheKb = 64 * 1024;

#ifdef RID_QUERY_WITH_BOOST
namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoostPoint = bg::model::point<int32_t, 2, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;
using BoostValue = std::pair<BoostBox, uint32_t>;
using RTree = bgi::rtree<BoostValue, bgi::rstar<16>>;

BoostBox ToBoost(const IntRect& r) { return BoostBox(BoostPoint(r.x1, r.y1), BoostPoint(r.x2, r.y2)); }
#endif

uint32_t Seed() {
  if (const char* text = std::getenv("RID_QUERY_SEED")) return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  return 20261214;
}

// Street-like boxes: most are short pieces (thin in one direction), some longer roads, one in a thousand a large area
// (up to 0.5 degree). Entries carry no boxes, so every large box widens the branch rectangle of its page: the share
// of large objects decides how many pages a query reaches (with one in a hundred, about three times as many).
std::vector<IntRect> MakeBoxes(std::mt19937& random) {
  std::vector<IntRect> boxes(kObjects);
  for (IntRect& box : boxes) {
    const uint32_t kind = random() % 1000;
    const int32_t limit = kind < 800 ? 300 : kind < 999 ? 2000 : 50000;
    int32_t w = static_cast<int32_t>(random() % static_cast<uint32_t>(limit));
    int32_t h = static_cast<int32_t>(random() % static_cast<uint32_t>(limit));
    if (kind < 800) (random() % 2 ? w : h) /= 20;
    const int32_t x = kWorldMin + static_cast<int32_t>(random() % static_cast<uint32_t>(kWorldSpan - w));
    const int32_t y = kWorldMin + static_cast<int32_t>(random() % static_cast<uint32_t>(kWorldSpan - h));
    box = IntRect{x, y, x + w, y + h};
  }
  return boxes;
}

std::vector<IntRect> MakeQueries(std::mt19937& random) {
  std::vector<IntRect> queries(kQueries);
  for (IntRect& query : queries) {
    const int32_t w = kViewMin + static_cast<int32_t>(random() % static_cast<uint32_t>(kViewMax - kViewMin));
    const int32_t h = kViewMin + static_cast<int32_t>(random() % static_cast<uint32_t>(kViewMax - kViewMin));
    const int32_t x = kWorldMin + static_cast<int32_t>(random() % static_cast<uint32_t>(kWorldSpan - w));
    const int32_t y = kWorldMin + static_cast<int32_t>(random() % static_cast<uint32_t>(kWorldSpan - h));
    query = IntRect{x, y, x + w, y + h};
  }
  return queries;
}

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "rid_query_bench: %s\n", text.c_str());
  std::exit(1);
}

// Everything the benchmarks share, built once.
struct Data {
  std::vector<IntRect> boxes;
  std::vector<IntRect> queries;
  std::string index_base;
  RidFile index{FilePool::Create(kWarmCacheKb)};
  // The boxes by position number (page * 128 + entry index), for the RID case.
  std::vector<IntRect> boxes_by_position;
#ifdef RID_QUERY_WITH_BOOST
  RTree tree;
#endif

  Data() {
    const uint32_t seed = Seed();
    std::printf("seed %u (RID_QUERY_SEED replays it)\n", seed);
    std::mt19937 random(seed);
    boxes = MakeBoxes(random);
    queries = MakeQueries(random);
    index_base = (std::filesystem::path(RID_QUERY_CACHE_DIR) / ("rid_query_" + std::to_string(seed) + "_v2")).string();
    if (!std::filesystem::exists(index_base + ".rid")) BuildIndex();
    if (!index.Open(index_base, true)) Die("cannot open " + index_base + ".rid");
    for (IndexCursor walk = index.OpenWalk(); walk.IsValid(); walk.Next()) {
      const uint32_t id = LoadU32(walk.Entry());
      if (id >= boxes.size()) Die("the index names object " + std::to_string(id) + ", which does not exist");
      if (walk.CurrentId() >= boxes_by_position.size()) boxes_by_position.resize(walk.CurrentId() + 1);
      boxes_by_position[walk.CurrentId()] = boxes[id];
    }
#ifdef RID_QUERY_WITH_BOOST
    std::vector<BoostValue> values;
    values.reserve(boxes.size());
    for (uint32_t i = 0; i < boxes.size(); ++i) values.emplace_back(ToBoost(boxes[i]), i);
    tree = RTree(values.begin(), values.end());  // the packing (bulk-loading) constructor
#endif
    Check();
  }

  void BuildIndex() {
    std::printf("building %s.rid\n", index_base.c_str());
    BatchRectIndex writer;
    const float min = kWorldMin * 0.00001f;
    const float max = (kWorldMin + kWorldSpan) * 0.00001f;
    writer.Init(index_base, min, min, max, max, 1);
    for (uint32_t i = 0; i < boxes.size(); ++i) {
      const rid::OldInfo info{0, 0, 1050, 4, 'p', 0xFFFFFFFFu};
      if (!writer.AddObject(boxes[i], info, i)) Die("the index writer refused object " + std::to_string(i));
    }
    if (!writer.BuildLevels()) Die("cannot write " + index_base + ".rid");
  }

  // Objects of the query; the object word of an entry the writer wrote is the object's number.
  // `candidates` counts the entries the index hands out (every entry of each page reached).
  void RidIds(const IntRect& query, std::vector<uint32_t>& ids, uint64_t* candidates = nullptr) const {
    ids.clear();
    for (IndexCursor cursor = index.Query(query); cursor.IsValid(); cursor.Next()) {
      if (candidates) ++*candidates;
      const uint32_t position = cursor.CurrentId();
      if (position < boxes_by_position.size() && boxes_by_position[position].IntersectsClosed(query)) {
        ids.push_back(LoadU32(cursor.Entry()));
      }
    }
  }

  void ScanIds(const IntRect& query, std::vector<uint32_t>& ids) const {
    ids.clear();
    for (uint32_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].IntersectsClosed(query)) ids.push_back(i);
    }
  }

#ifdef RID_QUERY_WITH_BOOST
  void TreeIds(const IntRect& query, std::vector<uint32_t>& ids) const {
    ids.clear();
    tree.query(bgi::intersects(ToBoost(query)),
               boost::make_function_output_iterator([&](const BoostValue& value) { ids.push_back(value.second); }));
  }
#endif

  // Also warms the page cache: every query runs once through the RID reader.
  void Check() const {
    std::vector<uint32_t> rid_ids, other;
    uint64_t results = 0, candidates = 0;
    for (uint32_t q = 0; q < queries.size(); ++q) {
      RidIds(queries[q], rid_ids, &candidates);
      std::sort(rid_ids.begin(), rid_ids.end());
      results += rid_ids.size();
#ifdef RID_QUERY_WITH_BOOST
      TreeIds(queries[q], other);
      std::sort(other.begin(), other.end());
      if (other != rid_ids) Die("query " + std::to_string(q) + ": the RID reader and the R-tree differ");
#endif
      if (q < kCheckedAgainstScan) {
        ScanIds(queries[q], other);
        if (other != rid_ids) Die("query " + std::to_string(q) + ": the RID reader and the scan differ");
      }
    }
    std::printf("checked: %u queries; per query on average %.1f objects, %.1f index entries tested\n", kQueries,
                static_cast<double>(results) / kQueries, static_cast<double>(candidates) / kQueries);
  }
};

Data& Shared() {
  static Data data;
  return data;
}

template <typename Query>
void RunQueries(benchmark::State& state, Query query) {
  const Data& data = Shared();
  std::vector<uint32_t> ids;
  ids.reserve(1024);
  size_t next = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    query(data, data.queries[next], ids);
    found += ids.size();
    next = next + 1 == data.queries.size() ? 0 : next + 1;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_RidWarmCache(benchmark::State& state) {
  RunQueries(state, [](const Data& d, const IntRect& q, std::vector<uint32_t>& ids) { d.RidIds(q, ids); });
}
#ifdef RID_QUERY_WITH_BOOST
void BM_BoostPackedRTree(benchmark::State& state) {
  RunQueries(state, [](const Data& d, const IntRect& q, std::vector<uint32_t>& ids) { d.TreeIds(q, ids); });
}
#endif
void BM_LinearScan(benchmark::State& state) {
  RunQueries(state, [](const Data& d, const IntRect& q, std::vector<uint32_t>& ids) { d.ScanIds(q, ids); });
}

BENCHMARK(BM_RidWarmCache)->Iterations(kQueries)->Unit(benchmark::kMicrosecond);
#ifdef RID_QUERY_WITH_BOOST
BENCHMARK(BM_BoostPackedRTree)->Iterations(kQueries)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_LinearScan)->Iterations(kScanQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Shared();
  // The target: the RID reader within 2x of the R-tree.
  RatioReporter reporter("BM_BoostPackedRTree", "time per query relative to the packed R-tree");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
