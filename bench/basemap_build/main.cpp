// Time and peak memory of mkbasemap on grids of three sizes, per level-0 object, so that growth with the map's size
// shows. Each run is the tool itself in a child process (its peak resident memory is the child's own), with the
// default index; "maps" leaves the routing network out, "network" writes it too, and the table at the end gives the
// network's own share as the difference.
//
//   basemap_build_bench [--benchmark_filter=...]   (sides 100, 250 and 400 junctions; 400 passes the old limit)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSides[] = {100, 250, 400};

struct BuildFigures {
  double seconds = 0;
  double peak_bytes = 0;
  double objects = 0;  // level 0
};

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "basemap_build_bench: %s\n", text.c_str());
  std::exit(1);
}

// Runs mkbasemap on a side x side grid into the build folder; its level-0 object count comes from its report.
BuildFigures RunMkbasemap(int side, bool network) {
  const std::string out = std::string(BASEMAP_BUILD_DIR) + "/grid" + std::to_string(side);
  const std::string report = out + ".txt";
  const std::string grid = std::to_string(side) + "x" + std::to_string(side);
  std::vector<std::string> args = {MKBASEMAP_COMMAND, "--grid", grid,     "--spacing", "0.001", "--origin",
                                   "8.0,50.0",        "--levels", "3",     "--out",     out};
  if (!network) args.push_back("--no-network");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) Die("cannot start mkbasemap");
  if (child == 0) {
    std::FILE* output = std::freopen(report.c_str(), "w", stdout);
    if (output == nullptr) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Die("mkbasemap failed on grid " + grid);
  }
  BuildFigures figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  std::ifstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    unsigned objects = 0;
    if (std::sscanf(line.c_str(), "level 0: %u objects", &objects) == 1) figures.objects = objects;
  }
  if (figures.objects <= 0) Die("no level-0 object count in " + report);
  std::error_code ignored;
  std::filesystem::remove_all(out, ignored);
  return figures;
}

std::map<std::pair<int, bool>, BuildFigures>& Last() {
  static std::map<std::pair<int, bool>, BuildFigures> figures;
  return figures;
}

void BM_Build(benchmark::State& state, bool network) {
  const int side = static_cast<int>(state.range(0));
  BuildFigures figures;
  for (auto _ : state) {
    figures = RunMkbasemap(side, network);
    state.SetIterationTime(figures.seconds);
  }
  Last()[{side, network}] = figures;
  state.counters["objects"] = figures.objects;
  state.counters["peak_MB"] = figures.peak_bytes / 1e6;
  state.counters["bytes_per_object"] = figures.peak_bytes / figures.objects;
  state.counters["us_per_object"] = figures.seconds * 1e6 / figures.objects;
}

void Sides(benchmark::internal::Benchmark* bench) {
  for (const int side : kSides) bench->Arg(side);
  bench->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_Build, maps, false)->Apply(Sides);
BENCHMARK_CAPTURE(BM_Build, network, true)->Apply(Sides);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nmkbasemap per level-0 object (last run of each case; goal: maps under 500 bytes):\n");
  std::printf("  %-6s %10s %12s %12s %12s %14s %14s\n", "side", "objects", "maps B/obj", "maps us/obj", "all B/obj",
              "network s", "network MB");
  for (const int side : kSides) {
    const auto maps = Last().find({side, false});
    if (maps == Last().end()) continue;
    const BuildFigures& m = maps->second;
    std::printf("  %-6d %10.0f %12.0f %12.2f", side, m.objects, m.peak_bytes / m.objects, m.seconds * 1e6 / m.objects);
    const auto all = Last().find({side, true});
    if (all != Last().end()) {
      const BuildFigures& a = all->second;
      std::printf(" %12.0f %14.1f %14.1f", a.peak_bytes / a.objects, a.seconds - m.seconds,
                  (a.peak_bytes - m.peak_bytes) / 1e6);
    }
    std::printf("\n");
  }
  return 0;
}
