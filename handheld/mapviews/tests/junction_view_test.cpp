// The junction picture drawn over a real route: routes calculated by the onboard server on a copy of the grid
// device, advice records made with the route's own junction cursor (the kinds forced, as the guidance tests make
// them), and small picture files written by each test into the program's HiWayImages folder. Checked by numbers
// (what was chosen, the lists, the centre) and by a few pixels of the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/guidance/advice.h"
#include "handheld/mapviews/highway_link.h"
#include "handheld/mapviews/junction_image_view.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "platform/kernel/settings.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPictures[] = "Travonix/CONFIGFILES/HiWayImages/";
constexpr COLORREF kTarget = 0xFF00;
constexpr COLORREF kBackground = 0x7B5218;
constexpr COLORREF kRoute = 0xB4FF;
constexpr COLORREF kCanvas = 0x000000;
constexpr COLORREF kSide = 0xB28A12;
constexpr COLORREF kEntry = 0x3535FF;
constexpr int kRouteWidth = 16;
// The grid town's south and north ends (the server tests' points): the route runs north along one avenue.
constexpr GeoPoint kSouth{11.5201f, 49.902f};
constexpr GeoPoint kEast{11.5321f, 49.926f};

// A drawing surface of 160 x 140 pixels filled with kCanvas.
class Canvas {
 public:
  Canvas() {
    std::vector<uint32_t> pixels(kWidth * kHeight, 0);
    m_bitmap = platform::CreateBitmapFromPixels(kWidth, kHeight, pixels.data());
    m_dc = CreateCompatibleDC(nullptr);
    m_previous = SelectObject(m_dc, m_bitmap);
  }
  ~Canvas() {
    SelectObject(m_dc, m_previous);
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC Dc() const { return m_dc; }
  COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
  int Count(COLORREF colour) const {
    int count = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) count += At(x, y) == colour ? 1 : 0;
    }
    return count;
  }
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 140;

 private:
  HBITMAP m_bitmap = nullptr;
  HDC m_dc = nullptr;
  HGDIOBJ m_previous = nullptr;
};

// The view's drawing rectangle: the frame around it (5/4 of the route width, 20 pixels) stays on the canvas.
constexpr RECT kRect{30, 30, 130, 110};

class JunctionViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  void SetUp() override { Open(SERVER_GRID_DEVICE, kSouth, kEast); }

  // The device at `device` with a route from `from` to `to`.
  void Open(const char* device, GeoPoint from, GeoPoint to) {
    ASSERT_FALSE(m_tree.Folder().empty());
    ASSERT_TRUE(m_tree.CopyDevice(device)) << "the device fixture is missing: " << device;
    // The test's own pictures only.
    std::error_code ignored;
    fs::remove_all(m_tree.Host("Travonix/CONFIGFILES/HiWayImages"), ignored);
    m_tree.MakeFolder("Travonix/CONFIGFILES/HiWayImages");
    m_tree.Enter();
    m_server = CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(4096)),
                                    CreateDatasetLocation(NavServerIniPath()));
    ASSERT_TRUE(m_server);
    m_engine = m_server->QueryRetrievalEngine();
    ASSERT_TRUE(m_engine);
    m_route = m_server->CalculateRouteBetween(m_server->CreateRoutePointFromValues(from, -1),
                                              m_server->CreateRoutePointFromValues(to, -1), nullptr);
    ASSERT_EQ(m_route.kind, RouteResultKind::kFound);
    ASSERT_TRUE(m_route.route);
  }

  void TearDown() override {
    m_route = RouteResult();
    m_engine = EngineInterfacePtr();
    m_server = Onboard::IOnboardServerPtr();
    m_tree.Leave();
  }

  void WritePicture(int32_t n, const std::string& text) {
    ASSERT_TRUE(m_tree.WriteFile(kPictures + ("Bitmap" + std::to_string(n) + ".txt"), text));
  }

  // A cursor on the route item that ends at the junction `place` items from the start (the item after it exists).
  RouteCursorPtr JunctionAt(int32_t place) {
    RouteCursorPtr cursor = m_route.route->Rewind();
    for (int32_t k = 0; k < place && cursor && cursor->IsValid(); ++k) cursor->Next();
    return cursor;
  }

  // A turn of the route: the first item whose next item runs off in another direction.
  int32_t FirstTurn() {
    RouteCursorPtr cursor = m_route.route->Rewind();
    for (int32_t place = 0; cursor->IsValid(); ++place) {
      const RouteItem item = cursor->Current();
      RouteCursorPtr next = cursor->Clone();
      if (!next->Next()) break;
      const RouteItem after = next->Current();
      std::vector<GeoPoint> a, b;
      if (next->GetLinkShape(item, a) && next->GetLinkShape(after, b) && a.size() >= 2 && b.size() >= 2) {
        const bool a_north = std::fabs(a.back().x - a.front().x) < std::fabs(a.back().y - a.front().y);
        const bool b_north = std::fabs(b.back().x - b.front().x) < std::fabs(b.back().y - b.front().y);
        if (a_north != b_north) return place;
      }
      cursor->Next();
    }
    return -1;
  }

  // Advice records for the junction of `cursor`, one per kind, each at its point.
  guidance::AdvicePtr Advice(const RouteCursorPtr& cursor, std::vector<int32_t> kinds, bool combined = false,
                             std::vector<GeoPoint> points = {}) {
    guidance::AdviceList list;
    for (size_t k = 0; k < kinds.size(); ++k) {
      guidance::AdviceRecord record;
      record.icon = kinds[k];
      record.junction_cursor = cursor;
      record.combined = combined ? 1 : 0;
      record.junction_point = k < points.size() ? points[k] : GeoPoint{};
      record.text = u"advice";
      list.Append(record);
    }
    return guidance::AdvicePtr(new guidance::Advice(std::move(list), nullptr));
  }

  // A picture with the view's attributes, its map picture reaching `radius` metres around the junction.
  JunctionImageViewPtr View(const RouteResult& route, int32_t radius = 40) {
    JunctionImageViewPtr view;
    CreateJunctionImageView(view, route, m_engine, u"\\Travonix");
    if (view) {
      view->SetAttributes(kTarget, kBackground, kRoute, kSide, kEntry, kBackground, 0.05, kRouteWidth, radius, 10,
                          10, u"");
    }
    return view;
  }

  handheld::testing::DeviceTree m_tree{"junction_view_test"};
  Onboard::IOnboardServerPtr m_server;
  EngineInterfacePtr m_engine;
  RouteResult m_route;
};

// A small picture of one colour, written as a 24-bit BMP.
std::string Bmp(int width, int height, uint32_t rgb) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, rgb);
  std::vector<uint8_t> bytes;
  platform::EncodeBmp(pixels.data(), width, height, 24, bytes);
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(JunctionViewTest, DestinationKindsDrawTheirBitmapCentredWithoutFrame) {
  // Red 10 x 6 flag, green 8 x 8 approach picture; 0x00RRGGBB pixels, COLORREFs read back as 0x00BBGGRR.
  ASSERT_TRUE(m_tree.WriteFile(std::string(kPictures) + "DestFlag.bmp", Bmp(10, 6, 0xFF0000)));
  ASSERT_TRUE(m_tree.WriteFile(std::string(kPictures) + "DestAppr.bmp", Bmp(8, 8, 0x00FF00)));
  struct Case {
    int32_t kind;
    int width, height;
    COLORREF colour;
  };
  for (const Case& c : {Case{31, 10, 6, 0x0000FF}, Case{36, 8, 8, 0x00FF00}}) {
    SCOPED_TRACE(c.kind);
    Canvas canvas;
    const RouteCursorPtr junction = JunctionAt(1);
    int32_t result = 99;
    JunctionImageViewPtr view = View(m_route);
    view->Draw(junction, Advice(junction, {c.kind}), kRect, canvas.Dc(), result);
    const int left = (kRect.left + kRect.right) / 2 - c.width / 2;
    const int top = (kRect.top + kRect.bottom) / 2 - c.height / 2;
    EXPECT_EQ(canvas.At(left, top), c.colour);
    EXPECT_EQ(canvas.At(left + c.width - 1, top + c.height - 1), c.colour);
    EXPECT_EQ(canvas.At(left - 1, top), kCanvas);
    EXPECT_EQ(canvas.At(left + c.width, top + c.height), kCanvas);
    EXPECT_EQ(canvas.Count(c.colour), c.width * c.height);
    EXPECT_EQ(canvas.Count(kBackground), 0) << "no frame";
    EXPECT_EQ(view->SourceText(), c.kind == 31 ? "destination DestFlag" : "destination DestAppr");
  }
}

TEST_F(JunctionViewTest, BrokenDestinationBitmapsDrawNothing) {
  const std::string good = Bmp(10, 6, 0xFF0000);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"missing", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"larger than the shell takes", Bmp(2100, 1, 0xFF0000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = m_tree.Host(std::string(kPictures) + "DestFlag.bmp");
    std::error_code ignored;
    fs::remove(file, ignored);
    if (!c.bytes.empty()) {
      ASSERT_TRUE(m_tree.WriteFile(std::string(kPictures) + "DestFlag.bmp", c.bytes));
    }
    Canvas canvas;
    const RouteCursorPtr junction = JunctionAt(1);
    int32_t result = 99;
    View(m_route)->Draw(junction, Advice(junction, {31}), kRect, canvas.Dc(), result);
    EXPECT_EQ(canvas.Count(kCanvas), Canvas::kWidth * Canvas::kHeight);
  }
}

TEST_F(JunctionViewTest, DrawsNothingWithoutARouteOrJunctionData) {
  WritePicture(0, "50,95,50,50,1\r\n50,50,50,10,1\r\n");
  RouteResult failed = m_route;
  failed.kind = RouteResultKind::kNoRoute;
  const RouteCursorPtr junction = JunctionAt(1);
  RouteCursorPtr past_end = m_route.route->Rewind();
  while (past_end->IsValid()) past_end->Next();
  struct Case {
    const char* what;
    const RouteResult* route;
    RouteCursorPtr junction;
  };
  for (const Case& c : {Case{"a route result of another kind", &failed, junction},
                        Case{"no junction data", &m_route, RouteCursorPtr()},
                        Case{"junction data past the route's end", &m_route, past_end}}) {
    SCOPED_TRACE(c.what);
    Canvas canvas;
    int32_t result = 99;
    View(*c.route)->Draw(c.junction, Advice(junction, {37}), kRect, canvas.Dc(), result);
    EXPECT_EQ(canvas.Count(kCanvas), Canvas::kWidth * Canvas::kHeight);
    EXPECT_EQ(result, 99);
  }
}

TEST_F(JunctionViewTest, FrameGrowsByFiveQuartersOfTheRouteWidth) {
  Canvas canvas;
  const RouteCursorPtr junction = JunctionAt(1);
  int32_t result = 99;
  // An advice without content: the frame and nothing else.
  View(m_route)->Draw(junction, guidance::AdvicePtr(new guidance::Advice(guidance::AdviceList(), nullptr)), kRect,
                      canvas.Dc(), result);
  EXPECT_EQ(result, 0);
  const int m = kRouteWidth * 5 / 4;
  EXPECT_EQ(canvas.At(kRect.left - m, kRect.top - m), kBackground);
  EXPECT_EQ(canvas.At(kRect.right + m - 1, kRect.bottom + m - 1), kBackground);
  EXPECT_EQ(canvas.At(kRect.left - m - 1, kRect.top - m), kCanvas);
  EXPECT_EQ(canvas.At(kRect.right + m, kRect.bottom + m - 1), kCanvas);
  EXPECT_EQ(canvas.Count(kBackground), (kRect.right - kRect.left + 2 * m) * (kRect.bottom - kRect.top + 2 * m));
}

TEST_F(JunctionViewTest, AdviceKindsChooseTheirDescriptionPictures) {
  // A vertical route line through the middle of each picture, so the route colour shows at the rectangle's centre.
  for (const int32_t n : {0, 5, 16, 29}) WritePicture(n, "50,95,50,50,1\r\n50,50,50,10,1\r\n10,50,90,50,0\r\n");
  struct Case {
    const char* what;
    std::vector<int32_t> kinds;
    bool combined;
    int32_t picture, second;
  };
  const Case cases[] = {
      {"far away takes picture 0", {37}, false, 0, -1},
      {"a U-turn takes picture 5 and never a second", {5, 29}, true, 5, -1},
      {"a lane choice takes its own picture", {16}, false, 16, -1},
      {"a following fork joins its picture", {16, 29}, true, 16, 29},
      {"a following kind without a picture of its own is none", {16, 4}, true, 16, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas canvas;
    const RouteCursorPtr junction = JunctionAt(1);
    JunctionImageViewPtr view = View(m_route);
    int32_t result = 99;
    view->Draw(junction, Advice(junction, c.kinds, c.combined, {kSouth, kEast}), kRect, canvas.Dc(), result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(view->PictureKind(), c.picture);
    EXPECT_EQ(view->SecondPictureKind(), c.second);
    EXPECT_EQ(view->SourceText(), "description " + std::to_string(c.picture) +
                                      (c.second == -1 ? std::string() : "+" + std::to_string(c.second)));
    EXPECT_EQ(canvas.At((kRect.left + kRect.right) / 2, (kRect.top + kRect.bottom) / 2), kRoute);
  }
}

TEST_F(JunctionViewTest, DegenerateDescriptionPicturesStillProject) {
  struct Case {
    const char* what;
    const char* text;
  };
  // A zero width or height stands as 1 in the aspect; a picture of side roads only has no route to draw on top.
  const Case cases[] = {
      {"zero height", "10,50,90,50,1\r\n"},
      {"zero width", "50,90,50,10,1\r\n"},
      {"a single point", "50,50,50,50,1\r\n"},
      {"side roads only", "10,50,90,50,0\r\n50,90,50,10,2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePicture(0, c.text);
    Canvas canvas;
    const RouteCursorPtr junction = JunctionAt(1);
    JunctionImageViewPtr view = View(m_route);
    int32_t result = 99;
    view->Draw(junction, Advice(junction, {37}), kRect, canvas.Dc(), result);
    EXPECT_EQ(result, 1);
    for (const JunctionSegmentList* list : {&view->Main(), &view->Second()}) {
      for (const JunctionSegment& s : *list) {
        for (const GeoPoint p : {s.from, s.to}) {
          EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
          EXPECT_GE(p.x, kRect.left - 1.0f);
          EXPECT_LE(p.x, kRect.right + 1.0f);
        }
      }
    }
  }
}

TEST_F(JunctionViewTest, AMissingDescriptionFileDrawsTheFrameOnly) {
  Canvas canvas;
  const RouteCursorPtr junction = JunctionAt(1);
  int32_t result = 99;
  View(m_route)->Draw(junction, Advice(junction, {37}), kRect, canvas.Dc(), result);
  EXPECT_EQ(result, -1);
  const int m = kRouteWidth * 5 / 4;
  EXPECT_EQ(canvas.Count(kBackground), (kRect.right - kRect.left + 2 * m) * (kRect.bottom - kRect.top + 2 * m));
}

TEST_F(JunctionViewTest, AFollowingManoeuvreWidensTheRadiusToTheDistanceBetweenThem) {
  WritePicture(16, "50,95,50,50,1\r\n50,50,50,10,1\r\n");
  WritePicture(17, "50,95,50,50,1\r\n50,50,50,10,1\r\n");
  const RouteCursorPtr junction = JunctionAt(1);
  JunctionImageViewPtr view = View(m_route);
  Canvas canvas;
  int32_t result = 99;
  const GeoPoint second{kSouth.x, kSouth.y + 0.003f};
  view->Draw(junction, Advice(junction, {16, 17}, true, {kSouth, second}), kRect, canvas.Dc(), result);
  const int32_t distance = static_cast<int32_t>(GeoDistance(kSouth.x, kSouth.y, second.x, second.y));
  EXPECT_EQ(view->Distance(), distance);
  EXPECT_EQ(view->Radius(), static_cast<int32_t>(std::trunc(distance + distance * 0.05)));
  EXPECT_TRUE(view->TwoManoeuvres());
}

TEST_F(JunctionViewTest, AMapPictureComesInFromBelowWithTheJunctionAtTheCentre) {
  const int32_t turn = FirstTurn();
  ASSERT_GE(turn, 0) << "the route to the east end turns somewhere";
  const RouteCursorPtr junction = JunctionAt(turn);
  JunctionImageViewPtr view = View(m_route);
  Canvas canvas;
  int32_t result = 99;
  // Kind 2 (turn left) on a grid road: no description picture, the map is drawn.
  view->Draw(junction, Advice(junction, {2}), kRect, canvas.Dc(), result);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(view->SourceText(), "map");
  EXPECT_FALSE(view->Built());
  ASSERT_FALSE(view->Main().empty());
  const float cx = (kRect.left + kRect.right) / 2;
  const float cy = (kRect.top + kRect.bottom) / 2;
  // The route piece that arrives at the centre comes up from below.
  const JunctionSegment* arriving = nullptr;
  for (const JunctionSegment& s : view->Main()) {
    if (std::fabs(s.to.x - cx) <= 1.5f && std::fabs(s.to.y - cy) <= 1.5f) {
      arriving = &s;
      break;
    }
  }
  ASSERT_NE(arriving, nullptr) << "a route piece ends at the centre";
  EXPECT_GT(arriving->from.y, arriving->to.y);
  EXPECT_LT(std::fabs(arriving->from.x - arriving->to.x), (arriving->from.y - arriving->to.y) / 4.0f);
  // Everything is cut to the rectangle.
  for (const JunctionSegmentList* list : {&view->Main(), &view->Second(), &view->Third()}) {
    for (const JunctionSegment& s : *list) {
      for (const GeoPoint p : {s.from, s.to}) {
        EXPECT_GE(static_cast<int>(p.x), kRect.left);
        EXPECT_LE(static_cast<int>(p.x), kRect.right);
        EXPECT_GE(static_cast<int>(p.y), kRect.top);
        EXPECT_LE(static_cast<int>(p.y), kRect.bottom);
      }
    }
  }
  EXPECT_EQ(canvas.At(static_cast<int>(cx), static_cast<int>(cy) + 5), kRoute);
}

TEST_F(JunctionViewTest, JoinAngleMeasuresTheTurnAndLeavesOnePointShapesAlone) {
  const int32_t turn = FirstTurn();
  ASSERT_GE(turn, 0);
  RouteCursorPtr cursor = JunctionAt(turn);
  const RouteItem a = cursor->Current();
  cursor->Next();
  const RouteItem b = cursor->Current();
  JunctionImageViewPtr view = View(m_route);
  float angle = 1234.0f;
  EXPECT_EQ(view->JoinAngle(a, b, cursor, angle), -1);
  // The avenue runs north and the street leaves it eastwards, its first piece a little uphill: a right turn of
  // somewhat less than a right angle.
  EXPECT_GT(angle, 60.0f);
  EXPECT_LT(angle, 95.0f);
  RouteItem unknown = b;
  unknown.link_id = 999999;
  angle = 1234.0f;
  EXPECT_EQ(view->JoinAngle(a, unknown, cursor, angle), -1);
  EXPECT_EQ(angle, 1234.0f);
}

TEST_F(JunctionViewTest, GridRoadsAreNoMotorways) {
  RouteCursorPtr cursor = m_route.route->Rewind();
  ASSERT_TRUE(cursor->IsValid());
  EXPECT_FALSE(IsHighwayLink(cursor->Current()));
  EXPECT_FALSE(IsHighwayLink(m_engine.Get(), cursor->Current().link_id));
  EXPECT_FALSE(IsHighwayLink(m_engine.Get(), -1));
  EXPECT_FALSE(IsHighwayLink(nullptr, cursor->Current().link_id));
  RouteItem motorway = cursor->Current();
  motorway.type_code = 1010;
  EXPECT_TRUE(IsHighwayLink(motorway));
}

TEST_F(JunctionViewTest, TheDestinationStreetBecomesTheTargetLinks) {
  JunctionImageViewPtr view = View(m_route);
  ASSERT_TRUE(m_route.destination);
  const int32_t element = m_route.destination->SingleElementId();
  ASSERT_NE(element, -1);
  EXPECT_TRUE(view->IsTargetLink(element));
  EXPECT_FALSE(view->IsTargetLink(0));
}

#ifdef JUNCTION_MOTORWAY_DEVICE
// The route of data/junction_motorway.osm: from the primary road in the west up the on-ramp onto the northbound
// motorway, off again by the off-ramp and along the primary road in the east.
class JunctionMotorwayTest : public JunctionViewTest {
 protected:
  void SetUp() override { Open(JUNCTION_MOTORWAY_DEVICE, GeoPoint{11.586f, 49.953f}, GeoPoint{11.614f, 49.961f}); }

  // The route item after which the motorway begins.
  int32_t BeforeMotorway() {
    RouteCursorPtr cursor = m_route.route->Rewind();
    for (int32_t place = 0; cursor->IsValid(); ++place) {
      RouteCursorPtr next = cursor->Clone();
      if (next->Next() && IsHighwayLink(next->Current()) && !IsHighwayLink(cursor->Current())) return place;
      cursor->Next();
    }
    return -1;
  }
};

TEST_F(JunctionMotorwayTest, AnApproachToTheMotorwayDrawsTheSchematicLayout) {
  const int32_t place = BeforeMotorway();
  ASSERT_GE(place, 0) << "the route takes the motorway";
  const RouteCursorPtr junction = JunctionAt(place);
  {
    // The ramp is no motorway by its map object either; the piece after it is.
    RouteCursorPtr next = junction->Clone();
    ASSERT_TRUE(next->Next());
    EXPECT_FALSE(IsHighwayLink(m_engine.Get(), junction->Current().link_id));
    EXPECT_TRUE(IsHighwayLink(m_engine.Get(), next->Current().link_id));
  }
  JunctionImageViewPtr view = View(m_route);
  Canvas canvas;
  int32_t result = 99;
  // Kind 3 (slight right) is no description picture, and the ramp is no motorway: the layout is built.
  view->Draw(junction, Advice(junction, {3}), kRect, canvas.Dc(), result);
  ASSERT_EQ(result, 1);
  EXPECT_TRUE(view->Built());
  EXPECT_EQ(view->SourceText(), "layout");
  // The chain runs from 49.950 to 49.965 along 11.6: the centre is its middle.
  EXPECT_NEAR(view->Centre().x, 11.600f, 1e-5f);
  EXPECT_NEAR(view->Centre().y, 49.9575f, 1e-5f);
  // The final square: 1/900 degree and a margin around the centre.
  const float* area = view->PictureArea();
  EXPECT_NEAR(area[2] - area[0], 2.0f * (1.0f / 900.0f + 1.0f / 54000.0f), 1e-6f);
  // The off-ramp is the exit arm (the route's arm), the on-ramp only leads in: an entry-only arm.
  EXPECT_EQ(view->RouteArms().size(), 1u);
  EXPECT_EQ(view->EntryArms().size(), 1u);
  EXPECT_TRUE(view->SideArms().empty());
  // The ramps meet the carriageway straight north and south of the centre: the exit arm and the entry-only arm
  // point in opposite directions (a target on the centre's longitude points north above it, south below).
  const JunctionSegment& exit = view->RouteArms().front();
  const JunctionSegment& entry_only = view->EntryArms().front();
  const float dot = (exit.to.x - exit.from.x) * (entry_only.to.x - entry_only.from.x) +
                    (exit.to.y - exit.from.y) * (entry_only.to.y - entry_only.from.y);
  const float length = 1.0f / 900.0f;
  EXPECT_NEAR(dot, -length * length, length * length * 0.01f);
  // On the screen the entry comes from below into the centre of the fitted picture.
  const RECT screen = view->ScreenRect();
  const JunctionSegment& entry = view->EntryArm();
  EXPECT_GT(entry.from.y, entry.to.y);
  EXPECT_NEAR(entry.to.x, (screen.left + screen.right) / 2, 2.0f);
  EXPECT_NEAR(entry.to.y, (screen.top + screen.bottom) / 2, 2.0f);
  {
    RouteCursorPtr ramp = JunctionAt(place);
    RouteCursorPtr motorway = ramp->Clone();
    ASSERT_TRUE(motorway->Next());
    std::vector<GeoPoint> piece;
    ASSERT_TRUE(motorway->GetLinkShape(motorway->Current(), piece));
    // The on-ramp ends where the motorway piece starts: one-way into it. The polyline's last point is never
    // examined, so the off-ramp, starting at the piece's end, gives no decision on the piece alone.
    EXPECT_EQ(view->LinkDirectionAt(ramp->Current().link_id, piece), 1);
    RouteCursorPtr after = motorway->Clone();
    ASSERT_TRUE(after->Next());
    EXPECT_FALSE(IsHighwayLink(after->Current()));
    EXPECT_EQ(view->LinkDirectionAt(after->Current().link_id, piece), -1);
    std::vector<GeoPoint> longer = piece;
    longer.push_back(GeoPoint{11.600f, 49.962f});
    EXPECT_EQ(view->LinkDirectionAt(after->Current().link_id, longer), 0) << "one-way out of the polyline";
    EXPECT_EQ(view->LinkDirectionAt(999999, longer), -1) << "no map object";
  }
  // The arrow and the band: the exit arm's end is drawn in the route colour.
  const JunctionSegment& last = view->LastMainSegment();
  ASSERT_NE(last.to.x, -1.0f);
  EXPECT_EQ(canvas.At(static_cast<int>((last.from.x + last.to.x) / 2), static_cast<int>((last.from.y + last.to.y) / 2)),
            kRoute);
}

TEST_F(JunctionMotorwayTest, OnTheMotorwayEveryKindTakesItsOwnDescriptionPicture) {
  WritePicture(4, "50,95,50,50,1\r\n50,50,90,50,1\r\n");
  const int32_t place = BeforeMotorway();
  ASSERT_GE(place, 0);
  const RouteCursorPtr on_motorway = JunctionAt(place + 1);
  ASSERT_TRUE(IsHighwayLink(on_motorway->Current()));
  JunctionImageViewPtr view = View(m_route);
  Canvas canvas;
  int32_t result = 99;
  view->Draw(on_motorway, Advice(on_motorway, {4}), kRect, canvas.Dc(), result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(view->SourceText(), "description 4");
}
#endif

#ifdef JUNCTION_INTERCHANGE_DEVICE
// data/junction_interchange.osm: the motorway junction above with a ramp back onto the carriageway from the
// off-ramp's end, and south of the on-ramp a road in the east one-way away from the carriageway (drawn towards it:
// direction code 3) and a loop of two two-way roads in the west, both meeting the carriageway and joined at their far
// end.
class JunctionInterchangeTest : public JunctionMotorwayTest {
 protected:
  void SetUp() override {
    Open(JUNCTION_INTERCHANGE_DEVICE, GeoPoint{11.586f, 49.953f}, GeoPoint{11.614f, 49.961f});
  }
};

TEST_F(JunctionInterchangeTest, EveryArmKeepsItsOwnCandidatesBesideAJoinedPair) {
  const int32_t place = BeforeMotorway();
  ASSERT_GE(place, 0) << "the route takes the motorway";
  const RouteCursorPtr junction = JunctionAt(place);
  JunctionImageViewPtr view = View(m_route);
  Canvas canvas;
  int32_t result = 99;
  view->Draw(junction, Advice(junction, {3}), kRect, canvas.Dc(), result);
  ASSERT_EQ(result, 1);
  ASSERT_TRUE(view->Built());
  // The joined ramps north of the centre (the off-ramp and the ramp back) make the exit arm, though the undecided
  // loop's arm came before it; the road one-way away from the carriageway and the loop (one arm for its two roads)
  // are side arms; the on-ramp alone only leads in. All three lie south of the centre, opposite the exit arm.
  ASSERT_EQ(view->RouteArms().size(), 1u);
  EXPECT_EQ(view->SideArms().size(), 2u);
  ASSERT_EQ(view->EntryArms().size(), 1u);
  const JunctionSegment& exit = view->RouteArms().front();
  const float length = 1.0f / 900.0f;
  for (const JunctionSegment& arm : {view->EntryArms().front(), view->SideArms().front(), view->SideArms().back()}) {
    const float dot =
        (exit.to.x - exit.from.x) * (arm.to.x - arm.from.x) + (exit.to.y - exit.from.y) * (arm.to.y - arm.from.y);
    EXPECT_NEAR(dot, -length * length, length * length * 0.01f);
  }
}
#endif

#ifdef JUNCTION_ROUNDABOUT_DEVICE
// The route of data/junction_roundabout.osm: from the road in the south into the roundabout, along two pieces of
// its ring and out to the north.
class JunctionRoundaboutTest : public JunctionViewTest {
 protected:
  void SetUp() override {
    Open(JUNCTION_ROUNDABOUT_DEVICE, GeoPoint{11.600f, 49.9555f}, GeoPoint{11.600f, 49.9645f});
  }
};

// In this system's data bit 4 of a road's attributes marks a roundabout, not a motorway.
constexpr uint32_t kRoundaboutBit = 1u << 4;

TEST_F(JunctionRoundaboutTest, ARoundaboutNeverTakesTheMotorwayLayout) {
  // On a motorway piece each of these kinds would take its own description picture.
  for (const int32_t n : {3, 22}) WritePicture(n, "50,95,50,50,1\r\n50,50,50,10,1\r\n");
  int32_t ring_pieces = 0;
  int32_t junctions = 0;
  RouteCursorPtr cursor = m_route.route->Rewind();
  for (int32_t place = 0; cursor->IsValid(); ++place) {
    const RouteItem item = cursor->Current();
    RouteCursorPtr next = cursor->Clone();
    if (!next->Next()) break;
    const RouteItem after = next->Current();
    cursor->Next();
    ring_pieces += (item.attributes & kRoundaboutBit) != 0 ? 1 : 0;
    if (((item.attributes | after.attributes) & kRoundaboutBit) == 0) continue;
    ++junctions;
    for (const RouteItem& road : {item, after}) {
      EXPECT_FALSE(IsHighwayLink(road));
      EXPECT_FALSE(IsHighwayLink(m_engine.Get(), road.link_id));
    }
    for (const int32_t kind : {3, 22}) {
      SCOPED_TRACE("place " + std::to_string(place) + ", kind " + std::to_string(kind));
      const RouteCursorPtr junction = JunctionAt(place);
      JunctionImageViewPtr view = View(m_route);
      Canvas canvas;
      int32_t result = 99;
      view->Draw(junction, Advice(junction, {kind}), kRect, canvas.Dc(), result);
      EXPECT_EQ(result, 1);
      EXPECT_FALSE(view->Built());
      EXPECT_EQ(view->SourceText(), "map");
      EXPECT_FALSE(view->Main().empty());
    }
  }
  EXPECT_GE(ring_pieces, 2) << "the route runs along the ring";
  EXPECT_GE(junctions, 3) << "into the ring, along it and out of it";
}
#endif

#ifdef JUNCTION_CROSSROADS_DEVICE
// The place of the route item that ends at `point` (within 1e-5 degrees), -1 when none does.
int32_t PlaceEndingAt(const RouteResult& route, GeoPoint point) {
  RouteCursorPtr cursor = route.route->Rewind();
  for (int32_t place = 0; cursor->IsValid(); ++place) {
    const RouteItem& item = cursor->Current();
    if (!item.shape.empty() && std::fabs(item.shape.back().x - point.x) < 1e-5f &&
        std::fabs(item.shape.back().y - point.y) < 1e-5f) {
      return place;
    }
    if (!cursor->Next()) break;
  }
  return -1;
}

// The route of data/junction_crossroads.osm: in from the west, left at the crossroads, north past a lane and a
// track.
class JunctionCrossroadsTest : public JunctionViewTest {
 protected:
  void SetUp() override {
    Open(JUNCTION_CROSSROADS_DEVICE, GeoPoint{11.5945f, 49.960f}, GeoPoint{11.600f, 49.9622f});
  }

  // The link ids of the roads the route cursor lists at `node` (where a route item begins), both lists.
  std::vector<int32_t> BranchesAt(GeoPoint node) {
    std::vector<int32_t> ids;
    const int32_t place = PlaceEndingAt(m_route, node);
    if (place < 0) return ids;
    RouteCursorPtr cursor = JunctionAt(place);
    if (!cursor->Next()) return ids;
    std::vector<RouteItem> leaving, entering;
    cursor->GetBranches(leaving, entering);
    for (const std::vector<RouteItem>* list : {&leaving, &entering}) {
      for (const RouteItem& road : *list) ids.push_back(road.link_id);
    }
    return ids;
  }

  static bool ShownIn(const JunctionImageView& view, int32_t id) {
    for (const JunctionSegmentList* list : {&view.SideArms(), &view.EntryArms()}) {
      for (const JunctionSegment& s : *list) {
        if (s.id == id) return true;
      }
    }
    return false;
  }
};

// The segment of `list` with one end at `point` (within 1.5 pixels), and its other end.
const JunctionSegment* SegmentAt(const JunctionSegmentList& list, GeoPoint point, GeoPoint& other) {
  for (const JunctionSegment& s : list) {
    for (const auto& [end, far] : {std::pair{s.from, s.to}, std::pair{s.to, s.from}}) {
      if (std::fabs(end.x - point.x) <= 1.5f && std::fabs(end.y - point.y) <= 1.5f) {
        other = far;
        return &s;
      }
    }
  }
  return nullptr;
}

TEST_F(JunctionCrossroadsTest, TheMapPictureTurnsTheCrossroadsAndKeepsWhatTheTurnMeets) {
  const GeoPoint crossing{11.600f, 49.960f};
  const int32_t place = PlaceEndingAt(m_route, crossing);
  ASSERT_GE(place, 0) << "the route arrives at the crossing";
  const RouteCursorPtr junction = JunctionAt(place);
  JunctionImageViewPtr view = View(m_route, 150);
  Canvas canvas;
  int32_t result = 99;
  view->Draw(junction, Advice(junction, {2}), kRect, canvas.Dc(), result);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(view->SourceText(), "map");
  EXPECT_NEAR(view->Centre().x, crossing.x, 1e-5f);
  EXPECT_NEAR(view->Centre().y, crossing.y, 1e-5f);

  // Turned so that the road from the west comes in from below: the road north leaves to the left, the one-way
  // street out to the south (a road the turn rules allow) to the right, the one-way street in from the east (a road
  // that only leads in) comes from above.
  const GeoPoint centre{(kRect.left + kRect.right) / 2.0f, (kRect.top + kRect.bottom) / 2.0f};
  struct Arm {
    const char* what;
    const JunctionSegmentList* list;
    float dx, dy;  // the direction from the centre, as a unit vector on the screen
  };
  const Arm arms[] = {
      {"arriving from below", &view->Main(), 0.0f, 1.0f},
      {"leaving to the left", &view->Main(), -1.0f, 0.0f},
      {"one-way out, to the right", &view->Second(), 1.0f, 0.0f},
      {"one-way in, from above", &view->Third(), 0.0f, -1.0f},
  };
  for (const Arm& arm : arms) {
    SCOPED_TRACE(arm.what);
    bool found = false;
    for (const JunctionSegment& s : *arm.list) {
      GeoPoint other;
      const JunctionSegmentList one{s};
      if (SegmentAt(one, centre, other) == nullptr) continue;
      const float dx = other.x - centre.x;
      const float dy = other.y - centre.y;
      const float length = std::hypot(dx, dy);
      found = found || (length > 3.0f && (dx * arm.dx + dy * arm.dy) > 0.9f * length);
    }
    EXPECT_TRUE(found);
  }

  // The lane 110 m north lies within the radius with the road beyond it: its pieces are shown. The track at the
  // far end of the last piece within the radius is not.
  const std::vector<int32_t> lane = BranchesAt(GeoPoint{11.600f, 49.961f});
  const std::vector<int32_t> track = BranchesAt(GeoPoint{11.600f, 49.96145f});
  ASSERT_EQ(lane.size(), 2u);
  ASSERT_EQ(track.size(), 1u);
  for (const int32_t id : lane) EXPECT_TRUE(ShownIn(*view, id)) << id;
  EXPECT_FALSE(ShownIn(*view, track.front()));

  // The one-way street out to the south leaves the picture and comes back close to the crossing: cut to the
  // rectangle it falls into two pieces, and the one back inside touches nothing shown, so it is dropped.
  GeoPoint other;
  const JunctionSegment* loop = SegmentAt(view->Second(), centre, other);
  ASSERT_NE(loop, nullptr);
  const int32_t loop_id = loop->id;
  const auto pieces = [loop_id](const JunctionSegmentList& list) {
    return std::count_if(list.begin(), list.end(), [loop_id](const JunctionSegment& s) { return s.id == loop_id; });
  };
  EXPECT_EQ(pieces(view->Second()), 1);
  // On the canvas: the street out is drawn to the right of the crossing, nothing where the dropped piece ran
  // back towards it.
  EXPECT_EQ(canvas.At(100, 70), kSide);
  EXPECT_EQ(canvas.At(100, 59), kBackground);
  view->FitToRect(kRect);
  JunctionSegmentList clipped = view->Second();
  ClipSegments(clipped, kRect.left, kRect.top, kRect.right, kRect.bottom);
  EXPECT_EQ(pieces(clipped), 2) << "cutting alone keeps the piece back inside";
}
#endif

TEST(JunctionFractionBar, PaintsItsFractionAndNothingAtZero) {
  Canvas canvas;
  RouteResult route;
  JunctionImageView view(u"", route, EngineInterfacePtr());
  view.PaintBar(canvas.Dc(), RECT{10, 10, 110, 30}, 0.5);
  EXPECT_EQ(canvas.Count(kCanvas), Canvas::kWidth * Canvas::kHeight) << "no bar, nothing painted";
  view.CreateBar(0);
  ASSERT_NE(view.Bar(), nullptr);
  view.PaintBar(canvas.Dc(), RECT{10, 10, 110, 30}, 0.0);
  EXPECT_EQ(canvas.Count(kCanvas), Canvas::kWidth * Canvas::kHeight) << "a fraction of 0 paints nothing";

  struct Case {
    const char* what;
    int32_t orientation;
    double fraction;
    POINT filled, frame_only;
  };
  // The filled part's far edge is the product of the size and the fraction, not added to the near edge: with
  // left 10 and a half of 100 it ends at 50, not 60; above 1 it runs past the frame.
  const Case cases[] = {
      {"horizontal half", 0, 0.5, {45, 20}, {55, 20}},
      {"vertical, all of it: ends at 20, not 30", 1, 1.0, {60, 15}, {60, 25}},
      {"beyond one", 0, 1.3, {120, 20}, {140, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas fresh;
    FractionBar bar(c.orientation);
    bar.SetRect(10, 10, 110, 30);
    bar.SetFraction(c.fraction);
    bar.Paint(fresh.Dc());
    EXPECT_EQ(fresh.At(c.filled.x, c.filled.y), static_cast<COLORREF>(0xFF0000));
    EXPECT_NE(fresh.At(c.frame_only.x, c.frame_only.y), static_cast<COLORREF>(0xFF0000));
  }
}

}  // namespace
