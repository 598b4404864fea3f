// The moving map's benchmarks: every case beside a full redraw of the same street-scale view by the bare engine
// canvas, reported as CPU time per operation and as a ratio to that redraw; the navigation-mode map window's cases
// also against the bare canvas painting its own view. Run: build with -DTRAVONIX_BENCH=ON
// (optimised for meaningful figures), then bin/moving_map_bench. MOVING_MAP_BENCH_MAP names a level list to draw;
// without it the shared extract is converted once by osm2base into the build folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/mapviews/moving_map_scene.h"
#include "bench/ratio_reporter.h"
#include "platform/gdi/gdi.h"
#include "platform/host/host.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace moving_map_bench {

namespace {

std::string MapPath() {
  if (const char* path = std::getenv("MOVING_MAP_BENCH_MAP")) return path;
  return (std::filesystem::path(ConvertedBaseMap("north-bayreuth", REAL_EXTRACT)) / "maps" / "basemap.lvl").string();
}

const WCHAR* FrameClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MovingMapBench";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"MovingMapBench";
}

}  // namespace

std::string ConvertedBaseMap(const std::string& name, const std::string& source) {
  const std::filesystem::path folder = std::filesystem::path(MOVING_MAP_BENCH_CACHE_DIR) / name;
  if (std::filesystem::exists(folder / "maps" / "basemap.lvl")) return folder.string();
  if (!std::filesystem::exists(source)) {
    std::fprintf(stderr, "moving_map_bench: no map: set MOVING_MAP_BENCH_MAP or provide %s\n", source.c_str());
    std::exit(1);
  }
  const std::filesystem::path building = folder.string() + ".building";
  std::filesystem::remove_all(building);
  const std::string command =
      std::string(OSM2BASE_COMMAND) + " \"" + source + "\" --out \"" + building.string() + "\" > /dev/null";
  std::printf("converting %s with osm2base\n", source.c_str());
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "moving_map_bench: failed: %s\n", command.c_str());
    std::exit(1);
  }
  std::filesystem::rename(building, folder);
  return folder.string();
}

Scene& TheScene() {
  static Scene scene;
  if (scene.canvas != nullptr) return scene;
  const std::string path = MapPath();
  scene.engine = CreateLevelEngine(16384, DisplayFlavour::kHandheld);
  if (!scene.engine || !scene.engine->Open(path) || !scene.engine->HasMaps()) {
    std::fprintf(stderr, "moving_map_bench: cannot open %s\n", path.c_str());
    std::exit(1);
  }
  scene.frame = CreateWindowExW(0, FrameClass(), u"map", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                nullptr, nullptr, nullptr);
  static std::unique_ptr<EngineCanvas> canvas = std::make_unique<EngineCanvas>(DisplayFlavour::kHandheld);
  const RECT rect{0, 0, kWidth, kHeight};
  if (!canvas->Create(scene.frame, &rect, WS_CHILD | WS_VISIBLE) || !canvas->SetEngine(scene.engine)) {
    std::fprintf(stderr, "moving_map_bench: cannot make the canvas\n");
    std::exit(1);
  }
  canvas->ShowEngineArea();
  // Street scale, 500 m across the window, over the village streets north of Bindlach (a through road, a dozen
  // named streets): the extract's own centre lies in fields. A map without that point is drawn around its centre.
  const DegreeRect bounds = scene.engine->GetBounds();
  GeoPoint centre{11.6030f, 49.9800f};
  if (centre.x < bounds.x1 || centre.x > bounds.x2 || centre.y < bounds.y1 || centre.y > bounds.y2) {
    centre = GeoPoint{(bounds.x1 + bounds.x2) / 2, (bounds.y1 + bounds.y2) / 2};
  }
  canvas->SetCentre(centre);
  canvas->SetScale(500.0 / kWidth);
  scene.canvas = canvas.get();
  FullRedraw(scene);
  // MOVING_MAP_BENCH_PNG names a file for the drawn view, to see what the figures are of.
  if (const char* png = std::getenv("MOVING_MAP_BENCH_PNG")) {
    HDC dc = GetDC(canvas->GetWindow());
    if (!platform::SavePngOfDC(dc, png)) std::fprintf(stderr, "moving_map_bench: cannot write %s\n", png);
    ReleaseDC(canvas->GetWindow(), dc);
  }
  return scene;
}

void PaintAfresh(EngineCanvas& canvas) {
  // No previous view: the paint keeps nothing and draws every object again.
  canvas.GetPaintOptions()->cache.viewRect = RECT{};
  HWND window = canvas.GetWindow();
  HDC dc = GetDC(window);
  canvas.Paint(dc);
  ReleaseDC(window, dc);
}

void FullRedraw(Scene& scene) { PaintAfresh(*scene.canvas); }

namespace {

void BM_FullRedraw(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) FullRedraw(scene);
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

// The ratio table to the street-scale redraw, then the cases whose peer is another run than that redraw.
class MovingMapReporter : public RatioReporter {
 public:
  MovingMapReporter() : RatioReporter("BM_FullRedraw", "Relative to a full street-scale redraw of 240 x 320") {}

  void Finalize() override {
    RatioReporter::Finalize();
    const std::map<std::string, double>& times = Times();
    const auto time_of = [&times](const std::string& name) {
      const auto found = times.find(name);
      return found == times.end() ? 0.0 : found->second;
    };
    const double frame = time_of("MovingMapFrame/map_window");
    const double bare = time_of("MovingMapFrame/bare_canvas");
    if (frame > 0 && bare > 0) {
      std::printf("\nThe navigation-mode map window against the bare canvas on its view (CPU time%s):\n", TimesKind());
      std::printf("  %-45s %10.2f\n", "MovingMapFrame/map_window over bare_canvas", frame / bare);
      std::printf("  %-45s %9.1f %%\n", "what the map window adds, of its frame", 100.0 * (frame - bare) / frame);
      const double step = time_of("BM_VehicleStep");
      if (step > 0) std::printf("  %-45s %10.3f\n", "BM_VehicleStep over bare_canvas", step / bare);
    }
    const double fix = time_of("BM_DispatchPerFix/process_time");
    if (fix > 0) {
      // Fixes come once a second; the times are in milliseconds, the unit of every case here.
      std::printf("  %-45s %9.3f %%\n", "BM_DispatchPerFix, share of a second", 100.0 * fix / 1e3);
    }
  }
};

}  // namespace moving_map_bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  platform::SetSetting("host", "headless");
  platform::StartHost();
  moving_map_bench::MovingMapReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  moving_map_bench::ReleaseNavigationScene();
  benchmark::Shutdown();
  platform::StopHost();
  return 0;
}
