// The transparent bitmap: key colour from the corner or given, every key pixel left transparent and every other
// pixel (black included) drawn as it is, centred on the point; the empty object; ownership of the two images.
#include "display/transparent_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/host.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGround = RGB(0, 128, 0);

// A screen-compatible bitmap painted from rows of colours.
HBITMAP Paint(const std::vector<std::vector<COLORREF>>& rows) {
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows[0].size());
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) SetPixel(dc, x, y, rows[y][x]);
  }
  SelectObject(dc, previous);
  DeleteDC(dc);
  return bitmap;
}

// Reads every pixel of a bitmap (as the screen's colour depth gives them back).
std::vector<std::vector<COLORREF>> Read(HBITMAP bitmap, int width, int height) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  std::vector<std::vector<COLORREF>> rows(height, std::vector<COLORREF>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) rows[y][x] = GetPixel(dc, x, y);
  }
  SelectObject(dc, previous);
  DeleteDC(dc);
  return rows;
}

class TransparentBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetSetting("host", "headless");
    platform::StartHost();
    // Magenta in the corner and inside, black that must stay opaque, an odd width to centre.
    m_source = Paint({
        {kMagenta, kRed, RGB(0, 0, 255), RGB(0, 0, 0), RGB(255, 255, 0)},
        {RGB(0, 0, 0), kMagenta, kRed, kMagenta, RGB(0, 255, 255)},
        {kRed, RGB(255, 255, 255), RGB(0, 0, 0), kRed, kMagenta},
    });
  }
  void TearDown() override { DeleteObject(m_source); }

  HBITMAP m_source = nullptr;
};

TEST_F(TransparentBitmapTest, KeyPixelsShowTheTargetAndAllOthersTheImage) {
  struct Case {
    COLORREF key;
    COLORREF transparent;  // the source colour that must not be drawn
  };
  const Case cases[] = {
      {TransparentBitmap::kCornerKey, kMagenta},  // the corner pixel's colour
      {kMagenta, kMagenta},
      {kRed, kRed},
  };
  const auto source = Read(m_source, 5, 3);
  const COLORREF transparent_of[] = {source[0][0], source[0][0], source[0][1]};
  for (size_t i = 0; i < std::size(cases); ++i) {
    TransparentBitmap picture(m_source, cases[i].key);
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(picture.Height(), 3);

    HBITMAP target = Paint(std::vector<std::vector<COLORREF>>(12, std::vector<COLORREF>(12, kGround)));
    const COLORREF ground = Read(target, 1, 1)[0][0];
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, target);
    picture.Draw(dc, POINT{6, 5});  // left 6 - 5/2 = 4, top 5 - 3/2 = 4
    SelectObject(dc, previous);
    DeleteDC(dc);

    const auto drawn = Read(target, 12, 12);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool inside = x >= 4 && x < 9 && y >= 4 && y < 7;
        COLORREF expected = ground;
        if (inside && source[y - 4][x - 4] != transparent_of[i]) expected = source[y - 4][x - 4];
        EXPECT_EQ(drawn[y][x], expected) << "case " << i << " at " << x << "," << y;
      }
    }
    DeleteObject(target);
  }
}

TEST_F(TransparentBitmapTest, MaskAndColourImageSeparateTheKey) {
  TransparentBitmap picture(m_source, TransparentBitmap::kCornerKey);
  const auto source = Read(m_source, 5, 3);
  const auto mask = Read(picture.Mask(), 5, 3);
  const auto colour = Read(picture.Colour(), 5, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool key = source[y][x] == source[0][0];
      EXPECT_EQ(mask[y][x], key ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
      EXPECT_EQ(colour[y][x], key ? RGB(0, 0, 0) : source[y][x]) << x << "," << y;
    }
  }
  // The shared picture type carries the same images for the stretched draw.
  EXPECT_EQ(picture.Picture().mask, picture.Mask());
  EXPECT_EQ(picture.Picture().width, 5);
}

TEST_F(TransparentBitmapTest, NoSourceGivesAnEmptyObjectThatDrawsNothing) {
  TransparentBitmap picture(nullptr, kMagenta);
  EXPECT_TRUE(picture.IsEmpty());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
  EXPECT_EQ(picture.Colour(), nullptr);
  EXPECT_EQ(picture.Mask(), nullptr);
  HBITMAP target = Paint({{kGround, kGround}, {kGround, kGround}});
  const auto before = Read(target, 2, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, target);
  picture.Draw(dc, POINT{1, 1});
  SelectObject(dc, previous);
  DeleteDC(dc);
  EXPECT_EQ(Read(target, 2, 2), before);
  DeleteObject(target);
}

TEST_F(TransparentBitmapTest, DestructionDeletesBothImagesButNotTheSource) {
  HBITMAP mask = nullptr;
  HBITMAP colour = nullptr;
  {
    TransparentBitmap picture(m_source, kMagenta);
    mask = picture.Mask();
    colour = picture.Colour();
    BITMAP info{};
    ASSERT_NE(GetObject(mask, sizeof(info), &info), 0);
  }
  BITMAP info{};
  EXPECT_EQ(GetObject(mask, sizeof(info), &info), 0);
  EXPECT_EQ(GetObject(colour, sizeof(info), &info), 0);
  EXPECT_NE(GetObject(m_source, sizeof(info), &info), 0);
}

}  // namespace
