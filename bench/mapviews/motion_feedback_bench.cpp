// The motion feedback against a full redraw: one stylus move of the pan (invalidation and a blit from the 3 x 3
// surface; goal: at least 5 times cheaper than the redraw), a zoom animation of at most five StretchBlt frames and
// one scroll step's shifted frame. The animations draw on worker threads, so those two cases count the process's
// CPU time; the zoom case reports its frames, for the time of one frame.
#include <benchmark/benchmark.h>

#include "bench/mapviews/moving_map_scene.h"
#include "display/map_viewport.h"
#include "handheld/mapviews/motion_feedback.h"

namespace moving_map_bench {

namespace {

MapMotionSurface& Surface(Scene& scene) {
  if (scene.canvas->GetMotionSurface() == nullptr) {
    RegisterMotionSurfaceFactory();
    scene.canvas->SetMotionFeedback(true, nullptr);
    FullRedraw(scene);
  }
  return *static_cast<MapMotionSurface*>(scene.canvas->GetMotionSurface());
}

void BM_PanStep(benchmark::State& state) {
  Scene& scene = TheScene();
  MapMotionSurface& surface = Surface(scene);
  const RECT client{0, 0, kWidth, kHeight};
  HDC dc = nullptr;
  COLORREF background = 0;
  surface.PrepareSurface(client, &dc, &background);
  int32_t step = 0;
  for (auto _ : state) {
    // A stylus wandering within a window size of its press point.
    step = (step + 7) % 97;
    surface.Pan().ShowOffset(step - 48, 48 - step, dc, client);
  }
}
BENCHMARK(BM_PanStep)->Unit(benchmark::kMillisecond);

void BM_ZoomAnimation(benchmark::State& state) {
  Scene& scene = TheScene();
  MapMotionSurface& surface = Surface(scene);
  MapViewport* viewport = scene.canvas->GetViewport();
  // The old image lands on the window's middle half: a zoom out by two, four frames.
  const IntPoint a = viewport->ScreenToWorld({kWidth / 4, kHeight / 4});
  const IntPoint b = viewport->ScreenToWorld({3 * kWidth / 4, 3 * kHeight / 4});
  const IntRect target{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  for (auto _ : state) {
    surface.SetViewRectangle(target);
    surface.StartZoom();
    surface.FinishZoom();
  }
  state.counters["frames"] = surface.Zoom().LastFrames();
}
BENCHMARK(BM_ZoomAnimation)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ShiftFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  MapMotionSurface& surface = Surface(scene);
  MapViewport* viewport = scene.canvas->GetViewport();
  for (auto _ : state) {
    // The shift signals alone: the view itself stays, so every step shows the same picture moved by a line step.
    viewport->NotifyScrollRequest(10, 0);
    viewport->NotifyScrolled();
  }
  state.counters["frames"] = surface.Shift().LastFrames();
}
BENCHMARK(BM_ShiftFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

}  // namespace moving_map_bench
