// The map export end to end: lzexport run as a child process on one processor, against the peer, the base-map
// build of the same map (osm2base, mkbasemap), which compiles the same objects and imports the same network. Each
// iteration is one child run; its CPU time (user and system, as the host accounts the ended child) is the
// iteration time, with the wall time, the peak resident memory, the extract's size on disk and the times of the
// export's stages (from lzexport's step lines) as counters. After the runs a table prints the ratios of each export
// to the base build of its map, the growth from the quarter to the whole map and from the whole map to the grid,
// and the stages of each export.
//
// Maps, built once into the build folder: the north-bayreuth extract through osm2base, and mkbasemap's grid of
// 52 x 52 junctions (about four times the extract's street pieces). Cases: the whole extract, its south-west
// quarter, the whole grid. EXPORT_BENCH_CPU picks the processor (default: the first the caller allows, so
// `taskset -c N` runs it on N). Run: configure with
// -DTRAVONIX_BENCH=ON in an optimised build, then bin/export_bench --benchmark_repetitions=5.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "export_bench: %s\n", text.c_str());
  std::exit(1);
}

const fs::path kCache = EXPORT_BENCH_CACHE_DIR;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// ---- Child runs ------------------------------------------------------------------------------------------------

struct ChildRun {
  DWORD exit_code = 0;
  double wall_seconds = 0;
  double cpu_seconds = 0;
  double peak_mb = 0;
  std::string output;  // standard output and error together
};

double Seconds(const FILETIME& time) {
  return static_cast<double>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
}

// Runs the command line to its end with its output in a file of the cache folder.
ChildRun RunChild(std::string command_line) {
  const std::string log = (kCache / "child.log").string();
  HANDLE output = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) Die("cannot create " + log);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION information{};
  const auto start = std::chrono::steady_clock::now();
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &information)) {
    Die("cannot start " + command_line);
  }
  WaitForSingleObject(information.hProcess, INFINITE);
  ChildRun run;
  run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FILETIME created{}, ended{}, kernel{}, user{};
  PROCESS_MEMORY_COUNTERS memory{};
  if (!GetExitCodeProcess(information.hProcess, &run.exit_code) ||
      !GetProcessTimes(information.hProcess, &created, &ended, &kernel, &user) ||
      !GetProcessMemoryInfo(information.hProcess, &memory, sizeof memory)) {
    Die("no figures of " + command_line);
  }
  run.cpu_seconds = Seconds(kernel) + Seconds(user);
  run.peak_mb = static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);
  CloseHandle(information.hThread);
  CloseHandle(information.hProcess);
  CloseHandle(output);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

// ---- Base maps -------------------------------------------------------------------------------------------------

std::string Osm2baseLine(const fs::path& out) {
  return Quoted(OSM2BASE_COMMAND) + " " + Quoted(NORTH_BAYREUTH_EXTRACT) + " --out " + Quoted(out.string());
}

std::string MkbasemapLine(const fs::path& out) {
  return Quoted(MKBASEMAP_COMMAND) +
         " --grid 52x52 --spacing 0.002 --origin 11.5,50 --levels 3 --seed 7 --guidance yes --out " +
         Quoted(out.string());
}

// Builds a base map once: into a sibling folder, renamed when complete.
fs::path Built(const std::string& name, std::string (*line)(const fs::path&)) {
  const fs::path folder = kCache / name;
  if (fs::exists(folder)) return folder;
  std::printf("building %s\n", folder.string().c_str());
  const fs::path building = folder.string() + ".building";
  fs::remove_all(building);
  const ChildRun run = RunChild(line(building));
  if (run.exit_code != 0) Die("the base map build failed:\n" + run.output);
  fs::rename(building, folder);
  return folder;
}

// A rectangle in degrees, west and south first.
struct Rect {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The bounds of the base's network, from its description: the rectangle of the whole map.
Rect Bounds(const fs::path& base) {
  for (const auto& entry : fs::directory_iterator(base / "kwa")) {
    if (entry.path().extension() != ".rd") continue;
    const std::string rd = entry.path().string();
    char text[64];
    Rect rect;
    float* fields[] = {&rect.x1, &rect.y1, &rect.x2, &rect.y2};
    const char* keys[] = {"x1", "y1", "x2", "y2"};
    for (int i = 0; i < 4; ++i) {
      GetPrivateProfileStringA("Map 0", keys[i], "", text, sizeof text, rd.c_str());
      *fields[i] = std::strtof(text, nullptr);
    }
    return rect;
  }
  Die("no description in " + (base / "kwa").string());
}

uint64_t FolderBytes(const fs::path& folder) {
  uint64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

// ---- Cases -----------------------------------------------------------------------------------------------------

struct Case {
  std::string name;
  fs::path base;
  Rect rect;
  // Stage text to its seconds, from the last run.
  std::map<std::string, double> stages;
  double cpu_seconds = 0;
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

// The time of each step from lzexport's step lines ("   1.25 s  13% step 9 Creating maps.vxa"), summed by text.
std::map<std::string, double> StageTimes(const std::string& output) {
  std::map<std::string, double> stages;
  std::istringstream lines(output);
  std::string line;
  std::string previous;
  double previous_seconds = 0;
  while (std::getline(lines, line)) {
    double seconds = 0;
    int percent = 0;
    int step = 0;
    int consumed = 0;
    std::string text;
    // %n is stored only when everything before it matched; other lines of the output are skipped.
    if (std::sscanf(line.c_str(), "%lf s %d%% step %d %n", &seconds, &percent, &step, &consumed) == 3 &&
        consumed > 0) {
      text = line.substr(static_cast<size_t>(consumed));
    } else if (std::sscanf(line.c_str(), "%lf s 100%% done%n", &seconds, &consumed) == 1 && consumed > 0) {
      text = "done";
    } else {
      continue;
    }
    if (!previous.empty()) stages[previous] += seconds - previous_seconds;
    previous = text.rfind("Porcessing level", 0) == 0 ? "Porcessing level" : text;
    previous_seconds = seconds;
  }
  return stages;
}

void Export(benchmark::State& state, Case* c) {
  const fs::path target = kCache / "extracts";
  for (auto _ : state) {
    fs::remove_all(target);
    fs::create_directories(target);
    char rect[128];
    std::snprintf(rect, sizeof rect, "%.5f %.5f %.5f %.5f", c->rect.x1, c->rect.y1, c->rect.x2, c->rect.y2);
    const ChildRun run = RunChild(Quoted(LZEXPORT_COMMAND) + " --base " + Quoted(c->base.string()) + " --target " +
                                  Quoted(target.string()) + " --name extract --rect " + rect);
    if (run.exit_code != 0) {
      state.SkipWithError(("lzexport failed:\n" + run.output).c_str());
      return;
    }
    state.SetIterationTime(run.cpu_seconds);
    state.counters["wall_s"] = run.wall_seconds;
    state.counters["peak_MB"] = run.peak_mb;
    state.counters["extract_KB"] = static_cast<double>(FolderBytes(target / "extract")) / 1024.0;
    c->stages = StageTimes(run.output);
    c->cpu_seconds = run.cpu_seconds;
  }
  fs::remove_all(target);
}

void BaseBuild(benchmark::State& state, std::string (*line)(const fs::path&)) {
  const fs::path out = kCache / "base_build";
  for (auto _ : state) {
    fs::remove_all(out);
    const ChildRun run = RunChild(line(out));
    if (run.exit_code != 0) {
      state.SkipWithError(("the base map build failed:\n" + run.output).c_str());
      return;
    }
    state.SetIterationTime(run.cpu_seconds);
    state.counters["wall_s"] = run.wall_seconds;
    state.counters["peak_MB"] = run.peak_mb;
  }
  fs::remove_all(out);
}

// The ratios of each export to its base build and the growth between the cases, from the medians. The iteration
// time is the child's CPU time, given as manual time.
class ExportReporter : public CpuTimeReporter {
 public:
  ExportReporter() : CpuTimeReporter(true) {}

  void Finalize() override {
    CpuTimeReporter::Finalize();
    const std::map<std::string, double>& times = Times();
    const auto time = [&times](const std::string& prefix) {
      for (const auto& [name, value] : times) {
        if (name.rfind(prefix, 0) == 0) return value;
      }
      return 0.0;
    };
    std::printf("\nCPU time of the children%s (one processor):\n", TimesKind());
    const double quarter = time("export/north-bayreuth/quarter");
    const double whole = time("export/north-bayreuth/whole");
    const double grid = time("export/grid52/whole");
    const double nb_base = time("base/north-bayreuth");
    const double grid_base = time("base/grid52");
    if (nb_base > 0) std::printf("  north-bayreuth whole export / base build: %.2f\n", whole / nb_base);
    if (grid_base > 0) std::printf("  grid52 whole export / base build:         %.2f\n", grid / grid_base);
    if (quarter > 0) std::printf("  growth quarter -> whole:                  %.2f\n", whole / quarter);
    if (whole > 0) std::printf("  growth whole -> grid52:                   %.2f\n", grid / whole);
    for (const Case& c : Cases()) {
      std::printf("\nstages of export/%s (wall seconds of the last run):\n", c.name.c_str());
      std::vector<std::pair<double, std::string>> sorted;
      for (const auto& [text, seconds] : c.stages) sorted.emplace_back(seconds, text);
      std::sort(sorted.rbegin(), sorted.rend());
      for (const auto& [seconds, text] : sorted) {
        if (seconds >= 0.005) std::printf("  %8.2f  %s\n", seconds, text.c_str());
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The children inherit the processor: EXPORT_BENCH_CPU's, else the first the caller lets this process run on
  // (taskset -c N gives N), so runs on a shared machine go where the caller put them.
  unsigned cpu = 0;
  if (const char* cpu_text = std::getenv("EXPORT_BENCH_CPU")) {
    cpu = static_cast<unsigned>(std::strtoul(cpu_text, nullptr, 10));
  } else {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) Die("cannot read the processors this run may use");
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
  }
  if (cpu >= sizeof(DWORD_PTR) * 8 || !SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR{1} << cpu)) {
    Die("cannot run on processor " + std::to_string(cpu));
  }
  std::printf("processor %u\n", cpu);
  fs::create_directories(kCache);
  const fs::path north_bayreuth = Built("north-bayreuth", Osm2baseLine);
  const fs::path grid = Built("grid52", MkbasemapLine);
  const Rect whole = Bounds(north_bayreuth);
  const Rect quarter{whole.x1, whole.y1, (whole.x1 + whole.x2) / 2, (whole.y1 + whole.y2) / 2};
  Cases().push_back({"north-bayreuth/quarter", north_bayreuth, quarter, {}, 0});
  Cases().push_back({"north-bayreuth/whole", north_bayreuth, whole, {}, 0});
  Cases().push_back({"grid52/whole", grid, Bounds(grid), {}, 0});
  for (Case& c : Cases()) {
    benchmark::RegisterBenchmark(("export/" + c.name).c_str(), Export, &c)->UseManualTime()->Unit(benchmark::kSecond);
  }
  benchmark::RegisterBenchmark("base/north-bayreuth", BaseBuild, Osm2baseLine)->UseManualTime()->Unit(
      benchmark::kSecond);
  benchmark::RegisterBenchmark("base/grid52", BaseBuild, MkbasemapLine)->UseManualTime()->Unit(benchmark::kSecond);
  ExportReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
