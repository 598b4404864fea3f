// What a copy to the handheld costs: RapiSession::CopyFileToDevice of a 20 MB file in 4096-byte chunks to the
// emulated device, with the progress window open and fed after every chunk on the user-interface thread (headless
// host), against CopyFileExA of the same file into the same device folder. Both copies go through a temporary name
// and a rename. The times are the process's CPU time; the ratio table gives the session's cost relative to the
// plain copy. Goal: within 3 x.
// Run: configure with -DTRAVONIX_BENCH=ON in an optimised build, then bin/rapi_copy_bench --benchmark_repetitions=5.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "desktop/progress/ext_progress_dialog.h"
#include "desktop/shell/rapi_session.h"
#include "platform/host/headless_host.h"
#include "platform/kernel/settings.h"
#include "platform/user/window_host.h"

namespace {

constexpr size_t kFileBytes = size_t{20} << 20;

// A scratch folder with the source file and the device folder, removed at the end of the run.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rapi_copy_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    m_folder = pattern;
    std::filesystem::create_directories(Device() + "/Windows");
    std::vector<char> bytes(kFileBytes);
    std::mt19937 random(49);
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::ofstream(Source(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    platform::SetSetting("rapi.device", Device());
  }
  ~Scratch() {
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool Ready() const { return !m_folder.empty() && std::filesystem::file_size(Source()) == kFileBytes; }
  std::string Source() const { return m_folder + "/map.bin"; }
  std::string Device() const { return m_folder + "/device"; }

 private:
  std::string m_folder;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

void BM_CopyFileExA(benchmark::State& state) {
  Scratch& scratch = TheScratch();
  if (!scratch.Ready()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string target = scratch.Device() + "/copy.bin";
  for (auto _ : state) {
    if (!::CopyFileExA(scratch.Source().c_str(), target.c_str(), nullptr, nullptr, nullptr, 0)) {
      state.SkipWithError("CopyFileExA failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// The copy with the progress window open (`window` 1) or without a progress consumer (0): the window's share.
void BM_CopyFileToDevice(benchmark::State& state) {
  const bool window = state.range(0) != 0;
  Scratch& scratch = TheScratch();
  if (!scratch.Ready()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  platform::HeadlessHost host;
  platform::SetWindowHost(&host);
  platform::RegisterSystemControls();
  {
    CWinApp app("rapi_copy_bench");
    ExtProgressDialogProxy proxy(true);
    RapiSession session;
    if (!session.Connect()) {
      state.SkipWithError("the emulated device does not answer");
    } else {
      if (window) session.SetProgress(proxy.getExtConsumerInterface());
      for (auto _ : state) {
        if (session.CopyFileToDevice(scratch.Source().c_str(), "\\copy_rapi.bin") != RapiSession::kCopied) {
          state.SkipWithError("CopyFileToDevice failed");
          break;
        }
      }
    }
    session.Disconnect();
  }
  platform::SetWindowHost(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(BM_CopyFileExA)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFileToDevice)->Arg(1)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("BM_CopyFileExA", "The copy to the handheld against CopyFileExA (goal: within 3 x)");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
