// The navigation screen's moving map on the extract's device (osm2base, then mkdevice with the position file on),
// with the route from the A 70's start to Bindlach's Hauptstraße 12 calculated by the server's routing module:
//   MovingMapFrame/map_window  a whole paint of the navigation-mode map window (240 x 320, 0.5 km across, heading-up
//                              on the route) with the route, the flag and the marker; its peer
//   MovingMapFrame/bare_canvas the same view by an engine canvas without the map window's receivers;
//   MovingMapFrame/pair        the two alternated with the map window's frame without route and flag, for what the
//                              map window and its route overlay add;
//   VehicleStep                SetPosition and RedrawVehicle for a fix 5 m on, the map not recentred;
//   RouteOverlay               DrawRoute alone at 1, 10, 100 and 3000 metres a pixel on 240 x 320 and 480 x 640:
//                              kept:0 the first paint of the route there (fresh segments, their geometry loaded),
//                              kept:1 a later paint (the segments as the map window keeps them); geometry loads per
//                              paint as counters;
//   DispatchPerFix             the page's position receiver for one fix on a thread of its own, as the GPS dispatch
//                              thread runs it: speed texts, marker, position file, street-name lookup (process CPU
//                              time; the UI thread's redraw between fixes is not counted).
// The device and its base map are made once and kept in the build folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/mapviews/moving_map_scene.h"
#include "display/window_base.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_window.h"
#include "handheld/mapviews/nav_screen_page.h"
#include "handheld/mapviews/route_marks.h"
#include "handheld/positioning/gps_component.h"
#include "handheld/storage/archive_access.h"
#include "handheld/toolkit/page_window.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace moving_map_bench {

namespace {

namespace fs = std::filesystem;

// The demonstration drive's start and destination (Hauptstraße 12, Bindlach).
constexpr GeoPoint kDriveStart{11.49720f, 50.02630f};
constexpr GeoPoint kDriveDestination{11.60331f, 49.97182f};
// Where the vehicle is shown: the route's piece nearest to the village streets of the full-redraw scene.
constexpr GeoPoint kVehicleNear{11.6030f, 49.9800f};
// Walking pace keeps the automatic zoom at 0.5 km across (the first speed range).
constexpr int16_t kSpeedKmh = 15;
constexpr double kMetresPerDegree = 111320.0;
constexpr double kDegreesToRadians = 0.017453292519943295;

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "moving_map_bench: %s\n", text.c_str());
  std::exit(1);
}

void Run(const std::string& command) {
  if (std::system((command + " > /dev/null").c_str()) != 0) Die("failed: " + command);
}

// The extract's device, made once: its base map is the one the other cases draw.
std::string DeviceRoot() {
  const std::string base = ConvertedBaseMap("north-bayreuth", REAL_EXTRACT);
  const fs::path device = fs::path(MOVING_MAP_BENCH_CACHE_DIR) / "device";
  if (!fs::exists(device / "Travonix" / "NavServer.ini")) {
    fs::remove_all(device);
    Run(std::string(MKDEVICE_COMMAND) + " --out \"" + device.string() + "\" --dataset \"NorthBayreuth=" + base +
        "\" --auto-log 0 --guidance \"" + GUIDANCE_CONFIG + "\" --tx Position:WriteInFile=1");
  }
  return device.string();
}

// A point `metres` from `p` towards `heading` (degrees, 0 north, clockwise).
GeoPoint Ahead(GeoPoint p, double heading, double metres) {
  const double radians = heading * kDegreesToRadians;
  return GeoPoint{static_cast<float>(p.x + metres * std::sin(radians) /
                                               (kMetresPerDegree * std::cos(p.y * kDegreesToRadians))),
                  static_cast<float>(p.y + metres * std::cos(radians) / kMetresPerDegree)};
}

double Metres(GeoPoint a, GeoPoint b) {
  const double dx = (double(b.x) - a.x) * kMetresPerDegree * std::cos(a.y * kDegreesToRadians);
  const double dy = (double(b.y) - a.y) * kMetresPerDegree;
  return std::hypot(dx, dy);
}

double Heading(GeoPoint a, GeoPoint b) {
  const double dx = (double(b.x) - a.x) * std::cos(a.y * kDegreesToRadians);
  const double dy = double(b.y) - a.y;
  const double degrees = std::atan2(dx, dy) / kDegreesToRadians;
  return degrees < 0.0 ? degrees + 360.0 : degrees;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A canvas of its own for the route overlay's cases.
struct OverlayView {
  std::unique_ptr<WindowBase> parent;
  std::unique_ptr<EngineCanvas> canvas;
};

// The device's settings, held while a case runs: the device paths (the position file's among them) resolve
// through them.
struct DeviceSettings {
  explicit DeviceSettings(const std::string& device)
      : root("device_root", device), program("program_folder", device + "/Travonix") {}
  platform::ScopedSetting root;
  platform::ScopedSetting program;
};

struct NavigationScene {
  std::string device;
  LevelEnginePtr engine;
  Onboard::IOnboardServerPtr server;
  RouteResult route;
  GeoPoint flag;
  // The vehicle on a straight piece of the route: `behind` 10 m before `fix_a`, `fix_b` 5 m after it.
  GpsData behind, fix_a, fix_b;
  IgnoringMapWindowListener owner;
  std::unique_ptr<WindowBase> parent;
  std::unique_ptr<MapWindow> window;
  // The peer: the same view on a canvas of the same client size, nothing connected to it.
  std::unique_ptr<WindowBase> bare_parent;
  std::unique_ptr<EngineCanvas> bare;
  // The route overlay's canvases by width.
  std::map<int32_t, OverlayView> overlay_views;
  // The navigation screen for the per-fix case, made on first use.
  std::unique_ptr<CNMapPage> page;
};

NavigationScene& SceneStore() {
  static NavigationScene scene;
  return scene;
}

GpsData FixAt(GeoPoint point, double heading, int32_t element) {
  GpsData fix;
  fix.matched = point;
  fix.fix.longitude = point.x;
  fix.fix.latitude = point.y;
  fix.fix.hdop = 1.0f;
  fix.fix.speed = kSpeedKmh;
  fix.fix.speed_flag = 0;
  fix.speed = kSpeedKmh;
  fix.direction = static_cast<int16_t>(std::lround(heading) % 360);
  fix.on_street = 1;
  fix.segment_id = element;
  fix.segment_id_copy = element;
  return fix;
}

// The route's straight piece of at least 30 m whose middle lies nearest to kVehicleNear, among those 150 to 450 m
// from the flag (so that it is in the view ahead) when there are any.
void PlaceVehicle(NavigationScene& scene) {
  RouteCursorPtr cursor = RouteHolder::GetRoute(scene.route);
  double best = 1e30;
  GeoPoint start, end;
  int32_t element = -1;
  std::vector<GeoPoint> shape;
  for (; cursor && cursor->IsValid(); cursor->Next()) {
    const RouteItem item = cursor->Current();
    shape.clear();
    if (!cursor->GetLinkShape(item, shape)) continue;
    for (size_t i = 0; i + 1 < shape.size(); ++i) {
      if (Metres(shape[i], shape[i + 1]) < 30.0) continue;
      const GeoPoint middle{(shape[i].x + shape[i + 1].x) / 2, (shape[i].y + shape[i + 1].y) / 2};
      const double to_flag = Metres(middle, scene.flag);
      const double distance = Metres(middle, kVehicleNear) + (to_flag < 150.0 || to_flag > 450.0 ? 1e6 : 0.0);
      if (distance < best) {
        best = distance;
        start = shape[i];
        end = shape[i + 1];
        element = item.link_id;
      }
    }
  }
  if (element == -1) Die("the route has no straight piece of 30 m");
  const double heading = Heading(start, end);
  const GeoPoint a = Ahead(start, heading, 10.0);
  scene.behind = FixAt(start, heading, element);
  scene.fix_a = FixAt(a, heading, element);
  scene.fix_b = FixAt(Ahead(a, heading, 5.0), heading, element);
  std::printf("vehicle at %.5f,%.5f heading %.0f degrees on element %d\n", a.x, a.y, heading, element);
}

NavigationScene& TheNavigationScene() {
  NavigationScene& scene = SceneStore();
  if (scene.window) return scene;
  TheScene();  // the host's frame and the base map first
  scene.device = DeviceRoot();
  const DeviceSettings settings(scene.device);
  ResetFileLocationsForTesting();
  frame::IniCache::Instance().ResetForTesting();
  LoadIniCache(ScreenDescriptionFile());
  if (!server::ArchiveDllBinding::Load()) Die("no archive library");
  scene.engine = CreateLevelEngine(16384);
  scene.server = CreateIOnboardServer(RouteEnginePtr(scene.engine), CreateDatasetLocation(NavServerIniPath()));
  if (!scene.server || !scene.engine->HasMaps()) Die("no server on " + scene.device);
  HINSTANCE bundle = LoadLibraryW(u"LangEngCE.dll");
  if (bundle == nullptr) Die("the device has no language bundle (the vehicle and flag pictures)");
  SetResourceInstance(bundle);
  scene.route = scene.server->CalculateRouteBetween(scene.server->CreateRoutePointFromValues(kDriveStart, -1),
                                                    scene.server->CreateRoutePointFromValues(kDriveDestination, -1),
                                                    nullptr);
  if (scene.route.kind != RouteResultKind::kFound) Die("no route for the demonstration drive");
  std::printf("route: %.1f km\n", scene.route.length / 1000.0);
  scene.flag = scene.route.destination ? scene.route.destination->GetPosition() : kDriveDestination;
  PlaceVehicle(scene);

  scene.parent = std::make_unique<WindowBase>(DisplayFlavour::kHandheld);
  if (scene.parent->Create(0, WS_POPUP | WS_VISIBLE, RECT{0, 0, kWidth, kHeight}, nullptr, nullptr) == nullptr) {
    Die("no window for the map");
  }
  scene.window = CreateMapWindow(scene.server, &scene.owner, true, false);
  scene.window->SetEngine(scene.engine);
  scene.window->CreateCanvasObject();
  scene.window->Create(RECT{0, 0, kWidth, kHeight}, scene.parent->Handle());
  if (scene.window->GetWindow() == nullptr) Die("no map window");
  GeoPoint destination;
  scene.window->SetRoute(destination, {scene.route});
  scene.window->SetFlagPosition(scene.flag.x, scene.flag.y);
  scene.window->SetHeadingUp(true);
  Pump();
  // The fix behind sets the scale and the rotation and centres the map; the two fixes ahead stay in the look-ahead
  // rectangle.
  scene.window->SetPosition(scene.behind);
  scene.window->RedrawVehicle();
  Pump();

  EngineCanvas& canvas = *scene.window->Canvas();
  RECT client{};
  GetClientRect(canvas.GetWindow(), &client);
  scene.bare_parent = std::make_unique<WindowBase>(DisplayFlavour::kHandheld);
  scene.bare_parent->Create(0, WS_POPUP | WS_VISIBLE, client, nullptr, nullptr);
  scene.bare = std::make_unique<EngineCanvas>(DisplayFlavour::kHandheld);
  if (!scene.bare->Create(scene.bare_parent->Handle(), &client, WS_CHILD | WS_VISIBLE) ||
      !scene.bare->SetEngine(scene.engine)) {
    Die("no bare canvas");
  }
  scene.bare->ViewSettings() = canvas.ViewSettings();
  scene.bare->SetScale(canvas.GetScale());
  scene.bare->SetRotation(canvas.GetRotation());
  scene.bare->SetCentre(canvas.GetCentre());
  Pump();
  std::printf("moving map: %d x %d pixels, %.2f m a pixel, rotation %.0f degrees\n", static_cast<int>(client.right),
              static_cast<int>(client.bottom), canvas.GetScale(), canvas.GetRotation());
  // MOVING_MAP_BENCH_PNG=<file>: the map window's frame as <file>.navigation.png, its peer's as <file>.bare.png.
  if (const char* png = std::getenv("MOVING_MAP_BENCH_PNG")) {
    for (EngineCanvas* shown : {&canvas, scene.bare.get()}) {
      PaintAfresh(*shown);
      HDC dc = GetDC(shown->GetWindow());
      platform::SavePngOfDC(dc, std::string(png) + (shown == &canvas ? ".navigation.png" : ".bare.png"));
      ReleaseDC(shown->GetWindow(), dc);
    }
  }
  return scene;
}

void PaintFrames(benchmark::State& state, EngineCanvas& canvas) {
  NavigationScene& scene = TheNavigationScene();
  const DeviceSettings settings(scene.device);
  const int before = scene.window->Snapshot().route_geometry_loads;
  for (auto _ : state) PaintAfresh(canvas);
  state.counters["route_loads"] = scene.window->Snapshot().route_geometry_loads - before;
}

void BM_MovingMapFrame(benchmark::State& state) { PaintFrames(state, *TheNavigationScene().window->Canvas()); }
BENCHMARK(BM_MovingMapFrame)->Name("MovingMapFrame/map_window")->Unit(benchmark::kMillisecond);

void BM_MovingMapFrameBare(benchmark::State& state) { PaintFrames(state, *TheNavigationScene().bare); }
BENCHMARK(BM_MovingMapFrameBare)->Name("MovingMapFrame/bare_canvas")->Unit(benchmark::kMillisecond);

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The paints alternated, each timed apart: the map window's frame, the bare canvas's, and the map window's without
// the route and the flag (what is left of the overlay is the marker). The machine's load then weighs on all alike,
// and the differences stand out of the noise that separate runs leave. Timed per round of three paints (and the
// route handed back between them, untimed); the counters give each paint's CPU time, what the map window adds to
// the bare canvas and the route and flag's share of the map window's frame.
void BM_MovingMapFramePair(benchmark::State& state) {
  NavigationScene& scene = TheNavigationScene();
  const DeviceSettings settings(scene.device);
  MapWindow& map = *scene.window;
  EngineCanvas& window = *map.Canvas();
  double window_seconds = 0.0, bare_seconds = 0.0, bare_route_seconds = 0.0;
  for (auto _ : state) {
    double start = ThreadCpuSeconds();
    PaintAfresh(window);
    window_seconds += ThreadCpuSeconds() - start;
    start = ThreadCpuSeconds();
    PaintAfresh(*scene.bare);
    bare_seconds += ThreadCpuSeconds() - start;
    map.ClearRoute();
    map.SetFlagPosition(0.0f, 0.0f);
    start = ThreadCpuSeconds();
    PaintAfresh(window);
    bare_route_seconds += ThreadCpuSeconds() - start;
    GeoPoint destination;
    map.SetRoute(destination, {scene.route});
    map.SetFlagPosition(scene.flag.x, scene.flag.y);
    // The route's first paint loads the geometry of the pieces on the screen; the timed frame is a later one.
    PaintAfresh(window);
  }
  const double count = static_cast<double>(state.iterations());
  state.counters["map_window_ms"] = 1e3 * window_seconds / count;
  state.counters["bare_ms"] = 1e3 * bare_seconds / count;
  state.counters["no_route_ms"] = 1e3 * bare_route_seconds / count;
  state.counters["added_pct"] = 100.0 * (window_seconds - bare_seconds) / window_seconds;
  state.counters["route_flag_pct"] = 100.0 * (window_seconds - bare_route_seconds) / window_seconds;
}
BENCHMARK(BM_MovingMapFramePair)->Name("MovingMapFrame/pair")->Unit(benchmark::kMillisecond);

void BM_VehicleStep(benchmark::State& state) {
  NavigationScene& scene = TheNavigationScene();
  const DeviceSettings settings(scene.device);
  MapWindow& window = *scene.window;
  const GeoPoint centre = window.Canvas()->GetCentre();
  bool ahead = false;
  int64_t recentred = 0;
  for (auto _ : state) {
    ahead = !ahead;
    window.SetPosition(ahead ? scene.fix_b : scene.fix_a);
    window.RedrawVehicle();
    const GeoPoint now = window.Canvas()->GetCentre();
    if (!(now == centre)) ++recentred;
  }
  // The case times a step that keeps the map: a recentred step would repaint it whole.
  state.counters["recentred"] = static_cast<double>(recentred);
}
BENCHMARK(BM_VehicleStep)->Unit(benchmark::kMillisecond);

// A bare canvas of the given width and 4/3 of it in height.
OverlayView& OverlayCanvas(NavigationScene& scene, int32_t width) {
  OverlayView& view = scene.overlay_views[width];
  if (view.canvas) return view;
  const RECT rect{0, 0, width, width * 4 / 3};
  view.parent = std::make_unique<WindowBase>(DisplayFlavour::kHandheld);
  view.parent->Create(0, WS_POPUP | WS_VISIBLE, rect, nullptr, nullptr);
  view.canvas = std::make_unique<EngineCanvas>(DisplayFlavour::kHandheld);
  if (!view.canvas->Create(view.parent->Handle(), &rect, WS_CHILD | WS_VISIBLE) ||
      !view.canvas->SetEngine(scene.engine)) {
    Die("no canvas for the route overlay");
  }
  return view;
}

void BM_RouteOverlay(benchmark::State& state) {
  NavigationScene& scene = TheNavigationScene();
  const DeviceSettings settings(scene.device);
  const double metres_per_pixel = static_cast<double>(state.range(0));
  const bool first = state.range(2) == 0;
  EngineCanvas& canvas = *OverlayCanvas(scene, static_cast<int32_t>(state.range(1))).canvas;
  canvas.SetScale(metres_per_pixel);
  canvas.SetRotation(scene.window->Canvas()->GetRotation());
  canvas.SetCentre(scene.fix_a.matched);
  RouteGeometry fresh;
  if (!BuildRouteGeometry({RouteHolder::GetRoute(scene.route)}, scene.engine.Get(), fresh)) Die("no route geometry");
  RouteDrawView view;
  view.canvas = &canvas;
  view.engine = scene.engine.Get();
  view.route_width = scene.window->Settings().route_width;
  view.trim = true;
  view.vehicle = scene.fix_a.matched;
  HWND window = canvas.GetWindow();
  HDC dc = GetDC(window);
  HPEN pen = CreatePen(PS_SOLID, view.route_width, scene.window->Settings().day_route_colour);
  HGDIOBJ old = SelectObject(dc, pen);
  RouteGeometry kept = fresh;
  const int first_loads = DrawRoute(dc, view, kept);
  int64_t loads = 0;
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      RouteGeometry geometry = fresh;
      state.ResumeTiming();
      loads += DrawRoute(dc, view, geometry);
      state.PauseTiming();
      geometry = RouteGeometry();
      state.ResumeTiming();
    } else {
      loads += DrawRoute(dc, view, kept);
    }
  }
  SelectObject(dc, old);
  DeleteObject(pen);
  ReleaseDC(window, dc);
  state.counters["loads"] = static_cast<double>(loads) / static_cast<double>(state.iterations());
  state.counters["first_loads"] = first_loads;
  state.counters["segments"] = static_cast<double>(fresh.segments.size());
  // The canvas keeps its scale within what the map's area allows.
  state.counters["m_per_px_shown"] = canvas.GetScale();
}
BENCHMARK(BM_RouteOverlay)
    ->Name("RouteOverlay")
    ->ArgNames({"m_per_px", "width", "kept"})
    ->ArgsProduct({{1, 10, 100, 3000}, {240, 480}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A thread that runs one task at a time for the caller and waits for the next: the page's receiver runs off the
// UI thread, as the GPS dispatch thread runs it.
class DispatchThread {
 public:
  DispatchThread() : m_thread([this] { Loop(); }) {}
  ~DispatchThread() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  void Run(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    m_task = std::move(task);
    m_wake.notify_all();
    m_done.wait(lock, [this] { return !m_task; });
  }

 private:
  void Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stop || m_task; });
      if (m_stop) return;
      m_task();
      m_task = nullptr;
      m_done.notify_all();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::function<void()> m_task;
  bool m_stop = false;
  std::thread m_thread;
};

void BM_DispatchPerFix(benchmark::State& state) {
  NavigationScene& scene = TheNavigationScene();
  const DeviceSettings settings(scene.device);
  if (!scene.page) {
    scene.page = std::make_unique<CNMapPage>(nullptr, scene.server, scene.engine);
    scene.page->ShowRoute(scene.route);
    ShowPage(*scene.page, true);
    Pump();
    if (!scene.page->Map().HasRoute()) Die("the page shows no route");
  }
  CNMapPage* page = scene.page.get();
  const fs::path position_file = fs::path(scene.device) / "My Documents" / "TXPosition.txt";
  DispatchThread dispatch;
  bool ahead = false;
  // The process's time counts the server's own receiver threads too; the dispatching thread's alone is a counter.
  double thread_seconds = 0.0;
  for (auto _ : state) {
    ahead = !ahead;
    const GpsData& fix = ahead ? scene.fix_b : scene.fix_a;
    dispatch.Run([&] {
      const double start = ThreadCpuSeconds();
      page->OnPositionUpdate(&fix);
      thread_seconds += ThreadCpuSeconds() - start;
    });
    // The UI thread redraws the vehicle between fixes: not the dispatch thread's time.
    state.PauseTiming();
    Pump();
    state.ResumeTiming();
  }
  if (!fs::exists(position_file)) Die("no position file at " + position_file.string());
  if (page->CurrentStreet().empty()) Die("the page found no street name");
  state.counters["thread_ms"] = 1e3 * thread_seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DispatchPerFix)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

void ReleaseNavigationScene() {
  NavigationScene& scene = SceneStore();
  // Windows first, while the host and the toolkit's registries still live; the page before the map window it
  // shares the engine with, the server before its engine.
  scene.page.reset();
  scene.overlay_views.clear();
  scene.bare.reset();
  scene.bare_parent.reset();
  scene.window.reset();
  scene.parent.reset();
  Pump();
  scene.route = RouteResult();
  scene.server = Onboard::IOnboardServerPtr();
  scene.engine = LevelEnginePtr();
}

}  // namespace moving_map_bench
