// The label layer: admission, refusal and replacement by priority, the label limit, boxes along lines and at
// points, labels kept inside the window, simplification, the drawing escapement, road-number boxes drawn in their
// colours, shifting, and the caches of brushes and rotated fonts under both failure policies.
#include "display/label_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/gdi/tests/gdi_test_support.h"
#include "platform/kernel/debug.h"

namespace {

// A label layer measuring with a memory DC, over its own settings and brush cache.
struct LayerFixture {
  // Members are built in the order of their declaration, not of this list, and the layer takes the
  // settings and the address of the brush cache. Both must therefore stay declared before the
  // layer, which also means that they outlive it on destruction.
  explicit LayerFixture(DisplayFlavour flavour = DisplayFlavour::kDesktop)
      : canvas(400, 300), brushes(FailurePolicyOf(flavour)), layer(flavour, settings, &brushes) {
    layer.SetDC(canvas.dc);
  }
  gdi_test::Canvas canvas;
  LabelSettings settings;
  BrushCache brushes;
  LabelLayer layer;
};

POINT P(int x, int y) { return POINT{x, y}; }

// Each case places "Mainstreet" first and then a second label, so the table shows what the second
// one meets. A smaller priority number is the more important one: 1000 displaces 1010, while 1020
// gives way to it.
TEST(LabelLayer, RefusalAndReplacementByPriority) {
  enum Kind { kLine, kPoint };
  struct Case {
    const char* name;
    Kind kind;
    uint32_t first_priority;
    uint32_t second_priority;
    bool same_text;
    bool same_place;
    bool second_placed;
    size_t count_after;
  };
  const Case cases[] = {
      {"line labels of one text in font 0: the second refused", kLine, 1020, 1020, true, false, false, 1},
      {"point types below 1000 skip the duplicate test", kPoint, 500, 500, true, false, true, 2},
      {"point types from 1000 on do not", kPoint, 1000, 1000, true, false, false, 1},
      {"overlapping a more important label: refused", kLine, 1010, 1020, false, true, false, 1},
      {"overlapping a less important label: replaces it", kLine, 1010, 1000, false, true, true, 1},
      {"equal priorities: the first stays", kLine, 1010, 1010, false, true, false, 1},
      {"apart: both stay", kLine, 1010, 1020, false, false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerFixture f;
    const std::string second_text = c.same_text ? "Mainstreet" : "Riverside";
    // "Same place" is 5 pixels to the right of the first label, so that the boxes overlap without
    // being equal. Otherwise the second label goes 150 pixels lower, where only its text can get
    // it refused.
    const POINT second_at = c.same_place ? P(105, 100) : P(100, 250);
    if (c.kind == kLine) {
      const POINT first[] = {P(50, 100), P(150, 100)};
      // The second line is as long as the first, 100 pixels, and is centred on second_at: at the
      // same place it runs from x 55 to 155 on y 100.
      const POINT second[] = {P(second_at.x - 50, second_at.y), P(second_at.x + 50, second_at.y)};
      ASSERT_TRUE(f.layer.PlacePolylineLabel(first, 2, "Mainstreet", c.first_priority));
      EXPECT_EQ(f.layer.PlacePolylineLabel(second, 2, second_text, c.second_priority), c.second_placed);
    } else {
      ASSERT_TRUE(f.layer.PlacePointLabel(P(100, 100), "Mainstreet", c.first_priority, nullptr, 0, 0xFFFFFF));
      EXPECT_EQ(f.layer.PlacePointLabel(second_at, second_text, c.second_priority, nullptr, 0, 0xFFFFFF),
                c.second_placed);
    }
    EXPECT_EQ(f.layer.Count(), c.count_after);
    // A placed second label with a count of one means that the first was removed, so the survivor
    // has to carry the second text. The count alone could not tell replacement from refusal.
    if (c.second_placed && c.count_after == 1) {
      EXPECT_EQ(f.layer.Placed()[0].text, second_text);
    }
  }
}

TEST(LabelLayer, The201stLabelIsRefusedWhereThereIsRoom) {
  LayerFixture f;
  for (int i = 0; i < 200; ++i) {
    // Ten columns 120 apart and twenty rows 40 apart leave the short texts clear of each other;
    // the last label, i = 199, lies at (1120, 780). That is outside the 400 by 300 canvas, which
    // does not matter because no bounds are set.
    const POINT at = P(40 + (i % 10) * 120, 20 + (i / 10) * 40);
    ASSERT_TRUE(f.layer.PlacePointLabel(at, "P" + std::to_string(i), 2000, nullptr, 0, 0xFFFFFF)) << i;
  }
  EXPECT_EQ(f.layer.Count(), LabelLayer::kMaxLabels);
  // Nothing is near (5000, 5000), and priority 1 is more important than the 2000 of the labels
  // already placed. Only the limit can refuse this one, and importance does not buy a place once
  // the layer is full.
  EXPECT_FALSE(f.layer.PlacePointLabel(P(5000, 5000), "far away", 1, nullptr, 0, 0xFFFFFF));
  EXPECT_EQ(f.layer.Count(), LabelLayer::kMaxLabels);
}

TEST(LabelLayer, LabelsTheWindowEdgeWouldCutAreRefused) {
  LayerFixture f;
  // The refused points below miss this window in turn at the left, the right, the top and wholly
  // beneath it. The first three points lie inside it, so it is the extent of the text that
  // decides, not the point.
  f.layer.SetBounds(RECT{0, 0, 200, 100});
  const POINT road[] = {P(20, 80), P(120, 80)};
  struct Case {
    POINT at;
    bool placed;
  } cases[] = {{P(100, 50), true}, {P(5, 50), false}, {P(195, 50), false}, {P(100, 4), false}, {P(100, 120), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(f.layer.PlacePointLabel(c.at, "Ort " + std::to_string(c.at.x) + std::to_string(c.at.y), 10, nullptr, 0,
                                      0xFFFFFF),
              c.placed)
        << c.at.x << "," << c.at.y;
  }
  // A road number at the middle of a road that leaves the window goes where the box fits, or nowhere.
  const POINT leaving[] = {P(150, 90), P(250, 90)};
  // The middle of this road is (200, 90), exactly on the right edge, so half of the box would be
  // cut off.
  EXPECT_FALSE(f.layer.PlaceRoadNumber(leaving, 2, "A7", BoxColors{0xFF0000, 0xFFFFFF}, 1010));
  // Here the middle is (70, 80), far enough from the edges and from the label left at (100, 50).
  EXPECT_TRUE(f.layer.PlaceRoadNumber(road, 2, "A7", BoxColors{0xFF0000, 0xFFFFFF}, 1010));
  // Without bounds only the other labels limit where one goes.
  f.layer.SetBounds(RECT{});
  // An empty rectangle lifts the limit: x = 5 was too close to the edge before, and y = 250 lies
  // below the old window.
  EXPECT_TRUE(f.layer.PlacePointLabel(P(5, 250), "Rand", 10, nullptr, 0, 0xFFFFFF));
}

TEST(LabelLayer, LineLabelsReadFromLeftToRightAboveTheLine) {
  LayerFixture f;
  ASSERT_TRUE(f.layer.PlaceLineLabel(P(100, 100), P(0, 0), "Diagonal", 1010, 0, 0, 0xFFFFFF));
  // This has to be a copy, because Clear drops the placed label before the two are compared.
  const Label backwards = f.layer.Placed()[0];
  f.layer.Clear();
  ASSERT_TRUE(f.layer.PlaceLineLabel(P(0, 0), P(100, 100), "Diagonal", 1010, 0, 0, 0xFFFFFF));
  const Label forwards = f.layer.Placed()[0];
  // Screen y grows downwards while angles count anticlockwise, so a line falling to the right at
  // 45 degrees has a negative angle.
  EXPECT_NEAR(forwards.angle, -std::numbers::pi / 4, 1e-12);  // runs down to the right
  // Compared exactly, unlike the line above: the order in which the ends are given must leave no
  // trace, not even in the rounding.
  EXPECT_EQ(forwards.angle, backwards.angle);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(forwards.corners[i].x, backwards.corners[i].x);
    EXPECT_EQ(forwards.corners[i].y, backwards.corners[i].y);
  }
  // Reading direction: the text origin lies left of the top-right corner.
  EXPECT_LT(forwards.corners[0].x, forwards.corners[1].x);

  // A horizontal label: its lower edge runs through the segment's midpoint.
  f.layer.Clear();
  ASSERT_TRUE(f.layer.PlaceLineLabel(P(0, 50), P(200, 50), "Flat", 1010, 0, 0, 0xFFFFFF));
  const Label& flat = f.layer.Placed()[0];
  const SIZE size = f.layer.MeasureText("Flat", 0);
  // Corners run from the text origin at the top left through top right and bottom right to bottom
  // left, so corner 3 is on the lower edge.
  EXPECT_EQ(flat.corners[3].y, 50);
  EXPECT_EQ(flat.corners[0].x, 100 - size.cx / 2);
  // The box is built from whole half extents around its centre, so an odd text height loses a
  // pixel: 13 gives 2 * 6 = 12.
  EXPECT_EQ(flat.box.bottom - flat.box.top, 2 * (size.cy / 2));
}

TEST(LabelLayer, CoordinatesAtTheEndsOfTheRangeStayDefined) {
  LayerFixture f;
  // The differences between such points, up to 2^32 - 1, do not fit in 32 bits, and signed
  // overflow is undefined in C++. Whether the labels are placed is left open; what counts is that
  // boxes that were placed stay ordered, also after the extreme shift.
  const POINT far[] = {P(INT32_MIN, INT32_MIN), P(INT32_MAX, INT32_MAX), P(0, INT32_MAX), P(INT32_MIN, 0)};
  f.layer.PlacePolylineLabel(far, 4, "Far", 1020);
  f.layer.PlaceRoadNumber(far, 4, "A1", BoxColors{0xFF0000, 0xFFFFFF}, 1010);
  f.layer.PlacePointLabel(P(INT32_MAX, INT32_MIN), "Edge", 500, nullptr, 0, 0xFFFFFF);
  f.layer.Shift(P(INT32_MAX, INT32_MIN), RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  for (const Label& label : f.layer.Placed()) {
    EXPECT_LE(label.box.left, label.box.right);
    EXPECT_LE(label.box.top, label.box.bottom);
  }
}

TEST(LabelLayer, DrawingEscapementInStepsOfTwoDegrees) {
  struct Case {
    double angle;
    int32_t tenths;
  };
  // Tenths of a degree are cut towards zero to a multiple of 20. 0.5 radians are 28.65 degrees, or
  // 286 tenths, giving 280; the negative angle gives -280, where rounding down would give -300.
  // Minus 45 degrees becomes -440 in the same way.
  const Case cases[] = {{0.5236, 300}, {0.5, 280}, {-0.5, -280}, {0, 0}, {-std::numbers::pi / 4, -440}, {std::numbers::pi, 1800}};
  for (const Case& c : cases) EXPECT_EQ(DrawingEscapement(c.angle), c.tenths) << c.angle;
}

TEST(LabelLayer, SimplificationKeepsCornersBeyondTheTolerance) {
  struct Case {
    const char* name;
    std::vector<POINT> points;
    std::vector<size_t> kept;
  };
  // The kept values are indices into the input, and both ends are among them. In "one corner" the
  // point (40, 0) lies about 28 from the line joining the ends and stays; (20, 0) then lies on the
  // line to that corner and goes.
  const Case cases[] = {
      {"straight", {P(0, 0), P(10, 0), P(20, 1), P(30, 0), P(40, 0)}, {0, 4}},
      {"one corner", {P(0, 0), P(20, 0), P(40, 0), P(40, 20), P(40, 40)}, {0, 2, 4}},
      {"a bump of 4 is within the tolerance", {P(0, 0), P(20, 4), P(40, 0)}, {0, 2}},
      {"a bump of 5 is not", {P(0, 0), P(20, 5), P(40, 0)}, {0, 1, 2}},
      {"two points", {P(0, 0), P(3, 3)}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SimplifyPolyline(c.points.data(), c.points.size(), LabelLayer::kSimplifyTolerance), c.kept);
  }
}

TEST(LabelLayer, PolylineLabelsUseTheLongestStretchOfTheFirstHundredPoints) {
  LayerFixture f;
  std::vector<POINT> points;
  // 100 points along a staircase with one long horizontal stretch (points 40 to 41), then a far longer stretch
  // that only starts at point 100.
  for (int i = 0; i < 100; ++i) points.push_back(i <= 40 ? P(i * 2, (i % 2) * 10) : P(80 + 200 + (i - 41) * 2, 0));
  // The stretch from point 99 at x = 396 to this one is 4604 long and would win easily if it were
  // counted.
  points.push_back(P(5000, 0));
  for (int i = 101; i < 150; ++i) points.push_back(P(5000 + i, 0));
  ASSERT_TRUE(f.layer.PlacePolylineLabel(points.data(), points.size(), "Stairs", 1020));
  const Label& label = f.layer.Placed()[0];
  const int centre_x = (label.corners[0].x + label.corners[1].x) / 2;
  EXPECT_GT(centre_x, 80);
  // 398 is just past point 99 at x = 396. A label on the stretch that starts there would have its
  // centre far to the right of this.
  EXPECT_LT(centre_x, 280 + 118);
}

TEST(LabelLayer, ContainedLabelsDoNotConflictCrossingOnesDo) {
  Label big;
  // The arguments are centre, width, height and angle, so this box covers x 50 to 150 and y 80 to
  // 120. The crossing box covers x 130 to 170 and so straddles the right edge.
  BuildRotatedBox(big, P(100, 100), 100, 40, 0);
  Label inside;
  BuildRotatedBox(inside, P(100, 100), 20, 10, 0);
  Label crossing;
  BuildRotatedBox(crossing, P(150, 100), 40, 10, 0);
  Label apart;
  BuildRotatedBox(apart, P(300, 100), 40, 10, 0);
  Label turned;
  // Turned by 30 degrees, its half length of 60 reaches about 52 sideways and 30 up or down, so it
  // leaves the big box through the edges although both share a centre.
  BuildRotatedBox(turned, P(100, 100), 120, 10, std::numbers::pi / 6);
  EXPECT_FALSE(LabelsConflict(inside, big));
  EXPECT_TRUE(LabelsConflict(crossing, big));
  EXPECT_FALSE(LabelsConflict(apart, big));
  EXPECT_TRUE(LabelsConflict(turned, big));
}

TEST(LabelLayer, ShiftMovesKeptLabelsAndDropsTheOthers) {
  LayerFixture f;
  ASSERT_TRUE(f.layer.PlacePointLabel(P(100, 100), "kept", 2000, nullptr, 0, 0xFFFFFF));
  ASSERT_TRUE(f.layer.PlacePointLabel(P(20, 200), "dropped", 2000, nullptr, 0, 0xFFFFFF));
  // Copied because Shift moves the placed labels, and the old position is needed for the
  // comparison.
  const Label before = f.layer.Placed()[1];  // "kept" sorts after "dropped"
  ASSERT_EQ(before.text, "kept");
  // "dropped" is centred at x = 20, left of the rectangle before the move as well as after it, at
  // -20. "kept" goes from x = 100 to 60.
  f.layer.Shift(P(-40, 0), RECT{60, 0, 400, 300});
  ASSERT_EQ(f.layer.Count(), 1u);
  EXPECT_EQ(f.layer.Placed()[0].corners[0].x, before.corners[0].x - 40);
  // The corners and the upright box each hold the position, so both must move; otherwise the label
  // would be drawn and tested at different places.
  EXPECT_EQ(f.layer.Placed()[0].box.left, before.box.left - 40);
}

TEST(LabelLayer, RoadNumberIsABoxInItsColoursSixWiderAndThreeHigherThanTheText) {
  LayerFixture f;
  const POINT road[] = {P(100, 150), P(300, 150)};
  // A COLORREF keeps red in its lowest byte, so 0xFF0000 is blue: the fill comes first, then the
  // white of border and text.
  ASSERT_TRUE(f.layer.PlaceRoadNumber(road, 2, "A7", BoxColors{0xFF0000, 0xFFFFFF}, 1010));
  const Label& label = f.layer.Placed()[0];
  const SIZE text = f.layer.MeasureText("A7", LabelSettings::kBoldFont);
  EXPECT_TRUE(label.boxed);
  // The padded width is halved in whole numbers on either side of the centre: a text 17 wide gives
  // 23, half of it 11, and a box 22 wide. The height follows the same rule with 3 added.
  EXPECT_EQ(label.corners[2].x - label.corners[0].x, 2 * ((text.cx + 6) / 2));
  EXPECT_EQ(label.corners[2].y - label.corners[0].y, 2 * ((text.cy + 3) / 2));
  EXPECT_EQ((label.corners[0].x + label.corners[2].x) / 2, 200);  // the middle of the road

  f.layer.DrawAll(f.canvas.dc, true);
  // Inside the box, away from the text: the blue fill; on the box's top edge: the white border.
  EXPECT_EQ(f.canvas.At(label.corners[0].x + 1, label.corners[0].y + text.cy / 2 + 1), 0xFF0000u);
  EXPECT_EQ(f.canvas.At(200, label.corners[0].y), 0xFFFFFFu);
  int white_inside = 0;
  // The inset keeps the white border out of the count, so that the white pixels found can only
  // come from the text.
  for (int x = label.corners[0].x + 3; x < label.corners[2].x - 3; ++x) {
    for (int y = label.corners[0].y + 2; y < label.corners[2].y - 2; ++y) white_inside += f.canvas.At(x, y) == 0xFFFFFF;
  }
  EXPECT_GT(white_inside, 5);  // the text
}

TEST(LabelLayer, RoadNumberSitsOnTheSegmentWhereHalfTheLengthOfTheFirstHundredPointsIsReached) {
  std::vector<POINT> long_road;
  for (int i = 0; i < 100; ++i) long_road.push_back(P(100 + i, 150));
  for (int i = 100; i < 150; ++i) long_road.push_back(P(380, 150 - (i % 2) * 100));  // beyond the first 100
  struct Case {
    const char* name;
    std::vector<POINT> points;
    POINT centre;
  };
  // The number sits at the midpoint of the segment found, not at the half-way point itself: with
  // segments of 10 and 190, half of 200 is reached on the second, whose middle is 205. The long
  // road counts 99 pixels; 49 are reached at the end of the segment from 148 to 149, whose
  // midpoint rounds down to 148.
  const Case cases[] = {
      {"half reached exactly at the end of the first segment", {P(100, 150), P(200, 150), P(300, 150)}, P(150, 150)},
      {"a short first segment", {P(100, 150), P(110, 150), P(300, 150)}, P(205, 150)},
      {"only the first 100 points count", long_road, P(148, 150)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerFixture f;
    ASSERT_TRUE(f.layer.PlaceRoadNumber(c.points.data(), c.points.size(), "A7", BoxColors{0xFF0000, 0xFFFFFF}, 1010));
    const Label& label = f.layer.Placed()[0];
    EXPECT_EQ((label.corners[0].x + label.corners[2].x) / 2, c.centre.x);
    EXPECT_EQ((label.corners[0].y + label.corners[2].y) / 2, c.centre.y);
  }
}

TEST(LabelLayer, HaloSurroundsTheTextAndCanBeSwitchedOff) {
  for (bool halo : {true, false}) {
    LayerFixture f;
    ASSERT_TRUE(f.layer.PlacePointLabel(P(200, 150), "Haloed", 2000, nullptr, 0x0000FF, 0x00FF00));
    f.layer.DrawAll(f.canvas.dc, halo);
    int red = 0;
    int green = 0;
    for (COLORREF pixel : f.canvas.Snapshot()) {
      // Exact comparison skips smoothed edge pixels, which are blends, so these counts hold pure
      // text and pure halo colour.
      red += pixel == 0x0000FF;
      green += pixel == 0x00FF00;
    }
    EXPECT_GT(red, 0);
    EXPECT_EQ(green > 0, halo);
  }
}

TEST(LabelLayer, RotatedLabelsDrawInsideTheirBox) {
  LayerFixture f;
  ASSERT_TRUE(f.layer.PlaceLineLabel(P(100, 250), P(300, 50), "Uphill road", 1010, 0, 0x000000, 0xFFFFFF));
  const Label label = f.layer.Placed()[0];
  f.layer.DrawAll(f.canvas.dc, false);
  int dark_inside = 0;
  int dark_outside = 0;
  const std::vector<COLORREF> pixels = f.canvas.Snapshot();
  for (int y = 0; y < f.canvas.Height(); ++y) {
    for (int x = 0; x < f.canvas.Width(); ++x) {
      const COLORREF pixel = pixels[y * f.canvas.Width() + x];
      // Dark on every channel: the text and its smoothed edges.
      if ((pixel & 0x808080) != 0) continue;
      // The box is the upright rectangle around the turned label; two pixels of slack are allowed
      // on each side.
      const bool inside = x >= label.box.left - 2 && x <= label.box.right + 2 && y >= label.box.top - 2 &&
                          y <= label.box.bottom + 2;
      (inside ? dark_inside : dark_outside)++;
    }
  }
  EXPECT_GT(dark_inside, 20);
  EXPECT_EQ(dark_outside, 0);
  // A single slanted label without a halo needs one rotated font, so exactly one entry is cached.
  EXPECT_EQ(f.layer.Fonts().RotatedCache().Size(), 1u);
}

TEST(LabelLayer, DarkAndLightLabelsSwapColoursAndForgetLabels) {
  LayerFixture f;
  ASSERT_TRUE(f.layer.PlacePointLabel(P(100, 100), "x", 2000, nullptr, 0, 0xFFFFFF));
  f.layer.SetDarkLabels(false);
  EXPECT_EQ(f.layer.Count(), 0u);
  // The layer writes into the settings it was given, so the swap shows in the fixture's own
  // object. Text and halo change together to keep their contrast.
  EXPECT_EQ(f.settings.labelTextColor, LabelSettings::kLightText);
  EXPECT_EQ(f.settings.labelHaloColor, LabelSettings::kDarkText);
  f.layer.SetDarkLabels(true);
  EXPECT_EQ(f.settings.labelTextColor, LabelSettings::kDarkText);
  EXPECT_EQ(f.layer.FontPoints(), 10);
}

TEST(LabelLayer, FontsFollowTheTargetResolutionAndRegisteredFontsGetIdsFromThree) {
  LayerFixture f;
  // A negative lfHeight asks for a character height rather than a cell height. At 96 dots per inch
  // 10 points give -13 and 9 points give -12.
  EXPECT_EQ(f.settings.regularFont.lfHeight, MulDiv(-10, 96, 72));
  EXPECT_EQ(f.settings.boldFont.lfHeight, MulDiv(-9, 96, 72));
  EXPECT_STREQ(f.settings.regularFont.lfFaceName, "Microsoft Sans Serif");
  LOGFONTA font{};
  std::strcpy(font.lfFaceName, "Verdana");
  font.lfHeight = -20;
  const uint32_t id = f.settings.RegisterFont(font);
  EXPECT_EQ(id, LabelSettings::kFirstRegisteredFont);
  // An identical description yields the id it already has, while the changed weight below makes a
  // new entry.
  EXPECT_EQ(f.settings.RegisterFont(font), id);
  font.lfWeight = 700;
  EXPECT_EQ(f.settings.RegisterFont(font), id + 1);
  EXPECT_EQ(f.settings.FontOf(2), nullptr);
  // A point label in a registered font measures in that font: larger than the regular label font.
  font.lfWeight = 0;
  // With the weight back at 0 the font equals the first one registered, so the label must find
  // that id again instead of adding a third font.
  ASSERT_TRUE(f.layer.PlacePointLabel(P(100, 100), "Big", 500, &font, 0, 0xFFFFFF));
  EXPECT_EQ(f.layer.Placed()[0].fontId, id);
  EXPECT_GT(f.layer.MeasureText("Big", id).cy, f.layer.MeasureText("Big", 0).cy);
}

TEST(BrushCache, TheSeventhColourEvictsTheLeastRecentlyUsedUnusedBrush) {
  BrushCache cache(CacheFailurePolicy::kThrow);
  // Keeping the returned pointer marks this brush as in use. The loop below drops its pointers at
  // once, which leaves colours 2 to 6 open to eviction.
  CountedGdi<HBRUSH> held = cache.Get(0x000001);
  for (COLORREF color = 2; color <= 6; ++color) cache.Get(color);
  cache.Get(0x000002);  // used again: now recent
  // The cache is full with six brushes. From the least recent on the order is 1, 3, 4, 5, 6, 2;
  // colour 1 is held and passed over, so 3 goes.
  cache.Get(0x000007);
  EXPECT_EQ(cache.Cache().Size(), BrushCache::kCapacity);
  EXPECT_TRUE(cache.Cache().Contains(0x000001));  // least recent, but held
  EXPECT_TRUE(cache.Cache().Contains(0x000002));
  EXPECT_FALSE(cache.Cache().Contains(0x000003));
  EXPECT_EQ(GetObjectType(held->Get()), static_cast<DWORD>(OBJ_BRUSH));
}

TEST(GdiObjectCache, EveryEntryHeldThrowsOnTheDesktopAndGoesOnOverCapacityOnTheHandheld) {
  for (CacheFailurePolicy policy : {CacheFailurePolicy::kThrow, CacheFailurePolicy::kReport}) {
    GdiObjectCache<COLORREF, HBRUSH> cache(2, policy);
    auto make = [](COLORREF c) { return CreateSolidBrush(c); };
    // a and b stay alive to the end of the loop body, so both entries of this cache of two are in
    // use and neither can make room for a third.
    auto a = cache.Get(1, make);
    auto b = cache.Get(2, make);
    if (policy == CacheFailurePolicy::kThrow) {
      EXPECT_THROW(cache.Get(3, make), six::XLRUCache);
    } else {
      // Cleared so that the last line of the log comes from the Get below.
      platform::ClearDebugLog();
      EXPECT_TRUE(cache.Get(3, make));
      EXPECT_EQ(cache.Size(), 3u);
      const std::vector<std::string> log = platform::DebugLog();
      ASSERT_FALSE(log.empty());
      EXPECT_NE(log.back().find("NO_MEMORY_IN_CACHE"), std::string::npos);
    }
  }
}

TEST(GdiObjectCache, TheHandheldRetriesAFailedCreationABoundedNumberOfTimes) {
  struct Case {
    int failures;
    bool created;
    int pauses;
  };
  // Five failures are overcome without a pause and 150 with one; with 1000 the cache gives up
  // after two pauses and returns an empty pointer.
  const Case cases[] = {{5, true, 0}, {150, true, 1}, {1000, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failures);
    GdiObjectCache<COLORREF, HBRUSH> cache(6, CacheFailurePolicy::kReport);
    int pauses = 0;
    // The replaced pause counts instead of waiting, so the test does not really sleep for the
    // seconds it asks for.
    cache.SetPause([&pauses](uint32_t ms) {
      EXPECT_EQ(ms, 1000u);
      ++pauses;
    });
    auto unused = cache.Get(9, [](COLORREF color) { return CreateSolidBrush(color); });
    // Letting go of the brush makes its entry evictable. With one of six places taken, only the
    // failing creation can be the reason for evicting it.
    unused.Reset();
    int calls = 0;
    // The first c.failures calls return null and the next one succeeds: with 5 failures the sixth
    // call makes the brush.
    auto value = cache.Get(1, [&](COLORREF color) { return ++calls > c.failures ? CreateSolidBrush(color) : nullptr; });
    EXPECT_EQ(static_cast<bool>(value), c.created);
    EXPECT_EQ(pauses, c.pauses);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma between the template arguments.
    EXPECT_LE(calls, (GdiObjectCache<COLORREF, HBRUSH>::kMaxCreateAttempts));
    EXPECT_FALSE(cache.Contains(9));  // evicted to make room
  }
  // The desktop does not retry: an object that cannot be made is an empty pointer at once.
  GdiObjectCache<COLORREF, HBRUSH> desktop(6, CacheFailurePolicy::kThrow);
  int calls = 0;
  EXPECT_FALSE(desktop.Get(1, [&](COLORREF) -> HBRUSH {
    ++calls;
    return nullptr;
  }));
  EXPECT_EQ(calls, 1);
}

TEST(LabelLayer, HandheldFlavourMeasuresAndDrawsTheSameText) {
  LayerFixture desktop(DisplayFlavour::kDesktop);
  LayerFixture handheld(DisplayFlavour::kHandheld);
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, the "e"
  // would become part of the character code.
  const std::string text = "Stra\xDF" "e";  // Windows-1252 sharp s
  const SIZE a = desktop.layer.MeasureText(text, 0);
  const SIZE b = handheld.layer.MeasureText(text, 0);
  EXPECT_EQ(a.cx, b.cx);
  EXPECT_EQ(a.cy, b.cy);
  ASSERT_TRUE(desktop.layer.PlacePointLabel(P(200, 150), text, 2000, nullptr, 0, 0xFFFFFF));
  ASSERT_TRUE(handheld.layer.PlacePointLabel(P(200, 150), text, 2000, nullptr, 0, 0xFFFFFF));
  desktop.layer.DrawAll(desktop.canvas.dc, true);
  handheld.layer.DrawAll(handheld.canvas.dc, true);
  // Equal measurements do not prove equal drawing, so the whole canvases are compared pixel by
  // pixel, halo included.
  EXPECT_EQ(desktop.canvas.Snapshot(), handheld.canvas.Snapshot());
}

}  // namespace
