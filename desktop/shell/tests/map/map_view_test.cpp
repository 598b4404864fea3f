// The map view on a small grid town made by mkbasemap at test time, driven through the layer's script driver on the
// headless host: opening base maps (the same folder twice, an empty one, one without a level list, the notice for
// a missing "exportdata.ini" and the viewer's silence about it), the buttons by panel mode and while busy, marking
// an area by dragging (a thin band keeps the marking, 10 x 10 pixels is enough), the size estimate against a plain
// count of the same level, a route corridor calculated between two clicked points and its estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_lock.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/map_view.h"
#include "desktop/shell/tests/window_test_support.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/modal_hook.h"

namespace fs = std::filesystem;
namespace dr = desktop_resources;

namespace {

constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;

class MapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessHost("1024", "768");
    RegisterGermanResourcesOnce<dr::AddShellResources, dr::AddMapViewResources>();
    platform::ClearRecordedMessageBoxes();
    // Every message the view shows is answered with OK.
    AnswerEveryDialogWithOk();
    // A copy of the grid town, so that a test may add or remove files.
    fs::copy(GRID_MAP, m_root.Path() + "/grid", fs::copy_options::recursive);
    m_map = m_root.Path() + "/grid";
    WriteFigures("0.000061469866\n0.0022\n0.65\n");
    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, kFrameWidth, kFrameHeight, nullptr,
                                 nullptr));
  }
  void TearDown() override {
    m_frame.DestroyWindow();
    m_driver.RunUntilIdle();
    platform::OnModalLoop(nullptr);
    platform::StopHost();
    platform::ResetSettings();
  }

  void WriteFigures(const std::string& text) { std::ofstream(m_map + "/maps/exportdata.ini") << text; }

  CMapView* MakeView(bool viewer = false) {
    auto* view = new CMapView;  // a view deletes itself when its window goes
    view->SetViewerMode(viewer);
    EXPECT_TRUE(view->Create(nullptr, "map", WS_CHILD | WS_VISIBLE, CRect(0, 0, kFrameWidth, kFrameHeight), &m_frame,
                             AFX_IDW_PANE_FIRST));
    view->OnInitialUpdate();
    m_driver.RunUntilIdle();
    return view;
  }

  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const platform::MessageBoxRecord& box : platform::RecordedMessageBoxes()) captions.push_back(box.caption);
    return captions;
  }

  POINT Screen(CMapView* view, float lon, float lat) { return view->GetCanvas().WorldToScreen(GeoPoint{lon, lat}); }

  platform::testing::TempFolder m_root{"map_view_test"};
  std::string m_map;
  CWinApp m_app{"MapViewTest"};
  CWnd m_frame;
  platform::ScriptDriver m_driver;
};

TEST_F(MapViewTest, OpensABaseMapOnceAndReportsWhatCannotBeOpened) {
  CMapView* view = MakeView();
  ASSERT_TRUE(view->SetBaseMap(m_map.c_str()));
  EXPECT_TRUE(view->IsMapOpen(m_map.c_str()));
  EXPECT_TRUE(Captions().empty());
  const float scale = static_cast<float>(view->GetCanvas().GetScale());
  view->GetCanvas().ZoomIn();
  EXPECT_TRUE(view->SetBaseMap(m_map.c_str()));  // the same folder: nothing reopened, the zoom stays
  EXPECT_NE(static_cast<float>(view->GetCanvas().GetScale()), scale);

  // An empty folder closes the map.
  EXPECT_FALSE(view->SetBaseMap(""));
  EXPECT_FALSE(view->IsMapOpen(m_map.c_str()));

  // kwa, db and maps but no level list: the load failure, and no map.
  const std::string broken = m_root.Path() + "/broken";
  for (const char* sub : {"/kwa", "/db", "/maps"}) fs::create_directories(broken + sub);
  EXPECT_FALSE(view->SetBaseMap(broken.c_str()));
  ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(platform::RecordedMessageBoxes()[0].caption, "MessageDialog Problem");
  EXPECT_EQ(platform::RecordedMessageBoxes()[0].text,
            "Laden fehlgeschlagen | Die Karte " + broken + " konnte nicht geladen werden.");
  EXPECT_FALSE(view->IsMapOpen(broken.c_str()));

  // No "exportdata.ini": the notice, the defaults, and the map open all the same.
  WriteFigures("1\n2\n3\n");
  ASSERT_TRUE(view->SetBaseMap(m_map.c_str()));
  EXPECT_EQ(view->EstimateFigures().fixed_mb, 3.0);
  fs::remove(m_map + "/maps/exportdata.ini");
  view->SetBaseMap("");
  ASSERT_TRUE(view->SetBaseMap(m_map.c_str()));
  EXPECT_EQ(view->EstimateFigures().fixed_mb, MapEstimateFigures::kDefaultFixedMb);
  ASSERT_EQ(platform::RecordedMessageBoxes().size(), 2u);
  EXPECT_EQ(platform::RecordedMessageBoxes()[1].caption, "Hinweis");

  // The viewer's view stays silent about it.
  CMapView* viewer = MakeView(true);
  ASSERT_TRUE(viewer->SetBaseMap(m_map.c_str()));
  EXPECT_EQ(platform::RecordedMessageBoxes().size(), 2u);
}

TEST_F(MapViewTest, ButtonsFollowThePanelModeAndTheBusyState) {
  CMapView* view = MakeView();
  ASSERT_TRUE(view->SetBaseMap(m_map.c_str()));
  auto enabled = [view](int id) { return view->Button(id).IsWindowEnabled() != FALSE; };
  view->SetPanelMode(CMapView::kAreaPanel);
  EXPECT_FALSE(enabled(8));
  EXPECT_TRUE(enabled(7));
  EXPECT_FALSE(enabled(11));  // nothing marked yet
  EXPECT_EQ(view->Tool(), CMapView::kToolZoom);
  view->SetPanelMode(CMapView::kRoutePanel);
  EXPECT_TRUE(enabled(8));
  EXPECT_FALSE(enabled(7));
  EXPECT_FALSE(enabled(11));

  std::vector<bool> busy_seen;
  struct Listener {
    std::vector<bool>* seen;
    HandlerList links;
    HandlerList& Links() { return links; }
    void OnBusy(bool busy) { seen->push_back(busy); }
  } listener{&busy_seen, {}};
  view->BusyChanged.Connect(&listener, &Listener::OnBusy);
  view->SetBusy(true);
  for (int id = 1; id <= CMapView::kButtonCount; ++id) EXPECT_FALSE(enabled(id)) << id;
  view->SetBusy(false);
  EXPECT_TRUE(enabled(1));
  EXPECT_FALSE(enabled(7));  // the route panel's rule again
  EXPECT_EQ(busy_seen, (std::vector<bool>{true, false}));

  // The wheel: no delta changes nothing, a positive one zooms in.
  const double scale = view->GetCanvas().GetScale();
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 0), MAKELPARAM(400, 300));
  EXPECT_EQ(view->GetCanvas().GetScale(), scale);
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(400, 300));
  EXPECT_LT(view->GetCanvas().GetScale(), scale);

  // Minimised, the buttons and the canvas stay where they are.
  CRect before;
  ::GetWindowRect(view->Button(13).m_hWnd, &before);
  view->SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  CRect after;
  ::GetWindowRect(view->Button(13).m_hWnd, &after);
  EXPECT_EQ(after, before);
  CRect canvas_rect;
  ::GetClientRect(view->GetCanvas().GetWindow(), &canvas_rect);
  EXPECT_GT(canvas_rect.Width(), 0);

  // The viewer never picks route points.
  CMapView* viewer = MakeView(true);
  viewer->SetPanelMode(CMapView::kRoutePanel);
  EXPECT_FALSE(viewer->Button(8).IsWindowEnabled());
  viewer->SelectTool(3);
  EXPECT_NE(viewer->Tool(), CMapView::kToolRoutePoints);
}

TEST_F(MapViewTest, DraggingMarksAnAreaOfAtLeastTenPixels) {
  CMapView* view = MakeView();
  ASSERT_TRUE(view->SetBaseMap(m_map.c_str()));
  view->SetPanelMode(CMapView::kAreaPanel);
  view->SelectTool(2);
  const HWND canvas = view->GetCanvas().GetWindow();
  struct Listener {
    std::vector<float> last;
    HandlerList links;
    HandlerList& Links() { return links; }
    void OnSelection(float x1, float y1, float x2, float y2, float mb) { last = {x1, y1, x2, y2, mb}; }
  } listener;
  view->SelectionChanged.Connect(&listener, &Listener::OnSelection);

  m_driver.Drag(canvas, POINT{100, 100}, POINT{300, 250});
  m_driver.RunUntilIdle();
  ASSERT_TRUE(view->IsAreaMarked());
  const DegreeRect marked = view->GetSelectedRect();
  const GeoPoint a = view->GetCanvas().ScreenToWorld(POINT{100, 100});
  const GeoPoint b = view->GetCanvas().ScreenToWorld(POINT{300, 250});
  EXPECT_EQ(marked.x1, std::min(a.x, b.x));
  EXPECT_EQ(marked.y1, std::min(a.y, b.y));
  EXPECT_EQ(marked.x2, std::max(a.x, b.x));
  EXPECT_EQ(marked.y2, std::max(a.y, b.y));
  ASSERT_EQ(listener.last.size(), 5u);
  EXPECT_EQ(listener.last[4], -1.0f);  // the automatic estimate is off
  EXPECT_TRUE(view->Button(11).IsWindowEnabled());

  // A band 9 pixels high keeps the marking; 10 x 10 replaces it.
  m_driver.Drag(canvas, POINT{500, 400}, POINT{700, 409});
  m_driver.RunUntilIdle();
  EXPECT_EQ(view->GetSelectedRect().x1, marked.x1);
  // (A second press on the same pixel would be a double click.)
  m_driver.Drag(canvas, POINT{520, 420}, POINT{530, 430});
  m_driver.RunUntilIdle();
  EXPECT_EQ(view->GetSelectedRect().x1, view->GetCanvas().ScreenToWorld(POINT{520, 420}).x);
}

// The plain peer of the estimate: objects and points of the level for `scale` in the rectangle.
void CountPlainly(const LevelEnginePtr& engine, float scale, const IntRect& rect, uint64_t& objects,
                  uint64_t& points) {
  float level_scale = 0.0f;
  MapRetrievalEngine* level = engine->SelectLevel(scale, &level_scale);
  ASSERT_NE(level, nullptr);
  ReaderLockGuard guard(level->Lock(), ReaderLock::Side::kReader);
  for (RectQuery query = level->QueryRect(rect); query.IsValid(); query.Next(), query.Advance()) {
    if (!query.Object()) continue;
    ++objects;
    points += query.Object()->PointCount();
  }
}

TEST_F(MapViewTest, TheEstimateCountsTheMarkedObjectsAndGivesNothingForAnEmptyArea) {
  WriteFigures("0\n0\n0.5\n");
  CMapView* view = MakeView();
  ASSERT_TRUE(view->SetBaseMap(m_map.c_str()));
  view->SetPanelMode(CMapView::kAreaPanel);
  float megabytes = 0.0f;
  view->EstimateSize(&megabytes);
  EXPECT_EQ(megabytes, -1.0f);  // nothing marked

  view->SelectTool(2);
  const HWND canvas = view->GetCanvas().GetWindow();
  const POINT from = Screen(view, 11.011f, 49.541f);
  const POINT to = Screen(view, 11.029f, 49.519f);
  m_driver.Drag(canvas, from, to);
  m_driver.RunUntilIdle();
  ASSERT_TRUE(view->IsAreaMarked());
  view->EstimateSize(&megabytes);
  uint64_t objects = 0;
  uint64_t points = 0;
  CountPlainly(view->GetEngine(), 0.0f, view->GetSelectedRect().ToMapUnits(), objects, points);
  ASSERT_GT(objects, 0u);
  // A small area fits one screen at the finest level: no coarser level is counted.
  EXPECT_EQ(view->LastEstimate().coarser_levels, 0);
  EXPECT_EQ(view->LastEstimate().objects, objects);
  EXPECT_EQ(view->LastEstimate().points, points);
  const double expected = (points * 5.21 / 1024 + objects * 2.857143 * 5 / 1024) / 1024 + 0.5;
  EXPECT_FLOAT_EQ(megabytes, static_cast<float>(expected));
  EXPECT_FALSE(view->IsBusy());

  // The whole map needs more than the finest level's scale on the estimate's screen: the coarser of the grid's two
  // levels is counted too, once, though the selection reaches beyond the map.
  {
    m_driver.Drag(canvas, POINT{5, 5}, POINT{795, 595});
    m_driver.RunUntilIdle();
    view->EstimateSize(&megabytes);
    const IntRect whole = view->GetSelectedRect().ToMapUnits();
    objects = 0;
    points = 0;
    CountPlainly(view->GetEngine(), 0.0f, whole, objects, points);
    CountPlainly(view->GetEngine(), 21.0f, whole, objects, points);
    EXPECT_EQ(view->LastEstimate().coarser_levels, 1);
    EXPECT_EQ(view->LastEstimate().objects, objects);
    EXPECT_EQ(view->LastEstimate().points, points);
  }

  // An area off the map holds no objects: 0, not the fixed part alone.
  view->GetCanvas().SetCentre(GeoPoint{11.2f, 49.7f});
  m_driver.RunUntilIdle();
  m_driver.Drag(canvas, POINT{100, 100}, POINT{200, 200});
  m_driver.RunUntilIdle();
  view->EstimateSize(&megabytes);
  EXPECT_EQ(megabytes, 0.0f);
}

TEST_F(MapViewTest, RoutePointsPickedOnTheMapGiveACorridorAndItsEstimate) {
  CMapView* view = MakeView();
  ASSERT_TRUE(view->SetBaseMap(m_map.c_str()));
  view->SetPanelMode(CMapView::kRoutePanel);
  view->SelectTool(3);
  struct Listener {
    std::vector<RoutePoint> picked;
    HandlerList links;
    HandlerList& Links() { return links; }
    void OnPicked(RoutePoint point) { picked.push_back(point); }
  } listener;
  view->RoutePointPicked.Connect(&listener, &Listener::OnPicked);
  const HWND canvas = view->GetCanvas().GetWindow();
  // Two points near streets of the grid, about 3 km apart.
  m_driver.Click(canvas, Screen(view, 11.0051f, 49.5102f));
  m_driver.RunUntilIdle();
  m_driver.Click(canvas, Screen(view, 11.0449f, 49.5348f));
  m_driver.RunUntilIdle();
  ASSERT_EQ(listener.picked.size(), 2u);
  for (const RoutePoint& point : listener.picked) {
    EXPECT_EQ(point.user_defined, 1);
    EXPECT_EQ(point.radius_km, 10);
    EXPECT_EQ(point.town, "Unbekannt");  // the grid town has no areas of level 2
    EXPECT_FALSE(point.street.empty());
    EXPECT_FALSE(point.postal_code.empty());
  }
  // Snapped onto the road next to the click.
  EXPECT_NEAR(listener.picked[0].longitude, 11.0051f, 0.0005f);
  EXPECT_NEAR(listener.picked[0].latitude, 49.5102f, 0.0005f);

  listener.picked[0].radius_km = 3;
  listener.picked[1].radius_km = 3;
  std::vector<RoutePoint*> points = {&listener.picked[0], &listener.picked[1]};
  int32_t length = -1;
  int32_t time = -1;
  platform::ClearDebugLog();
  view->CalculateCorridor(points, 2.0f, &length, &time);
  ASSERT_TRUE(view->Corridor().HasRoute());
  EXPECT_GT(length, 2000);
  EXPECT_GT(time, 0);
  EXPECT_EQ(listener.picked[1].leg_length, length);
  bool logged = false;
  for (const std::string& line : platform::DebugLog()) logged |= line.rfind("route leg 1: kind 8,", 0) == 0;
  EXPECT_TRUE(logged);
  EXPECT_FALSE(view->IsBusy());

  float megabytes = 0.0f;
  view->EstimateCorridorSize(&megabytes);
  EXPECT_GT(megabytes, 0.65f);
  EXPECT_GT(view->LastEstimate().objects, 0u);
  // The corridor painted into the map while the route panel is shown.
  m_driver.RunUntilIdle();
  EXPECT_GT(view->Corridor().LastEllipseCount(), 0);
  // A changed route point list drops the route.
  view->OnRouteChanged();
  EXPECT_FALSE(view->Corridor().HasRoute());
}

}  // namespace
