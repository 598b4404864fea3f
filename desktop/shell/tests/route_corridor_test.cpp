// The route corridor without a road network: the route point record copied whole, the clip region made from a
// description, the options the routing module gets, the failure messages by result kind, the refusals while the
// lists are in use, and the corridor painted through a plain projection into a memory DC (the minimum pixel
// radius far out, the route point ellipses, and a far zoom that paints exactly what every circle would).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/corridor_region.h"
#include "desktop/shell/route_corridor.h"
#include "desktop/shell/route_point.h"
#include "desktop/shell/tests/window_test_support.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/regions.h"
#include "platform/host/headless_host.h"
#include "platform/kernel/debug.h"
#include "platform/mfc/afx_app.h"
#include "platform/user/modal_hook.h"
#include "platform/user/window_host.h"

namespace dr = desktop_resources;

namespace {

// Degrees to pixels with `scale` pixels per degree on both axes, (x0, y0) at the window's top left.
class PlainProjection : public CoordinateConverter {
 public:
  PlainProjection(double x0, double y0, double scale) : m_x0(x0), m_y0(y0), m_scale(scale) {}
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

// A memory DC over a white bitmap of the view's size.
class MemoryCanvas {
 public:
  MemoryCanvas(int width, int height) : m_view{0, 0, width, height} {
    std::vector<uint32_t> white(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFF);
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = platform::CreateBitmapFromPixels(width, height, white.data());
    m_old = SelectObject(m_dc, m_bitmap);
  }
  ~MemoryCanvas() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  HDC Dc() const { return m_dc; }
  const RECT& View() const { return m_view; }

 private:
  RECT m_view;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
};

RoutePoint PointAt(float lon, float lat, int32_t radius_km = RoutePoint::kDefaultRadiusKm) {
  RoutePoint point;
  point.longitude = lon;
  point.latitude = lat;
  point.radius_km = radius_km;
  return point;
}

// One leg of one stretch along the given shape.
std::vector<RouteCorridor::LegShape> OneLeg(std::vector<GeoPoint> shape) {
  RouteCorridor::LegItem item{shape.front(), std::move(shape)};
  return {RouteCorridor::LegShape{item}};
}

class RouteCorridorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetWindowHost(&m_host);
    platform::RegisterSystemControls();
    RegisterGermanResourcesOnce<dr::AddShellResources, dr::AddMapViewResources>();
    platform::ClearRecordedMessageBoxes();
    // Every message is answered with OK at once.
    AnswerEveryDialogWithOk();
  }
  void TearDown() override {
    platform::OnModalLoop(nullptr);
    platform::SetWindowHost(nullptr);
  }

  platform::HeadlessHost m_host;
  CWinApp m_app{"RouteCorridorTest"};
};

TEST(RoutePointRecord, ACopyKeepsEveryField) {
  RoutePoint point;
  point.place[0] = 1;
  point.place[1] = 2;
  point.place[2] = 3;
  point.user_defined = 1;
  std::string* texts[] = {&point.state,       &point.town,         &point.town_name, &point.district,
                          &point.street,      &point.postal_code,  &point.house_number, &point.spare};
  for (size_t i = 0; i < std::size(texts); ++i) *texts[i] = "text " + std::to_string(i + 1);
  point.longitude = 11.5f;
  point.latitude = 49.9f;
  point.carried = 7;
  point.radius_km = 42;
  point.radius_min_km = 4;
  point.radius_max_km = 200;
  point.leg_length = 12345;
  point.leg_time = 3725;
  const RoutePoint copy = point;
  EXPECT_EQ(copy, point);
  EXPECT_EQ(copy.house_number, "text 7");
  EXPECT_EQ(copy.leg_time, 3725);
  // A new point: radius 10 within 3 and 250, no leg yet.
  const RoutePoint fresh;
  EXPECT_EQ(fresh.radius_km, 10);
  EXPECT_EQ(fresh.radius_min_km, 3);
  EXPECT_EQ(fresh.radius_max_km, 250);
  EXPECT_EQ(fresh.leg_length, 0);
  EXPECT_NE(fresh, point);
}

TEST(CorridorRegion, OneCirclePerPointInOrderAndTheBandOfTheShape) {
  CorridorDescription description;
  description.points = {{11.0f, 49.5f, 3.0f}, {11.2f, 49.6f, 10.0f}};
  description.shape = {{11.0f, 49.5f}, {11.1f, 49.55f}, {11.2f, 49.6f}};
  description.half_width_km = 1.0f;
  const ClipRegion region = MakeCorridorRegion(description);
  ASSERT_EQ(region.Entries().size(), 2u);
  EXPECT_EQ(region.Entries()[0].cx, 11.0f);
  EXPECT_EQ(region.Entries()[1].cy, 49.6f);
  // The second circle is the larger one: its box is wider.
  EXPECT_GT(region.Entries()[1].x2 - region.Entries()[1].x1, region.Entries()[0].x2 - region.Entries()[0].x1);
  EXPECT_EQ(region.Corridor().Points().size(), 3u);
  EXPECT_EQ(region.Corridor().HalfWidthKm(), 1.0f);
  // In map units: a box on the middle of the shape is inside; one far away is not.
  EXPECT_TRUE(region.Intersects(IntRect{1109990, 4954990, 1110010, 4955010}));
  EXPECT_FALSE(region.Intersects(IntRect{1200000, 4900000, 1200010, 4900010}));
  // No points and no shape: nothing.
  EXPECT_TRUE(MakeCorridorRegion(CorridorDescription{}).IsEmpty());
}

TEST_F(RouteCorridorTest, OptionsStartAsAFastRouteAndTheSwitchesWriteTheirFields) {
  RouteCorridor corridor;
  const RouteOptions& options = corridor.Options();
  for (int road_class = 0; road_class < 16; ++road_class) {
    const int expected = road_class == 6 ? 35 : road_class == 7 ? 25 : road_class == 12 ? 30 : 0;
    EXPECT_EQ(options.class_speed[road_class], expected) << road_class;
    EXPECT_EQ(options.class_factor_index[road_class], 0) << road_class;
  }
  EXPECT_EQ(options.route_type, 2);
  EXPECT_EQ(options.factor5, 0.25f);
  EXPECT_EQ(options.distance_weight, RouteCorridor::kFastFactor);
  EXPECT_EQ(options.vehicle_type, 1);
  EXPECT_EQ(options.use_marks, 1);

  corridor.SetAvoidMotorways(true);
  corridor.SetAvoidFerries(true);
  corridor.SetAvoidTolls(true);
  EXPECT_EQ(options.class_factor_index[0], 3);
  EXPECT_EQ(options.class_factor_index[8], 3);
  EXPECT_EQ(options.class_factor_index[1], 0);
  EXPECT_EQ(options.factor_index10, 3);
  EXPECT_EQ(options.factor_index20, 3);
  corridor.SetAvoidMotorways(false);
  EXPECT_EQ(options.class_factor_index[0], 0);
  EXPECT_EQ(options.class_factor_index[8], 0);

  struct Case {
    float given, kept;
  };
  for (const Case c : {Case{0.8f, 0.8f}, Case{1.5f, 0.8f}, Case{-0.1f, 0.8f}, Case{1.0f, 1.0f}, Case{0.0f, 0.0f},
                       Case{std::nanf(""), 0.0f}}) {
    corridor.SetRouteFactor(c.given);
    EXPECT_EQ(options.distance_weight, c.kept) << c.given;
  }
}

TEST(RouteCorridorFailure, TheKindNamesTheLegsPointsAsTheTableSays) {
  using F = RouteCorridor::Failure;
  struct Case {
    int32_t kind;
    F expected;
  };
  // The first leg: points 1 and 2.
  const Case cases[] = {
      {0, F{0, 0, 0}},
      {5, F{dr::kIdsRouteFailedLeg, 1, 2}},
      {7, F{dr::kIdsRouteFailed, 0, 0}},
      {2, F{dr::kIdsRouteFailedPoint, 1, 0}},   {22, F{dr::kIdsRouteFailedPoint, 1, 0}},
      {3, F{dr::kIdsRouteFailedPoint, 2, 0}},   {23, F{dr::kIdsRouteFailedPoint, 2, 0}},
      {13, F{dr::kIdsRouteFailedPointOther, 1, 0}},
      {14, F{dr::kIdsRouteFailedPointOther, 2, 0}},
      {1, F{dr::kIdsRouteFailedPoint, 1, 0}},   {15, F{dr::kIdsRouteFailedPoint, 1, 0}},
      {24, F{dr::kIdsRouteFailedPoint, 1, 0}},  {-3, F{dr::kIdsRouteFailedPoint, 1, 0}},
  };
  for (const Case& c : cases) {
    const F failure = RouteCorridor::FailureFor(c.kind, 1);
    EXPECT_EQ(failure.text_id, c.expected.text_id) << c.kind;
    EXPECT_EQ(failure.first, c.expected.first) << c.kind;
    EXPECT_EQ(failure.second, c.expected.second) << c.kind;
  }
  EXPECT_EQ(RouteCorridor::FailureFor(12, 4).first, 5);  // a later leg: its end point
}

TEST_F(RouteCorridorTest, CalculationRefusalsAndAClearPutOffWhileTheListsAreInUse) {
  RouteCorridor corridor;
  corridor.SetLanguage(nullptr);
  RoutePoint a = PointAt(11.0f, 49.5f);
  RoutePoint b = PointAt(11.03f, 49.5f);
  // Fewer than two points: false and no message.
  EXPECT_FALSE(corridor.Calculate({&a}, 2));
  EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
  // No map open, so no routing module: the leg fails with its message, naming point 1.
  EXPECT_FALSE(corridor.Calculate({&a, &b}, 2));
  ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
  EXPECT_NE(platform::RecordedMessageBoxes()[0].text.find("Punkt 1 "), std::string::npos)
      << platform::RecordedMessageBoxes()[0].text;
  EXPECT_FALSE(corridor.HasRoute());
  EXPECT_EQ(corridor.TotalLength(), -1);
  EXPECT_EQ(corridor.TotalDuration(), -1);

  a.leg_length = 0;
  b.leg_length = 12345;
  b.leg_time = 3725;
  corridor.AdoptRoute({&a, &b}, OneLeg({{11.0f, 49.5f}, {11.03f, 49.5f}}), 2);
  ASSERT_TRUE(corridor.HasRoute());
  EXPECT_EQ(corridor.TotalLength(), 12345);
  EXPECT_EQ(corridor.TotalDuration(), 3725);

  // An estimate walks the lists: a clear waits for its end, a calculation is refused.
  corridor.BeginUse();
  EXPECT_FALSE(corridor.Clear());
  EXPECT_TRUE(corridor.HasRoute());
  EXPECT_FALSE(corridor.Calculate({&a, &b}, 4));
  EXPECT_EQ(corridor.WidthKm(), 2);
  EXPECT_EQ(corridor.Points().size(), 2u);
  corridor.EndUse();
  EXPECT_FALSE(corridor.HasRoute());
  EXPECT_TRUE(corridor.Points().empty());
  EXPECT_EQ(platform::RecordedMessageBoxes().size(), 1u);
}

TEST_F(RouteCorridorTest, DescriptionHoldsTheShapeThePointsAndHalfTheWidth) {
  RouteCorridor corridor;
  RoutePoint a = PointAt(11.0f, 49.5f, 3);
  RoutePoint b = PointAt(11.02f, 49.51f, 250);
  RouteCorridor::LegShape leg = {RouteCorridor::LegItem{{11.0f, 49.5f}, {{11.0f, 49.5f}, {11.01f, 49.5f}}},
                                 RouteCorridor::LegItem{{11.01f, 49.5f}, {}},  // a stretch without a shape
                                 RouteCorridor::LegItem{{11.01f, 49.5f}, {{11.01f, 49.5f}, {11.02f, 49.51f}}}};
  corridor.AdoptRoute({&a, &b}, {leg}, 5);
  const CorridorDescription& description = corridor.BuildCorridorDescription();
  EXPECT_EQ(description.shape.size(), 4u);
  ASSERT_EQ(description.points.size(), 2u);
  EXPECT_EQ(description.points[0].radius_km, 3.0f);
  EXPECT_EQ(description.points[1].radius_km, 250.0f);
  EXPECT_EQ(description.half_width_km, 2.5f);
  EXPECT_EQ(corridor.RouteBox().x2, 11.02f);
  EXPECT_EQ(corridor.RouteBox().y1, 49.5f);
}

TEST_F(RouteCorridorTest, FarOutTheCirclesKeepEightPixelsAndThePointsSixteen) {
  // 20 pixels per degree: a 2 km corridor would be a fraction of a pixel, a 3 km point radius about one pixel.
  MemoryCanvas canvas(400, 300);
  const PlainProjection projection(10.0, 51.0, 20.0);
  RouteCorridor corridor;
  RoutePoint a = PointAt(12.0f, 50.0f, 3);   // (40, 20)
  RoutePoint b = PointAt(16.0f, 49.0f, 3);   // (120, 40), off the line
  RoutePoint c = PointAt(20.0f, 50.0f, 3);   // (200, 20)
  corridor.AdoptRoute({&a, &b, &c}, OneLeg({{12.0f, 50.0f}, {20.0f, 50.0f}}), 2);
  corridor.Draw(canvas.Dc(), projection, canvas.View());
  const HRGN region = corridor.PaintedRegion();
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {
      {120, 20 + 6, true}, {120, 20 + 9, false}, {120, 20 - 9, false},  // the band: 8 pixels to each side
      {40 - 6, 20, true},  {40 - 9, 20, false},                         // round its first point
      {120 + 6, 40, true}, {120 + 9, 40, false}, {120, 40 + 6, true}, {120, 40 + 9, false},  // the lone point
  };
  for (const Case& test : cases) {
    EXPECT_EQ(PtInRegion(region, test.x, test.y) != FALSE, test.inside) << test.x << "," << test.y;
  }

  // Nothing without a leg.
  RouteCorridor empty;
  empty.Draw(canvas.Dc(), projection, canvas.View());
  EXPECT_EQ(empty.LastEllipseCount(), 0);
  RECT box{};
  EXPECT_EQ(GetRgnBox(empty.PaintedRegion(), &box), NULLREGION);
}

TEST_F(RouteCorridorTest, ZoomedFarInThePaintedRegionIsWhatEveryCircleWouldPaint) {
  // A 1 km corridor on a segment of two degrees at 200,000 pixels per degree: the segment runs hundreds of
  // thousands of pixels beyond the 400 x 300 view, and only its circles near the view are computed.
  MemoryCanvas canvas(400, 300);
  const double scale = 200000.0;
  const PlainProjection projection(11.0, 49.5, scale);
  RouteCorridor corridor;
  // The route points lie far from the view, so their ellipses stay out of the comparison.
  RoutePoint a = PointAt(10.0f, 45.0f, 3);
  RoutePoint b = PointAt(12.0f, 45.0f, 3);
  const std::vector<GeoPoint> shape = {{10.0f, 49.5005f}, {12.0f, 49.4985f}};
  corridor.AdoptRoute({&a, &b}, OneLeg(shape), 1);
  corridor.Draw(canvas.Dc(), projection, canvas.View());
  EXPECT_LT(corridor.LastEllipseCount(), 50);

  // The same rule with every circle computed.
  const POINT e = projection.MapToScreen(shape[0]);
  const POINT p = projection.MapToScreen(shape[1]);
  const GeoPoint first = projection.ScreenToMap(e);
  const double lat_radians = first.y * 3.14159265358979323846 / 180.0;
  const double east = first.x + (500.0 / (6367444.0 * std::cos(lat_radians))) * 180.0 / 3.14159265358979323846;
  const int d = std::max(8, static_cast<int>(std::abs(projection.MapToScreen(GeoPoint{static_cast<float>(east),
                                                                                      first.y}).x - e.x)));
  HRGN expected = CreateRectRgn(0, 0, 0, 0);
  auto add = [&](POINT c) {
    RECT r{c.x - d, c.y - d, c.x + d, c.y + d};
    // Clamped to twice the view, as the corridor hands GDI no huge coordinates.
    if (r.right - r.left > 800) {
      r.left = std::clamp<LONG>(r.left, -800, 800);
      r.right = std::clamp<LONG>(r.right, -800, 800);
    }
    if (r.bottom - r.top > 600) {
      r.top = std::clamp<LONG>(r.top, -600, 600);
      r.bottom = std::clamp<LONG>(r.bottom, -600, 600);
    }
    if (!RectVisible(canvas.Dc(), &r)) return;
    HRGN ellipse = CreateEllipticRgn(r.left, r.top, r.right, r.bottom);
    CombineRgn(expected, expected, ellipse, RGN_OR);
    DeleteObject(ellipse);
  };
  const double dx = static_cast<double>(p.x) - e.x;
  const double dy = static_cast<double>(p.y) - e.y;
  const int64_t k = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy) * 7.0 / d + 1.0);
  ASSERT_GT(k, 1000);
  for (int64_t i = 1; i <= k - 2; ++i) {
    add(POINT{static_cast<LONG>(e.x + std::lround(i * dx / k)), static_cast<LONG>(e.y + std::lround(i * dy / k))});
  }
  RECT painted{};
  ASSERT_NE(GetRgnBox(corridor.PaintedRegion(), &painted), NULLREGION);  // the band crosses the view
  EXPECT_TRUE(EqualRgn(corridor.PaintedRegion(), expected));
  DeleteObject(expected);
}

}  // namespace
