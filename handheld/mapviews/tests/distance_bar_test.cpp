// The distance bar: the share of the inner height it fills from the bottom, what a change repaints, its colours
// from the screen description, visibility applied only on the window's own thread, and taps passed on.
#include <gtest/gtest.h>

#include <thread>

#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/distance_bar.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

// Runs a DistanceBar as a window inside a plain white parent and judges it from outside: by its
// pixels, its pending update rectangle, its visibility and the return value of SetValue. The
// fixture owns the parent, and each test makes its own bar. A description has to be written before
// the bar is constructed, and the driver has to run before pixels are read, because painting waits
// for messages. The window class is registered once per process, in a static initialiser.
const WCHAR* ParentClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"DistanceBarTestParent";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"DistanceBarTestParent";
}

class DistanceBarTest : public toolkit_test::HostedToolkit {
 protected:
  DistanceBarTest() {
    // The parent is created visible because IsWindowVisible also looks at the ancestors: under a
    // hidden parent the bar could never count as visible.
    m_parent = CreateWindowExW(0, ParentClass(), u"map", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                               nullptr, nullptr);
  }
  // The bars are locals of the test bodies and already gone here. Messages left by the parent's
  // end are run while the driver still exists.
  ~DistanceBarTest() override {
    DestroyWindow(m_parent);
    m_driver.RunUntilIdle();
  }

  // The cache is dropped after the write; otherwise a bar could get its colours from the text of
  // an earlier description.
  void Describe(const std::string& text) {
    WriteDescription(text);
    frame::IniCache::Instance().ResetForTesting();
  }
  std::unique_ptr<DistanceBar> MakeBar(std::function<void()> on_tap = nullptr) {
    auto bar = std::make_unique<DistanceBar>(std::move(on_tap));
    EXPECT_TRUE(bar->Create(RECT{0, 40, 40, 240}, m_parent));
    m_driver.RunUntilIdle();
    return bar;
  }
  static COLORREF PixelOf(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(window, dc);
    return colour;
  }

  HWND m_parent = nullptr;
};

TEST_F(DistanceBarTest, FillsItsShareOfTheInnerHeightFromTheBottom) {
  // A COLORREF has red in its low byte, so 255 is red (0x0000FF), 65280 green (0x00FF00) and
  // 16711680 blue (0xFF0000), the three values the pixels are compared with below.
  Describe("[DistanceBar]\nBackColor=255\nBarColor=65280\nFrameColor=16711680\n");
  auto bar = MakeBar();
  HWND window = bar->GetWindow();
  EXPECT_FALSE(IsWindowVisible(window)) << "hidden until a fraction above 0";
  RECT client{};
  GetClientRect(window, &client);
  const int32_t inner_top = client.top + DistanceBar::kInset;
  const int32_t inner_bottom = client.bottom - DistanceBar::kInset;
  const int x = client.right / 2;
  // The order mixes shrinking (0.5 to 0.25, 1.0 to 0.75) with growing (0.25 to 1.0), so stale
  // pixels from either kind of repaint would show.
  for (double fraction : {0.5, 0.25, 1.0, 0.75}) {
    SCOPED_TRACE(fraction);
    bar->SetValue(fraction);
    m_driver.RunUntilIdle();
    ASSERT_TRUE(IsWindowVisible(window));
    // The filled height is cut to whole rows: with an inner height of 190, a fraction of 0.25
    // gives 47.5 and so 47 rows. The row at top is the first in the bar's colour, inner_bottom the
    // first below it.
    const int32_t top = inner_bottom - static_cast<int32_t>((inner_bottom - inner_top) * fraction);
    EXPECT_EQ(PixelOf(window, x, top), 0x00FF00u);
    EXPECT_EQ(PixelOf(window, x, inner_bottom - 1), 0x00FF00u);
    // At 1.0 the bar starts at inner_top, and there is no background row above it to look at.
    if (top - 1 >= inner_top) {
      EXPECT_EQ(PixelOf(window, x, top - 1), 0x0000FFu);
    }
    EXPECT_EQ(PixelOf(window, x, client.top + 2), 0xFF0000u) << "the frame";
    EXPECT_EQ(PixelOf(window, x, client.bottom - 2), 0xFF0000u) << "the frame";
  }
  // True reports a change, here from shown to hidden. The negative fraction that follows also
  // means hidden, so it changes nothing.
  EXPECT_TRUE(bar->SetValue(0));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_FALSE(bar->SetValue(-0.5)) << "still hidden";
}

TEST_F(DistanceBarTest, ARepeatRepaintsNothingAndGrowthOnlyTheBand) {
  auto bar = MakeBar();
  HWND window = bar->GetWindow();
  RECT client{};
  GetClientRect(window, &client);
  bar->SetValue(0.5);
  m_driver.RunUntilIdle();
  RECT update{};
  EXPECT_FALSE(bar->SetValue(0.5));
  EXPECT_FALSE(GetUpdateRect(window, &update, FALSE)) << "the same fraction again";

  const int32_t old_top = DistanceBar::BarTop(client, 0.5);
  const int32_t new_top = DistanceBar::BarTop(client, 0.75);
  bar->SetValue(0.75);
  ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
  EXPECT_EQ(update.left, client.left + DistanceBar::kInset);
  EXPECT_EQ(update.right, client.right - DistanceBar::kInset);
  EXPECT_EQ(update.top, new_top);
  // The bottom of an update rectangle is exclusive, so the band takes in the row old_top itself,
  // the first row of the old bar.
  EXPECT_EQ(update.bottom, old_top + 1);
  // Painting empties the update region. Regions add up, so without this the next rectangle would
  // still contain the band from the growth.
  m_driver.RunUntilIdle();

  // Shorter: all of it.
  bar->SetValue(0.25);
  ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
  EXPECT_EQ(update.top, client.top);
  EXPECT_EQ(update.bottom, client.bottom);
}

// A described 0 counts as not given, so black cannot be chosen this way. The last case leaves out
// FrameColor alone and shows that each colour falls back by itself.
TEST_F(DistanceBarTest, ColoursComeFromTheDescriptionAndZeroMeansTheDefault) {
  const struct {
    const char* description;
    COLORREF back, bar, frame;
  } cases[] = {
      {"[Other]\nX=1\n", DistanceBar::kDefaultBackColor, DistanceBar::kDefaultBarColor,
       DistanceBar::kDefaultFrameColor},
      {"[DistanceBar]\nBackColor=0\nBarColor=0\nFrameColor=0\n", DistanceBar::kDefaultBackColor,
       DistanceBar::kDefaultBarColor, DistanceBar::kDefaultFrameColor},
      {"[DistanceBar]\nBackColor=1\nBarColor=2\n", 1, 2, DistanceBar::kDefaultFrameColor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Describe(c.description);
    // The colours are there after construction; no window is created for this.
    DistanceBar bar(nullptr);
    EXPECT_EQ(bar.BackColor(), c.back);
    EXPECT_EQ(bar.BarColor(), c.bar);
    EXPECT_EQ(bar.FrameColor(), c.frame);
  }
}

TEST_F(DistanceBarTest, AnotherThreadLeavesTheVisibilityToShowAndTapsReachTheOwner) {
  int taps = 0;
  auto bar = MakeBar([&taps] { ++taps; });
  HWND window = bar->GetWindow();
  bool changed = false;
  std::thread feeder([&] { changed = bar->SetValue(0.4); });
  // The join comes before changed is read, so the two threads never touch it at the same time.
  feeder.join();
  EXPECT_TRUE(changed);
  EXPECT_FALSE(IsWindowVisible(window)) << "no window call from the feeding thread";
  bar->Show();
  EXPECT_TRUE(IsWindowVisible(window));

  m_driver.Click(window, POINT{10, 100});
  m_driver.RunUntilIdle();
  EXPECT_EQ(taps, 1);
}

}  // namespace
