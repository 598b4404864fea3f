// The splash window on a 240 x 320 screen: a picture of four coloured quarters is placed so that the point where
// its quarters meet lies at the screen's centre, whether it fits the screen or is larger than it; a missing
// picture gives an empty window at the centre.
#include "handheld/app/splash_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "handheld/toolkit/tests/toolkit_fixture.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

using namespace toolkit_test;

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

// A picture whose top-left, top-right, bottom-left and bottom-right quarters are red, green, blue and grey.
std::vector<uint8_t> QuarteredBmp(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2;
      const bool bottom = y >= height / 2;
      pixels[static_cast<size_t>(y) * width + x] = Pixel(bottom ? (right ? kGrey : kBlue) : (right ? kGreen : kRed));
    }
  }
  std::vector<uint8_t> out;
  platform::EncodeBmp(pixels.data(), width, height, 24, out);
  return out;
}

class SplashWindowTest : public ::testing::Test {
 protected:
  // The colour the splash window shows at a point of the screen.
  static COLORREF ShownAt(HWND window, int screen_x, int screen_y) {
    RECT place{0, 0, 0, 0};
    GetWindowRect(window, &place);
    UpdateWindow(window);
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, screen_x - place.left, screen_y - place.top) & 0xFFFFFF;
    ReleaseDC(window, dc);
    return colour;
  }

  platform::ScopedSetting m_width{"screen.width", "240"};
  platform::ScopedSetting m_height{"screen.height", "320"};
  Device m_device{{}};
};

TEST_F(SplashWindowTest, PicturesAreCentredOnTheScreenEvenWhenLargerThanIt) {
  const struct {
    const char* what;
    int width, height;
  } cases[] = {
      {"smaller than the screen", 100, 60},
      {"as large as the screen", kScreenWidth, kScreenHeight},
      {"wider and taller than the screen", 300, 400},
      {"taller than the screen only", 120, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_device.Write("Splash.bmp", QuarteredBmp(c.width, c.height)));
    SplashWindow splash(u"Splash.bmp");
    HWND window = splash.GetHwnd();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    RECT place{0, 0, 0, 0};
    GetWindowRect(window, &place);
    const int left = (kScreenWidth - c.width) / 2;
    const int top = (kScreenHeight - c.height) / 2;
    EXPECT_EQ(place.left, left);
    EXPECT_EQ(place.top, top);
    EXPECT_EQ(place.right - place.left, c.width);
    EXPECT_EQ(place.bottom - place.top, c.height);
    // The quarters meet at the screen's centre.
    const int cx = kScreenWidth / 2;
    const int cy = kScreenHeight / 2;
    EXPECT_EQ(ShownAt(window, cx - 1, cy - 1), kRed);
    EXPECT_EQ(ShownAt(window, cx, cy - 1), kGreen);
    EXPECT_EQ(ShownAt(window, cx - 1, cy), kBlue);
    EXPECT_EQ(ShownAt(window, cx, cy), kGrey);
  }
}

TEST_F(SplashWindowTest, AMissingPictureGivesAnEmptyWindowAtTheCentre) {
  for (const char16_t* name : {u"", u"Missing.bmp"}) {
    SplashWindow splash{std::u16string(name)};
    HWND window = splash.GetHwnd();
    ASSERT_NE(window, nullptr);
    RECT place{0, 0, 0, 0};
    GetWindowRect(window, &place);
    EXPECT_EQ(place.left, kScreenWidth / 2);
    EXPECT_EQ(place.top, kScreenHeight / 2);
    EXPECT_EQ(place.right, kScreenWidth / 2);
    EXPECT_EQ(place.bottom, kScreenHeight / 2);
    UpdateWindow(window);
  }
}

}  // namespace
