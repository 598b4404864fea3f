// Every fix of the Bindlach drive through MapMatcher::Match, one at a time, on the extract's base map with a warm
// cache; the peer is a nearest-segment lookup in a Boost.Geometry R-tree over the same street segments. Reports
// microseconds per fix and the right-street rates of both against the drive's truth.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "display/level_engine.h"
#include "handheld/positioning/map_matcher.h"
#include "tools/drive/drive.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Segment = bg::model::segment<Point>;
using Value = std::pair<Segment, size_t>;

namespace {

// The drive's inputs, linked by index: fixes[i] is derived from samples[i], so a result for fix i
// is judged against the truth in samples[i]. The size_t in each tree entry is a position in
// streets.Pieces(), not a piece id.
struct Data {
  LevelEnginePtr engine;
  drive::StreetMap streets;
  std::vector<drive::DriveSample> samples;
  std::vector<GpsFix> fixes;
  bgi::rtree<Value, bgi::quadratic<16>> tree;
};

// Built on the first call and kept until the process ends. The library may call a benchmark
// function several times to settle its iteration count; the static keeps those calls from
// repeating the setup, and both benchmarks call this before their timed loop.
Data& TheData() {
  static Data* data = [] {
    auto* d = new Data();
    const std::string folder = std::string(MAP_MATCH_CACHE_DIR) + "/north-bayreuth";
    // An existing base map is reused as it is, so a changed extract takes effect only once this
    // file is gone.
    if (!std::filesystem::exists(folder + "/maps/basemap.lvl")) {
      const std::string command = std::string(OSM2BASE_COMMAND) + " \"" + NORTH_BAYREUTH_EXTRACT + "\" --out \"" +
                                  folder + "\" > /dev/null";
      if (std::system(command.c_str()) != 0) std::abort();
    }
    d->engine = CreateLevelEngine(8 * 1024);
    if (!d->engine->Open(folder + "/maps/basemap.lvl") || !d->streets.Load(*d->engine)) std::abort();
    const std::vector<GeoPoint> through{{11.600f, 49.975f}, {11.625f, 49.985f}, {11.605f, 49.988f},
                                        {11.5820f, 49.9807f}, {11.5747f, 49.9871f}, {11.5814f, 49.9963f}};
    drive::DriveOptions options;
    options.seed = 5;
    d->samples = drive::Drive(d->streets.Plan(through), options);
    for (const drive::DriveSample& s : d->samples) {
      d->fixes.push_back(drive::ReportedFix(s));
    }
    const auto& pieces = d->streets.Pieces();
    for (size_t i = 0; i < pieces.size(); ++i) {
      // Starts at 1 because a segment needs two points: a piece of four points gives three
      // entries, all carrying the same i, and a piece of one point gives none.
      for (size_t k = 1; k < pieces[i].points.size(); ++k) {
        const GeoPoint a = pieces[i].points[k - 1];
        const GeoPoint b = pieces[i].points[k];
        d->tree.insert({Segment(Point(a.x, a.y), Point(b.x, b.y)), i});
      }
    }
    return d;
  }();
  return *data;
}

// Accepts another piece of the same street, since a street may be split into several. Unnamed
// pieces count only by exact id; otherwise two empty names would match.
bool Right(const Data& d, int32_t id, size_t i) {
  const drive::DriveSample& truth = d.samples[i];
  if (id == truth.piece_id) return true;
  const drive::StreetPiece* p = d.streets.Find(id);
  return p != nullptr && !p->name.empty() && p->name == truth.street;
}

void BM_MapMatcher(benchmark::State& state) {
  Data& d = TheData();
  const six::IntfPtr<ObjectQuerySource> source(d.engine, static_cast<ObjectQuerySource*>(d.engine.Get()));
  size_t right = 0;
  for (auto _ : state) {
    // A new matcher per pass, so no state from the drive's end reaches its start; within a pass
    // one matcher takes the fixes in order.
    MapMatcher matcher(source);
    // Reset per pass, so the rate below covers the last pass alone and stays between 0 and 1.
    right = 0;
    for (size_t i = 0; i < d.fixes.size(); ++i) {
      matcher.Match({d.fixes[i]});
      right += Right(d, matcher.GetPosition().segment_id, i);
    }
  }
  // The rate is fixes per second, then inverted: 2000 fixes in 10 passes taking 0.1 s give 200000
  // per second, hence 0.000005 s, or 5 microseconds, per fix.
  state.counters["us_per_fix"] = benchmark::Counter(static_cast<double>(d.fixes.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert) ;
  state.counters["right_street"] = static_cast<double>(right) / static_cast<double>(d.fixes.size());
}
BENCHMARK(BM_MapMatcher)->Unit(benchmark::kMillisecond);

void BM_RtreeNearestSegment(benchmark::State& state) {
  Data& d = TheData();
  size_t right = 0;
  for (auto _ : state) {
    right = 0;
    for (size_t i = 0; i < d.fixes.size(); ++i) {
      std::vector<Value> found;
      // Longitude is x and latitude y, as in the inserted segments; distance is plain Cartesian in
      // degrees, and each fix is looked up without regard to the previous ones.
      d.tree.query(bgi::nearest(Point(d.fixes[i].longitude, d.fixes[i].latitude), 1), std::back_inserter(found));
      // The empty check must come first, as it guards found[0]. The stored index is turned into a
      // piece id for Right, whose cost is timed in both benchmarks alike.
      right += !found.empty() && Right(d, d.streets.Pieces()[found[0].second].id, i);
    }
  }
  state.counters["us_per_fix"] = benchmark::Counter(static_cast<double>(d.fixes.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["right_street"] = static_cast<double>(right) / static_cast<double>(d.fixes.size());
}
BENCHMARK(BM_RtreeNearestSegment)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CpuTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
