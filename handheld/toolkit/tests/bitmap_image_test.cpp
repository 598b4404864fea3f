// Pictures by name and by resource id: which names are bitmaps, the transparent draw that shows the background
// through the key colour, metafiles by name, missing and damaged pictures that draw nothing and are queued once,
// and the text faces of buttons.
#include "handheld/toolkit/bitmap_image.h"

#include <gtest/gtest.h>

#include "handheld/toolkit/emf_writer.h"
#include "handheld/toolkit/picture_problems.h"
#include "handheld/toolkit/tests/toolkit_fixture.h"
#include "platform/user/user.h"

namespace {

using namespace toolkit_test;

// The extension must match as a whole, in any case: "x.bmpx" is too long, "x.bm" too short, and
// "bmp" without a dot has no extension. On failure the name's length is printed, because a narrow
// stream cannot print char16_t text.
TEST(BitmapImage, BitmapNamesByExtension) {
  struct Case {
    const char16_t* name;
    bool bitmap;
  };
  const Case cases[] = {
      {u"splash.bmp", true}, {u"SPLASH.BMP", true}, {u"back.Bmp", true}, {u"back.2bp", true},
      {u"back.2BP", true},   {u"version.emf", false}, {u"version", false}, {u"bmp", false},
      {u"x.bmpx", false},    {u"x.bm", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBitmapName(c.name), c.bitmap) << std::u16string(c.name).size();
}

// Each test writes the picture files it needs through m_device, while the two bitmap resources are
// there from the start. Problems are cleared on both sides of a test because their queue is not
// part of the fixture.
class PictureTest : public ::testing::Test {
 protected:
  PictureTest()
      : m_device({{RT_BITMAP, WORD{420}, BitmapResource(Plain(kRed))},
                  {RT_BITMAP, WORD{1184}, BitmapResource(KeyedPicture(kBlue))}}) {
    ResetPictureProblems();
  }
  ~PictureTest() override { ResetPictureProblems(); }
  Device m_device;
};

TEST_F(PictureTest, TransparentDrawShowsTheBackgroundThroughTheKeyColour) {
  ASSERT_TRUE(m_device.Write("keyed.bmp", BmpFile(KeyedPicture(kBlue))));
  BitmapImage image(Device::kFolder, u"keyed.bmp");
  EXPECT_EQ(image.GetSize().cx, 8);
  EXPECT_EQ(image.GetSize().cy, 8);
  {
    Canvas canvas(60, 60, kGreen);
    // The 8 by 8 picture is stretched to 40 by 40, five pixels for each of its own. Canvas x 15 is
    // therefore picture column 1 (magenta) and x 45 is column 7 (blue), while (5, 5) lies outside
    // the rectangle.
    ASSERT_TRUE(image.Draw(canvas.Dc(), RECT{10, 10, 50, 50}, SRCCOPY, true));
    EXPECT_EQ(canvas.At(15, 30), kGreen);  // magenta: the background shows
    EXPECT_EQ(canvas.At(45, 30), kBlue);
    EXPECT_EQ(canvas.At(5, 5), kGreen);
    // Checks the whole canvas, so stretching may not leave a fringe of the key colour either.
    EXPECT_FALSE(canvas.Has(kMagenta));
  }
  {
    Canvas canvas(60, 60, kGreen);
    // The same draw with transparency off copies the magenta, so it is the flag and not the file
    // that hides it.
    ASSERT_TRUE(image.Draw(canvas.Dc(), RECT{10, 10, 50, 50}, SRCCOPY, false));
    EXPECT_EQ(canvas.At(15, 30), kMagenta);
    EXPECT_EQ(canvas.At(45, 30), kBlue);
  }
  // The resource picture of the same pattern, through the button's kind 0.
  Canvas canvas(60, 60, kGreen);
  // At 60 pixels for 8 columns each is 7.5 wide, so x 10 falls in column 1 and x 50 in column 6.
  auto resource = MakeButtonImage(m_device.Instance(), 1184, kButtonBitmap);
  ASSERT_TRUE(resource->Draw(canvas.Dc(), RECT{0, 0, 60, 60}, SRCCOPY, true));
  EXPECT_EQ(canvas.At(10, 30), kGreen);
  EXPECT_EQ(canvas.At(50, 30), kBlue);
}

TEST_F(PictureTest, MetafilesAreDrawnByAnyOtherName) {
  // The order of records counts: the brush is created as object 1, then selected, and only then
  // does the rectangle fill the whole 10 by 10 picture with it.
  EmfWriter writer(10, 10);
  writer.SetWindowExt(10, 10);
  writer.CreateBrush(1, BS_SOLID, kBlue);
  writer.SelectObject(1);
  writer.Rectangle(RECT{0, 0, 10, 10});
  for (const char16_t* name : {u"version.emf", u"version"}) {
    // Each char16_t is narrowed to one char, which is enough for these ASCII names. Finish is
    // called once per name, so it must yield a complete file each time.
    ASSERT_TRUE(m_device.Write(std::string(name, name + std::u16string(name).size()), writer.Finish()));
    BitmapImage image(Device::kFolder, name);
    EXPECT_FALSE(image.IsBitmap());
    Canvas canvas(40, 40, kWhite);
    EXPECT_TRUE(image.Draw(canvas.Dc(), RECT{0, 0, 20, 20}, SRCCOPY, true));
    EXPECT_EQ(canvas.At(10, 10), kBlue);
    EXPECT_EQ(canvas.At(30, 30), kWhite);
    // A metafile reports a width of 0, unlike the 8 of the bitmap above, so its drawn size comes
    // from the rectangle alone.
    EXPECT_EQ(image.GetSize().cx, 0);
  }
  EXPECT_TRUE(TakePictureProblems().empty());
}

TEST_F(PictureTest, MissingOrDamagedPicturesDrawNothingAndAreQueuedOnce) {
  const auto bmp = BmpFile(Plain(kRed));
  // Twenty bytes hold the 14-byte BMP file header and only six bytes of the header after it, so
  // the file exists but has no usable picture.
  ASSERT_TRUE(m_device.Write("cut.bmp", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 20)));
  EmfWriter writer(10, 10);
  auto unsigned_emf = writer.Finish();
  // One altered signature byte in an otherwise complete metafile is enough for it to be refused.
  unsigned_emf[EmfWriter::kSignatureOffset] = 0;
  ASSERT_TRUE(m_device.Write("nosig.emf", unsigned_emf));

  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"PictureNoticeTest";
  RegisterClassW(&wc);
  HWND notice =
      CreateWindowExW(0, u"PictureNoticeTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(notice, nullptr);
  constexpr UINT kNotice = WM_USER + 77;
  // Set before the first draw, so that the notice for the first problem has a window to go to.
  SetPictureProblemNotice(notice, kNotice);

  std::vector<std::unique_ptr<Image>> images;
  images.push_back(MakeNamedImage(Device::kFolder, u"missing.bmp"));
  images.push_back(MakeNamedImage(Device::kFolder, u"cut.bmp"));
  images.push_back(MakeNamedImage(Device::kFolder, u"nosig.emf"));
  images.push_back(MakeButtonImage(m_device.Instance(), 999, kButtonBitmap));
  // A separate object with the same name shows that problems are told apart by picture and not by
  // image object.
  images.push_back(MakeNamedImage(Device::kFolder, u"missing.bmp"));  // a second image of the same picture
  // Five images drawn twice make ten failed draws, yet four entries are expected. The second round
  // also asks for transparency, so both ways of drawing must fail without painting.
  for (int round = 0; round < 2; ++round) {
    for (auto& image : images) {
      Canvas canvas(20, 20, kGreen);
      EXPECT_FALSE(image->Draw(canvas.Dc(), RECT{0, 0, 20, 20}, SRCCOPY, round == 1));
      EXPECT_FALSE(canvas.Has(kRed));
      EXPECT_EQ(canvas.At(10, 10), kGreen);
    }
  }
  // Entries stand in the order the problems were first met, files by full path and resources by
  // id.
  const std::vector<std::u16string> expected = {u"\\Travonix\\Bitmaps\\missing.bmp", u"\\Travonix\\Bitmaps\\cut.bmp",
                                                u"\\Travonix\\Bitmaps\\nosig.emf", u"bitmap resource 999"};
  EXPECT_EQ(TakePictureProblems(), expected);
  // Taking the problems empties the queue.
  EXPECT_TRUE(TakePictureProblems().empty());
  // One notice for the batch, posted, never a box.
  MSG msg{};
  int notices = 0;
  while (PeekMessageW(&msg, notice, kNotice, kNotice, PM_REMOVE)) ++notices;
  EXPECT_EQ(notices, 1);
  // The notice window is unset before it is destroyed, so that no later problem is posted to a
  // dead handle.
  SetPictureProblemNotice(nullptr, 0);
  DestroyWindow(notice);
}

TEST_F(PictureTest, SetNameReplacesThePicture) {
  ASSERT_TRUE(m_device.Write("a.bmp", BmpFile(Plain(kRed))));
  ASSERT_TRUE(m_device.Write("b.2bp", BmpFile(Plain(kBlue))));
  BitmapImage image(Device::kFolder, u"a.bmp");
  Canvas canvas(10, 10, kWhite);
  image.Draw(canvas.Dc(), RECT{0, 0, 10, 10}, SRCCOPY, false);
  EXPECT_EQ(canvas.At(5, 5), kRed);
  // Setting the name it already has answers false; a different name answers true and the next draw
  // uses the new picture.
  EXPECT_FALSE(image.SetName(u"a.bmp"));
  EXPECT_TRUE(image.SetName(u"b.2bp"));
  image.Draw(canvas.Dc(), RECT{0, 0, 10, 10}, SRCCOPY, false);
  EXPECT_EQ(canvas.At(5, 5), kBlue);
}

TEST_F(PictureTest, ButtonKindsWithoutAPictureGiveNone) {
  // These kinds give a null pointer, so a caller must check before drawing; 9 and -1 lie outside
  // the accepted range, 4 and 6 within it.
  for (int kind : {4, 6, 9, -1}) EXPECT_EQ(MakeButtonImage(m_device.Instance(), 420, kind), nullptr) << kind;
  for (int kind : {0, 1, 2, 3, 5, 7, 8}) EXPECT_NE(MakeButtonImage(m_device.Instance(), 420, kind), nullptr) << kind;
}

TEST(ButtonFace, SecondLineGoesToTheLowerHalf) {
  const RECT box{0, 0, 120, 60};
  // A text face needs neither a module nor a picture resource, hence the null instance and id 0.
  auto plain = MakeButtonImage(nullptr, 0, kButtonText);
  {
    Canvas canvas(120, 60, kBlack);
    // The line break splits the text between the halves of the 60-pixel box. The rows checked stop
    // two short of the middle, row 30, on either side.
    plain->DrawButton(canvas.Dc(), box, u"Karte\r\nNorden", kFaceNormal);
    EXPECT_TRUE(canvas.RowsHave(0, 28, kWhite));
    EXPECT_TRUE(canvas.RowsHave(32, 60, kWhite));
  }
  {
    Canvas canvas(120, 60, kBlack);
    plain->DrawButton(canvas.Dc(), box, u"Karte", kFaceNormal);
    EXPECT_TRUE(canvas.RowsHave(25, 35, kWhite));  // one line, centred
    EXPECT_FALSE(canvas.RowsHave(0, 12, kWhite));
    EXPECT_FALSE(canvas.RowsHave(48, 60, kWhite));
  }
}

// Each case names a colour that must appear and one that must not, so a state that adds its colour
// without replacing the other fails. The values are COLORREFs, blue byte first: 0x06AFF4 is red
// F4, green AF, blue 06, an orange.
TEST(ButtonFace, ColoursFollowTheStateAndTheFace) {
  struct Case {
    int kind;
    int state;
    COLORREF present;
    COLORREF absent;
  };
  const Case cases[] = {
      {kButtonText, kFaceNormal, kWhite, 0x06AFF4},
      {kButtonText, kFaceSelected, 0x06AFF4, kWhite},
      {kButtonText, kFaceFocused, 0x00B4FF, kWhite},
      {kButtonText, kFaceDisabled, 0xC0C0C0, kWhite},
      {kButtonMarker, kFaceDisabled, 0x6E6E6E, 0xC0C0C0},
      {kButtonRadio, kFaceSelected, 0x78571E, 0x06AFF4},  // the inner circle; white text
      {kButtonRadio, kFaceNormal, 0xC3B08B, 0x06AFF4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " state " << c.state);
    Canvas canvas(120, 40, kBlack);
    // The temporary image lives until the end of this statement, long enough for the draw.
    MakeButtonImage(nullptr, 0, c.kind)->DrawButton(canvas.Dc(), RECT{0, 0, 120, 40}, u"Menu", c.state);
    EXPECT_TRUE(canvas.Has(c.present));
    EXPECT_FALSE(canvas.Has(c.absent));
  }
}

TEST(ButtonFace, RightAlignedTextEndsBeforeTheRightEdge) {
  Canvas left(120, 30, kBlack);
  MakeButtonImage(nullptr, 0, kButtonText)->DrawButton(left.Dc(), RECT{0, 0, 120, 30}, u"Ok", kFaceNormal);
  Canvas right(120, 30, kBlack);
  MakeButtonImage(nullptr, 0, kButtonRightText)->DrawButton(right.Dc(), RECT{0, 0, 120, 30}, u"Ok", kFaceNormal);
  // Looks for exact white in the columns from `from` up to but not including `to`, so edge pixels
  // blended with the background do not count. The 30 rows are the height of both canvases.
  auto columns_with_ink = [](const Canvas& canvas, int from, int to) {
    for (int x = from; x < to; ++x) {
      for (int y = 0; y < 30; ++y) {
        if (canvas.At(x, y) == kWhite) return true;
      }
    }
    return false;
  };
  // Both alignments keep a margin of 16 pixels: left-aligned ink starts no earlier than x 16, and
  // right-aligned ink ends before 120 - 16 = 104.
  EXPECT_FALSE(columns_with_ink(left, 0, 16));
  EXPECT_TRUE(columns_with_ink(left, 16, 40));
  EXPECT_FALSE(columns_with_ink(right, 104, 120));
  EXPECT_TRUE(columns_with_ink(right, 80, 104));
}

}  // namespace
