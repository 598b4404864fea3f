// Drawing speed of the level engine and renderer: full redraws of a 1024 x 768 view at street (5 m per pixel), town
// (40) and region (300) scale, a straight pan of 40 pixels at street scale that draws only the exposed strip from
// the kept offscreen bitmap (back and forth, and in runs of twelve one way), and a full 240 x 320 handheld frame at
// street scale. Reported in ms per frame, then
// every case relative to the full street-scale redraw (the pan's figure is the pan/full ratio).
//
// The map: RENDER_BENCH_MAP names a level list; without it a synthetic town of 120 x 120 junctions with three levels
// is built once into the build folder. Besides, the real base map (osm2base of the shared extract, built once into
// the build folder) is drawn in full street, town and region views and panned at street scale as above (its pan
// reported against its own full street redraw), and a peer draws the same objects in the same run with cairo: each view's objects are collected once from the renderer itself (every object it draws passes its
// listener), then the peer projects and draws them per frame, lines and areas without text and without
// antialiasing. A second table gives each real view's time over the peer's (the goal for the street view: 2).
// Run: build with -DTRAVONIX_BENCH=ON, then bin/render_bench (optimised build for meaningful figures). With
// RENDER_BENCH_PNG naming a folder, the first frame of every full redraw is saved there as <case>.png, so two
// builds can be checked for drawing the same pixels.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "bench/ratio_reporter.h"
#include "display/drawing_context.h"
#include "display/level_engine.h"
#include "display/map_projection.h"
#include "display/map_renderer.h"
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

// The real base map's level list, built on first use; empty when the extract is missing.
std::string RealMapPath() {
  if (!std::filesystem::exists(REAL_EXTRACT)) return {};
  const std::filesystem::path folder = std::filesystem::path(RENDER_BENCH_CACHE_DIR) / "north-bayreuth";
  const std::filesystem::path list = folder / "maps" / (std::string(basemap::kMapName) + ".lvl");
  if (std::filesystem::exists(list)) return list.string();
  const std::filesystem::path building = folder.string() + ".building";
  std::filesystem::remove_all(building);
  const std::string command = std::string(OSM2BASE_COMMAND) + " \"" + REAL_EXTRACT + "\" --network no --out \"" +
                              building.string() + "\" > /dev/null";
  std::printf("building %s\n", folder.string().c_str());
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "render_bench: failed: %s\n", command.c_str());
    std::exit(1);
  }
  std::filesystem::rename(building, folder);
  return list.string();
}

// One engine per map, opened on first use; null for the real map when the extract is missing.
LevelEngine* EngineOf(bool real) {
  static std::map<bool, LevelEnginePtr> engines;
  auto found = engines.find(real);
  if (found != engines.end()) return found->second.Get();
  const std::string path = real ? RealMapPath() : MapPath();
  LevelEnginePtr made;
  if (!path.empty()) {
    made = CreateLevelEngine(16384);
    if (!made || !made->Open(path) || !made->HasMaps()) {
      std::fprintf(stderr, "render_bench: cannot open %s\n", path.c_str());
      std::exit(1);
    }
  }
  return engines.emplace(real, std::move(made)).first->second.Get();
}

LevelEngine& Engine() { return *EngineOf(false); }

// A window-sized colour bitmap in a memory DC, a projection over the map's centre and the canvas's paint options.
class View {
 public:
  View(int32_t width, int32_t height, float scale, bool offscreen, LevelEngine& engine = Engine())
      : m_engine(engine), m_width(width), m_height(height), m_scale(scale), m_projection(Area(engine)) {
    const IntRect area = Area(engine);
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
  int32_t Paint(bool full, EngineListener* listener = nullptr) {
    DrawContext context(m_paint, m_dc, nullptr, RECT{0, 0, m_width, m_height}, &m_projection, full);
    if (!m_engine.Draw(context, m_scale, listener)) return -1;
    return context.Change();
  }
  const MapProjection& Projection() const { return m_projection; }
  // Saves the picture when RENDER_BENCH_PNG names a folder.
  void Save(const char* name) const {
    const char* folder = std::getenv("RENDER_BENCH_PNG");
    if (folder == nullptr) return;
    const std::string path = std::string(folder) + "/" + name + ".png";
    if (!platform::SavePngOfDC(m_dc, path)) std::fprintf(stderr, "render_bench: cannot write %s\n", path.c_str());
  }
  void MoveSideways(int32_t pixels) {
    m_projection.SetCentre(m_projection.ScreenToWorld(IntPoint{m_width / 2 + pixels, m_height / 2}));
  }

 private:
  static IntRect Area(LevelEngine& engine) { return NormalisedRect(engine.GetBounds().ToMapUnits()); }

  LevelEngine& m_engine;
  int32_t m_width;
  int32_t m_height;
  float m_scale;
  SphereProjection m_projection;
  std::unique_ptr<OffscreenBitmap> m_picture;
  HDC m_dc = nullptr;
  PaintOptionsPtr m_paint;
};

void FullRedraw(benchmark::State& state, const char* name, int32_t width, int32_t height, float scale) {
  View view(width, height, scale, false);
  if (view.Paint(true) >= 0) view.Save(name);
  for (auto _ : state) {
    if (view.Paint(true) < 0) {
      state.SkipWithError("the drawing did not finish");
      return;
    }
  }
}

void BM_FullStreet1024x768(benchmark::State& state) {
  FullRedraw(state, "FullStreet1024x768", 1024, 768, kStreetScale);
}
void BM_FullTown1024x768(benchmark::State& state) {
  FullRedraw(state, "FullTown1024x768", 1024, 768, kTownScale);
}
void BM_FullRegion1024x768(benchmark::State& state) {
  FullRedraw(state, "FullRegion1024x768", 1024, 768, kRegionScale);
}
void BM_FullStreet240x320(benchmark::State& state) {
  FullRedraw(state, "FullStreet240x320", 240, 320, kStreetScale);
}

// The straight pan back and forth in `view` (its first full paint made here).
void PanBackAndForth(benchmark::State& state, View& view) {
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

void BM_PanStreet1024x768(benchmark::State& state) {
  View view(1024, 768, kStreetScale, true);
  PanBackAndForth(state, view);
}

// Runs of twelve pans one way, then twelve back: the picture's origin crosses the offscreen bitmap's margin, so
// every few pans the kept picture is shifted once (the back-and-forth pan above never needs to).
void BM_PanRunStreet1024x768(benchmark::State& state) {
  constexpr int32_t kRun = 12;
  View view(1024, 768, kStreetScale, true);
  view.Paint(true);
  int32_t step = 0;
  for (auto _ : state) {
    view.MoveSideways(step % (2 * kRun) < kRun ? kPanPixels : -kPanPixels);
    ++step;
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
BENCHMARK(BM_PanRunStreet1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullStreet240x320)->Unit(benchmark::kMillisecond);


// ---- the real base map against cairo ----

struct PeerObject {
  enum class Kind { kPoint, kLine, kArea } kind;
  uint32_t type;
  std::vector<IntPoint> points;  // map units
};

// Every object the renderer draws, as its listener sees it.
class ObjectCollector : public EngineListener {
 public:
  explicit ObjectCollector(std::vector<PeerObject>& objects) : m_objects(objects) {}
  uint32_t BeginDraw(DrawContext&) override { return kWantPasses; }
  uint32_t BeginPass(DrawContext&, uint32_t, uint32_t* source_id) override {
    *source_id = 0;
    return kFilterObjects;
  }
  uint32_t FilterObject(DrawContext&, const MapObjectHandlePtr& handle) override {
    if (!handle || !handle->Object()) return 0;
    const MapObject& object = *handle->Object();
    const char letter = object.TypeLetter();
    const PeerObject::Kind kind = object.PointCount() < 2 ? PeerObject::Kind::kPoint
                                  : letter == 'y' || letter == 'z' ? PeerObject::Kind::kArea
                                                                   : PeerObject::Kind::kLine;
    m_objects.push_back(PeerObject{kind, object.TypeCode(), object.Shape()});
    return 0;
  }

 private:
  std::vector<PeerObject>& m_objects;
};

// The peer: a cairo image surface of the view's size; projects and draws the collected objects per frame.
class CairoPeer {
 public:
  CairoPeer(int32_t width, int32_t height, const MapProjection& projection, std::vector<PeerObject> objects)
      : m_projection(projection), m_objects(std::move(objects)) {
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    m_cairo = cairo_create(m_surface);
    cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_join(m_cairo, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(m_cairo, CAIRO_LINE_CAP_ROUND);
  }
  ~CairoPeer() {
    cairo_destroy(m_cairo);
    cairo_surface_destroy(m_surface);
  }
  CairoPeer(const CairoPeer&) = delete;
  CairoPeer& operator=(const CairoPeer&) = delete;

  size_t ObjectCount() const { return m_objects.size(); }

  void Draw() {
    cairo_set_source_rgb(m_cairo, 1, 1, 1);
    cairo_paint(m_cairo);
    for (const PeerObject& object : m_objects) {
      // A colour and width per type, as a style would give them.
      const uint32_t hash = object.type * 2654435761u;
      cairo_set_source_rgb(m_cairo, (hash >> 24 & 0xFF) / 255.0, (hash >> 16 & 0xFF) / 255.0,
                           (hash >> 8 & 0xFF) / 255.0);
      if (object.kind == PeerObject::Kind::kPoint) {
        const IntPoint p = m_projection.WorldToScreen(object.points[0]);
        cairo_rectangle(m_cairo, p.x - 2, p.y - 2, 4, 4);
        cairo_fill(m_cairo);
        continue;
      }
      for (size_t i = 0; i < object.points.size(); ++i) {
        const IntPoint p = m_projection.WorldToScreen(object.points[i]);
        if (i == 0) {
          cairo_move_to(m_cairo, p.x, p.y);
        } else {
          cairo_line_to(m_cairo, p.x, p.y);
        }
      }
      if (object.kind == PeerObject::Kind::kArea) {
        cairo_close_path(m_cairo);
        cairo_fill(m_cairo);
      } else {
        cairo_set_line_width(m_cairo, 1 + hash % 5);
        cairo_stroke(m_cairo);
      }
    }
    cairo_surface_flush(m_surface);
  }

 private:
  const MapProjection& m_projection;
  std::vector<PeerObject> m_objects;
  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cairo = nullptr;
};

void RealRedraw(benchmark::State& state, const char* name, float scale) {
  LevelEngine* engine = EngineOf(true);
  if (engine == nullptr) {
    state.SkipWithError("the real base map is missing");
    return;
  }
  View view(1024, 768, scale, false, *engine);
  if (view.Paint(true) >= 0) view.Save(name);
  for (auto _ : state) {
    if (view.Paint(true) < 0) {
      state.SkipWithError("the drawing did not finish");
      return;
    }
  }
}

void CairoRedraw(benchmark::State& state, float scale) {
  LevelEngine* engine = EngineOf(true);
  if (engine == nullptr) {
    state.SkipWithError("the real base map is missing");
    return;
  }
  View view(1024, 768, scale, false, *engine);
  std::vector<PeerObject> objects;
  ObjectCollector collector(objects);
  if (view.Paint(true, &collector) < 0) {
    state.SkipWithError("the drawing did not finish");
    return;
  }
  CairoPeer peer(1024, 768, view.Projection(), std::move(objects));
  for (auto _ : state) peer.Draw();
  state.counters["objects"] = static_cast<double>(peer.ObjectCount());
}

// The pan back and forth over the real map, against its full street redraw (the real map's large areas and long
// roads reach across the exposed strip far more than the synthetic town's).
void BM_PanRealStreet1024x768(benchmark::State& state) {
  LevelEngine* engine = EngineOf(true);
  if (engine == nullptr) {
    state.SkipWithError("the real base map is missing");
    return;
  }
  View view(1024, 768, kStreetScale, true, *engine);
  PanBackAndForth(state, view);
}

void BM_RealStreet1024x768(benchmark::State& state) { RealRedraw(state, "RealStreet1024x768", kStreetScale); }
void BM_RealTown1024x768(benchmark::State& state) { RealRedraw(state, "RealTown1024x768", kTownScale); }
void BM_RealRegion1024x768(benchmark::State& state) { RealRedraw(state, "RealRegion1024x768", kRegionScale); }
void BM_CairoRealStreet1024x768(benchmark::State& state) { CairoRedraw(state, kStreetScale); }
void BM_CairoRealTown1024x768(benchmark::State& state) { CairoRedraw(state, kTownScale); }
void BM_CairoRealRegion1024x768(benchmark::State& state) { CairoRedraw(state, kRegionScale); }

BENCHMARK(BM_RealStreet1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanRealStreet1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoRealStreet1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTown1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoRealTown1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealRegion1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoRealRegion1024x768)->Unit(benchmark::kMillisecond);

// The ratio table against the street redraw, then each real view against cairo drawing the same objects.
class RenderReporter : public RatioReporter {
 public:
  RenderReporter()
      : RatioReporter("BM_FullStreet1024x768", "time relative to a full 1024 x 768 street-scale redraw") {}
  void Finalize() override {
    RatioReporter::Finalize();
    const std::map<std::string, double>& times = Times();
    std::printf("\nreal base map, 1024 x 768: our time over cairo's for the same objects (CPU time%s)\n",
                TimesKind());
    std::printf("  %-8s %10s %10s %8s %6s\n", "view", "ours ms", "cairo ms", "ratio", "goal");
    for (const auto& [view, goal] : {std::pair{"Street", "2"}, {"Town", "-"}, {"Region", "-"}}) {
      const auto ours = times.find(std::string("BM_Real") + view + "1024x768");
      const auto peer = times.find(std::string("BM_CairoReal") + view + "1024x768");
      if (ours == times.end() || peer == times.end() || peer->second <= 0) continue;
      std::printf("  %-8s %10.2f %10.2f %8.2f %6s\n", view, ours->second, peer->second, ours->second / peer->second,
                  goal);
    }
    const auto full = times.find("BM_RealStreet1024x768");
    const auto pan = times.find("BM_PanRealStreet1024x768");
    if (full != times.end() && pan != times.end() && pan->second > 0) {
      std::printf("\nreal base map, 1024 x 768 street view: the full redraw over the 40-pixel pan %.2f (goal 10)\n",
                  full->second / pan->second);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RenderReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
