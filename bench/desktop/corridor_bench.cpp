// The route corridor's paint into a 1024 x 768 memory DC for a synthetic route of 10,000 shape points and 20 route
// points, at three zooms (the whole route, a town, a street), against its peer: the route polyline alone with the
// same pen. Reports the CPU time per paint and the ellipses each paint unites.
// Goals: every paint under 100 ms; the corridor within 10x the polyline at the whole-route zoom.
#include <cmath>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/route_corridor.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/mfc/afx_app.h"

namespace dr = desktop_resources;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kShapePoints = 10000;
constexpr int kRoutePoints = 20;
constexpr int kItemPoints = 50;

// Degrees to pixels, `scale` pixels per degree, centred on (cx, cy).
class PlainProjection : public CoordinateConverter {
 public:
  PlainProjection(double cx, double cy, double scale)
      : m_x0(cx - kWidth / 2.0 / scale), m_y0(cy + kHeight / 2.0 / scale), m_scale(scale) {}
  POINT MapToScreen(GeoPoint p) const override {
    return POINT{static_cast<LONG>(std::lround((p.x - m_x0) * m_scale)),
                 static_cast<LONG>(std::lround((m_y0 - p.y) * m_scale))};
  }
  GeoPoint ScreenToMap(POINT s) const override {
    return GeoPoint{static_cast<float>(m_x0 + s.x / m_scale), static_cast<float>(m_y0 - s.y / m_scale)};
  }

 private:
  double m_x0, m_y0, m_scale;
};

// A winding route from west to east over 0.6 by about 0.2 degrees, cut into legs at the route points.
struct SyntheticRoute {
  std::vector<GeoPoint> shape;
  std::vector<RoutePoint> points;
  std::vector<RouteCorridor::LegShape> legs;

  SyntheticRoute() {
    for (int i = 0; i < kShapePoints; ++i) {
      const double t = static_cast<double>(i) / (kShapePoints - 1);
      shape.push_back(GeoPoint{static_cast<float>(11.0 + 0.6 * t),
                               static_cast<float>(49.9 + 0.1 * std::sin(t * 12.0) + 0.002 * std::sin(t * 900.0))});
    }
    const int per_leg = (kShapePoints - 1) / (kRoutePoints - 1);
    for (int p = 0; p < kRoutePoints; ++p) {
      const GeoPoint at = shape[static_cast<size_t>(std::min(p * per_leg, kShapePoints - 1))];
      RoutePoint point;
      point.longitude = at.x;
      point.latitude = at.y;
      point.radius_km = 3 + p % 5;
      points.push_back(point);
    }
    for (int leg = 0; leg + 1 < kRoutePoints; ++leg) {
      const int first = leg * per_leg;
      const int last = leg + 2 == kRoutePoints ? kShapePoints - 1 : (leg + 1) * per_leg;
      RouteCorridor::LegShape items;
      for (int start = first; start < last; start += kItemPoints) {
        const int end = std::min(last, start + kItemPoints);
        RouteCorridor::LegItem item;
        item.start = shape[static_cast<size_t>(start)];
        item.shape.assign(shape.begin() + start, shape.begin() + end + 1);
        items.push_back(std::move(item));
      }
      legs.push_back(std::move(items));
    }
  }
};

const SyntheticRoute& Route() {
  static const SyntheticRoute route;
  return route;
}

// The three zooms: the whole route, a town (about 5 km across), a street (about 500 m across), the last two on the
// route's middle.
PlainProjection Zoom(int64_t which) {
  const GeoPoint middle = Route().shape[kShapePoints / 2];
  switch (which) {
    case 0: return PlainProjection(11.3, 49.9, kWidth / 0.7);
    case 1: return PlainProjection(middle.x, middle.y, kWidth / 0.07);
    default: return PlainProjection(middle.x, middle.y, kWidth / 0.007);
  }
}

class MemoryCanvas {
 public:
  MemoryCanvas() {
    std::vector<uint32_t> white(static_cast<size_t>(kWidth) * kHeight, 0xFFFFFF);
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = platform::CreateBitmapFromPixels(kWidth, kHeight, white.data());
    m_old = SelectObject(m_dc, m_bitmap);
  }
  ~MemoryCanvas() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  HDC Dc() const { return m_dc; }

 private:
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
};

void RegisterResources() {
  static const bool done = [] {
    dr::ResourceCatalog catalog;
    dr::AddShellResources(catalog);
    dr::AddMapViewResources(catalog);
    dr::RegisterAsProgramResources(catalog, dr::Language::kGerman);
    return true;
  }();
  (void)done;
}

void BM_Corridor(benchmark::State& state) {
  RegisterResources();
  CWinApp app("corridor_bench");
  MemoryCanvas canvas;
  const PlainProjection projection = Zoom(state.range(0));
  std::vector<RoutePoint> points = Route().points;
  std::vector<RoutePoint*> pointers;
  for (RoutePoint& point : points) pointers.push_back(&point);
  RouteCorridor corridor;
  corridor.AdoptRoute(pointers, Route().legs, 2);
  const RECT view{0, 0, kWidth, kHeight};
  for (auto _ : state) corridor.Draw(canvas.Dc(), projection, view);
  state.counters["ellipses"] = corridor.LastEllipseCount();
}

void BM_Polyline(benchmark::State& state) {
  MemoryCanvas canvas;
  const PlainProjection projection = Zoom(state.range(0));
  std::vector<POINT> screen(Route().shape.size());
  for (auto _ : state) {
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = projection.MapToScreen(Route().shape[i]);
    HPEN pen = CreatePen(PS_SOLID, 18, 0xFF0000);
    HGDIOBJ old = SelectObject(canvas.Dc(), pen);
    Polyline(canvas.Dc(), screen.data(), static_cast<int>(screen.size()));
    SelectObject(canvas.Dc(), old);
    DeleteObject(pen);
  }
}

BENCHMARK(BM_Polyline)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Corridor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("Zooms: 0 the whole route, 1 a town, 2 a street. Goals: every paint under 100 ms; the corridor within "
              "10x the polyline at zoom 0.\n");
  RatioReporter reporter("BM_Polyline/0", "Paints against the route polyline at the whole-route zoom");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
