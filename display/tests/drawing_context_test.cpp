// The drawing context: view-change codes over scripted paints, the exposed strip and the shifted offscreen
// picture, clip regions installed and restored, labels from the name file, the top band, the background, the
// north indicator and the handheld's motion feedback.
#include "display/drawing_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/name_file.h"
#include "BasicComp/RetrievalEngine/Code/name_record.h"
#include "display/render_style.h"
#include "platform/gdi/tests/gdi_test_support.h"
#include "platform/testing/temp_folder.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

struct PaintResult {
  int32_t code;
  RECT rect;
  int32_t shift_x;
  int32_t shift_y;
};

class PaintFixture {
 public:
  explicit PaintFixture(DisplayFlavour flavour = DisplayFlavour::kDesktop)
      : window(300, 200), projection(IntRect{-10000000, -10000000, 10000000, 10000000}, flavour),
        options(CreatePaintOptions(flavour)) {
    // At latitude 0 and scale 10 a pixel is exactly 2176 / 256 map units on both axes.
    projection.SetScale(10);
    projection.SetCentre({0, 0});
    projection.SetSize(200, 150);
  }

  PaintResult Paint(bool full_redraw = false) {
    DrawContext context(options, window.dc, nullptr, client, &projection, full_redraw);
    return {context.Change(), context.rect, options->cache.shiftX, options->cache.shiftY};
  }

  // Moves the view so that the previous centre lies (dx, dy) pixels from the client centre, the other way.
  void Pan(int dx, int dy) { projection.SetCentre(projection.ScreenToWorld({100 + dx, 75 + dy})); }

  gdi_test::Canvas window;
  SphereProjection projection;
  PaintOptionsPtr options;
  RECT client{0, 0, 200, 150};
};

class RecordingFeedback : public MotionFeedbackSink {
 public:
  void StartZoom() override { calls.push_back("start"); }
  void SetViewRectangle(const IntRect& world) override {
    calls.push_back("view");
    last = world;
  }
  void FinishZoom() override { calls.push_back("finish"); }
  std::vector<std::string> calls;
  IntRect last;
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(DrawContext, ViewChangesOverScriptedPaints) {
  PaintFixture f;
  struct Step {
    const char* name;
    std::function<void(PaintFixture&)> change;
    bool full_redraw;
    int32_t code;
    RECT rect;
  };
  const RECT all{0, 0, 200, 150};
  const Step steps[] = {
      {"first paint", [](PaintFixture&) {}, false, kViewNoPrevious, all},
      {"same view: the clip box", [](PaintFixture&) {}, false, kViewUnchanged, RECT{0, 0, 300, 200}},
      {"40 right: the strip at the right edge", [](PaintFixture& p) { p.Pan(40, 0); }, false, kViewMovedStraight,
       RECT{160, 0, 200, 150}},
      {"40 left", [](PaintFixture& p) { p.Pan(-40, 0); }, false, kViewMovedStraight, RECT{0, 0, 40, 150}},
      {"2 sideways and 40 down: vertical", [](PaintFixture& p) { p.Pan(2, 40); }, false, kViewMovedStraight,
       RECT{0, 110, 200, 150}},
      {"40 up", [](PaintFixture& p) { p.Pan(0, -40); }, false, kViewMovedStraight, RECT{0, 0, 200, 40}},
      {"diagonal", [](PaintFixture& p) { p.Pan(40, 40); }, false, kViewMovedDiagonally, all},
      {"zoom in", [](PaintFixture& p) { p.projection.SetScale(5); }, false, kViewZoomedIn, all},
      {"zoom out", [](PaintFixture& p) { p.projection.SetScale(20); }, false, kViewZoomedOut, all},
      {"rotation only", [](PaintFixture& p) { p.projection.SetRotation(30); }, false, kViewRotated, all},
      {"rotation and scale", [](PaintFixture& p) {
         p.projection.SetRotation(0);
         p.projection.SetScale(10);
       }, false, kViewFullRedraw, all},
      {"moved and scaled", [](PaintFixture& p) {
         p.Pan(40, 0);
         p.projection.SetScale(12);
       }, false, kViewMovedAndScaled, all},
      {"forced", [](PaintFixture&) {}, true, kViewFullRedraw, all},
      {"resized", [](PaintFixture& p) { p.client = RECT{0, 0, 250, 180}; }, false, kViewResized,
       RECT{0, 0, 250, 180}},
  };
  // The motion feedback hears of every paint; of a zoom (in, out, or moved and scaled) at its start.
  RecordingFeedback feedback;
  f.options->motionFeedback = &feedback;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(f);
    feedback.calls.clear();
    const PaintResult result = f.Paint(step.full_redraw);
    EXPECT_EQ(result.code, step.code);
    const bool zoom = step.code == kViewZoomedIn || step.code == kViewZoomedOut || step.code == kViewMovedAndScaled;
    EXPECT_EQ(feedback.calls, zoom ? (std::vector<std::string>{"start", "view", "finish"})
                                   : (std::vector<std::string>{"view", "finish"}));
    EXPECT_EQ(f.options->cache.lastChange, step.code);
    EXPECT_TRUE(SameRect(result.rect, step.rect))
        << result.rect.left << "," << result.rect.top << "," << result.rect.right << "," << result.rect.bottom;
  }
  // The client area grew beyond the bitmap: a new one of the new size.
  EXPECT_EQ(f.options->cache.bitmap->width, 250);
  EXPECT_EQ(f.options->cache.bitmap->height, 180);
}

TEST(DrawContext, StraightPanReusesTheShiftedPictureAndDrawsOnlyTheStrip) {
  // Three pans the same way: the first moves the picture within the offscreen bitmap, the next ones reach its edge
  // and shift the picture back to the middle. The handheld places the strip's clip itself.
  for (const DisplayFlavour flavour : {DisplayFlavour::kDesktop, DisplayFlavour::kHandheld}) {
    SCOPED_TRACE(flavour == DisplayFlavour::kDesktop ? "desktop" : "handheld");
    PaintFixture f(flavour);
    {
      DrawContext context(f.options, f.window.dc, nullptr, f.client, &f.projection, false);
      OwnedGdi<HBRUSH> red(CreateSolidBrush(kRed));
      const RECT line{100, 0, 101, 150};
      FillRect(context.dc, &line, red.Get());
    }
    EXPECT_EQ(f.window.At(100, 50), kRed);
    for (int pan = 1; pan <= 3; ++pan) {
      SCOPED_TRACE(pan);
      f.Pan(20, 0);
      {
        DrawContext context(f.options, f.window.dc, nullptr, f.client, &f.projection, false);
        ASSERT_EQ(context.Change(), kViewMovedStraight);
        EXPECT_EQ(f.options->cache.shiftX, 20);
        EXPECT_NE(context.dc, f.window.dc);
        // Everything outside the strip is clipped away.
        OwnedGdi<HBRUSH> blue(CreateSolidBrush(kBlue));
        const RECT everything{0, 0, 200, 150};
        FillRect(context.dc, &everything, blue.Get());
      }
      EXPECT_EQ(f.window.At(100 - 20 * pan, 50), kRed);
      EXPECT_EQ(f.window.At(101 - 20 * pan, 50), f.window.At(99 - 20 * pan, 50));
      EXPECT_NE(f.window.At(101 - 20 * pan, 50), kBlue);
      // Each pan's strip is blue, the earlier ones moved along with the picture.
      int blue_run = 0;
      while (blue_run < 200 && f.window.At(199 - blue_run, 50) == kBlue) ++blue_run;
      EXPECT_EQ(blue_run, 20 * pan);
      EXPECT_EQ(f.window.At(199, 149), kBlue);
    }
  }
}

TEST(DrawContext, APatternLiesOnThePictureAsWithoutTheOffscreenBitmap) {
  // An 8 x 8 pattern, red in its first three columns: any shift of its phase shows.
  gdi_test::Canvas tile(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) SetPixel(tile.dc, x, y, x < 3 ? kRed : kBlue);
  }
  HBITMAP pattern = CreateCompatibleBitmap(tile.dc, 8, 8);
  HDC pattern_dc = CreateCompatibleDC(tile.dc);
  HGDIOBJ old = SelectObject(pattern_dc, pattern);
  BitBlt(pattern_dc, 0, 0, 8, 8, tile.dc, 0, 0, SRCCOPY);
  SelectObject(pattern_dc, old);
  DeleteDC(pattern_dc);
  OwnedGdi<HBRUSH> brush(CreatePatternBrush(pattern));
  const RECT everything{0, 0, 200, 150};
  gdi_test::Canvas direct(300, 200);
  FillRect(direct.dc, &everything, brush.Get());
  for (const DisplayFlavour flavour : {DisplayFlavour::kDesktop, DisplayFlavour::kHandheld}) {
    PaintFixture f(flavour);
    {
      DrawContext context(f.options, f.window.dc, nullptr, f.client, &f.projection, false);
      ASSERT_NE(context.dc, f.window.dc);
      FillRect(context.dc, &everything, brush.Get());
    }
    int differ = 0;
    for (LONG y = 0; y < 150; ++y) {
      for (LONG x = 0; x < 200; ++x) differ += f.window.At(x, y) != direct.At(x, y);
    }
    EXPECT_EQ(differ, 0);
  }
  DeleteObject(pattern);
}

TEST(DrawContext, UnchangedViewDrawsTheClipBoxOrTwoPixelsWhenItIsEmpty) {
  PaintFixture f;
  f.Paint();
  HRGN clip = CreateRectRgn(10, 20, 60, 40);
  SelectClipRgn(f.window.dc, clip);
  EXPECT_TRUE(SameRect(f.Paint().rect, RECT{10, 20, 60, 40}));
  SetRectRgn(clip, 0, 0, 0, 0);
  SelectClipRgn(f.window.dc, clip);
  EXPECT_TRUE(SameRect(f.Paint().rect, RECT{0, 0, 2, 2}));
  DeleteObject(clip);
}

TEST(DrawContext, WithoutTheOffscreenOptionDrawsIntoTheWindowAndRestoresItsClip) {
  PaintFixture f;
  f.options->useOffscreenBitmap = 0;
  HRGN clip = CreateRectRgn(0, 0, 150, 150);
  SelectClipRgn(f.window.dc, clip);
  {
    DrawContext context(f.options, f.window.dc, nullptr, f.client, &f.projection, false);
    EXPECT_EQ(context.dc, f.window.dc);
    EXPECT_FALSE(f.options->cache.bitmap);
  }
  HRGN after = CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(GetClipRgn(f.window.dc, after), 1);
  EXPECT_TRUE(EqualRgn(after, clip));
  SelectClipRgn(f.window.dc, nullptr);
  f.Paint(true);
  EXPECT_EQ(GetClipRgn(f.window.dc, after), 0);  // no clip before, none after
  DeleteObject(after);
  DeleteObject(clip);
}

TEST(DrawContext, ANewBitmapHasNoPictureToKeepSoEverythingIsDrawn) {
  struct Case {
    const char* name;
    std::function<void(PaintFixture&)> change;
  };
  const Case cases[] = {
      {"same view", [](PaintFixture&) {}},
      {"40 right", [](PaintFixture& p) { p.Pan(40, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintFixture f;
    f.options->useOffscreenBitmap = 0;
    f.Paint();
    f.options->useOffscreenBitmap = 1;
    c.change(f);
    {
      DrawContext context(f.options, f.window.dc, nullptr, f.client, &f.projection, false);
      EXPECT_EQ(context.Change(), kViewFullRedraw);
      EXPECT_TRUE(SameRect(context.rect, f.client));
      OwnedGdi<HBRUSH> blue(CreateSolidBrush(kBlue));
      FillRect(context.dc, &f.client, blue.Get());
    }
    EXPECT_EQ(f.window.At(60, 50), kBlue);
    // The next paint of the same view keeps the picture the new bitmap now holds.
    EXPECT_EQ(f.Paint().code, kViewUnchanged);
  }
}

TEST(DrawContext, TheDesktopClipsInDeviceCoordinatesTheHandheldTakesTheRectAsThey) {
  for (DisplayFlavour flavour : {DisplayFlavour::kDesktop, DisplayFlavour::kHandheld}) {
    SCOPED_TRACE(flavour == DisplayFlavour::kDesktop ? "desktop" : "handheld");
    PaintFixture f(flavour);
    f.options->useOffscreenBitmap = 0;
    f.client = RECT{0, 0, 100, 150};
    SetViewportOrgEx(f.window.dc, 50, 0, nullptr);
    {
      DrawContext context(f.options, f.window.dc, nullptr, f.client, &f.projection, true);
      OwnedGdi<HBRUSH> blue(CreateSolidBrush(kBlue));
      const RECT everything{0, 0, 300, 200};
      FillRect(context.dc, &everything, blue.Get());
    }
    SetViewportOrgEx(f.window.dc, 0, 0, nullptr);
    EXPECT_EQ(f.window.At(60, 10), kBlue);
    EXPECT_EQ(f.window.At(120, 10) == kBlue, flavour == DisplayFlavour::kDesktop);
    EXPECT_NE(f.window.At(160, 10), kBlue);
  }
}

TEST(DrawContext, BackgroundOfTheRendererFillsTheRectAndIsRemembered) {
  PaintFixture f;
  StyleSet set;
  set.Reset();
  set.backgroundColor = RGB(10, 200, 30);
  RenderStyle style;
  style.Build(set);
  {
    DrawContext context(f.options, f.window.dc, nullptr, f.client, &f.projection, false);
    context.FillBackground();  // no renderer yet: nothing
    EXPECT_EQ(GetPixel(context.dc, 5, 5), 0u);
    context.renderer = &style;
    context.fillBackground = 0;
    context.FillBackground();
    EXPECT_EQ(GetPixel(context.dc, 5, 5), 0u);
    context.fillBackground = 1;
    context.FillBackground();
  }
  EXPECT_EQ(f.window.At(199, 149), RGB(10, 200, 30));
  EXPECT_EQ(f.window.At(250, 20), RGB(255, 255, 255));  // outside the client rectangle
  EXPECT_EQ(f.options->cache.background, RGB(10, 200, 30));
}

class BandProjection : public SphereProjection {
 public:
  using SphereProjection::SphereProjection;
  int32_t TopBandHeight() const override { return 12; }
};

TEST(DrawContext, ATopBandForcesAFullRedrawAndIsFilledDarkBlue) {
  PaintFixture f;
  BandProjection band(IntRect{-1000, -1000, 1000, 1000});
  band.SetScale(10);
  band.SetCentre({0, 0});
  band.SetSize(200, 150);
  { DrawContext first(f.options, f.window.dc, nullptr, f.client, &band, false); }
  DrawContext second(f.options, f.window.dc, nullptr, f.client, &band, false);
  EXPECT_EQ(second.Change(), kViewFullRedraw);
  second.Finish();
  EXPECT_EQ(f.window.At(150, 11), 0xC00000u);
  EXPECT_NE(f.window.At(150, 12), 0xC00000u);
}

// A name file of one page holding the given names; their offsets come back in order.
std::vector<uint32_t> WriteNames(const std::string& base, const std::vector<std::string>& names) {
  std::string page;
  std::vector<uint32_t> offsets;
  for (const std::string& name : names) {
    offsets.push_back(static_cast<uint32_t>(page.size()));
    page += EncodeNameRecord({NameEntry{name, 0}});
  }
  page.resize(NameFile::kPageSize, '\0');
  std::ofstream out(base + ".nam", std::ios::binary);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  return offsets;
}

TEST(DrawContext, LabelsTakeTheirTextFromTheNameFile) {
  platform::testing::TempFolder folder("drawing_context");
  ASSERT_FALSE(folder.Path().empty());
  const std::string base = folder.Path() + "/level";
  const std::vector<uint32_t> names =
      WriteNames(base, {"Hauptstrasse/B27", "Plain", "Bahnhof/A7/B2", "Ringweg/E45", "A7 Zubringer/A7"});
  six::RefCntPtr<NameFile, six::PlainModel> name_file(new NameFile(FilePool::Create(256)));
  ASSERT_TRUE(name_file->Open(base));

  PaintFixture f;
  DrawContext context(f.options, f.window.dc, nullptr, f.client, &f.projection, true);
  const POINT road[] = {{20, 60}, {180, 60}};
  const POINT other_road[] = {{20, 120}, {180, 120}};
  EXPECT_FALSE(context.LabelLine(names[0], road, 2, 1020));  // no name source yet
  context.nameSource = name_file;

  ASSERT_TRUE(context.LabelLine(names[0], road, 2, 1020));
  ASSERT_TRUE(context.DrawRoadNumberLabel(names[0], other_road, 2, 17, 1020));
  EXPECT_FALSE(context.DrawRoadNumberLabel(names[1], other_road, 2, 17, 1020));  // nothing after a slash
  EXPECT_FALSE(context.DrawRoadNumberLabel(names[3], road, 2, 34, 1020));        // only a European number
  ASSERT_TRUE(context.LabelPoint(names[2], POINT{100, 20}, 500, nullptr, 0, 0xFFFFFF));
  // A name that begins with its own number is cut at the number after the slash.
  const POINT feeder[] = {{20, 95}, {180, 95}};
  ASSERT_TRUE(context.LabelLine(names[4], feeder, 2, 1020));
  std::vector<std::string> texts;
  for (const Label& label : context.Labels().Placed()) texts.push_back(label.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"A7 Zubringer", "Bahnhof", "Hauptstrasse", "B27"}));
  const Label& number = context.Labels().Placed()[3];
  EXPECT_TRUE(number.boxed);
  EXPECT_EQ(number.boxColor, 0x00C8FFu);
  EXPECT_EQ(number.boxTextColor, 0u);

  f.options->lineLabels = 0;
  EXPECT_FALSE(context.LabelLine(names[1], other_road, 2, 1020));
  f.options->drawLabels = 0;
  EXPECT_FALSE(context.LabelPoint(names[1], POINT{100, 100}, 500, nullptr, 0, 0xFFFFFF));
  EXPECT_FALSE(context.DrawRoadNumberLabel(names[0], road, 2, 17, 1010));
  f.options->drawLabels = 1;

  // The labels reach the window when the paint ends: the amber box of the road number.
  context.Finish();
  int amber = 0;
  for (COLORREF pixel : f.window.Snapshot()) amber += pixel == 0x00C8FF;
  EXPECT_GT(amber, 20);
  EXPECT_FALSE(context.nameSource);
}

TEST(DrawContext, APanLeavesTheLabelsOnTheKeptPictureAsTheyWere) {
  // A label is drawn over the map once; drawing it again over itself would blend its halo's soft edge a second
  // time, and every further pan would thicken it. A kept label whose ink reaches into the exposed strip (one that
  // ends at the window's edge) is drawn there only.
  struct Case {
    const char* name;
    LONG road_left;  // the road runs 60 pixels to the right from here; -1: as far right as a label is placed
    int dx;
    bool reaches_strip;
  };
  const Case cases[] = {
      {"away from the strip", 20, -40, false},
      {"into the strip", -1, 40, true},
  };
  const auto place = [](PaintFixture& f, LONG left) {
    const POINT road[] = {{left, 60}, {left + 60, 60}};
    DrawContext context(f.options, f.window.dc, nullptr, f.client, &f.projection, false);
    return context.Labels().PlacePolylineLabel(road, 2, "Hauptstrasse", 1050);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG left = c.road_left;
    if (left < 0) {
      // Labels the window's edge would cut are refused: the last road placed ends its label at the edge.
      for (left = 100; left < 200; ++left) {
        PaintFixture probe;
        if (!place(probe, left + 1)) break;
      }
    }
    PaintFixture f;
    ASSERT_TRUE(place(f, left));
    const std::vector<COLORREF> before = f.window.Snapshot();
    f.Pan(c.dx, 0);
    {
      DrawContext context(f.options, f.window.dc, nullptr, f.client, &f.projection, false);
      ASSERT_EQ(context.Change(), kViewMovedStraight);
      ASSERT_EQ(context.Labels().Placed().size(), 1u);
      const RECT box = context.Labels().Placed()[0].box;
      EXPECT_EQ(box.right + 3 > context.rect.left && box.left - 3 < context.rect.right, c.reaches_strip);
    }
    // Pixels outside the strip are the previous picture's, moved.
    int changed = 0;
    for (LONG y = 0; y < 150; ++y) {
      for (LONG x = std::max(0, -c.dx); x < 200 - std::max(0, c.dx); ++x) {
        changed += f.window.At(x, y) != before[static_cast<size_t>(y * 300 + x + c.dx)];
      }
    }
    EXPECT_EQ(changed, 0);
  }
}

TEST(NorthIndicator, TicksTurnWithTheRotationAndOnlyTheDesktopDrawsTheCircle) {
  struct Case {
    double degrees;
    DisplayFlavour flavour;
    POINT tick;
    bool circle;
  };
  const Case cases[] = {
      {0, DisplayFlavour::kDesktop, {125, 65}, true},
      {90, DisplayFlavour::kDesktop, {185, 125}, true},
      {0, DisplayFlavour::kHandheld, {125, 65}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    gdi_test::Canvas canvas(200, 200);
    DrawNorthIndicator(canvas.dc, 200, 200, c.degrees, c.flavour);
    EXPECT_EQ(canvas.At(c.tick.x, c.tick.y), 0u);
    EXPECT_EQ(canvas.At(125, 125), 0xFFFFFFu);  // the centre stays empty
    // On the circle half-way between two ticks (north-east).
    bool dark = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) dark = dark || canvas.At(174 + dx, 75 + dy) == 0;
    }
    EXPECT_EQ(dark, c.circle);
  }
}

TEST(DrawContext, HandheldMotionFeedbackHearsOfZoomsAndEveryView) {
  PaintFixture f(DisplayFlavour::kHandheld);
  RecordingFeedback feedback;
  f.options->motionFeedback = &feedback;
  f.Paint();
  EXPECT_EQ(feedback.calls, (std::vector<std::string>{"view", "finish"}));
  EXPECT_EQ(feedback.last, (IntRect{f.projection.ScreenToWorld({0, 150}).x, f.projection.ScreenToWorld({0, 150}).y,
                                    f.projection.ScreenToWorld({200, 0}).x, f.projection.ScreenToWorld({200, 0}).y}));
  feedback.calls.clear();
  f.projection.SetScale(5);
  f.Paint();
  EXPECT_EQ(feedback.calls, (std::vector<std::string>{"start", "view", "finish"}));
}

}  // namespace
