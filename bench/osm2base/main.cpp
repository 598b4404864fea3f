// What osm2base costs against the cheapest full pass over the same data: `BM_Osm2base` builds the real extract's
// base map as the program does with its default options (maps, routing network, address database, points of
// interest), each iteration into a fresh folder; `BM_OsmiumCat` does what `osmium cat IN -o OUT.osm.pbf` does with
// libosmium: every entity read and written back out as PBF. Both times are the process's CPU time, the reader's and
// writer's threads included; the ratio table gives osm2base over the copy. Goal: 1.5 x.
// Run: configure with -DTRAVONIX_BENCH=ON in an optimised build, then
// bin/osm2base_bench --benchmark_repetitions=5 (OSM2BASE_BENCH_INPUT=<file> reads another extract).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>

#include "bench/ratio_reporter.h"
#include "tools/osm2base/command_line.h"
#include "tools/osm2base/osm2base_build.h"

namespace {

namespace fs = std::filesystem;

std::string Input() {
  const char* input = std::getenv("OSM2BASE_BENCH_INPUT");
  return input != nullptr ? input : NORTH_BAYREUTH_EXTRACT;
}

// A scratch folder for the outputs, removed at the end of the run.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "osm2base_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_folder = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!m_folder.empty()) fs::remove_all(m_folder, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& Folder() const { return m_folder; }

  // A name in the folder that no earlier iteration used.
  std::string Fresh(const char* stem) { return m_folder + "/" + stem + std::to_string(++m_count); }

  // Removes what the iterations left, outside the measured time.
  void Clear() {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder, ignored)) {
      fs::remove_all(entry.path(), ignored);
    }
  }

 private:
  std::string m_folder;
  unsigned m_count = 0;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

bool Ready(benchmark::State& state) {
  if (TheScratch().Folder().empty()) {
    state.SkipWithError("cannot make a scratch folder");
    return false;
  }
  if (!fs::exists(Input())) {
    state.SkipWithError(("no extract at " + Input()).c_str());
    return false;
  }
  return true;
}

void BM_OsmiumCat(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    const std::string output = TheScratch().Fresh("cat") + ".osm.pbf";
    osmium::io::Reader reader{Input()};
    osmium::io::Writer writer{output, reader.header()};
    while (osmium::memory::Buffer buffer = reader.read()) writer(std::move(buffer));
    writer.close();
    reader.close();
    state.PauseTiming();
    TheScratch().Clear();
    state.ResumeTiming();
  }
}

void BM_Osm2base(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    osm2base::Osm2baseOptions options;
    std::string error;
    if (!osm2base::ParseOsm2baseArguments({Input(), "--out", TheScratch().Fresh("map")}, options, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    osm2base::Osm2baseOutcome outcome;
    if (!osm2base::BuildOsm2base(options, outcome, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(outcome);
    state.PauseTiming();
    TheScratch().Clear();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_OsmiumCat)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Osm2base)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("BM_OsmiumCat", "osm2base against osmium cat (goal: within 1.5 x)");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
