// What the viewer's map commands cost against the plain file-system calls, each pair in one run:
//   - FindCustomMaps over 200 extracts with their sizes, against summing the same trees with
//     std::filesystem::recursive_directory_iterator. Goal: within 2 x.
//   - CopyMapToDevice of one extract to the emulated handheld (headless host, progress window open), against
//     CopyFileExA of the same files into the same device folder. Goal: within 3 x.
//   - CopyMapToFolder of the same extract (progress window open), against a plain loop of CopyFileExA without a
//     progress routine. Goal: within 1.5 x. The same copy without a window shows what the window's paints add.
// The extract is made by the bench: the folders and file sizes of a small town's extract (db, kwa with its tree
// files, maps), about 3 MB of random bytes. The times are the process's CPU time; the table gives each command
// relative to its plain peer.
// Run: configure with -DTRAVONIX_BENCH=ON in an optimised build, then bin/viewer_bench --benchmark_repetitions=5.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "desktop/dorvane/custom_maps.h"
#include "desktop/dorvane/map_copy.h"
#include "desktop/progress/ext_progress_dialog.h"
#include "desktop/shell/rapi_session.h"
#include "platform/host/headless_host.h"
#include "platform/kernel/settings.h"
#include "platform/user/window_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExtracts = 200;

// The files of the bench's extract: folder, name, bytes.
struct FileSpec {
  const char* sub;
  const char* name;
  size_t bytes;
};
constexpr FileSpec kFiles[] = {
    {"db", "city.fsr", 180000},   {"db", "street.fsr", 420000}, {"db", "name.fsx", 96000},
    {"db", "area.id", 12000},     {"kwa", "kwa.VXA", 640000},   {"kwa", "0.tree", 24000},
    {"kwa", "1.tree", 18000},     {"kwa", "2.tree", 9000},      {"kwa", "mapa.rd", 2000},
    {"maps", "maps.VXA", 1500000}, {"maps", "basemap.lvl", 600}, {"maps", "manifest.txt", 900},
};

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "viewer_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    m_folder = pattern;
    std::mt19937 random(51);
    for (const FileSpec& file : kFiles) {
      std::vector<char> bytes(file.bytes);
      for (char& byte : bytes) byte = static_cast<char>(random());
      fs::create_directories(Source() / file.sub);
      std::ofstream(Source() / file.sub / file.name, std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::ofstream(Source() / "data.ini") << "[MapSpecific]\r\n";
    fs::create_directories(Custom());
    for (int i = 0; i < kExtracts; ++i) fs::copy(Source(), Custom() / ("Karte" + std::to_string(i)), fs::copy_options::recursive);
    fs::create_directories(Device() / "Windows");
    fs::create_directories(Device() / "Storage Card" / "Maps" / "plain");
    fs::create_directories(Chosen() / "plain");
    platform::SetSetting("rapi.device", Device().string());
  }
  ~Scratch() {
    std::error_code ignored;
    if (!m_folder.empty()) fs::remove_all(m_folder, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool Ready() const { return !m_folder.empty() && fs::is_directory(Custom() / "Karte0"); }
  fs::path Source() const { return fs::path(m_folder) / "source" / "Karte"; }
  fs::path Custom() const { return fs::path(m_folder) / "custom"; }
  fs::path Device() const { return fs::path(m_folder) / "device"; }
  fs::path Chosen() const { return fs::path(m_folder) / "chosen"; }

 private:
  std::string m_folder;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

// The progress window on the headless host, as the viewer opens it for a copy.
class Window {
 public:
  Window() {
    platform::SetWindowHost(&m_host);
    platform::RegisterSystemControls();
    m_app = std::make_unique<CWinApp>("viewer_bench");
    m_proxy = std::make_unique<ExtProgressDialogProxy>(false);
  }
  ~Window() {
    m_proxy.reset();
    m_app.reset();
    platform::SetWindowHost(nullptr);
  }
  IExtendedProgressConsumer* Progress() const { return m_proxy->getExtConsumerInterface(); }

 private:
  platform::HeadlessHost m_host;
  std::unique_ptr<CWinApp> m_app;
  std::unique_ptr<ExtProgressDialogProxy> m_proxy;
};

bool PlainCopies(const fs::path& target, LPPROGRESS_ROUTINE routine) {
  const fs::path source = TheScratch().Source();
  for (const FileSpec& file : kFiles) {
    fs::create_directories(target / file.sub);
    if (!::CopyFileExA((source / file.sub / file.name).c_str(), (target / file.sub / file.name).c_str(), routine,
                       nullptr, nullptr, 0)) {
      return false;
    }
  }
  return ::CopyFileExA((source / "data.ini").c_str(), (target / "data.ini").c_str(), nullptr, nullptr, nullptr, 0);
}

void BM_ListCustomMaps(benchmark::State& state) {
  if (!TheScratch().Ready()) return state.SkipWithError("no scratch folder");
  for (auto _ : state) {
    const std::vector<CustomMapRecord> records = FindCustomMaps(TheScratch().Custom().string());
    if (records.size() != kExtracts) return state.SkipWithError("not every extract listed");
    benchmark::DoNotOptimize(records.data());
  }
}

void BM_SumWithStdFilesystem(benchmark::State& state) {
  if (!TheScratch().Ready()) return state.SkipWithError("no scratch folder");
  for (auto _ : state) {
    std::vector<std::pair<std::string, uintmax_t>> sums;
    for (const auto& extract : fs::directory_iterator(TheScratch().Custom())) {
      uintmax_t sum = 0;
      for (const auto& entry : fs::recursive_directory_iterator(extract.path())) {
        if (entry.is_regular_file()) sum += entry.file_size();
      }
      sums.emplace_back(extract.path().filename().string(), sum);
    }
    benchmark::DoNotOptimize(sums.data());
  }
}

void BM_CopyMapToDevice(benchmark::State& state) {
  if (!TheScratch().Ready()) return state.SkipWithError("no scratch folder");
  Window window;
  RapiSession session;
  if (!session.Connect()) return state.SkipWithError("the emulated device does not answer");
  const MapCopyRequest request{TheScratch().Source().string(), "Karte", "\\Storage Card\\Maps", "%s"};
  for (auto _ : state) {
    if (CopyMapToDevice(session, request, kDeviceCopyTries, window.Progress(), [](const std::string&) { return true; },
                        nullptr) != MapCopyResult::kDone) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
  session.Disconnect();
}

void BM_CopyFilesToDevice(benchmark::State& state) {
  if (!TheScratch().Ready()) return state.SkipWithError("no scratch folder");
  for (auto _ : state) {
    if (!PlainCopies(TheScratch().Device() / "Storage Card" / "Maps" / "plain", nullptr)) {
      state.SkipWithError("CopyFileExA failed");
      break;
    }
  }
}

void BM_CopyMapToFolder(benchmark::State& state) {
  if (!TheScratch().Ready()) return state.SkipWithError("no scratch folder");
  Window window;
  const MapCopyRequest request{TheScratch().Source().string(), "Karte", TheScratch().Chosen().string(), "%s"};
  for (auto _ : state) {
    if (CopyMapToFolder(request, window.Progress(), [](const std::string&) { return true; }, nullptr) !=
        MapCopyResult::kDone) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
}

// The same copy without a progress window: what the window's paints add.
void BM_CopyMapToFolderWithoutWindow(benchmark::State& state) {
  if (!TheScratch().Ready()) return state.SkipWithError("no scratch folder");
  const MapCopyRequest request{TheScratch().Source().string(), "Karte", TheScratch().Chosen().string(), "%s"};
  for (auto _ : state) {
    if (CopyMapToFolder(request, nullptr, [](const std::string&) { return true; }, nullptr) !=
        MapCopyResult::kDone) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
}

void BM_CopyFilesPlain(benchmark::State& state) {
  if (!TheScratch().Ready()) return state.SkipWithError("no scratch folder");
  for (auto _ : state) {
    if (!PlainCopies(TheScratch().Chosen() / "plain", nullptr)) {
      state.SkipWithError("CopyFileExA failed");
      break;
    }
  }
}

BENCHMARK(BM_ListCustomMaps)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumWithStdFilesystem)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyMapToDevice)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFilesToDevice)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyMapToFolder)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyMapToFolderWithoutWindow)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFilesPlain)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Each command against its plain peer.
class PairReporter : public CpuTimeReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    struct Pair {
      const char* command;
      const char* peer;
      double goal;
    };
    const Pair pairs[] = {{"BM_ListCustomMaps", "BM_SumWithStdFilesystem", 2.0},
                          {"BM_CopyMapToDevice", "BM_CopyFilesToDevice", 3.0},
                          {"BM_CopyMapToFolder", "BM_CopyFilesPlain", 1.5},
                          {"BM_CopyMapToFolderWithoutWindow", "BM_CopyFilesPlain", 0}};
    std::printf("\nThe viewer's commands against the plain calls (CPU time%s):\n", TimesKind());
    for (const Pair& pair : pairs) {
      const double command = Find(pair.command);
      const double peer = Find(pair.peer);
      if (command <= 0 || peer <= 0) continue;
      std::printf("  %-31s %6.2f x %-26s", pair.command, command / peer, pair.peer);
      if (pair.goal > 0) std::printf(" (goal: within %.1f x)", pair.goal);
      std::printf("\n");
    }
  }

 private:
  double Find(const std::string& name) const {
    for (const auto& [run, time] : Times()) {
      if (run.rfind(name, 0) == 0 && (run.size() == name.size() || run[name.size()] == '/')) return time;
    }
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
