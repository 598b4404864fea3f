// The spoken guidance along a route of over 50 km: the advisor's whole work of a simulated drive (construction,
// every BuildAdvices and one CreateAdvice per second of travel time), beside the peer that bounds it from below, a
// bare walk of the same route with a route cursor (Next, GetBranches and GetLinkShape of every item and branch).
// The ratio between the two shows whether the analysis repeats work the cursor already did. A second case measures
// how long SpeechOutput::Speak takes while the worker plays (null sink paced by the clock), with its 99th
// percentile as a counter.
//
// The town is mkbasemap's grid of 24 x 320 junctions at 0.0015 degrees (about 53 km from south to north, three
// levels), kept in the build folder (guidance_town/); the route runs from its south-west to its north-east corner.
// Run: build with -DTRAVONIX_BENCH=ON in a Release folder, then bin/guidance_bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "handheld/guidance/speech_output.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "tools/guidecli/guide_session.h"

namespace {

constexpr uint32_t kColumns = 24;
constexpr uint32_t kRows = 320;
constexpr double kSpacing = 0.0015;
constexpr double kOriginX = 8.4;
constexpr double kOriginY = 49.0;

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "guidance_bench: %s\n", text.c_str());
  std::exit(1);
}

// Builds the town into a sibling folder first, renamed when complete, so an interrupted build is never taken for a
// finished one.
std::string Town() {
  const std::filesystem::path folder = std::filesystem::path(GUIDANCE_BENCH_CACHE_DIR) / "guidance_town";
  if (std::filesystem::exists(folder)) return folder.string();
  std::printf("building %s with mkbasemap\n", folder.string().c_str());
  const std::filesystem::path building = folder.string() + ".building";
  std::filesystem::remove_all(building);
  const std::string command = std::string(MKBASEMAP_COMMAND) + " --grid " + std::to_string(kColumns) + "x" +
                              std::to_string(kRows) + " --spacing " + std::to_string(kSpacing) + " --origin 8.4,49" +
                              " --levels 3 --out \"" + building.string() + "\" > /dev/null";
  if (std::system(command.c_str()) != 0) Die("mkbasemap failed: " + command);
  std::filesystem::rename(building, folder);
  return folder.string();
}

guidecli::Session& Drive() {
  static guidecli::Session* session = [] {
    auto* opened = new guidecli::Session;
    GeoPoint from{static_cast<float>(kOriginX), static_cast<float>(kOriginY)};
    GeoPoint to{static_cast<float>(kOriginX + (kColumns - 1) * kSpacing),
                static_cast<float>(kOriginY + (kRows - 1) * kSpacing)};
    std::string failure = guidecli::OpenAndRoute(Town(), from, to, std::nullopt, *opened);
    if (!failure.empty()) Die(failure);
    return opened;
  }();
  return *session;
}

std::u16string ConfigFolder() { return platform::Utf8ToUtf16(platform::ProgramFolder() + "/CONFIGFILES/"); }

void BM_AdvisorDrive(benchmark::State& state) {
  guidecli::Session& session = Drive();
  guidance::GuidanceSettings settings;
  size_t advices = 0;
  for (auto _ : state) {
    guidance::AdvisorPtr advisor =
        guidance::CreateAdvisorHolder(session.interface, session.route, ConfigFolder(), settings);
    if (!advisor) Die("no advisor");
    advices = 0;
    guidecli::DriveRoute(session, *advisor, [&](int, const guidance::AdvicePtr&) { ++advices; });
    benchmark::DoNotOptimize(advices);
  }
  state.counters["advices"] = static_cast<double>(advices);
  state.counters["route_m"] = static_cast<double>(session.route.length);
}

void BM_BareCursorWalk(benchmark::State& state) {
  guidecli::Session& session = Drive();
  std::vector<RouteItem> first, second;
  std::vector<GeoPoint> shape;
  for (auto _ : state) {
    size_t points = 0;
    for (RouteCursorPtr cursor = session.route.route->Rewind(); cursor && cursor->IsValid(); cursor->Next()) {
      cursor->GetLinkShape(cursor->Current(), shape);
      points += shape.size();
      cursor->GetBranches(first, second);
      for (const std::vector<RouteItem>* branches : {&first, &second}) {
        for (const RouteItem& branch : *branches) {
          cursor->GetLinkShape(branch, shape);
          points += shape.size();
        }
      }
    }
    benchmark::DoNotOptimize(points);
  }
}

// Speak while the worker plays: the caller only queues the script.
void BM_SpeakWhilePlaying(benchmark::State& state) {
  platform::ScopedSetting sink("audio", "null");
  platform::ScopedSetting pace("audio.pace", "clock");
  guidance::SpeechOutput output;
  if (!output.Open(platform::Utf8ToUtf16(platform::ProgramFolder() + "/sound/"), u"german")) Die("no voice archive");
  std::vector<double> microseconds;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    output.Speak(u"[In] [300] [Metern] [links] [abbiegen]");
    auto stop = std::chrono::steady_clock::now();
    microseconds.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    // Keep the queue short, as a drive does: the worker keeps playing the clip it started.
    if (microseconds.size() % 16 == 0) output.Flush();
  }
  std::sort(microseconds.begin(), microseconds.end());
  if (!microseconds.empty()) {
    state.counters["p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
    state.counters["max_us"] = microseconds.back();
  }
  output.Flush();
  output.Close();
}

// Medians of five runs each: on a shared machine a single run of the short walk swings the ratio by a third.
BENCHMARK(BM_AdvisorDrive)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareCursorWalk)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SpeakWhilePlaying)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("BM_BareCursorWalk", "Relative to the bare cursor walk");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
