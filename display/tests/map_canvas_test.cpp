// The map canvas on the headless host, in both flavours: the window record and its message map, zoom keys within
// the scale limits, step/page scrolls and key rotation, a drag that zooms and a click that does not, scroll bars
// that follow the view, the paint signals, and the handheld's motion feedback.
#include "display/map_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/settings.h"
#include "platform/user/window_host.h"

namespace {

// The static initialiser runs once in the process, because a second RegisterClassW with the same
// class name would fail. The tests of both flavours share the class.
const WCHAR* ParentClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"CanvasTestParent";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"CanvasTestParent";
}

// A receiver of the canvas's signals that records what it heard and may take input.
struct Listener {
  // Connect enters each connection in this list, and destroying the list cuts them. This is what
  // lets a listener go out of scope before the canvas it listens to.
  HandlerList& Links() { return links; }

  // Setting *handled claims the input, and the canvas then skips its own reaction. The flag is
  // written only to claim, so the listener leaves the value it was given alone otherwise.
  void OnButtonDown(WPARAM, LPARAM l_param, bool* handled) {
    downs.push_back(l_param);
    if (take_button_down) *handled = true;
  }
  void OnButtonUp(WPARAM, LPARAM l_param, bool*) { ups.push_back(l_param); }
  void OnKeyDown(WPARAM key, LPARAM, bool* handled) {
    keys.push_back(key);
    if (take_keys) *handled = true;
  }
  void OnVerticalScroll(WPARAM code, LPARAM, bool*) { scroll_codes.push_back(code); }
  // A null device context is recorded as a different text, so a test that expects "paint" also
  // proves that the signal came with something to draw on.
  void OnPaint(HDC dc) { events.push_back(dc != nullptr ? "paint" : "paint without dc"); }
  void OnAfterPaint() { events.push_back("after"); }
  void OnScrollRequest(int32_t dx, int32_t dy) {
    events.push_back("request " + std::to_string(dx) + " " + std::to_string(dy));
  }
  void OnScrolled() { events.push_back("scrolled"); }

  bool take_button_down = false;
  bool take_keys = false;
  std::vector<LPARAM> downs;
  std::vector<LPARAM> ups;
  std::vector<WPARAM> keys;
  std::vector<WPARAM> scroll_codes;
  std::vector<std::string> events;
  // Declared last and therefore destroyed first: the connections are cut while the vectors that
  // the handlers write to still exist. Keep it at the end when adding members.
  HandlerList links;
};

// Gives the test names a readable ending for each flavour; the text may hold only letters, digits
// and underscores, as googletest requires of parameter names.
const char* FlavourName(const ::testing::TestParamInfo<DisplayFlavour>& info) {
  return info.param == DisplayFlavour::kHandheld ? "Handheld" : "Desktop";
}

class MapCanvasTest : public ::testing::TestWithParam<DisplayFlavour> {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 100;

  void SetUp() override {
    // The setting has to be in place before StartHost reads it. The assertion then stops the test
    // if a host of another kind is already running, where injected input and real windows would
    // mix.
    platform::SetSetting("host", "headless");
    ASSERT_EQ(platform::StartHost(), platform::HostKind::kHeadless);
    // A popup without a border, so its client area is the full 400 by 300. It stands at (10, 10)
    // on the screen, which makes client and screen coordinates differ: input injected directly has
    // to be converted first.
    m_parent = CreateWindowExW(0, ParentClass(), u"", WS_POPUP | WS_VISIBLE, 10, 10, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(m_parent, nullptr);
  }
  void TearDown() override {
    // A failed test may leave the mouse captured, which would send the next test's input to the
    // wrong window. One test destroys the parent itself; DestroyWindow then merely fails here. The
    // last run empties the queue of messages left over.
    ReleaseCapture();
    DestroyWindow(m_parent);
    m_driver.RunUntilIdle();
  }

  // A canvas over 11..12 E, 49..50 N in a 200 x 100 client area.
  std::unique_ptr<MapCanvas> MakeCanvas(DWORD extra_style = 0) {
    // The window comes first and the visible area after it, so the viewport takes the size of the
    // client area. Running until idle lets the first paint pass before the test connects its
    // receivers. The canvas has to be destroyed within the test, before TearDown takes its parent
    // away.
    auto canvas = std::make_unique<MapCanvas>(GetParam());
    const RECT rect{0, 0, kWidth, kHeight};
    EXPECT_TRUE(canvas->Create(m_parent, &rect, WS_CHILD | WS_VISIBLE | extra_style));
    canvas->SetVisibleArea(11.0f, 49.0f, 12.0f, 50.0f);
    m_driver.RunUntilIdle();
    return canvas;
  }
  // Makes six connections, a number the test of the canvas's destruction expects in the listener's
  // list; a signal added here changes that count too.
  void Connect(MapCanvas& canvas, Listener& listener) {
    canvas.ButtonDown.Connect(&listener, &Listener::OnButtonDown);
    canvas.ButtonUp.Connect(&listener, &Listener::OnButtonUp);
    canvas.KeyDown.Connect(&listener, &Listener::OnKeyDown);
    canvas.VerticalScroll.Connect(&listener, &Listener::OnVerticalScroll);
    canvas.Paint.Connect(&listener, &Listener::OnPaint);
    canvas.AfterPaint.Connect(&listener, &Listener::OnAfterPaint);
  }
  // The modifier stays down over the whole key press, since the canvas looks at its state when the
  // key arrives. The modifier is a key itself and reaches KeyDown receivers as one.
  void PressWith(int modifier, int key) {
    m_driver.KeyDown(modifier);
    m_driver.PressKey(key);
    m_driver.KeyUp(modifier);
  }

  HWND m_parent = nullptr;
  platform::ScriptDriver m_driver;
};

// ---- The window record ----

struct MessageRecorder {
  HandlerList& Links() { return links; }
  void First(WPARAM, LPARAM, LRESULT*, bool*) { seen.push_back("first"); }
  void Second(WPARAM, LPARAM, LRESULT* result, bool* handled) {
    seen.push_back("second");
    *result = 42;
    *handled = true;
  }
  void NonClientCreate(WPARAM, LPARAM, LRESULT*, bool*) { seen.push_back("nccreate"); }
  void Create(WPARAM, LPARAM, LRESULT*, bool*) { seen.push_back("create"); }
  std::vector<std::string> seen;
  HandlerList links;
};

TEST_P(MapCanvasTest, WindowRecordRunsHandlersInOrderAndAnswersWithTheHandledResult) {
  WindowBase record(GetParam());
  EXPECT_EQ(record.ClassName().rfind("Pwc", 0), 0u) << record.ClassName();
  MessageRecorder recorder;
  constexpr UINT kMessage = WM_USER + 5;
  // First leaves the handled flag alone, so the message goes on to Second, which sets the result
  // and the flag. SendMessageW returning 42 shows that a handler's result, not the default
  // procedure's, goes back to the sender.
  record.Messages().Connect(kMessage, &recorder, &MessageRecorder::First);
  record.Messages().Connect(kMessage, &recorder, &MessageRecorder::Second);
  record.Messages().Connect(WM_NCCREATE, &recorder, &MessageRecorder::NonClientCreate);
  record.Messages().Connect(WM_CREATE, &recorder, &MessageRecorder::Create);
  // The handlers are connected before the window is made, because the creation messages are sent
  // from inside this call. Connected later, they would hear neither of them.
  HWND hwnd = record.Create(0, WS_CHILD, RECT{0, 0, 10, 10}, m_parent, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(record.Handle(), hwnd);
  // The handheld record attaches only at WM_CREATE: it never hears WM_NCCREATE.
  const std::vector<std::string> creation = GetParam() == DisplayFlavour::kHandheld
                                                ? std::vector<std::string>{"create"}
                                                : std::vector<std::string>{"nccreate", "create"};
  EXPECT_EQ(recorder.seen, creation);

  // Forgets the creation messages, so that the next comparison sees only what the user message
  // brought.
  recorder.seen.clear();
  EXPECT_EQ(SendMessageW(hwnd, kMessage, 0, 0), 42);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"first", "second"}));
  // An unhandled message goes to the class's previous procedure (the default one here).
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 6, 0, 0), 0);

  // Two windows of equal templates share one generated class.
  WindowBase other(GetParam());
  EXPECT_EQ(other.ClassName(), record.ClassName());
}

TEST_P(MapCanvasTest, DestroyingEitherSideOfAHandlerCutsIt) {
  WindowBase record(GetParam());
  HWND hwnd = record.Create(0, WS_CHILD, RECT{0, 0, 10, 10}, m_parent, nullptr);
  {
    MessageRecorder recorder;
    record.Messages().Connect(WM_USER, &recorder, &MessageRecorder::Second);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 42);
  }
  // The recorder has gone out of scope in the block above and took its entry out of the message
  // map with it. The same message then falls through to the default procedure, which answers 0
  // instead of 42.
  EXPECT_EQ(record.Messages().HandlerCount(WM_USER), 0u);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);

  MessageRecorder survivor;
  {
    WindowBase short_lived(GetParam());
    short_lived.Messages().Connect(WM_USER, &survivor, &MessageRecorder::First);
    EXPECT_EQ(survivor.links.Size(), 1u);
    HWND gone = short_lived.Create(0, WS_CHILD, RECT{0, 0, 10, 10}, m_parent, nullptr);
    ASSERT_NE(gone, nullptr);
    // The handle is copied out so that it can be tested once the record is gone; by then there is
    // no object left to ask for it.
    hwnd = gone;
  }
  EXPECT_EQ(survivor.links.Size(), 0u);
  EXPECT_FALSE(IsWindow(hwnd)) << "destroying the record destroys its window";
}

TEST_P(MapCanvasTest, AWindowDestroyedFromOutsideLeavesTheRecordWithoutAHandle) {
  MapCanvas canvas(GetParam());
  ASSERT_TRUE(canvas.Create(m_parent, nullptr, WS_CHILD | WS_VISIBLE));
  RECT client{};
  GetClientRect(canvas.GetWindow(), &client);
  EXPECT_EQ(client.right, 400) << "no rectangle: the parent's client area";
  // Windows destroys child windows together with their parent, so the canvas loses its window
  // without being asked. The record has to notice and drop its handle, and a later Invalidate must
  // cope with having no window.
  DestroyWindow(m_parent);
  EXPECT_EQ(canvas.GetWindow(), nullptr);
  canvas.Invalidate();
}

// ---- Before the window and the viewport ----

TEST_P(MapCanvasTest, WithoutViewportConversionsAnswerZeroAndNavigationDoesNothing) {
  MapCanvas canvas(GetParam());
  EXPECT_EQ(canvas.GetWindow(), nullptr);
  EXPECT_EQ(canvas.GetProjection(), nullptr);
  EXPECT_EQ(canvas.GetScale(), 0.0);
  const POINT pixel = canvas.WorldToScreen({11.5f, 49.5f});
  EXPECT_EQ(pixel.x, 0);
  EXPECT_EQ(pixel.y, 0);
  EXPECT_EQ(canvas.ScreenToWorld({5, 5}), (GeoPoint{0, 0}));
  EXPECT_EQ(canvas.GetCentre(), (GeoPoint{0, 0}));
  EXPECT_EQ(canvas.GetVisibleBox(), (DegreeRect{0, 0, 0, 0}));
  // There is neither a window nor a viewport yet, so these calls have nothing to act on and must
  // return without making a viewport. The second half repeats this with a window, where a key and
  // a click arrive by the real message path.
  canvas.ZoomIn();
  canvas.ShowArea(11, 49, 12, 50);
  canvas.FitHeight();

  const RECT rect{0, 0, kWidth, kHeight};
  ASSERT_TRUE(canvas.Create(m_parent, &rect, WS_CHILD | WS_VISIBLE));
  SetFocus(canvas.GetWindow());
  m_driver.PressKey(VK_ADD);
  m_driver.Click(canvas.GetWindow(), POINT{50, 50});
  EXPECT_EQ(canvas.GetProjection(), nullptr);
}

// ---- Viewport, size and conversions ----

TEST_P(MapCanvasTest, VisibleAreaCentresAtScaleTenOverTheClientArea) {
  auto canvas = MakeCanvas();
  EXPECT_NEAR(canvas->GetScale(), 10.0, 1e-9);
  const GeoPoint centre = canvas->GetCentre();
  // The tolerance of 1e-5 degrees is one map unit, the step to which positions are rounded; the
  // requested centre need not come back as the identical float.
  EXPECT_NEAR(centre.x, 11.5f, 1e-5);
  EXPECT_NEAR(centre.y, 49.5f, 1e-5);
  EXPECT_EQ(canvas->GetProjection()->GetSize(), (WindowSize{kWidth, kHeight}));
  // The projection reports failures the canvas's way (exceptions on the desktop, debug texts on the handheld).
  EXPECT_EQ(dynamic_cast<SphereProjection&>(*canvas->GetProjection()).Flavour(), GetParam());
  const POINT middle = canvas->WorldToScreen(centre);
  EXPECT_EQ(middle.x, kWidth / 2);
  EXPECT_EQ(middle.y, kHeight / 2);
  const GeoPoint back = canvas->ScreenToWorld(middle);
  EXPECT_NEAR(back.x, centre.x, 1e-4);
  EXPECT_NEAR(back.y, centre.y, 1e-4);
  // In this box y1 is the southern and y2 the northern edge, so y grows to the north, while y in
  // screen pixels grows downwards.
  const DegreeRect box = canvas->GetVisibleBox();
  EXPECT_LT(box.x1, centre.x);
  EXPECT_GT(box.x2, centre.x);
  EXPECT_LT(box.y1, centre.y);
  EXPECT_GT(box.y2, centre.y);
}

TEST_P(MapCanvasTest, SizeMessageOfAMinimisedWindowKeepsTheViewSize) {
  auto canvas = MakeCanvas();
  struct Case {
    int width;
    int height;
    WindowSize expected;
  };
  // The cases run on one canvas in turn. A zero in either direction is ignored and leaves 200 by
  // 100 standing; the third case shows that a usable size is still taken afterwards. Passing a
  // zero on would leave the projection a window without extent.
  const Case cases[] = {
      {300, 0, {kWidth, kHeight}},
      {0, 150, {kWidth, kHeight}},
      {320, 240, {320, 240}},
  };
  for (const Case& c : cases) {
    SendMessageW(canvas->GetWindow(), WM_SIZE, 0, MAKELPARAM(c.width, c.height));
    EXPECT_EQ(canvas->GetProjection()->GetSize(), c.expected) << c.width << " x " << c.height;
    EXPECT_EQ(canvas->GetViewport()->GetWindowSize(), c.expected);
  }
}

TEST_P(MapCanvasTest, RotationInDegreesAndVisibleBox) {
  auto canvas = MakeCanvas();
  canvas->SetRotation(30.0);
  EXPECT_DOUBLE_EQ(canvas->GetRotation(), 30.0);
  EXPECT_DOUBLE_EQ(canvas->GetViewport()->GetRotation(), 30.0);
  // A window of 200 by 100 pixels turned by 30 degrees spans 100 * cos 30 + 200 * sin 30, about
  // 187 pixels from north to south, against 100 when straight. The box has to enclose the corners,
  // so it grows although the scale is unchanged.
  const DegreeRect turned = canvas->GetVisibleBox();
  canvas->SetRotation(0.0);
  const DegreeRect straight = canvas->GetVisibleBox();
  // The turned window's corners reach further north and south than the straight one's.
  EXPECT_GT(turned.y2 - turned.y1, straight.y2 - straight.y1);
}

// ---- Scale and its limits ----

TEST_P(MapCanvasTest, ZoomStaysWithinTheScaleLimits) {
  struct Case {
    double minimum;
    double maximum;
    double start;
    bool zoom_in;
    double expected;
  };
  const Case cases[] = {
      {2, 100, 3, true, 2},     // half of 3 is below 2: the minimum
      {2, 100, 8, true, 4},     // halved
      {2, 100, 4, true, 2},     // exactly the minimum
      {2, 100, 60, false, 100}, // double is above 100: the maximum
      {2, 100, 40, false, 80},  // doubled
  };
  auto canvas = MakeCanvas();
  for (const Case& c : cases) {
    // The limits of the case before are opened wide first. Otherwise SetScale could refuse the
    // start value, and the next case would begin at a scale left over from this loop.
    canvas->SetScaleLimits(0, 100000);
    canvas->SetScale(c.start);
    canvas->SetScaleLimits(c.minimum, c.maximum);
    ASSERT_NEAR(canvas->GetScale(), c.start, 1e-9);
    if (c.zoom_in) {
      canvas->ZoomIn();
    } else {
      canvas->ZoomOut();
    }
    EXPECT_NEAR(canvas->GetScale(), c.expected, 1e-9) << c.start << (c.zoom_in ? " in" : " out");
  }
}

TEST_P(MapCanvasTest, ScaleOutsideTheLimitsIsRefusedAndNewLimitsClamp) {
  auto canvas = MakeCanvas();
  canvas->SetScaleLimits(2, 100);
  // The two setters treat a value out of range differently. SetScale refuses it and the scale
  // stays at 10, whereas new limits move the current scale to the nearer bound: 10 becomes 20
  // under 20 to 100, and 20 becomes 5 under 1 to 5.
  canvas->SetScale(1);
  EXPECT_NEAR(canvas->GetScale(), 10, 1e-9);
  canvas->SetScale(101);
  EXPECT_NEAR(canvas->GetScale(), 10, 1e-9);
  canvas->SetScaleLimits(20, 100);
  EXPECT_NEAR(canvas->GetScale(), 20, 1e-9);
  canvas->SetScaleLimits(1, 5);
  EXPECT_NEAR(canvas->GetScale(), 5, 1e-9);
}

TEST_P(MapCanvasTest, ShowAreaFitsTheRectangleThenClampsTheScale) {
  auto canvas = MakeCanvas();
  canvas->ShowArea(11.4f, 49.4f, 11.6f, 49.6f);
  const double fitted = canvas->GetScale();
  for (const GeoPoint corner : {GeoPoint{11.4f, 49.4f}, GeoPoint{11.6f, 49.6f}}) {
    const POINT pixel = canvas->WorldToScreen(corner);
    EXPECT_GE(pixel.x, 0);
    EXPECT_LE(pixel.x, kWidth);
    EXPECT_GE(pixel.y, 0);
    EXPECT_LE(pixel.y, kHeight);
  }
  // A view that merely contains the rectangle would pass the checks above even when far too wide.
  // One direction has to fill more than three quarters: over 150 pixels across or 75 down. The
  // northern corner has the smaller pixel y, hence low.y - high.y.
  const POINT low = canvas->WorldToScreen({11.4f, 49.4f});
  const POINT high = canvas->WorldToScreen({11.6f, 49.6f});
  EXPECT_TRUE(high.x - low.x > kWidth * 3 / 4 || low.y - high.y > kHeight * 3 / 4) << "a tight fit";
  // The fitted scale is now below the minimum, so ShowArea must end at the minimum, twice the
  // fitted value. Fitting does not get past the limits that hold for zooming.
  canvas->SetScaleLimits(fitted * 2, 100000);
  canvas->ShowArea(11.4f, 49.4f, 11.6f, 49.6f);
  EXPECT_NEAR(canvas->GetScale(), fitted * 2, 1e-9);
}

TEST_P(MapCanvasTest, FitHeightShowsTheAreaFromNorthToSouth) {
  auto canvas = MakeCanvas();
  // Zooms in first, so that part of the area lies outside and FitHeight has to change the view to
  // pass.
  canvas->ZoomIn();
  canvas->FitHeight();
  const POINT north = canvas->WorldToScreen({11.5f, 50.0f});
  const POINT south = canvas->WorldToScreen({11.5f, 49.0f});
  EXPECT_GE(north.y, 0);
  EXPECT_LE(south.y, kHeight);
  EXPECT_GT(south.y - north.y, kHeight * 3 / 4) << "a tight fit, not just any view that contains the line";
  canvas->FitWidth();
  const POINT west = canvas->WorldToScreen({11.0f, 49.5f});
  const POINT east = canvas->WorldToScreen({12.0f, 49.5f});
  EXPECT_GE(west.x, 0);
  EXPECT_LE(east.x, kWidth);
  EXPECT_GT(east.x - west.x, kWidth * 3 / 4);
}

// ---- Keys ----

TEST_P(MapCanvasTest, ZoomKeysHalveAndDoubleWithinLimits) {
  auto canvas = MakeCanvas();
  canvas->SetScaleLimits(2, 100);
  canvas->SetScale(3);
  // Key messages go to the window with the focus. Without this the key presses below would not
  // reach the canvas.
  SetFocus(canvas->GetWindow());
  // Half of 3 is 1.5, below the minimum, so the scale stops at 2. The next key doubles from there
  // and gives 4: the value before the clamping is not remembered.
  m_driver.PressKey(VK_ADD);
  EXPECT_NEAR(canvas->GetScale(), 2, 1e-9);
  m_driver.PressKey(VK_SUBTRACT);
  EXPECT_NEAR(canvas->GetScale(), 4, 1e-9);
}

TEST_P(MapCanvasTest, ArrowKeysScrollByAStepOrWithControlByAPage) {
  auto canvas = MakeCanvas();
  canvas->SetScale(2);  // room to scroll on every side
  Listener listener;
  canvas->GetViewport()->ScrollRequest.Connect(&listener, &Listener::OnScrollRequest);
  canvas->GetViewport()->Scrolled.Connect(&listener, &Listener::OnScrolled);
  SetFocus(canvas->GetWindow());
  MapViewport& viewport = *canvas->GetViewport();
  const IntPoint start = viewport.GetCentre();
  // The request tells how the picture moves, not the centre: the left arrow gives +10 in x while
  // the centre goes west. In the same way the up arrow gives +10 in y, down the screen, while the
  // centre goes north. ScrollRequest comes before the scroll and Scrolled after it.
  m_driver.PressKey(VK_LEFT);
  const IntPoint step = viewport.GetCentre();
  EXPECT_LT(step.x, start.x);
  EXPECT_EQ(step.y, start.y);
  EXPECT_EQ(listener.events, (std::vector<std::string>{"request 10 0", "scrolled"}));

  PressWith(VK_CONTROL, VK_RIGHT);
  const IntPoint page = viewport.GetCentre();
  // A page is nine steps, up to the truncation of each to whole map units.
  EXPECT_NEAR(page.x - step.x, 9 * (start.x - step.x), 9);

  listener.events.clear();
  // Up and down have to cancel out exactly, with no tolerance, so both steps must truncate to the
  // same number of map units.
  m_driver.PressKey(VK_UP);
  EXPECT_GT(viewport.GetCentre().y, page.y);
  m_driver.PressKey(VK_DOWN);
  EXPECT_EQ(viewport.GetCentre().y, page.y);
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{"request 0 10", "scrolled", "request 0 -10", "scrolled"}));
}

TEST_P(MapCanvasTest, ShiftArrowsTurnByTenDegreesWithTheRemainderOfTheDividend) {
  struct Case {
    double start;
    int key;
    double expected;
  };
  // The key adds or subtracts 10, the sum is truncated to whole degrees and the remainder by 360
  // is taken. 355 + 10 = 365 leaves 5; -355 - 10 = -365 leaves -5, as the remainder keeps the sign
  // of the dividend; 12.7 + 10 = 22.7 becomes 22. Code that compares rotations has to allow for
  // negative values.
  const Case cases[] = {
      {355, VK_RIGHT, 5},
      {0, VK_RIGHT, 10},
      {5, VK_LEFT, -5},       // -5 keeps its sign: the same view as 355
      {-355, VK_LEFT, -5},    // trunc(-365) leaves -5
      {12.7, VK_RIGHT, 22},   // truncated to whole degrees
      {100, VK_UP, 100},      // Shift with up or down does nothing
  };
  auto canvas = MakeCanvas();
  SetFocus(canvas->GetWindow());
  for (const Case& c : cases) {
    canvas->SetRotation(c.start);
    // Read after SetRotation, so that the comparison below covers the key alone. Shift with an
    // arrow must turn the view and must not also scroll it, the plain meaning of the same key.
    const GeoPoint centre = canvas->GetCentre();
    PressWith(VK_SHIFT, c.key);
    EXPECT_DOUBLE_EQ(canvas->GetRotation(), c.expected) << c.start;
    EXPECT_EQ(canvas->GetCentre(), centre) << "rotation does not scroll";
  }
}

TEST_P(MapCanvasTest, AKeyDownReceiverThatTakesTheKeySuppressesScrollAndZoom) {
  auto canvas = MakeCanvas();
  canvas->SetScale(2);
  Listener listener;
  // The receiver is asked before the canvas acts and claims each key, so scale, centre and
  // rotation must stay as they were. It still hears all of them in the order pressed.
  listener.take_keys = true;
  Connect(*canvas, listener);
  SetFocus(canvas->GetWindow());
  const GeoPoint centre = canvas->GetCentre();
  for (int key : {VK_ADD, VK_SUBTRACT, VK_LEFT, VK_UP}) m_driver.PressKey(key);
  PressWith(VK_SHIFT, VK_RIGHT);
  EXPECT_NEAR(canvas->GetScale(), 2, 1e-9);
  EXPECT_EQ(canvas->GetCentre(), centre);
  EXPECT_EQ(canvas->GetRotation(), 0.0);
  // Shift itself comes as a key too.
  EXPECT_EQ(listener.keys, (std::vector<WPARAM>{VK_ADD, VK_SUBTRACT, VK_LEFT, VK_UP, VK_SHIFT, VK_RIGHT}));
}

// ---- Mouse ----

TEST_P(MapCanvasTest, AClickWithoutMovementEmitsButtonUpAtTheClickPointAndDoesNotZoom) {
  auto canvas = MakeCanvas();
  Listener listener;
  Connect(*canvas, listener);
  // The press starts the rectangle tracker, which takes the mouse and consumes the release.
  // Receivers of ButtonUp depend on the canvas emitting the signal itself, once and at the click
  // point. Afterwards the capture must be free again, and the press has given the canvas the
  // focus.
  m_driver.Click(canvas->GetWindow(), POINT{60, 40});
  EXPECT_NEAR(canvas->GetScale(), 10, 1e-9);
  ASSERT_EQ(listener.downs.size(), 1u);
  ASSERT_EQ(listener.ups.size(), 1u) << "the tracker took the real button-up; the canvas emits one";
  EXPECT_EQ(listener.ups[0], MAKELPARAM(60, 40));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), canvas->GetWindow());
}

TEST_P(MapCanvasTest, ADragZoomsToTheDraggedRectangleWithinTheLimits) {
  struct Case {
    double minimum;
    bool clamped;
  };
  // With minimum 0 the drag may zoom as far as the rectangle asks. With minimum 9 the rectangle of
  // 80 by 50 pixels would need a smaller scale than allowed, so the zoom stops at exactly 9.
  for (const Case c : {Case{0, false}, Case{9, true}}) {
    auto canvas = MakeCanvas();
    canvas->SetScaleLimits(c.minimum, 100000);
    Listener listener;
    Connect(*canvas, listener);
    // The corners are turned into world positions before the drag, because the same pixels stand
    // for other places once the view has zoomed.
    const GeoPoint corner_a = canvas->ScreenToWorld({40, 20});
    const GeoPoint corner_b = canvas->ScreenToWorld({120, 70});
    m_driver.Drag(canvas->GetWindow(), POINT{40, 20}, POINT{120, 70});
    ASSERT_EQ(listener.ups.size(), 1u);
    EXPECT_EQ(listener.ups[0], MAKELPARAM(120, 70));
    if (c.clamped) {
      EXPECT_NEAR(canvas->GetScale(), 9, 1e-9);
      continue;
    }
    EXPECT_LT(canvas->GetScale(), 10);
    // The dragged rectangle now fills the window: its corners inside, the window not much larger.
    const POINT a = canvas->WorldToScreen(corner_a);
    const POINT b = canvas->WorldToScreen(corner_b);
    for (const POINT p : {a, b}) {
      EXPECT_GE(p.x, 0);
      EXPECT_LE(p.x, kWidth);
      EXPECT_GE(p.y, 0);
      EXPECT_LE(p.y, kHeight);
    }
    // The longer side of the rectangle must take more than half of the window's shorter side, that
    // is more than 50 of 100 pixels. This rules out a view that holds the corners but hardly
    // zoomed.
    EXPECT_GT(std::max(b.x - a.x, b.y - a.y) * 2, std::min(kWidth, kHeight)) << a.x << "," << a.y;
  }
}

TEST_P(MapCanvasTest, ATakenButtonDownOrTheDragLockKeepsTheViewOnADrag) {
  for (const bool lock : {false, true}) {
    auto canvas = MakeCanvas();
    Listener listener;
    // The two passes use one means each: without the lock the receiver claims the press, with the
    // lock the press goes unclaimed and the lock alone stops the tracker.
    listener.take_button_down = !lock;
    canvas->SetDragLock(lock);
    Connect(*canvas, listener);
    m_driver.Drag(canvas->GetWindow(), POINT{40, 20}, POINT{120, 70});
    EXPECT_NEAR(canvas->GetScale(), 10, 1e-9);
    // The real button-up reaches the canvas: no tracker ran.
    ASSERT_EQ(listener.ups.size(), 1u);
    EXPECT_EQ(listener.ups[0], MAKELPARAM(120, 70));
  }
}

// What the owner does while a drag runs (a posted command reaches it from inside the drag's message loop).
struct DragInterrupter {
  HandlerList& Links() { return links; }
  // The press is announced before the tracker starts, so the command posted here waits in the
  // queue and is fetched by the drag's own message loop. It arrives while that loop is still on
  // the stack.
  void OnButtonDown(WPARAM, LPARAM, bool*) { PostMessageW(canvas->get()->GetWindow(), WM_COMMAND, 7, 0); }
  // The rest of the drag is given only now, so that the command comes while the drag's loop waits for input.
  void OnCommand(WPARAM, LPARAM, bool*) {
    // The handle is read before the branch, since after the reset there is no canvas left to ask.
    HWND hwnd = canvas->get()->GetWindow();
    if (delete_canvas) {
      // Deletes the canvas while its own drag loop is running. Resetting through the pointer also
      // empties the test's variable, which is how the test sees the deletion. On return the loop
      // must not touch the canvas any more.
      canvas->reset();
    } else {
      // Replaces the viewport in the middle of the drag. The loop therefore has to fetch the
      // viewport again afterwards and not go on with the one it started with.
      canvas->get()->SetVisibleArea(11.2f, 49.2f, 11.8f, 49.8f);
    }
    POINT end{120, 70};
    ClientToScreen(hwnd, &end);
    platform::InjectMouseMove(end);
    platform::InjectMouseButton(end, platform::MouseButton::kLeft, false);
  }
  void OnButtonUp(WPARAM, LPARAM, bool*) { ++ups; }
  std::unique_ptr<MapCanvas>* canvas = nullptr;
  bool delete_canvas = false;
  int ups = 0;
  HandlerList links;
};

TEST_P(MapCanvasTest, TheOwnerMayReplaceTheAreaOrDeleteTheCanvasDuringADrag) {
  for (const bool delete_canvas : {false, true}) {
    auto canvas = MakeCanvas();
    HWND hwnd = canvas->GetWindow();
    DragInterrupter owner;
    owner.canvas = &canvas;
    owner.delete_canvas = delete_canvas;
    canvas->ButtonDown.Connect(&owner, &DragInterrupter::OnButtonDown);
    canvas->Command.Connect(&owner, &DragInterrupter::OnCommand);
    canvas->ButtonUp.Connect(&owner, &DragInterrupter::OnButtonUp);
    POINT press{40, 20};
    ClientToScreen(hwnd, &press);
    // Input is injected in screen coordinates, hence the conversion above. Only the press and a
    // first move are given here; the release comes from OnCommand, so the loop cannot end before
    // the command has run.
    platform::InjectMouseButton(press, platform::MouseButton::kLeft, true);
    platform::InjectMouseMove(POINT{press.x + 30, press.y + 20});
    m_driver.RunUntilIdle();
    // After a deletion there is nobody to emit ButtonUp, so the count stays 0. The mouse capture
    // taken for the drag must still be released, or it would hold back the input of other windows.
    if (delete_canvas) {
      EXPECT_EQ(canvas, nullptr);
      EXPECT_FALSE(IsWindow(hwnd));
      EXPECT_EQ(owner.ups, 0);
      EXPECT_EQ(GetCapture(), nullptr);
    } else {
      // The drag went on over the replaced view and zoomed the new one.
      EXPECT_EQ(owner.ups, 1);
      EXPECT_LT(canvas->GetScale(), 10);
      // The area is still the one set during the drag: the zoom worked on the new viewport and did
      // not bring the old area back.
      EXPECT_EQ(canvas->GetViewport()->GetArea(), (DegreeRect{11.2f, 49.2f, 11.8f, 49.8f}.ToMapUnits()));
    }
  }
}

// ---- Scroll bars ----

TEST_P(MapCanvasTest, ACanvasWithoutScrollBarStylesNeverShowsScrollBars) {
  auto canvas = MakeCanvas();
  // Zooming in and scrolling are the moments at which the bars are brought up to date, and that
  // update must not add the two styles to a window created without them.
  canvas->SetScale(1);
  canvas->ZoomIn();
  SetFocus(canvas->GetWindow());
  m_driver.PressKey(VK_RIGHT);
  const LONG style = GetWindowLongW(canvas->GetWindow(), GWL_STYLE);
  EXPECT_EQ(style & static_cast<LONG>(WS_HSCROLL | WS_VSCROLL), 0);
}

TEST_P(MapCanvasTest, ScrollBarsFollowTheViewAndOnlyTheDesktopHidesThem) {
  auto canvas = MakeCanvas(WS_HSCROLL | WS_VSCROLL);
  HWND hwnd = canvas->GetWindow();
  canvas->SetScale(1);
  const ScrollWords words = canvas->GetViewport()->CurrentScrollWords();
  ASSERT_GE(words.horizontal, 0);
  ASSERT_GE(words.vertical, 0);
  // A scroll word packs both values: the page in the high 16 bits and the position in the low 16,
  // on a range from 0 to 32768. A word of 0x10004000 thus means a page of 4096 and a position of
  // 16384, the middle.
  for (const auto& [bar, word] : {std::pair{SB_HORZ, words.horizontal}, std::pair{SB_VERT, words.vertical}}) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(hwnd, bar, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 32768);
    EXPECT_EQ(info.nPage, static_cast<UINT>(word >> 16));
    EXPECT_EQ(info.nPos, word & 0xFFFF);
  }
  EXPECT_NE(GetWindowLongW(hwnd, GWL_STYLE) & static_cast<LONG>(WS_HSCROLL), 0);

  // Far out, the whole area is seen: the words turn negative.
  canvas->SetScale(10000);
  // A negative word says that there is nothing to scroll in that direction, so it must not be
  // unpacked into page and position. The desktop hides the bar then, the handheld leaves it in
  // place.
  ASSERT_LT(canvas->GetViewport()->CurrentScrollWords().horizontal, 0);
  ASSERT_LT(canvas->GetViewport()->CurrentScrollWords().vertical, 0);
  const auto shown = [&] { return (GetWindowLongW(hwnd, GWL_STYLE) & static_cast<LONG>(WS_HSCROLL)) != 0; };
  EXPECT_EQ(shown(), GetParam() == DisplayFlavour::kHandheld);

  // A hidden bar comes back when a later visible area (another map) is zoomed in.
  canvas->SetVisibleArea(10.0f, 48.0f, 11.0f, 49.0f);
  canvas->SetScale(1);
  EXPECT_TRUE(shown());
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(hwnd, SB_HORZ, &info));
  EXPECT_EQ(info.nPos, canvas->GetViewport()->CurrentScrollWords().horizontal & 0xFFFF);
}

TEST_P(MapCanvasTest, ScrollBarThumbPositionsCentreTheView) {
  struct Case {
    UINT message;
    int thumb;
    float x;  // expected centre, NAN: unchanged
    float y;
  };
  // The range of 32768 covers one degree here. Across, the centre is 11 + thumb / 32768: 8192 is a
  // quarter and gives 11.25. Downwards it is 50 - thumb / 32768, as the bar grows to the south:
  // 24576 is three quarters and gives 49.25.
  const Case cases[] = {
      {WM_HSCROLL, 16384, 11.5f, NAN},
      {WM_HSCROLL, 0, 11.0f, NAN},
      {WM_HSCROLL, 8192, 11.25f, NAN},
      {WM_VSCROLL, 0, NAN, 50.0f},      // the thumb at the top is the north edge
      {WM_VSCROLL, 32768, NAN, 49.0f},
      {WM_VSCROLL, 24576, NAN, 49.25f},
  };
  auto canvas = MakeCanvas(WS_HSCROLL | WS_VSCROLL);
  Listener listener;
  Connect(*canvas, listener);
  for (const Case& c : cases) {
    // Puts the centre back to a place that none of the cases expects, so each one has to move it,
    // and the direction not scrolled can be seen to stay.
    canvas->SetCentre({11.3f, 49.7f});
    const GeoPoint before = canvas->GetCentre();
    SendMessageW(canvas->GetWindow(), c.message, MAKEWPARAM(SB_THUMBPOSITION, c.thumb), 0);
    const GeoPoint after = canvas->GetCentre();
    EXPECT_NEAR(after.x, std::isnan(c.x) ? before.x : c.x, 1e-5) << c.thumb;
    EXPECT_NEAR(after.y, std::isnan(c.y) ? before.y : c.y, 1e-5) << c.thumb;
  }
  // Six messages were sent and three codes arrived: the vertical scrolls are announced through
  // VerticalScroll, the horizontal ones are not.
  EXPECT_EQ(listener.scroll_codes, (std::vector<WPARAM>{SB_THUMBPOSITION, SB_THUMBPOSITION, SB_THUMBPOSITION}));
}

TEST_P(MapCanvasTest, ScrollBarStepsMoveLikeTheArrowsAndOnlyVerticalOnesAreAnnounced) {
  auto canvas = MakeCanvas(WS_HSCROLL | WS_VSCROLL);
  canvas->SetScale(2);
  Listener listener;
  Connect(*canvas, listener);
  HWND hwnd = canvas->GetWindow();
  const GeoPoint start = canvas->GetCentre();
  SendMessageW(hwnd, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_GT(canvas->GetCentre().x, start.x);
  SendMessageW(hwnd, WM_HSCROLL, SB_LINELEFT, 0);
  // Two steps in opposite directions may each be off by a rounded map unit, hence a tolerance of
  // two units, 2e-5 degrees.
  EXPECT_NEAR(canvas->GetCentre().x, start.x, 2e-5);
  SendMessageW(hwnd, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_LT(canvas->GetCentre().y, start.y);
  // The end of a scroll moves nothing and is not announced either, so the list below holds the
  // page step alone.
  SendMessageW(hwnd, WM_VSCROLL, SB_ENDSCROLL, 0);
  EXPECT_EQ(listener.scroll_codes, (std::vector<WPARAM>{SB_PAGEDOWN}));
}

// ---- Painting ----

TEST_P(MapCanvasTest, PaintSignalsComeInsideAndAfterThePaintOnAnyViewChange) {
  auto canvas = MakeCanvas();
  Listener listener;
  Connect(*canvas, listener);
  m_driver.RunUntilIdle();
  // What was painted up to here comes from creating the canvas. After the clearing, one view
  // change has to bring one paint, with AfterPaint following it and not coming from inside it.
  listener.events.clear();
  canvas->SetScale(5);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(canvas->GetWindow(), &update, FALSE)) << "a view change invalidates the window";
  m_driver.RunUntilIdle();
  EXPECT_EQ(listener.events, (std::vector<std::string>{"paint", "after"}));
}

TEST_P(MapCanvasTest, BackgroundIsErasedOnlyWithTheEraseFlag) {
  for (const bool erase : {false, true}) {
    MapCanvas canvas(GetParam());
    const RECT rect{0, 0, 20, 20};
    ASSERT_TRUE(canvas.Create(m_parent, &rect, WS_CHILD | WS_VISIBLE, erase));
    HDC dc = GetDC(canvas.GetWindow());
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 20, 20};
    // Red marks the window so that the result can be told apart: white afterwards means that the
    // background was erased, red that the message was swallowed. The message is sent directly with
    // this device context, so no paint is needed in between.
    FillRect(dc, &all, red);
    DeleteObject(red);
    SendMessageW(canvas.GetWindow(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    EXPECT_EQ(GetPixel(dc, 5, 5), erase ? RGB(255, 255, 255) : RGB(255, 0, 0));
    ReleaseDC(canvas.GetWindow(), dc);
  }
}

// ---- Lifetime ----

TEST_P(MapCanvasTest, DestroyingTheCanvasDestroysItsWindowAndCutsItsReceivers) {
  Listener listener;
  HWND hwnd = nullptr;
  {
    auto canvas = MakeCanvas(WS_HSCROLL);
    Connect(*canvas, listener);
    hwnd = canvas->GetWindow();
    // The six connections of the fixture's Connect. They must be gone after the block, so that the
    // listener, which outlives the canvas, holds no link to a destroyed signal.
    EXPECT_EQ(listener.links.Size(), 6u);
  }
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(listener.links.Size(), 0u);
}

// ---- Motion feedback (handheld) ----

struct SurfaceLog {
  int made = 0;
  int deleted = 0;
  HWND window = nullptr;
  MapViewport* viewport = nullptr;
  HCURSOR cursor = nullptr;
  // Starts as true, so that finding false later proves that the canvas passed the value and did
  // not leave the default.
  bool repaint = true;
  std::vector<POINT> pans;
};
// Global because the factory is set as a plain function pointer and can carry no state of its own.
// The test resets it at its start, since it runs once for each flavour.
SurfaceLog g_surfaces;

class FakeSurface : public MotionSurface {
 public:
  ~FakeSurface() override { ++g_surfaces.deleted; }
  void StartZoom() override {}
  void SetViewRectangle(const IntRect&) override {}
  void FinishZoom() override {}
  void BeginPan(POINT press) override { g_surfaces.pans.push_back(press); }
  void SetImageSource(PaintOptionsPtr) override {}
  void SetViewport(MapViewport* viewport) override { g_surfaces.viewport = viewport; }
};

// The factory hands over ownership: the canvas receives the surface as a unique_ptr and has to
// delete it, which the counter in the destructor checks.
std::unique_ptr<MotionSurface> MakeFakeSurface(HWND window, MapViewport* viewport, HCURSOR cursor, bool repaint) {
  ++g_surfaces.made;
  g_surfaces.window = window;
  g_surfaces.viewport = viewport;
  g_surfaces.cursor = cursor;
  g_surfaces.repaint = repaint;
  return std::make_unique<FakeSurface>();
}

TEST_P(MapCanvasTest, MotionFeedbackIsTheHandheldsAndNeedsARegisteredSurface) {
  g_surfaces = SurfaceLog{};
  const bool handheld = GetParam() == DisplayFlavour::kHandheld;
  HCURSOR cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcArrow));
  {
    auto canvas = MakeCanvas();
    // Without a factory there is nothing to make a surface with, so the request fails in both
    // flavours. With one set, the handheld alone makes a surface and the desktop still refuses.
    SetMotionSurfaceFactory(nullptr);
    EXPECT_FALSE(canvas->SetMotionFeedback(true, cursor));
    EXPECT_EQ(canvas->GetMotionSurface(), nullptr);

    SetMotionSurfaceFactory(&MakeFakeSurface);
    EXPECT_EQ(canvas->SetMotionFeedback(true, cursor), handheld);
    EXPECT_EQ(canvas->GetMotionSurface() != nullptr, handheld);
    if (handheld) {
      EXPECT_EQ(g_surfaces.window, canvas->GetWindow());
      EXPECT_EQ(g_surfaces.viewport, canvas->GetViewport());
      EXPECT_EQ(g_surfaces.cursor, cursor);
      EXPECT_FALSE(g_surfaces.repaint);
      // A new visible area hands the surface the new viewport.
      canvas->SetVisibleArea(10.0f, 48.0f, 11.0f, 49.0f);
      EXPECT_EQ(g_surfaces.viewport, canvas->GetViewport());
    }

    // In pan mode a press pans the image instead of pulling a rectangle; the drag lock holds only the zoom.
    canvas->SetToolMode(MapCanvas::kToolPan);
    canvas->SetDragLock(true);
    m_driver.Drag(canvas->GetWindow(), POINT{30, 30}, POINT{90, 60});
    EXPECT_NEAR(canvas->GetScale(), 10, 1e-9);
    ASSERT_EQ(g_surfaces.pans.size(), handheld ? 1u : 0u);
    if (handheld) {
      EXPECT_EQ(g_surfaces.pans[0].x, 30);
      EXPECT_EQ(g_surfaces.pans[0].y, 30);
    }

    // Turning the feedback off succeeds even where there was none, as on the desktop. On the
    // handheld it deletes the surface at once and does not wait for the canvas to go.
    EXPECT_TRUE(canvas->SetMotionFeedback(false, nullptr));
    EXPECT_EQ(canvas->GetMotionSurface(), nullptr);
    EXPECT_EQ(g_surfaces.deleted, g_surfaces.made);
    if (handheld) {
      // Switched on again so that the canvas is destroyed while it holds a surface; otherwise the
      // count after the block would prove nothing about its destructor.
      EXPECT_TRUE(canvas->SetMotionFeedback(true, cursor));
    }
  }
  EXPECT_EQ(g_surfaces.deleted, g_surfaces.made) << "the canvas deletes its surface";
  // The factory is held for the whole process and not by the canvas, so it is taken back here to
  // keep later tests from getting fake surfaces.
  SetMotionSurfaceFactory(nullptr);
}

// Runs each TEST_P above once per flavour; GetParam() is then the flavour that the canvas and the
// window records are made with.
INSTANTIATE_TEST_SUITE_P(Flavours, MapCanvasTest,
                         ::testing::Values(DisplayFlavour::kDesktop, DisplayFlavour::kHandheld), FlavourName);

}  // namespace
