// 100,000 random view-sized rectangle queries over one million objects: the RID spatial index reader with a warm
// page cache, a Boost.Geometry R-tree bulk-loaded with its packing constructor over the same boxes, and a linear
// scan, in one run. Before timing, the results of every query are checked: the RID reader against the R-tree for
// all queries and both against the scan for the first 1,000; a difference ends the program with exit code 1.
//
// The RID entries carry no boxes (a reader tests each candidate's own geometry), so the RID case tests every
// candidate against the object's box from the index's own box table (object_box_table.h), filled with every box as
// the engine's queries fill it with the boxes they decode: the boxes of one index page's entries lie side by side,
// and the case tests them page by page, passing over runs whose union misses, as the engine's query does.
//
// The engine's own rectangle query besides: a compiled level opened by MapRetrievalEngine, every candidate's object
// loaded from the level's object file and tested as the renderer and the searches get them, against the R-tree over
// the same objects' boxes returning the same object ids, on a grid base map (mkbasemap) and on the real base map
// (osm2base of the shared extract), both built at the first start and kept in the build folder. Both answer every
// query identically before timing. An 800 x 800 grid (mkbasemap without the address database) is queried with the
// 128 MB page cache the tools give a big map instead of the handheld's 16 MB. First sight besides: engines opened
// afresh, each asked 250 views once, as the first views after a start, against the R-tree on the same views (the
// files themselves stay in the host's file cache). A ratio table per map follows the figures.
//
// The index is built once per seed and kept in the build folder (rid_query_<seed>_v2.rid: the suffix changes with the data). RID_QUERY_SEED chooses
// another seed. Run: build with -DTRAVONIX_BENCH=ON, then bin/rid_query_bench (optimised build for meaningful
// figures).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#ifdef RID_QUERY_WITH_BOOST
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#endif

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "bench/ratio_reporter.h"
#include "desktop/compiler/batch_rect_index.h"
#include "foundation/file_pool.h"
#include "tools/common/engine_cache.h"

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
      index.Boxes()->Remember(walk.CurrentId(), boxes[id]);
    }
    if (index.Boxes()->KnownCount() != boxes.size()) Die("the box table does not hold every box");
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
  // `candidates` counts the entries the index hands out (every entry of each page reached). The entries of a page
  // and their boxes lie side by side: they are tested page by page, as the engine's query tests them.
  void RidIds(const IntRect& query, std::vector<uint32_t>& ids, uint64_t* candidates = nullptr) const {
    ids.clear();
    const ObjectBoxTable& table = *index.Boxes();
    const auto meets = [&query](const IntRect& box) { return box.IntersectsClosed(query); };
    for (IndexCursor cursor = index.Query(query); cursor.IsValid(); cursor.NextPage()) {
      const uint32_t first = cursor.CurrentId();
      const uint32_t count = cursor.EntriesLeftOnPage();
      if (candidates) *candidates += count;
      const uint8_t* entries = cursor.Entry();
      const ObjectBoxTable::Slot* slots = table.Slots(first, count);
      if (slots == nullptr) Die("an index page has no boxes");
      for (uint32_t i = 0; i < count; ++i) {
        IntRect box;
        bool known = false;
        i += ObjectBoxTable::FirstUnknownOrPassing<true>(slots + i, first + i, count - i, meets, box, known);
        if (i == count) break;
        if (known) ids.push_back(LoadU32(entries + rid::kEntrySize * i));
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

// One query per iteration, cycling through the subject's rectangles. Kept out of line so that a profiler can collect
// the timed loop alone (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*CycleQueries*'), without
// the setup and the check.
template <typename Subject, typename Query>
[[gnu::noinline]] void CycleQueries(benchmark::State& state, const Subject& subject, size_t expected_hits, Query query) {
  std::vector<uint32_t> ids;
  ids.reserve(expected_hits);
  size_t next = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    query(subject, subject.queries[next], ids);
    found += ids.size();
    next = next + 1 == subject.queries.size() ? 0 : next + 1;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

template <typename Query>
void RunQueries(benchmark::State& state, Query query) {
  CycleQueries(state, Shared(), 1024, query);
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


// ---- the engine's rectangle query on compiled base maps ----

constexpr uint32_t kMapQueries = 5000;
// A 240 x 320 handheld view at street scale (5 m per pixel) spans about 1,700 x 2,300 map units; views from half
// to twice that size.
constexpr int32_t kMapViewMin = 1000;
constexpr int32_t kMapViewMax = 4000;
// The engine's page cache as the handheld program gives it.
constexpr uint32_t kEngineCacheKb = 16 * 1024;
// First sight: views queried once each on an engine just opened (the open itself not timed), as the first views
// after a program starts.
constexpr uint32_t kFirstSightViews = 250;

// Runs `command` into a sibling folder of `folder`, renamed when complete, unless `folder` is there already.
void BuildOnce(const std::filesystem::path& folder, const std::string& command_before_out) {
  if (std::filesystem::exists(folder / "maps" / "basemap.lvl")) return;
  const std::filesystem::path building = folder.string() + ".building";
  std::filesystem::remove_all(building);
  const std::string command = command_before_out + " --network no --out \"" + building.string() + "\" > /dev/null";
  std::printf("building %s\n", folder.string().c_str());
  if (std::system(command.c_str()) != 0) Die("failed: " + command);
  std::filesystem::rename(building, folder);
}

struct EngineMap {
  std::string name;
  std::string list;  // the level list, to open it afresh
  uint32_t cache_kb = kEngineCacheKb;
  std::unique_ptr<MapRetrievalEngine> engine;
  std::vector<IntRect> queries;
#ifdef RID_QUERY_WITH_BOOST
  RTree tree;
#endif
  uint64_t objects = 0;

  void EngineIds(const IntRect& query, std::vector<uint32_t>& ids) const {
    ids.clear();
    for (RectQuery cursor = engine->QueryRect(query); cursor.IsValid(); cursor.Next(), cursor.Advance()) {
      ids.push_back(cursor.CurrentId());
    }
  }
#ifdef RID_QUERY_WITH_BOOST
  void TreeIds(const IntRect& query, std::vector<uint32_t>& ids) const {
    ids.clear();
    tree.query(bgi::intersects(ToBoost(query)),
               boost::make_function_output_iterator([&](const BoostValue& value) { ids.push_back(value.second); }));
  }
#endif
};

std::unique_ptr<MapRetrievalEngine> OpenEngine(const std::string& list, uint32_t cache_kb) {
  auto engine = std::make_unique<MapRetrievalEngine>(FilePool::Create(cache_kb));
  if (!engine->Open(list, false) || !engine->IsDataOpen()) Die("cannot open " + list);
  return engine;
}

std::unique_ptr<EngineMap> OpenEngineMap(const std::string& name, const std::filesystem::path& folder,
                                         uint32_t cache_kb = kEngineCacheKb) {
  auto map = std::make_unique<EngineMap>();
  map->name = name;
  map->cache_kb = cache_kb;
  map->engine = std::make_unique<MapRetrievalEngine>(FilePool::Create(cache_kb));
  const std::string list = (folder / "maps" / "basemap.lvl").string();
  map->list = list;
  if (!map->engine->Open(list, false) || !map->engine->IsDataOpen()) Die("cannot open " + list);
  // Every object of level 0 with the box its record decodes to, read through the object handles (which leave the
  // query's box table alone).
  std::vector<uint32_t> ids;
  for (IndexCursor walk = map->engine->AllObjects(); walk.IsValid(); walk.Next()) ids.push_back(walk.CurrentId());
  IntRect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
#ifdef RID_QUERY_WITH_BOOST
  std::vector<BoostValue> values;
#endif
  for (const uint32_t id : ids) {
    const MapObjectHandlePtr handle = map->engine->MakeObject(id);
    if (!handle) continue;
    const IntRect box = handle->Object()->Bounds();
    bounds = IntRect{std::min(bounds.x1, box.x1), std::min(bounds.y1, box.y1), std::max(bounds.x2, box.x2),
                     std::max(bounds.y2, box.y2)};
#ifdef RID_QUERY_WITH_BOOST
    values.emplace_back(ToBoost(box), id);
#endif
    ++map->objects;
  }
  if (map->objects == 0) Die(list + " has no objects");
#ifdef RID_QUERY_WITH_BOOST
  map->tree = RTree(values.begin(), values.end());
#endif
  std::mt19937 random(Seed() + 1);
  const int64_t span_x = std::max<int64_t>(1, int64_t{bounds.x2} - bounds.x1);
  const int64_t span_y = std::max<int64_t>(1, int64_t{bounds.y2} - bounds.y1);
  map->queries.resize(kMapQueries);
  for (IntRect& query : map->queries) {
    const int32_t w = kMapViewMin + static_cast<int32_t>(random() % static_cast<uint32_t>(kMapViewMax - kMapViewMin));
    const int32_t h = kMapViewMin + static_cast<int32_t>(random() % static_cast<uint32_t>(kMapViewMax - kMapViewMin));
    const int32_t x = bounds.x1 + static_cast<int32_t>(random() % static_cast<uint64_t>(span_x));
    const int32_t y = bounds.y1 + static_cast<int32_t>(random() % static_cast<uint64_t>(span_y));
    query = IntRect{x - w / 2, y - h / 2, x + w / 2, y + h / 2};
  }
  // The check: the same ids for every query. It also warms the engine's caches as a user's first views would.
  std::vector<uint32_t> ours, other;
  uint64_t results = 0, candidates = 0, pages = 0;
  for (uint32_t q = 0; q < map->queries.size(); ++q) {
    for (IndexCursor cursor = map->engine->Index().Query(map->queries[q]); cursor.IsValid(); cursor.NextPage()) {
      candidates += cursor.EntriesLeftOnPage();
      ++pages;
    }
    map->EngineIds(map->queries[q], ours);
    std::sort(ours.begin(), ours.end());
    results += ours.size();
#ifdef RID_QUERY_WITH_BOOST
    map->TreeIds(map->queries[q], other);
    std::sort(other.begin(), other.end());
    if (other != ours) Die(name + " query " + std::to_string(q) + ": the engine and the R-tree differ");
#endif
  }
  std::printf("%s: %llu objects on level 0; checked %u queries, on average %.1f objects each, %.1f index entries "
              "tested on %.1f pages\n",
              name.c_str(), static_cast<unsigned long long>(map->objects), kMapQueries,
              static_cast<double>(results) / kMapQueries, static_cast<double>(candidates) / kMapQueries,
              static_cast<double>(pages) / kMapQueries);
  return map;
}

std::map<std::string, std::unique_ptr<EngineMap>>& EngineMaps() {
  static std::map<std::string, std::unique_ptr<EngineMap>> maps = [] {
    std::map<std::string, std::unique_ptr<EngineMap>> made;
    const std::filesystem::path cache = RID_QUERY_CACHE_DIR;
    const std::filesystem::path grid = cache / "grid300";
    BuildOnce(grid, std::string(MKBASEMAP_COMMAND) + " --grid 300x300 --spacing 0.001 --origin 8.0,50.0 --levels 3");
    made["grid"] = OpenEngineMap("grid", grid);
    if (std::filesystem::exists(REAL_EXTRACT)) {
      const std::filesystem::path extract = cache / "north-bayreuth";
      BuildOnce(extract, std::string(OSM2BASE_COMMAND) + " \"" + REAL_EXTRACT + "\"");
      made["extract"] = OpenEngineMap("extract", extract);
    } else {
      std::printf("%s is missing: the real base map is left out\n", REAL_EXTRACT);
    }
    // A big map with the page cache the tools give it (built once: about half a minute).
    const std::filesystem::path big = cache / "grid800";
    BuildOnce(big, std::string(MKBASEMAP_COMMAND) +
                       " --grid 800x800 --spacing 0.001 --origin 8.0,50.0 --levels 3 --no-db");
    made["grid800"] =
        OpenEngineMap("grid800", big, tools::EngineCacheKb((big / "maps" / "basemap.lvl").string(), kEngineCacheKb));
    return made;
  }();
  return maps;
}

template <typename Query>
void RunMapQueries(benchmark::State& state, const std::string& name, Query query) {
  const auto found_map = EngineMaps().find(name);
  if (found_map == EngineMaps().end()) {
    state.SkipWithError("the map is missing");
    return;
  }
  CycleQueries(state, *found_map->second, 4096, query);
}

void BM_EngineRect(benchmark::State& state, const std::string& name) {
  RunMapQueries(state, name,
                [](const EngineMap& m, const IntRect& q, std::vector<uint32_t>& ids) { m.EngineIds(q, ids); });
}
#ifdef RID_QUERY_WITH_BOOST
void BM_MapRTree(benchmark::State& state, const std::string& name) {
  RunMapQueries(state, name,
                [](const EngineMap& m, const IntRect& q, std::vector<uint32_t>& ids) { m.TreeIds(q, ids); });
}
#endif

// Each iteration opens the map afresh (not timed) and queries kFirstSightViews views once each: time per view.
void BM_EngineFirstSight(benchmark::State& state, const std::string& name) {
  const auto found_map = EngineMaps().find(name);
  if (found_map == EngineMaps().end()) {
    state.SkipWithError("the map is missing");
    return;
  }
  const EngineMap& map = *found_map->second;
  std::vector<uint32_t> ids;
  size_t next = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<MapRetrievalEngine> engine = OpenEngine(map.list, map.cache_kb);
    state.ResumeTiming();
    for (uint32_t v = 0; v < kFirstSightViews; ++v) {
      ids.clear();
      for (RectQuery cursor = engine->QueryRect(map.queries[next]); cursor.IsValid(); cursor.Next(), cursor.Advance()) {
        ids.push_back(cursor.CurrentId());
      }
      found += ids.size();
      next = next + 1 == map.queries.size() ? 0 : next + 1;
    }
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFirstSightViews);
}
#ifdef RID_QUERY_WITH_BOOST
// The peer on the same views in the same batches (the R-tree has no cache to be cold).
void BM_MapRTreeViews(benchmark::State& state, const std::string& name) {
  const auto found_map = EngineMaps().find(name);
  if (found_map == EngineMaps().end()) {
    state.SkipWithError("the map is missing");
    return;
  }
  const EngineMap& map = *found_map->second;
  std::vector<uint32_t> ids;
  size_t next = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    for (uint32_t v = 0; v < kFirstSightViews; ++v) {
      map.TreeIds(map.queries[next], ids);
      found += ids.size();
      next = next + 1 == map.queries.size() ? 0 : next + 1;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFirstSightViews);
}
#endif

BENCHMARK_CAPTURE(BM_EngineRect, grid, std::string("grid"))->Iterations(kMapQueries)->Unit(benchmark::kMicrosecond);
#ifdef RID_QUERY_WITH_BOOST
BENCHMARK_CAPTURE(BM_MapRTree, grid, std::string("grid"))->Iterations(kMapQueries)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK_CAPTURE(BM_EngineRect, extract, std::string("extract"))
    ->Iterations(kMapQueries)
    ->Unit(benchmark::kMicrosecond);
#ifdef RID_QUERY_WITH_BOOST
BENCHMARK_CAPTURE(BM_MapRTree, extract, std::string("extract"))->Iterations(kMapQueries)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK_CAPTURE(BM_EngineRect, grid800, std::string("grid800"))
    ->Iterations(kMapQueries)
    ->Unit(benchmark::kMicrosecond);
#ifdef RID_QUERY_WITH_BOOST
BENCHMARK_CAPTURE(BM_MapRTree, grid800, std::string("grid800"))->Iterations(kMapQueries)->Unit(benchmark::kMicrosecond);
#endif
// First sight: 20 fresh engines of kFirstSightViews views each per map.
#define FIRST_SIGHT(map)                                                                                       \
  BENCHMARK_CAPTURE(BM_EngineFirstSight, map, std::string(#map))->Iterations(20)->Unit(benchmark::kMillisecond);
#ifdef RID_QUERY_WITH_BOOST
#define FIRST_SIGHT_PEER(map) \
  BENCHMARK_CAPTURE(BM_MapRTreeViews, map, std::string(#map))->Iterations(20)->Unit(benchmark::kMillisecond);
#else
#define FIRST_SIGHT_PEER(map)
#endif
FIRST_SIGHT(grid)
FIRST_SIGHT_PEER(grid)
FIRST_SIGHT(extract)
FIRST_SIGHT_PEER(extract)
FIRST_SIGHT(grid800)
FIRST_SIGHT_PEER(grid800)

// The ratio of each of our cases to its peer in the same run: the index walk to the R-tree over one million boxes,
// the engine's query to the R-tree over the same map's objects.
class PeerRatioReporter : public CpuTimeReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::map<std::string, double>& times = Times();
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_RidWarmCache", "BM_BoostPackedRTree"},
        {"BM_EngineRect/grid", "BM_MapRTree/grid"},
        {"BM_EngineRect/extract", "BM_MapRTree/extract"},
        {"BM_EngineRect/grid800", "BM_MapRTree/grid800"},
        {"BM_EngineFirstSight/grid", "BM_MapRTreeViews/grid"},
        {"BM_EngineFirstSight/extract", "BM_MapRTreeViews/extract"},
        {"BM_EngineFirstSight/grid800", "BM_MapRTreeViews/grid800"},
    };
    const char* goals[] = {"2", "4", "4", "4", "-", "-", "-"};
    // First sight is timed in ms per batch of views: shown per view in us like the rest.
    const double per_query[] = {1, 1, 1, 1, 1000.0 / kFirstSightViews, 1000.0 / kFirstSightViews,
                                1000.0 / kFirstSightViews};
    std::printf("\ntime per query relative to the packed R-tree over the same boxes (CPU time%s):\n", TimesKind());
    std::printf("  %-28s %10s %10s %8s %6s\n", "case", "ours us", "R-tree us", "ratio", "goal");
    for (size_t i = 0; i < std::size(pairs); ++i) {
      const auto ours = Find(times, pairs[i].first);
      const auto peer = Find(times, pairs[i].second);
      if (ours <= 0 || peer <= 0) continue;
      std::printf("  %-28s %10.2f %10.2f %8.2f %6s\n", pairs[i].first, ours * per_query[i], peer * per_query[i],
                  ours / peer, goals[i]);
    }
  }

 private:
  // The time of the run whose name starts with `name` followed by the end or a '/' of a suffix like "/iterations".
  static double Find(const std::map<std::string, double>& times, const std::string& name) {
    for (const auto& [run, time] : times) {
      if (run.rfind(name, 0) == 0 && (run.size() == name.size() || run[name.size()] == '/')) return time;
    }
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The data of each group is made (and checked) when its first case runs, outside the timing: a filter that picks
  // one group does not wait for the others.
  PeerRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
