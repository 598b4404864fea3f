// The motion feedback on a window of the headless host: a pan moves the old image with the stylus and ends in the
// scrolls of the view's rotation, a zoom draws at most five frames towards its target and leaves the new image on
// the screen, a scroll step shows the old image shifted once, and the surface follows the window's size.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/drawing_context.h"
#include "display/map_canvas.h"
#include "display/map_viewport.h"
#include "handheld/mapviews/motion_feedback.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

constexpr int kSize = 200;
constexpr COLORREF kLeft = 0x0000FF;        // the old image's left half
constexpr COLORREF kRight = 0xFF0000;       // its right half
constexpr COLORREF kBackground = 0x00FF00;  // the map's background
constexpr COLORREF kNewImage = 0x00FFFF;    // what the paint rendered meanwhile

MapMotionSurface* g_surface = nullptr;

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    case WM_LBUTTONDOWN:
      if (g_surface != nullptr) g_surface->BeginPan(POINT{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)});
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      // The canvas renders into its own image; here a paint only validates, so the screen shows what the
      // feedback drew.
      PAINTSTRUCT paint{};
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

const WCHAR* TestClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TestWindowProc;
    wc.lpszClassName = u"MotionFeedbackTest";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"MotionFeedbackTest";
}

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

class ViewCounter {
 public:
  HandlerList& Links() { return m_links; }
  void Count() { ++changes; }
  int changes = 0;

 private:
  HandlerList m_links;
};

class MotionFeedbackTest : public ::testing::Test {
 protected:
  MotionFeedbackTest() {
    platform::SetSetting("host", "headless");
    platform::StartHost();
    m_window = CreateWindowExW(0, TestClass(), u"map", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize, nullptr, nullptr,
                               nullptr, nullptr);
    m_viewport = std::make_unique<MapViewport>(IntRect{1000000, 5000000, 1100000, 5100000});
    m_viewport->SetWindowSize(kSize, kSize);
    m_viewport->SetCentre({1050000, 5050000});
    m_viewport->SetScale(10.0);
    m_options = CreatePaintOptions();
    m_options->cache.background = kBackground;
    HDC dc = GetDC(m_window);
    m_options->cache.bitmap = OffscreenBitmapPtr(new OffscreenBitmap(dc, kSize, kSize));
    ReleaseDC(m_window, dc);
    Fill(m_options->cache.bitmap->dc, RECT{0, 0, kSize / 2, kSize}, kLeft);
    Fill(m_options->cache.bitmap->dc, RECT{kSize / 2, 0, kSize, kSize}, kRight);
    m_surface = std::make_unique<MapMotionSurface>(m_window, m_viewport.get(), nullptr, false);
    m_surface->SetImageSource(m_options);
    g_surface = m_surface.get();
    m_driver.RunUntilIdle();
  }
  ~MotionFeedbackTest() override {
    g_surface = nullptr;
    m_surface.reset();
    DestroyWindow(m_window);
    m_driver.RunUntilIdle();
    platform::StopHost();
  }

  COLORREF Pixel(int x, int y) const {
    HDC dc = GetDC(m_window);
    const COLORREF colour = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(m_window, dc);
    return colour;
  }
  // The old image's colour at a pixel, background outside it.
  static COLORREF ImageAt(int x, int y) {
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return kBackground;
    return x < kSize / 2 ? kLeft : kRight;
  }
  // A world point that the view puts exactly on the pixel (the way back from a pixel may miss it by one).
  IntPoint WorldAt(IntPoint pixel) const {
    const IntPoint guess = m_viewport->ScreenToWorld(pixel);
    for (int32_t dy = -20; dy <= 20; ++dy) {
      for (int32_t dx = -20; dx <= 20; ++dx) {
        const IntPoint world{guess.x + dx, guess.y + dy};
        if (m_viewport->WorldToScreen(world) == pixel) return world;
      }
    }
    ADD_FAILURE() << "no world point on " << pixel.x << "," << pixel.y;
    return guess;
  }
  // The screen rectangle's world rectangle in the current view.
  IntRect WorldOf(const RECT& screen) const {
    const IntPoint a = WorldAt({screen.left, screen.top});
    const IntPoint b = WorldAt({screen.right, screen.bottom});
    return IntRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }

  platform::ScriptDriver m_driver;
  HWND m_window = nullptr;
  std::unique_ptr<MapViewport> m_viewport;
  PaintOptionsPtr m_options;
  std::unique_ptr<MapMotionSurface> m_surface;
};

TEST_F(MotionFeedbackTest, APanScrollsTheViewByTheDragTurnedByTheRotation) {
  const struct {
    POINT from, to;
    double rotation;
    double east, north;  // expected move of the centre, in shares of the visible extent
  } cases[] = {
      {{100, 0}, {100, kSize}, 0, 0, 1.0},  // a whole window height down: the view moves north by one height
      {{100, 150}, {100, 50}, 0, 0, -0.5},
      {{50, 100}, {150, 100}, 0, -0.5, 0},  // right: west
      {{150, 100}, {100, 100}, 0, 0.25, 0},
      {{60, 60}, {110, 160}, 0, -0.25, 0.5},
      {{100, 50}, {100, 150}, 90, -0.5, 0},  // turned a quarter: the drag down moves the view west
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y << " at "
                                    << c.rotation);
    m_viewport->SetRotation(c.rotation);
    m_viewport->SetCentre({1050000, 5050000});
    const IntRect seen = m_viewport->VisibleRect();
    ViewCounter counter;
    m_viewport->ViewChanged.Connect(&counter, &ViewCounter::Count);
    m_driver.Drag(m_window, c.from, c.to);
    m_driver.RunUntilIdle();
    const IntPoint centre = m_viewport->GetCentre();
    EXPECT_NEAR(centre.x - 1050000, c.east * (seen.x2 - seen.x1), 2);
    EXPECT_NEAR(centre.y - 5050000, c.north * (seen.y2 - seen.y1), 2);
    EXPECT_EQ(counter.changes, (c.to.x != c.from.x) + (c.to.y != c.from.y)) << "one announcement per offset";
    EXPECT_EQ(m_surface->Pan().OffsetX(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(MotionFeedbackTest, TheOldImageFollowsTheStylusAndADragBackScrollsNothing) {
  m_driver.Drag(m_window, POINT{100, 100}, POINT{130, 90});
  m_driver.RunUntilIdle();
  for (const POINT p : {POINT{10, 10}, POINT{29, 50}, POINT{30, 50}, POINT{129, 5}, POINT{130, 5}, POINT{100, 195},
                        POINT{199, 150}}) {
    EXPECT_EQ(Pixel(p.x, p.y), ImageAt(p.x - 30, p.y + 10)) << p.x << "," << p.y;
  }

  m_viewport->SetCentre({1050000, 5050000});
  ViewCounter counter;
  m_viewport->ViewChanged.Connect(&counter, &ViewCounter::Count);
  m_driver.Drag(m_window, POINT{80, 80}, POINT{80, 80});
  m_driver.RunUntilIdle();
  EXPECT_EQ(m_viewport->GetCentre(), (IntPoint{1050000, 5050000}));
  EXPECT_EQ(counter.changes, 0);
}

TEST_F(MotionFeedbackTest, AZoomDrawsAtMostFiveFramesAndEndsOnTheNewImage) {
  const struct {
    RECT target;  // where the old image belongs in the new view
    int frames;
  } cases[] = {
      {{50, 50, 150, 150}, 4},     // zoom out: the image shrinks
      {{-90, -90, 290, 290}, 4},   // zoom in: it grows
      {{7, 7, 193, 193}, 5},       // steps of one pixel: cut at five
      {{0, 40, 150, 150}, 0},  // one edge on the window's edge: no frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.left);
    Fill(m_options->cache.bitmap->dc, RECT{0, 0, kSize / 2, kSize}, kLeft);
    Fill(m_options->cache.bitmap->dc, RECT{kSize / 2, 0, kSize, kSize}, kRight);
    HDC window_dc = GetDC(m_window);
    BitBlt(window_dc, 0, 0, kSize, kSize, m_options->cache.bitmap->dc, 0, 0, SRCCOPY);
    ReleaseDC(m_window, window_dc);

    m_surface->SetViewRectangle(WorldOf(c.target));
    m_surface->StartZoom();
    // Meanwhile the paint renders the new view into its own image.
    Fill(m_options->cache.bitmap->dc, RECT{0, 0, kSize, kSize}, kNewImage);
    m_surface->FinishZoom();
    EXPECT_EQ(m_surface->Zoom().LastFrames(), c.frames);
    if (c.frames > 0) {
      EXPECT_EQ(Pixel(1, 1), kNewImage) << "no late frame covers the new view";
      EXPECT_EQ(Pixel(198, 198), kNewImage);
    }
  }
  // A finish without a start has nothing to wait for.
  const int animations = m_surface->Zoom().Animations();
  m_surface->FinishZoom();
  EXPECT_EQ(m_surface->Zoom().Animations(), animations);
}

TEST_F(MotionFeedbackTest, AScrollStepShowsTheOldImageShiftedOnce) {
  const struct {
    int32_t dx_percent, dy_percent;
    int32_t dx, dy;
  } cases[] = {{10, 0, 20, 0}, {0, -25, 0, -50}, {-50, 90, -100, 180}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx_percent << "," << c.dy_percent);
    const int shifts = m_surface->Shift().Shifts();
    m_viewport->NotifyScrollRequest(c.dx_percent, c.dy_percent);
    m_viewport->NotifyScrolled();
    EXPECT_EQ(m_surface->Shift().Shifts(), shifts + 1);
    EXPECT_EQ(m_surface->Shift().LastFrames(), 1);
    for (const POINT p : {POINT{0, 0}, POINT{19, 100}, POINT{20, 100}, POINT{119, 60}, POINT{120, 60},
                          POINT{150, 149}, POINT{150, 150}, POINT{199, 199}}) {
      EXPECT_EQ(Pixel(p.x, p.y), ImageAt(p.x - c.dx, p.y - c.dy)) << p.x << "," << p.y;
    }
  }
}

TEST_F(MotionFeedbackTest, TheSurfaceIsMadeAgainForANewSizeAndRefilledForANewBackground) {
  ASSERT_TRUE(m_surface->Surface());
  EXPECT_EQ(m_surface->Surface()->width, 3 * kSize);
  const int made = m_surface->SurfacesMade();

  MoveWindow(m_window, 0, 0, 150, 100, TRUE);
  HDC dc = nullptr;
  COLORREF colour = 0;
  m_surface->PrepareSurface(RECT{0, 0, 150, 100}, &dc, &colour);
  EXPECT_EQ(m_surface->SurfacesMade(), made + 1);
  ASSERT_TRUE(m_surface->Surface());
  EXPECT_EQ(m_surface->Surface()->width, 450);
  EXPECT_EQ(m_surface->Surface()->height, 300);
  EXPECT_EQ(dc, m_surface->Surface()->dc);
  EXPECT_EQ(colour, kBackground);
  // The old image in the middle tile, the background around it.
  EXPECT_EQ(GetPixel(dc, 151, 101) & 0xFFFFFF, kLeft);
  EXPECT_EQ(GetPixel(dc, 299, 199) & 0xFFFFFF, kRight);
  EXPECT_EQ(GetPixel(dc, 5, 5) & 0xFFFFFF, kBackground);
  EXPECT_EQ(GetPixel(dc, 449, 299) & 0xFFFFFF, kBackground);

  // The same size with a new map background (the night view): refilled, not made again.
  m_options->cache.background = 0x202020;
  m_surface->PrepareSurface(RECT{0, 0, 150, 100}, &dc, &colour);
  EXPECT_EQ(m_surface->SurfacesMade(), made + 1);
  EXPECT_EQ(colour, 0x202020u);
  EXPECT_EQ(GetPixel(dc, 5, 5) & 0xFFFFFF, 0x202020u);
  EXPECT_EQ(GetPixel(dc, 151, 101) & 0xFFFFFF, kLeft);
}

// The surface as a handheld map canvas uses it: made through the registered factory, fed by the canvas's press in
// pan mode and by its scroll keys, and still fed after the canvas replaced its viewport.
TEST_F(MotionFeedbackTest, AHandheldCanvasPansAndShiftsThroughItsSurface) {
  MapCanvas canvas(DisplayFlavour::kHandheld);
  const RECT rect{0, 0, kSize, kSize};
  ASSERT_TRUE(canvas.Create(m_window, &rect, WS_CHILD | WS_VISIBLE));
  canvas.SetVisibleArea(11.0f, 49.0f, 12.0f, 50.0f);
  canvas.SetScale(20.0);
  RegisterMotionSurfaceFactory();
  ASSERT_TRUE(canvas.SetMotionFeedback(true, nullptr));
  SetMotionSurfaceFactory(nullptr);
  auto* surface = dynamic_cast<MapMotionSurface*>(canvas.GetMotionSurface());
  ASSERT_NE(surface, nullptr);
  canvas.SetToolMode(MapCanvas::kToolPan);
  m_driver.RunUntilIdle();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const GeoPoint before = canvas.GetCentre();
    const DegreeRect seen = canvas.GetVisibleBox();
    // Each round presses elsewhere: a second press on the same point would be a double click.
    m_driver.Drag(canvas.GetWindow(), POINT{100 + 30 * round, 50}, POINT{100 + 30 * round, 150});
    m_driver.RunUntilIdle();
    EXPECT_NEAR(canvas.GetCentre().y - before.y, (seen.y2 - seen.y1) / 2, 1e-4) << "half a height north";
    EXPECT_NEAR(canvas.GetCentre().x, before.x, 1e-5);

    const int shifts = surface->Shift().Shifts();
    PostMessageW(canvas.GetWindow(), WM_KEYDOWN, VK_RIGHT, 0);
    m_driver.RunUntilIdle();
    EXPECT_EQ(surface->Shift().Shifts(), shifts + 1);
    EXPECT_EQ(surface->Shift().LastFrames(), 1);

    // A new visible area: a new viewport, which the pan and the shifts follow.
    canvas.SetVisibleArea(11.0f, 49.0f, 12.0f, 50.0f);
    canvas.SetScale(20.0);
    m_driver.RunUntilIdle();
  }
  EXPECT_TRUE(canvas.SetMotionFeedback(false, nullptr));
  EXPECT_EQ(canvas.GetMotionSurface(), nullptr);
}

TEST(MotionSurfaceFactory, TheMapWindowsRegisterTheSurface) {
  platform::SetSetting("host", "headless");
  platform::StartHost();
  {
    HWND window = CreateWindowExW(0, TestClass(), u"map", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr,
                                  nullptr, nullptr);
    MapViewport viewport(IntRect{0, 0, 1000, 1000});
    SetMotionSurfaceFactory(nullptr);
    EXPECT_EQ(CreateMotionSurface(window, &viewport, nullptr, false), nullptr);
    RegisterMotionSurfaceFactory();
    RegisterMotionSurfaceFactory();
    const std::unique_ptr<MotionSurface> surface = CreateMotionSurface(window, &viewport, nullptr, false);
    auto* map_surface = dynamic_cast<MapMotionSurface*>(surface.get());
    ASSERT_NE(map_surface, nullptr);
    ASSERT_TRUE(map_surface->Surface());
    EXPECT_EQ(map_surface->Surface()->width, 3 * 64);
    EXPECT_EQ(map_surface->Surface()->height, 3 * 48);
    EXPECT_EQ(CreateMotionSurface(nullptr, &viewport, nullptr, false), nullptr);
    SetMotionSurfaceFactory(nullptr);
    DestroyWindow(window);
  }
  platform::StopHost();
}

}  // namespace
