// Time and peak memory of mkbasemap on grids of growing size, per level-0 object, so that growth with the map's size
// shows. Each run is the tool itself in a child process (its peak resident memory is the child's own), with the
// default index. "default" is what a user runs (maps, routing network and address database); "no_db" adds --no-db
// and "maps" --no-network --no-db, so the table at the end gives the address database's and the network's shares as
// differences.
//
//   basemap_build_bench [--benchmark_filter=...]
//   BASEMAP_BUILD_SIDES=800 basemap_build_bench    (junctions per side; default 100,250,400)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// Runs mkbasemap as a child process for each benchmark case and turns the child's resource usage
// and printed report into figures per object. The sides come from the environment and are read
// twice: when the benchmarks register, before main starts, and again for the closing table. Each
// result is stored in the map behind Last() under its side and build, so main can look the cases
// up once the benchmarks have run. Cases that a filter left out have no entry there.
enum class Build { kDefault, kNoDatabase, kMapsOnly };

struct BuildFigures {
  double seconds = 0;      // wall
  double cpu_seconds = 0;  // user and system
  double peak_bytes = 0;
  double objects = 0;  // level 0
};

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "basemap_build_bench: %s\n", text.c_str());
  std::exit(1);
}

std::vector<int> Sides() {
  std::vector<int> sides;
  // An unset and an empty variable both fall back to the default list.
  const char* text = std::getenv("BASEMAP_BUILD_SIDES");
  std::istringstream list(text != nullptr && *text != '\0' ? text : "100,250,400");
  for (std::string item; std::getline(list, item, ',');) {
    const int side = std::atoi(item.c_str());
    // atoi gives 0 for text that does not start with a number, so such an item, or an empty one as
    // in "100,,250", is refused here too.
    if (side < 2) Die("BASEMAP_BUILD_SIDES takes sides of 2 or more, not '" + item + "'");
    sides.push_back(side);
  }
  return sides;
}

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// Runs mkbasemap on a side x side grid into the build folder; its level-0 object count comes from its report.
BuildFigures RunMkbasemap(int side, Build build) {
  const std::string out = std::string(BASEMAP_BUILD_DIR) + "/grid" + std::to_string(side);
  const std::string report = out + ".txt";
  const std::string grid = std::to_string(side) + "x" + std::to_string(side);
  std::vector<std::string> args = {MKBASEMAP_COMMAND, "--grid", grid,     "--spacing", "0.001", "--origin",
                                   "8.0,50.0",        "--levels", "3",     "--out",     out};
  // kMapsOnly passes both tests and gets both switches; kNoDatabase gets only --no-db.
  if (build == Build::kMapsOnly) args.push_back("--no-network");
  if (build != Build::kDefault) args.push_back("--no-db");
  std::vector<char*> argv;
  // argv points into the strings of args, so args must be complete before this loop and stay
  // unchanged until execv.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) Die("cannot start mkbasemap");
  if (child == 0) {
    // Only the child's stdout goes to the report file that the parent parses below; its stderr
    // stays that of the bench.
    std::FILE* output = std::freopen(report.c_str(), "w", stdout);
    if (output == nullptr) _exit(127);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent, and the non-zero status makes the parent stop in Die.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 returns the usage of this one child, so a larger earlier run cannot raise the peak of a
  // later one. A child killed by a signal fails WIFEXITED.
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Die("mkbasemap failed on grid " + grid);
  }
  BuildFigures figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  // Linux gives ru_maxrss in units of 1024 bytes.
  figures.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  std::ifstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    unsigned objects = 0;
    if (std::sscanf(line.c_str(), "level 0: %u objects", &objects) == 1) figures.objects = objects;
  }
  // The count is a divisor later, so a missing or zero count ends the bench here.
  if (figures.objects <= 0) Die("no level-0 object count in " + report);
  std::error_code ignored;
  std::filesystem::remove_all(out, ignored);
  return figures;
}

// A std::map keeps its nodes in place, so the pointers from Find stay valid while entries are
// added.
std::map<std::pair<int, Build>, BuildFigures>& Last() {
  static std::map<std::pair<int, Build>, BuildFigures> figures;
  return figures;
}

void BM_Build(benchmark::State& state, Build build) {
  const int side = static_cast<int>(state.range(0));
  BuildFigures figures;
  for (auto _ : state) {
    figures = RunMkbasemap(side, build);
    // The reported time is the child's CPU time; the library's own clock would see this process
    // mostly waiting.
    state.SetIterationTime(figures.cpu_seconds);
  }
  // Repetitions overwrite the entry, so the last one stays.
  Last()[{side, build}] = figures;
  state.counters["objects"] = figures.objects;
  state.counters["peak_MB"] = figures.peak_bytes / 1e6;
  // For example, a peak of 70,000,000 bytes over 100,000 objects gives 700.
  state.counters["bytes_per_object"] = figures.peak_bytes / figures.objects;
  state.counters["us_per_object"] = figures.cpu_seconds * 1e6 / figures.objects;
  state.counters["wall_s"] = figures.seconds;
}

void ApplySides(benchmark::internal::Benchmark* bench) {
  for (const int side : Sides()) bench->Arg(side);
  // Manual time makes the library use SetIterationTime, and one iteration means one mkbasemap run
  // per repetition.
  bench->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_Build, default, Build::kDefault)->Apply(ApplySides);
BENCHMARK_CAPTURE(BM_Build, no_db, Build::kNoDatabase)->Apply(ApplySides);
BENCHMARK_CAPTURE(BM_Build, maps, Build::kMapsOnly)->Apply(ApplySides);

const BuildFigures* Find(int side, Build build) {
  const auto found = Last().find({side, build});
  return found == Last().end() ? nullptr : &found->second;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nmkbasemap per level-0 object, peak resident memory and CPU time (last run of each case);\n"
              "goal: the default build under 700 bytes per object, and under 850 MB at 800x800:\n");
  std::printf("  %-5s %9s | %-28s | %-28s | %-19s\n", "side", "objects", "default (network, database)", "--no-db",
              "--no-network --no-db");
  std::printf("  %-5s %9s | %8s %8s %10s | %8s %8s %10s | %8s %10s\n", "", "", "B/obj", "peak MB", "CPU s", "B/obj",
              "peak MB", "CPU s", "B/obj", "peak MB");
  for (const int side : Sides()) {
    const BuildFigures* builds[] = {Find(side, Build::kDefault), Find(side, Build::kNoDatabase),
                                    Find(side, Build::kMapsOnly)};
    // One count, from the last of the three builds that ran, serves as divisor for the whole row.
    double objects = 0;
    for (const BuildFigures* figures : builds) {
      if (figures != nullptr) objects = figures->objects;
    }
    // No build ran for this side, so it gets no row.
    if (objects <= 0) continue;
    std::printf("  %-5d %9.0f", side, objects);
    for (int i = 0; i < 3; ++i) {
      const BuildFigures* figures = builds[i];
      std::printf(" |");
      if (figures == nullptr) {
        // The last column has no CPU field; its shorter format leaves the third dash unused.
        std::printf(i < 2 ? " %8s %8s %10s" : " %8s %10s", "-", "-", "-");
      } else if (i < 2) {
        std::printf(" %8.0f %8.1f %10.2f", figures->peak_bytes / objects, figures->peak_bytes / 1e6,
                    figures->cpu_seconds);
      } else {
        std::printf(" %8.0f %10.1f", figures->peak_bytes / objects, figures->peak_bytes / 1e6);
      }
    }
    std::printf("\n");
  }
  return 0;
}
