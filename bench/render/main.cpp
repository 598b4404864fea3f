// Drawing speed of the level engine and renderer: full redraws of a 1024 x 768 view at street (5 m per pixel), town
// (40) and region (300) scale, a straight pan of 40 pixels at street scale that draws only the exposed strip from
// the kept offscreen bitmap, and a full 240 x 320 handheld frame at street scale. Reported in ms per frame, then
// every case relative to the full street-scale redraw (the pan's figure is the pan/full ratio).
//
// The map: RENDER_BENCH_MAP names a level list (the real-data base map); without it a synthetic town of 120 x 120
// junctions with three levels is built once into the build folder. Run: build with -DTRAVONIX_BENCH=ON, then
// bin/render_bench (optimised build for meaningful figures).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "bench/ratio_reporter.h"
#include "display/drawing_context.h"
#include "display/level_engine.h"
#include "display/map_projection.h"
#include "platform/gdi/gdi.h"
#include "platform/user/paint.h"
#include "tools/basemap/base_map_builder.h"

namespace {

constexpr float kStreetScale = 5.0f;
constexpr float kTownScale = 40.0f;
constexpr float kRegionScale = 300.0f;
constexpr int32_t kPanPixels = 40;

std::string MapPath() {
  if (const char* path = std::getenv("RENDER_BENCH_MAP")) return path;
  const std::string folder = std::string(RENDER_BENCH_CACHE_DIR) + "/render_bench_town";
  const std::string list = folder + "/maps/" + basemap::kMapName + ".lvl";
  if (std::filesystem::exists(list)) return list;
  basemap::TownParameters parameters;
  parameters.columns = 120;
  parameters.rows = 120;
  parameters.spacing = 0.002;
  parameters.origin_x = 11.5;
  parameters.origin_y = 49.9;
  parameters.levels = 3;
  basemap::BaseMapResult result;
  std::string error;
  if (!basemap::BuildBaseMap(basemap::TownModel(parameters), folder, result, &error)) {
    std::fprintf(stderr, "render_bench: cannot build the town: %s\n", error.c_str());
    std::exit(1);
  }
  return result.level_list;
}

LevelEngine& Engine() {
  static const LevelEnginePtr engine = [] {
    LevelEnginePtr made = CreateLevelEngine(16384);
    const std::string path = MapPath();
    if (!made || !made->Open(path) || !made->HasMaps()) {
      std::fprintf(stderr, "render_bench: cannot open %s\n", path.c_str());
      std::exit(1);
    }
    return made;
  }();
  return *engine;
}

// A window-sized colour bitmap in a memory DC, a projection over the map's centre and the canvas's paint options.
class View {
 public:
  View(int32_t width, int32_t height, float scale, bool offscreen)
      : m_width(width), m_height(height), m_scale(scale), m_projection(Area()) {
    const IntRect area = Area();
    m_projection.SetScale(scale);
    m_projection.SetCentre(IntPoint{static_cast<int32_t>((int64_t{area.x1} + area.x2) / 2),
                                    static_cast<int32_t>((int64_t{area.y1} + area.y2) / 2)});
    m_projection.SetSize(width, height);
    HDC screen = GetDC(nullptr);
    m_picture = std::make_unique<OffscreenBitmap>(screen, width, height);
    ReleaseDC(nullptr, screen);
    m_dc = m_picture->dc;
    m_paint = CreatePaintOptions();
    m_paint->useOffscreenBitmap = offscreen ? 1 : 0;
    m_paint->roadNumbers = 1;
  }

  // One paint; its view change code.
  int32_t Paint(bool full) {
    DrawContext context(m_paint, m_dc, nullptr, RECT{0, 0, m_width, m_height}, &m_projection, full);
    if (!Engine().Draw(context, m_scale, nullptr)) return -1;
    return context.Change();
  }
  void MoveSideways(int32_t pixels) {
    m_projection.SetCentre(m_projection.ScreenToWorld(IntPoint{m_width / 2 + pixels, m_height / 2}));
  }

 private:
  static IntRect Area() { return NormalisedRect(Engine().GetBounds().ToMapUnits()); }

  int32_t m_width;
  int32_t m_height;
  float m_scale;
  SphereProjection m_projection;
  std::unique_ptr<OffscreenBitmap> m_picture;
  HDC m_dc = nullptr;
  PaintOptionsPtr m_paint;
};

void FullRedraw(benchmark::State& state, int32_t width, int32_t height, float scale) {
  View view(width, height, scale, false);
  for (auto _ : state) {
    if (view.Paint(true) < 0) {
      state.SkipWithError("the drawing did not finish");
      return;
    }
  }
}

void BM_FullStreet1024x768(benchmark::State& state) { FullRedraw(state, 1024, 768, kStreetScale); }
void BM_FullTown1024x768(benchmark::State& state) { FullRedraw(state, 1024, 768, kTownScale); }
void BM_FullRegion1024x768(benchmark::State& state) { FullRedraw(state, 1024, 768, kRegionScale); }
void BM_FullStreet240x320(benchmark::State& state) { FullRedraw(state, 240, 320, kStreetScale); }

void BM_PanStreet1024x768(benchmark::State& state) {
  View view(1024, 768, kStreetScale, true);
  view.Paint(true);
  int32_t direction = 1;
  for (auto _ : state) {
    // Back and forth, so the view stays over the map.
    view.MoveSideways(direction * kPanPixels);
    direction = -direction;
    if (view.Paint(false) != kViewMovedStraight) {
      state.SkipWithError("the pan was not drawn as a straight move");
      return;
    }
  }
}

BENCHMARK(BM_FullStreet1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTown1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRegion1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStreet1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullStreet240x320)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("BM_FullStreet1024x768", "time relative to a full 1024 x 768 street-scale redraw");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
