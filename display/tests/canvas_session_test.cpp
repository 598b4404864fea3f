// A scripted session with the engine-bound canvas on the headless host, driven as a user would: the first paint
// before an engine exists, opening a map, the zoom keys within their limits, rotation with Shift and the arrows,
// a drag that zooms, a click that does not, and what each paint found changed in the view.
#include <gtest/gtest.h>

#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "display/engine_canvas.h"
#include "display/tests/canvas_host_fixture.h"
#include "platform/testing/temp_folder.h"

namespace {

using canvas_host::HostedCanvas;

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 320;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Hears the canvas's paints: the view change each drawing found, and the button-up points.
class SessionLog {
 public:
  HandlerList& Links() { return m_links; }
  void OnBeginDraw(HDC, uint32_t*) { changes.push_back(options->cache.lastChange); }
  void OnAfterPaint(HDC) { ++paints; }
  void OnOpened() { ++opened; }
  void OnButtonUp(WPARAM, LPARAM point, bool*) { ups.push_back(point); }
  void Connect(EngineCanvas& canvas) {
    options = canvas.GetPaintOptions();
    canvas.onBeginDraw.Connect(this, &SessionLog::OnBeginDraw);
    canvas.onAfterPaint.Connect(this, &SessionLog::OnAfterPaint);
    canvas.mapOpened.Connect(this, &SessionLog::OnOpened);
    canvas.ButtonUp.Connect(this, &SessionLog::OnButtonUp);
  }

  PaintOptionsPtr options;
  std::vector<int32_t> changes;
  std::vector<LPARAM> ups;
  int paints = 0;
  int opened = 0;

 private:
  HandlerList m_links;
};

// One step of the session: what the user does, then the scale and rotation it leaves and the view changes of the
// paints it causes (none when nothing was painted).
struct Step {
  const char* what;
  std::function<void(HostedCanvas&)> act;
  double scale;
  double rotation;
  std::vector<int32_t> changes;
};

void Keys(HostedCanvas& hosted, int held, int key) {
  if (held != 0) hosted.driver.KeyDown(held);
  hosted.driver.PressKey(key);
  if (held != 0) hosted.driver.KeyUp(held);
}

TEST(CanvasSession, ScriptedUserSessionOverASmallTown) {
  for (const DisplayFlavour flavour : {DisplayFlavour::kDesktop, DisplayFlavour::kHandheld}) {
    SCOPED_TRACE(flavour == DisplayFlavour::kDesktop ? "desktop" : "handheld");
    SessionLog log;
    HostedCanvas hosted(flavour, kWidth, kHeight, [&](EngineCanvas& canvas) { log.Connect(canvas); });
    ASSERT_TRUE(hosted.created);
    // The first paint comes before any engine exists: white, and nothing asked of a renderer.
    EXPECT_EQ(log.paints, 1);
    EXPECT_TRUE(log.changes.empty());
    EXPECT_EQ(hosted.CountPixels(kWhite), kWidth * kHeight);

    // The desktop map view's way: an engine, given to the canvas, then the map opened.
    render_fixture::LevelMap map(canvas_host::SmallTown(), {1000});
    const LevelEnginePtr engine = CreateLevelEngine(256, flavour);
    ASSERT_TRUE(hosted.canvas->SetEngine(engine));
    ASSERT_TRUE(engine->Open(map.ListPath()));
    hosted.driver.RunUntilIdle();
    EXPECT_EQ(log.opened, 1);
    EXPECT_EQ(log.changes, std::vector<int32_t>{kViewNoPrevious});
    EXPECT_EQ(hosted.canvas->GetScale(), 10.0);
    const DegreeRect bounds = engine->GetBounds();
    const GeoPoint centre = hosted.canvas->GetCentre();
    EXPECT_NEAR(centre.x, (bounds.x1 + bounds.x2) / 2, 2e-5);
    EXPECT_NEAR(centre.y, (bounds.y1 + bounds.y2) / 2, 2e-5);
    EXPECT_GT(hosted.CountPixels(render_fixture::kLowAreaColor), 0);
    hosted.canvas->SetScaleLimits(2.5, 40.0);
    SetFocus(hosted.Window());
    hosted.driver.RunUntilIdle();

    const POINT click{100, 200};
    const std::vector<Step> steps = {
        {"unchanged repaint", [](HostedCanvas& h) { h.Repaint(); }, 10, 0, {kViewUnchanged}},
        {"zoom in", [](HostedCanvas& h) { Keys(h, 0, VK_ADD); }, 5, 0, {kViewZoomedIn}},
        {"zoom in", [](HostedCanvas& h) { Keys(h, 0, VK_ADD); }, 2.5, 0, {kViewZoomedIn}},
        // Half of the minimum would cross it: the scale is set to the minimum again, a paint finds nothing changed.
        {"zoom in at the minimum", [](HostedCanvas& h) { Keys(h, 0, VK_ADD); }, 2.5, 0, {kViewUnchanged}},
        {"zoom out", [](HostedCanvas& h) { Keys(h, 0, VK_SUBTRACT); }, 5, 0, {kViewZoomedOut}},
        {"zoom out", [](HostedCanvas& h) { Keys(h, 0, VK_SUBTRACT); }, 10, 0, {kViewZoomedOut}},
        {"zoom out", [](HostedCanvas& h) { Keys(h, 0, VK_SUBTRACT); }, 20, 0, {kViewZoomedOut}},
        {"zoom out", [](HostedCanvas& h) { Keys(h, 0, VK_SUBTRACT); }, 40, 0, {kViewZoomedOut}},
        {"zoom out at the maximum", [](HostedCanvas& h) { Keys(h, 0, VK_SUBTRACT); }, 40, 0, {kViewUnchanged}},
        // The whole town is in view at 40: a step would leave the map, the view stays.
        {"step east with the town in view", [](HostedCanvas& h) { Keys(h, 0, VK_RIGHT); }, 40, 0, {kViewUnchanged}},
        {"zoom in", [](HostedCanvas& h) { Keys(h, 0, VK_ADD); }, 20, 0, {kViewZoomedIn}},
        {"zoom in", [](HostedCanvas& h) { Keys(h, 0, VK_ADD); }, 10, 0, {kViewZoomedIn}},
        {"zoom in", [](HostedCanvas& h) { Keys(h, 0, VK_ADD); }, 5, 0, {kViewZoomedIn}},
        {"zoom in", [](HostedCanvas& h) { Keys(h, 0, VK_ADD); }, 2.5, 0, {kViewZoomedIn}},
        {"step east", [](HostedCanvas& h) { Keys(h, 0, VK_RIGHT); }, 2.5, 0, {kViewMovedStraight}},
        {"step north", [](HostedCanvas& h) { Keys(h, 0, VK_UP); }, 2.5, 0, {kViewMovedStraight}},
        {"page west", [](HostedCanvas& h) { Keys(h, VK_CONTROL, VK_LEFT); }, 2.5, 0, {kViewMovedStraight}},
        {"diagonal move",
         [](HostedCanvas& h) {
           const GeoPoint c = h.canvas->GetCentre();
           h.canvas->SetCentre(GeoPoint{c.x + 0.0005f, c.y + 0.0005f});
           h.driver.RunUntilIdle();
         },
         2.5, 0, {kViewMovedDiagonally}},
        {"turn right", [](HostedCanvas& h) { Keys(h, VK_SHIFT, VK_RIGHT); }, 2.5, 10, {kViewRotated}},
        {"turn to 355",
         [](HostedCanvas& h) {
           h.canvas->SetRotation(355);
           h.driver.RunUntilIdle();
         },
         2.5, 355, {kViewRotated}},
        // trunc(355 + 10) mod 360.
        {"turn right past north", [](HostedCanvas& h) { Keys(h, VK_SHIFT, VK_RIGHT); }, 2.5, 5, {kViewRotated}},
        // The remainder keeps the dividend's sign: 5 - 10 gives -5.
        {"turn left past north", [](HostedCanvas& h) { Keys(h, VK_SHIFT, VK_LEFT); }, 2.5, -5, {kViewRotated}},
        {"turn back",
         [](HostedCanvas& h) {
           h.canvas->SetRotation(0);
           h.driver.RunUntilIdle();
         },
         2.5, 0, {kViewRotated}},
        {"click without moving",
         [&](HostedCanvas& h) { h.driver.Click(h.Window(), click); }, 2.5, 0, {}},
        {"zoom out", [](HostedCanvas& h) { Keys(h, 0, VK_SUBTRACT); }, 5, 0, {kViewZoomedOut}},
        // Two thirds of the view: the scale lands between the minimum and where it was, the centre moves.
        {"drag a rectangle",
         [](HostedCanvas& h) { h.driver.Drag(h.Window(), POINT{40, 60}, POINT{200, 270}); }, -1, 0,
         {kViewMovedAndScaled}},
    };
    for (const Step& step : steps) {
      log.changes.clear();
      const size_t ups_before = log.ups.size();
      step.act(hosted);
      if (step.scale > 0) {
        EXPECT_DOUBLE_EQ(hosted.canvas->GetScale(), step.scale) << step.what;
      } else {
        EXPECT_GT(hosted.canvas->GetScale(), 2.5) << step.what;
        EXPECT_LT(hosted.canvas->GetScale(), 5.0) << step.what;
      }
      EXPECT_NEAR(hosted.canvas->GetRotation(), step.rotation, 1e-9) << step.what;
      EXPECT_EQ(log.changes, step.changes) << step.what;
      if (std::string(step.what) == "click without moving") {
        ASSERT_EQ(log.ups.size(), ups_before + 1) << step.what;
        EXPECT_EQ(GET_X_LPARAM(log.ups.back()), click.x);
        EXPECT_EQ(GET_Y_LPARAM(log.ups.back()), click.y);
      }
    }

    // The picture of the session's end, where a reviewer can open it; the canvas shows the town, not white.
    platform::testing::TempFolder folder("canvas_session");
    ASSERT_FALSE(folder.Path().empty());
    const std::string png = folder.Path() + "/canvas.png";
    ASSERT_TRUE(hosted.driver.SaveWindow(hosted.Window(), png));
    std::ifstream file(png, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_LT(hosted.CountPixels(kWhite), kWidth * kHeight);
    EXPECT_GT(hosted.CountPixels(render_fixture::kLowAreaColor), 0);
  }
}

}  // namespace
