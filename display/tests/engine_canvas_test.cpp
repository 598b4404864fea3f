// Engine-bound canvas: the engine binding, the paint through the level engine, its drawing signals, object picking
// under a screen rectangle, the queries that need a map, and the handheld's notifications and motion feedback.
#include "display/engine_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "display/tests/canvas_host_fixture.h"

namespace {

using canvas_host::Counter;
using canvas_host::HostedCanvas;
using canvas_host::kOrigin;
using canvas_host::kSize;

constexpr DisplayFlavour kFlavours[] = {DisplayFlavour::kDesktop, DisplayFlavour::kHandheld};
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSmear = RGB(1, 2, 3);
constexpr IntPoint kParkCorner{kOrigin.x + kSize / 2 - 300, kOrigin.y + kSize / 2 - 300};
// Lies 300 map units left of the town's middle and at half its height. A unit is 1e-5 degrees
// here, so the point is 0.003 degrees off centre. Several tests read the road's colour or pick the
// road at this spot.
constexpr IntPoint kRoadPoint{kOrigin.x + kSize / 2 - 300, kOrigin.y + kSize / 2};

std::string FlavourName(DisplayFlavour flavour) {
  return flavour == DisplayFlavour::kDesktop ? "desktop" : "handheld";
}

// An open level engine over the small town.
struct OpenTown {
  // EXPECT_TRUE is used because the ASSERT macros return from their function, which a constructor
  // does not allow. A failed open is recorded and the test goes on.
  OpenTown() : map(canvas_host::SmallTown(), {1000}), engine(CreateLevelEngine(256)) {
    EXPECT_TRUE(engine->Open(map.ListPath()));
  }
  // Declared before the engine, so it is destroyed after it: the engine goes first, while the map
  // it opened still exists.
  render_fixture::LevelMap map;
  LevelEnginePtr engine;
};

// What a receiver of the drawing signals heard.
class DrawingLog {
 public:
  HandlerList& Links() { return m_links; }
  void OnBeginDraw(HDC dc, uint32_t* answer) {
    dcs.push_back(dc);
    // The incoming value is kept before it is overwritten, so a test can check what the canvas
    // offered as well as what the receiver answered.
    preset = *answer;
    *answer = begin_answer;
  }
  // Both values must arrive as zero for every pass, so an answer given for one layer may not leak
  // into the next. This also means that no receiver connected earlier may write to them.
  void OnBeginPass(HDC, uint32_t info, uint32_t* source_id, uint32_t* answer) {
    passes.push_back(info);
    EXPECT_EQ(*source_id, 0u);
    EXPECT_EQ(*answer, 0u);
    *answer = pass_answer;
  }
  void OnFilterType(HDC, uint32_t type, uint32_t* answer) {
    types.push_back(type);
    // Writes only for the type to be skipped; for other types the value handed in stays as it was.
    if (type == skipped_type) *answer = EngineListener::kSkipObject;
  }
  // Counts only calls that carry a real object, so a count above zero also shows that the handle
  // was not empty.
  void OnFilterObject(HDC, const MapObjectHandlePtr& object, uint32_t*) { objects += object ? 1 : 0; }
  void OnEndPass(HDC, uint32_t info) { ended_passes.push_back(info); }
  // Shares the vector with OnBeginDraw, so the DC is known even when only one of the two signals
  // is heard: from the end when no begin receiver is connected, from the beginning when no end was
  // asked for.
  void OnEndDraw(HDC dc) {
    ++end_draws;
    dcs.push_back(dc);
  }
  // With begin_draw false the other five signals are still connected. That lets a test see which
  // calls follow when nobody answers the first signal.
  void ConnectTo(EngineCanvas& canvas, bool begin_draw) {
    if (begin_draw) canvas.onBeginDraw.Connect(this, &DrawingLog::OnBeginDraw);
    canvas.onBeginPass.Connect(this, &DrawingLog::OnBeginPass);
    canvas.onFilterType.Connect(this, &DrawingLog::OnFilterType);
    canvas.onFilterObject.Connect(this, &DrawingLog::OnFilterObject);
    canvas.onEndPass.Connect(this, &DrawingLog::OnEndPass);
    canvas.onEndDraw.Connect(this, &DrawingLog::OnEndDraw);
  }

  uint32_t begin_answer = EngineCanvas::kBeginDrawPreset;
  uint32_t pass_answer = 0;
  uint32_t skipped_type = 0;
  uint32_t preset = 0;
  std::vector<HDC> dcs;
  std::vector<uint32_t> passes;
  std::vector<uint32_t> types;
  std::vector<uint32_t> ended_passes;
  int objects = 0;
  int end_draws = 0;

 private:
  HandlerList m_links;
};

// Records the DCs of the after-paint notification.
class AfterPaints {
 public:
  HandlerList& Links() { return m_links; }
  void On(HDC dc) { dcs.push_back(dc); }
  std::vector<HDC> dcs;

 private:
  HandlerList m_links;
};

TEST(EngineCanvas, PaintsWhiteUntilItsEngineHasAMap) {
  for (const DisplayFlavour flavour : kFlavours) {
    DrawingLog log;
    Counter first_paints;
    AfterPaints after;
    // The receivers are connected in the setup callback because the first paint happens while the
    // host is being built. They are declared before the host, so they outlive the canvas that
    // signals them.
    HostedCanvas hosted(flavour, 120, 90, [&](EngineCanvas& canvas) {
      log.ConnectTo(canvas, true);
      canvas.onFirstPaint.Connect(&first_paints, &Counter::Count);
      canvas.onAfterPaint.Connect(&after, &AfterPaints::On);
    });
    ASSERT_TRUE(hosted.created);
    EXPECT_EQ(first_paints.count, 1);
    // No engine, then an engine without a map.
    for (int round = 0; round < 2; ++round) {
      // The call matters for its effect: GetEngine makes the engine on demand, which turns the
      // second round into the case of an engine without a map.
      if (round == 1) {
        ASSERT_TRUE(hosted.canvas->GetEngine());
      }
      // Covers the window with a colour that is not white, so the full count of 120 * 90 = 10800
      // white pixels can only come from the repaint.
      hosted.Smear(kSmear);
      hosted.Repaint();
      EXPECT_EQ(hosted.CountPixels(kWhite), 120 * 90) << FlavourName(flavour) << " round " << round;
    }
    // Neither the begin nor the end of a drawing is signalled while there is no map, although the
    // after-paint signal still comes.
    EXPECT_TRUE(log.dcs.empty());
    EXPECT_EQ(first_paints.count, 1);
    // One paint during creation and one in each of the two rounds make three.
    EXPECT_EQ(after.dcs.size(), 3u);
    EXPECT_NE(after.dcs[0], nullptr);
  }
}

TEST(EngineCanvas, MakesItsEngineOnceAndEachInterfaceHolderKeepsOneCount) {
  HostedCanvas hosted(DisplayFlavour::kDesktop, 60, 40);
  const LevelEnginePtr engine = hosted.canvas->GetEngine();
  ASSERT_TRUE(engine);
  // The pointer returned here is a temporary that gives its count back at the end of the
  // statement, so the count checked below is not raised by it.
  EXPECT_EQ(hosted.canvas->GetEngine().Get(), engine.Get());
  EXPECT_FALSE(hosted.canvas->HasMaps());
  EXPECT_EQ(engine.UseCount(), 2);  // the canvas and this test
  {
    EngineInterfacePtr holder = hosted.canvas->GetEngineInterface();
    // The cast to the interface comes before the comparison because a base class pointer may
    // differ in address from the pointer to the whole object.
    EXPECT_EQ(holder.Get(), static_cast<RetrievalEngine::IRetrievalEngine*>(engine.Get()));
    EXPECT_EQ(engine.UseCount(), 3);
    EngineInterfacePtr copy = holder;
    EXPECT_EQ(engine.UseCount(), 4);
  }
  // Both holders have left their scope, so the count falls from 4 back to 2.
  EXPECT_EQ(engine.UseCount(), 2);
  // The engine made on demand is not connected: its open does not move the canvas.
  OpenTown town;
  Counter opened;
  hosted.canvas->mapOpened.Connect(&opened, &Counter::Count);
  // Opens the engine that the canvas itself holds, using the town's files; the town's own engine
  // is never given to this canvas.
  ASSERT_TRUE(engine->Open(town.map.ListPath()));
  EXPECT_EQ(opened.count, 0);
  EXPECT_EQ(hosted.canvas->GetProjection(), nullptr);
}

TEST(EngineCanvas, ShowsTheAreaOfItsEngineAndRelaysOpenAndCloseOfThatEngineOnly) {
  HostedCanvas hosted(DisplayFlavour::kDesktop, 100, 100);
  Counter opened;
  Counter closed;
  hosted.canvas->mapOpened.Connect(&opened, &Counter::Count);
  hosted.canvas->mapClosed.Connect(&closed, &Counter::Count);
  OpenTown town;
  const LevelEnginePtr first = CreateLevelEngine(256);
  ASSERT_TRUE(hosted.canvas->SetEngine(first));
  EXPECT_EQ(hosted.canvas->GetProjection(), nullptr);  // no map, no area
  ASSERT_TRUE(first->Open(town.map.ListPath()));
  EXPECT_EQ(opened.count, 1);
  ASSERT_NE(hosted.canvas->GetProjection(), nullptr);
  const GeoPoint centre = hosted.canvas->GetCentre();
  // The tolerance of 2e-5 degrees is two map units, which leaves room for rounding between pixels
  // and degrees.
  EXPECT_NEAR(centre.x, (kOrigin.x + kSize / 2) * 1e-5, 2e-5);
  EXPECT_NEAR(centre.y, (kOrigin.y + kSize / 2) * 1e-5, 2e-5);
  first->Close();
  EXPECT_EQ(closed.count, 2);  // an Open closes first, so a close precedes every open

  // A second engine with its map already open shows its area at once; the first one no longer reaches the canvas.
  hosted.canvas->SetCentre(GeoPoint{0, 0});
  EXPECT_TRUE(hosted.canvas->SetEngine(town.engine));
  // The centre was moved to 0, 0 just before, so finding the town's middle again proves that
  // SetEngine itself moved the view.
  EXPECT_NEAR(hosted.canvas->GetCentre().x, (kOrigin.x + kSize / 2) * 1e-5, 2e-5);
  EXPECT_EQ(hosted.canvas->GetEngine().Get(), town.engine.Get());
  ASSERT_TRUE(first->Open(town.map.ListPath()));
  first->Close();
  // The first engine's open and close leave both counts as they were, since the canvas now listens
  // to the second engine.
  EXPECT_EQ(opened.count, 1);
  EXPECT_EQ(closed.count, 2);
  town.engine->Close();
  EXPECT_EQ(closed.count, 3);

  // An empty engine lets the held one go: no map, no relay, and the next GetEngine makes a new one.
  ASSERT_TRUE(town.engine->Open(town.map.ListPath()));
  // The count is taken relative to this moment, so the check below does not depend on how many
  // references the canvas and the test hold in total.
  const int32_t held = town.engine.UseCount();
  EXPECT_TRUE(hosted.canvas->SetEngine(LevelEnginePtr()));
  EXPECT_EQ(town.engine.UseCount(), held - 1);
  EXPECT_FALSE(hosted.canvas->HasMaps());
  EXPECT_FALSE(hosted.canvas->QueryEngine(static_cast<int32_t>(town.map.Map().Id(1))));
  town.engine->Close();
  // The reopening above raised the count from 3 to 4 through the close that precedes an open. The
  // close just made is not heard, so it stays at 4.
  EXPECT_EQ(closed.count, 4);
  const LevelEnginePtr fresh = hosted.canvas->GetEngine();
  ASSERT_TRUE(fresh);
  // The town still holds its engine, so the new one cannot have been given the same address and
  // the comparison is meaningful.
  EXPECT_NE(fresh.Get(), town.engine.Get());
}

TEST(EngineCanvas, DrawingSignalsCarryTheBitmapDcAndTheReceiversAnswers) {
  // Each row gives the answer to the begin signal and which later calls must follow from it. In
  // the row without a receiver begin_answer is never delivered.
  struct Case {
    const char* name;
    bool begin_receiver;
    uint32_t begin_answer;
    bool passes;
    bool end_draw;
  } cases[] = {
      // Without a receiver the answer stays 2: EndDraw at the end, never BeginPass.
      {"no receiver", false, 0, false, true},
      {"preset kept", true, EngineCanvas::kBeginDrawPreset, false, true},
      {"layer calls", true, EngineListener::kWantPasses | EngineListener::kWantEndDraw, true, true},
      {"layer calls without end", true, EngineListener::kWantPasses, true, false},
  };
  for (const Case& c : cases) {
    // Every case gets its own canvas and town, so no connection or cached bitmap carries over from
    // the case before.
    HostedCanvas hosted(DisplayFlavour::kDesktop, 120, 90);
    OpenTown town;
    ASSERT_TRUE(hosted.canvas->SetEngine(town.engine));
    DrawingLog log;
    log.begin_answer = c.begin_answer;
    log.ConnectTo(*hosted.canvas, c.begin_receiver);
    hosted.Repaint();
    EXPECT_EQ(!log.passes.empty(), c.passes) << c.name;
    EXPECT_EQ(log.end_draws, c.end_draw ? 1 : 0) << c.name;
    if (c.begin_receiver) {
      EXPECT_EQ(log.preset, EngineCanvas::kBeginDrawPreset) << c.name;
    }
    if (c.passes) {
      // The park's layer 0 (class 2), the roads' layer 1 (class 1), then the call after the last layer.
      EXPECT_EQ(log.passes, (std::vector<uint32_t>{0x20000, 0x10001, EngineListener::kLastPassInfo})) << c.name;
      // The log's pass_answer is still 0 here, so no layer asked to hear its end.
      EXPECT_TRUE(log.ended_passes.empty()) << c.name;
    }
    // The renderer draws into the canvas's offscreen bitmap, not into the window.
    ASSERT_FALSE(log.dcs.empty()) << c.name;
    const PaintOptionsPtr& options = hosted.canvas->GetPaintOptions();
    // Must stop the test on failure, because the loop below reads the DC through this bitmap.
    ASSERT_TRUE(options->cache.bitmap);
    for (HDC dc : log.dcs) EXPECT_EQ(dc, options->cache.bitmap->dc) << c.name;
    // The answers steer only which signals are sent: the road appears in all four cases.
    EXPECT_EQ(hosted.PixelAt(kRoadPoint), render_fixture::kRoadInner) << c.name;
  }
}

TEST(EngineCanvas, PassReceiversFilterTypesAndObjectsAndHearTheEndOfTheirLayers) {
  HostedCanvas hosted(DisplayFlavour::kHandheld, 120, 90);
  OpenTown town;
  ASSERT_TRUE(hosted.canvas->SetEngine(town.engine));
  DrawingLog log;
  log.begin_answer = EngineListener::kWantPasses;
  // Given to every pass, this answer asks for the type filter, the object filter and the end of
  // the layer all at once.
  log.pass_answer = EngineListener::kFilterTypes | EngineListener::kFilterObjects | EngineListener::kWantEndPass;
  log.skipped_type = render_fixture::kRoad;
  log.ConnectTo(*hosted.canvas, true);
  hosted.Repaint();
  // The class stands in the upper 16 bits and the layer in the lower ones: class 2, layer 0 gives
  // 0x20000 and class 1, layer 1 gives 0x10001. The extra call after the last layer has no
  // matching end, even though it gets the same answer.
  EXPECT_EQ(log.ended_passes, (std::vector<uint32_t>{0x20000, 0x10001}));
  // The road's type is offered to the filter before it is skipped, so it is in the log although
  // nothing of it is drawn.
  EXPECT_NE(std::find(log.types.begin(), log.types.end(), render_fixture::kRoad), log.types.end());
  EXPECT_GT(log.objects, 0);
  // The skipped road leaves the park (and the white ground) where it would run.
  EXPECT_NE(hosted.PixelAt(kRoadPoint), render_fixture::kRoadInner);
  // The road is drawn in two colours, so both must be missing; the inner colour alone could be
  // absent where only the casing was hit.
  EXPECT_NE(hosted.PixelAt(kRoadPoint), render_fixture::kRoadCasing);
}

TEST(EngineCanvas, CollectsTheObjectUnderARectangleOfAnySize) {
  HostedCanvas hosted(DisplayFlavour::kDesktop, 200, 160);
  OpenTown town;
  // Without an engine the result is an empty handle, not an error.
  EXPECT_FALSE(hosted.canvas->CollectObjects(RECT{0, 0, 200, 160}));  // no engine
  ASSERT_TRUE(hosted.canvas->SetEngine(town.engine));
  const POINT road = hosted.canvas->WorldToScreen(canvas_host::Degrees(kRoadPoint));
  const POINT empty = hosted.canvas->WorldToScreen(canvas_host::Degrees({kOrigin.x + 100, kOrigin.y + 100}));
  // The rectangles include ones with equal edges, which have no area but must still be sampled.
  // The flat one lies 4 pixels above the road point and misses it, while the upright one runs from
  // 6 above to 6 below and crosses it.
  struct Case {
    const char* name;
    RECT rect;
    bool found;
  } cases[] = {
      {"square round the road", {road.x - 3, road.y - 3, road.x + 3, road.y + 3}, true},
      {"no height across the road", {road.x - 4, road.y - 4, road.x + 4, road.y - 4}, false},
      {"no width across the road", {road.x, road.y - 6, road.x, road.y + 6}, true},
      {"one pixel", {road.x, road.y, road.x, road.y}, true},
      {"empty corner", {empty.x - 3, empty.y - 3, empty.x + 3, empty.y + 3}, false},
  };
  for (const Case& c : cases) {
    const MapObjectHandlePtr picked = hosted.canvas->CollectObjects(c.rect);
    EXPECT_EQ(static_cast<bool>(picked), c.found) << c.name;
    if (picked) {
      // The shape identifies the object: entry 1 of the map's objects is the road.
      EXPECT_EQ(picked->Object()->Shape(), town.map.Map().Objects()[1].points) << c.name;
    }
  }
  // Turned by 90 degrees the rectangle's samples still find the road under it.
  hosted.canvas->SetRotation(90);
  // The screen position has to be computed again, since the rotation changes where the same map
  // point is shown.
  const POINT turned = hosted.canvas->WorldToScreen(canvas_host::Degrees(kRoadPoint));
  const MapObjectHandlePtr picked = hosted.canvas->CollectObjects(RECT{turned.x, turned.y - 2, turned.x, turned.y + 2});
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->Object()->Shape(), town.map.Map().Objects()[1].points);
}

TEST(EngineCanvas, QueriesAndRoadNumbersNeedAMap) {
  HostedCanvas hosted(DisplayFlavour::kDesktop, 80, 60);
  OpenTown town;
  const int32_t key = static_cast<int32_t>(town.map.Map().Id(1));
  // This engine never opens a map, so the canvas has an engine but nothing to query.
  const LevelEnginePtr closed = CreateLevelEngine(256);
  ASSERT_TRUE(hosted.canvas->SetEngine(closed));
  // Lets pending paints finish first. Otherwise the update region left by SetEngine could be
  // mistaken for one caused by SetRoadNumbers.
  hosted.driver.RunUntilIdle();
  EXPECT_FALSE(hosted.canvas->QueryEngine(key));
  hosted.canvas->SetRoadNumbers(true);
  // The request is dropped, not kept for later: the option stays 0 and no repaint is asked for.
  EXPECT_EQ(hosted.canvas->GetPaintOptions()->roadNumbers, 0);
  EXPECT_FALSE(GetUpdateRect(hosted.Window(), nullptr, FALSE));

  ASSERT_TRUE(hosted.canvas->SetEngine(town.engine));
  hosted.driver.RunUntilIdle();
  const MapObjectHandlePtr object = hosted.canvas->QueryEngine(key);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->Object()->Shape(), town.map.Map().Objects()[1].points);
  hosted.canvas->SetRoadNumbers(true);
  EXPECT_EQ(hosted.canvas->GetPaintOptions()->roadNumbers, 1);
  // A non-zero result means that part of the window waits to be painted, so the accepted change
  // has invalidated the view.
  EXPECT_TRUE(GetUpdateRect(hosted.Window(), nullptr, FALSE));
}

// A receiver that gives up in the middle of its first drawing.
class Thrower {
 public:
  HandlerList& Links() { return m_links; }
  void OnBeginPass(HDC, uint32_t, uint32_t*, uint32_t*) {
    if (m_thrown) return;
    // Set before the throw, since nothing after it runs. The next drawing then passes through this
    // receiver undisturbed.
    m_thrown = true;
    throw std::runtime_error("receiver failed");
  }

 private:
  HandlerList m_links;
  bool m_thrown = false;
};

TEST(EngineCanvas, AReceiverThatThrowsLeavesThePaintFinished) {
  HostedCanvas hosted(DisplayFlavour::kDesktop, 120, 90);
  OpenTown town;
  ASSERT_TRUE(hosted.canvas->SetEngine(town.engine));
  hosted.driver.RunUntilIdle();
  DrawingLog log;
  // Passes must be asked for, or the begin-pass signal never comes and the thrower is never
  // reached.
  log.begin_answer = EngineListener::kWantPasses;
  log.ConnectTo(*hosted.canvas, true);
  Thrower thrower;
  hosted.canvas->onBeginPass.Connect(&thrower, &Thrower::OnBeginPass);
  hosted.Smear(kSmear);
  HDC dc = GetDC(hosted.Window());
  // Paint is called directly with the test's own DC, so the exception comes straight back to this
  // line and does not have to cross a window procedure.
  EXPECT_THROW(hosted.canvas->Paint(dc), std::runtime_error);
  // The context's clip region is gone again and what was drawn (the background) reached the window.
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn needs an existing region to copy into and returns 0 when the DC has no clip region,
  // 1 when it has one.
  EXPECT_EQ(GetClipRgn(dc, clip), 0);
  DeleteObject(clip);
  ReleaseDC(hosted.Window(), dc);
  // The window was smeared before the paint, so white here shows that the bitmap was copied out
  // despite the exception.
  EXPECT_EQ(hosted.Pixel(POINT{1, 1}), kWhite);
  // The engine is usable afterwards: the next paint draws the map.
  hosted.Repaint();
  EXPECT_EQ(hosted.PixelAt(kRoadPoint), render_fixture::kRoadInner);
  town.engine->Close();
  EXPECT_FALSE(town.engine->HasMaps());
}

// What the handheld's moving map hears of input on the canvas.
class InputLog {
 public:
  HandlerList& Links() { return m_links; }
  void OnKey(WPARAM key, LPARAM) { keys.push_back(key); }
  // The canvas offers 1, meaning that it will go on with the tap itself; a receiver writes 0 to
  // take the tap over.
  void OnTap(LPARAM point, uint32_t* go_on) {
    taps.push_back(point);
    EXPECT_EQ(*go_on, 1u);
    if (take_taps) *go_on = 0;
  }
  void OnMove(WPARAM, LPARAM) { ++moves; }
  void OnUp(WPARAM, LPARAM point) { ups.push_back(point); }

  bool take_taps = false;
  std::vector<WPARAM> keys;
  std::vector<LPARAM> taps;
  std::vector<LPARAM> ups;
  int moves = 0;

 private:
  HandlerList m_links;
};

TEST(EngineCanvas, RelaysKeysTapsAndPointerEventsAndATakenTapKeepsTheViewAsItIs) {
  for (const DisplayFlavour flavour : kFlavours) {
    HostedCanvas hosted(flavour, 200, 160);
    OpenTown town;
    ASSERT_TRUE(hosted.canvas->SetEngine(town.engine));
    InputLog log;
    hosted.canvas->onKey.Connect(&log, &InputLog::OnKey);
    hosted.canvas->onTap.Connect(&log, &InputLog::OnTap);
    hosted.canvas->onPointerMove.Connect(&log, &InputLog::OnMove);
    hosted.canvas->onPointerUp.Connect(&log, &InputLog::OnUp);
    hosted.driver.RunUntilIdle();
    // Keyboard messages go to the window with the focus, so the key press would miss the canvas
    // without this.
    SetFocus(hosted.Window());
    hosted.driver.PressKey(VK_F5);
    EXPECT_EQ(log.keys, std::vector<WPARAM>{VK_F5}) << FlavourName(flavour);

    const double scale = hosted.canvas->GetScale();
    log.take_taps = true;
    hosted.driver.Drag(hosted.Window(), POINT{20, 30}, POINT{120, 110});
    ASSERT_EQ(log.taps.size(), 1u) << FlavourName(flavour);
    EXPECT_EQ(GET_X_LPARAM(log.taps[0]), 20);
    EXPECT_EQ(GET_Y_LPARAM(log.taps[0]), 30);
    // Exact equality is intended for this floating point value: a taken tap must leave the scale
    // untouched, not merely close.
    EXPECT_EQ(hosted.canvas->GetScale(), scale) << FlavourName(flavour);
    // Taking the tap stops only the canvas's own reaction; the moves and the release of the same
    // drag are still relayed.
    EXPECT_GT(log.moves, 0) << FlavourName(flavour);
    ASSERT_FALSE(log.ups.empty());
    EXPECT_EQ(GET_X_LPARAM(log.ups.back()), 120);

    log.take_taps = false;
    // Elsewhere: a second press on the same spot would be a double click.
    hosted.driver.Drag(hosted.Window(), POINT{40, 50}, POINT{140, 130});
    EXPECT_EQ(log.taps.size(), 2u);
    // With the tap left to the canvas, the 100 by 80 pixel drag changes the view and the scale
    // becomes smaller.
    EXPECT_LT(hosted.canvas->GetScale(), scale) << FlavourName(flavour);
  }
}

// A motion surface that records what the canvas and its paints tell it.
class FakeSurface : public MotionSurface {
 public:
  struct Record {
    PaintOptionsPtr source;
    int zooms = 0;
    int views = 0;
    int finishes = 0;
    bool alive = false;
  };
  // The record is static and so outlives the surface, which the canvas owns and destroys. A test
  // can therefore still read it once the surface is gone.
  static Record& Last() {
    static Record record;
    return record;
  }
  static std::unique_ptr<MotionSurface> Make(HWND, MapViewport*, HCURSOR, bool) {
    // Starts each new surface with zero counts and no source, whatever an earlier one left behind.
    Last() = Record{};
    Last().alive = true;
    return std::make_unique<FakeSurface>();
  }
  ~FakeSurface() override {
    Last().alive = false;
    // The static record would otherwise keep its reference to the paint options, and their use
    // count could not return to 1.
    Last().source.Reset();
  }
  void BeginPan(POINT) override {}
  void SetImageSource(PaintOptionsPtr layer) override { Last().source = layer; }
  void SetViewport(MapViewport*) override {}
  void StartZoom() override { ++Last().zooms; }
  void SetViewRectangle(const IntRect&) override { ++Last().views; }
  void FinishZoom() override { ++Last().finishes; }
};

TEST(EngineCanvas, HandheldMotionFeedbackGetsTheDrawingLayerAndHearsOfEveryPaint) {
  SetMotionSurfaceFactory(&FakeSurface::Make);
  {
    HostedCanvas desktop(DisplayFlavour::kDesktop, 60, 40);
    // The desktop flavour refuses motion feedback even though a factory is set.
    EXPECT_FALSE(desktop.canvas->SetMotionFeedback(true, nullptr));
    EXPECT_EQ(desktop.canvas->GetMotionSurface(), nullptr);
  }
  HostedCanvas hosted(DisplayFlavour::kHandheld, 120, 90);
  OpenTown town;
  ASSERT_TRUE(hosted.canvas->SetEngine(town.engine));
  // Finishes the paints caused by the new engine before the surface exists, so the counts below
  // begin with the explicit repaint.
  hosted.driver.RunUntilIdle();
  ASSERT_TRUE(hosted.canvas->SetMotionFeedback(true, nullptr));
  FakeSurface::Record& surface = FakeSurface::Last();
  EXPECT_EQ(surface.source.Get(), hosted.canvas->GetPaintOptions().Get());
  // One reference is the canvas's own, the other is the one the surface was given as its image
  // source.
  EXPECT_EQ(hosted.canvas->GetPaintOptions().UseCount(), 2);
  hosted.Repaint();
  EXPECT_EQ(surface.views, 1);
  EXPECT_EQ(surface.finishes, 1);
  // A plain repaint sets the view rectangle and finishes, but does not start a zoom; only ZoomIn
  // below does.
  EXPECT_EQ(surface.zooms, 0);
  hosted.canvas->ZoomIn();
  hosted.driver.RunUntilIdle();
  EXPECT_EQ(surface.zooms, 1);
  EXPECT_EQ(surface.views, 2);

  ASSERT_TRUE(hosted.canvas->SetMotionFeedback(false, nullptr));
  // The reference still points to the static record, so it may be read after the surface has been
  // destroyed.
  EXPECT_FALSE(surface.alive);
  EXPECT_EQ(hosted.canvas->GetPaintOptions().UseCount(), 1);
  hosted.Repaint();  // reaches no surface (the sanitizer would see one that is gone)
  EXPECT_EQ(surface.views, 2);
  // The factory is set through a free function rather than on one canvas, so it is cleared here to
  // keep the fake out of later tests.
  SetMotionSurfaceFactory(nullptr);
}

}  // namespace
