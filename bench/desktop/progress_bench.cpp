// What a job pays for reporting to the real progress window: a worker thread calls NextMicroStep and ShouldCancel
// 100,000 times while the user-interface thread runs its message loop (headless host), against the same calls on
// RecordingProgress, which only stores. The times are the process's CPU time (both threads); the ratio table gives
// the window's cost relative to the peer, and the last table the cost of one call. Goal: under 20
// microseconds per call, so that a job polling every 100 objects loses under 1% to the window.
// Run: configure with -DTRAVONIX_BENCH=ON in an optimised build, then bin/progress_bench --benchmark_repetitions=5.
#include <atomic>
#include <cstdio>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "desktop/progress/ext_progress_dialog.h"
#include "platform/host/headless_host.h"
#include "platform/user/window_host.h"

namespace {

constexpr int kCalls = 100000;
constexpr UINT kWorkerDone = WM_APP + 1;

void Report(IExtendedProgressConsumer* progress, std::atomic<bool>* stop) {
  for (int i = 0; i < kCalls; ++i) {
    progress->NextMicroStep(i % 1000 == 0 ? "object" : "");
    if (progress->ShouldCancel()) stop->store(true);
  }
}

void BM_RecordingProgress(benchmark::State& state) {
  RecordingProgress progress;
  std::atomic<bool> stop{false};
  for (auto _ : state) {
    std::thread worker(Report, &progress, &stop);
    worker.join();
  }
  benchmark::DoNotOptimize(progress.micro_position);
}

void BM_ProgressWindow(benchmark::State& state) {
  platform::HeadlessHost host;
  platform::SetWindowHost(&host);
  platform::RegisterSystemControls();
  {
    CWinApp app("progress_bench");
    ExtProgressDialogProxy proxy(true);
    IExtendedProgressConsumer* progress = proxy.getExtConsumerInterface();
    std::atomic<bool> stop{false};
    const DWORD ui_thread = ::GetCurrentThreadId();
    for (auto _ : state) {
      progress->SetMicroStepCount(kCalls);
      std::thread worker([&] {
        Report(progress, &stop);
        ::PostThreadMessageA(ui_thread, kWorkerDone, 0, 0);
      });
      // The user-interface thread in its loop, applying the posted updates as they come.
      MSG msg;
      while (::GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != kWorkerDone) {
        if (!app.PreTranslateMessage(&msg)) {
          ::TranslateMessage(&msg);
          ::DispatchMessageA(&msg);
        }
      }
      worker.join();
    }
    }
  platform::SetWindowHost(nullptr);
}

BENCHMARK(BM_RecordingProgress)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressWindow)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The ratio table, then the cost of one call (NextMicroStep or ShouldCancel) of each case.
class PerCallReporter : public RatioReporter {
 public:
  PerCallReporter() : RatioReporter("BM_RecordingProgress", "The progress window against the recording consumer") {}
  void Finalize() override {
    RatioReporter::Finalize();
    std::printf("\nCost per call (microseconds of CPU time%s; goal for the window: under 20):\n", TimesKind());
    for (const auto& [name, milliseconds] : Times()) {
      std::printf("  %-45s %10.3f\n", name.c_str(), milliseconds * 1000.0 / (2.0 * kCalls));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PerCallReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
