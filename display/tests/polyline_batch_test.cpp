// Polyline batches (joining segments, flushing on a change of style or arrows), direction arrows along long and
// short segments, and the clipping of area outlines to the 16-bit range.
#include "display/polyline_batch.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "display/map_object_painter.h"
#include "display/render_style.h"
#include "display/tests/render_fixture.h"
#include "display/tests/style_samples.h"

namespace {

using render_fixture::Canvas;

// World point at the middle of the canvases below. Batch tests give their segments directly in
// pixels and use it only to set up a projection; the symbol test places its object relative to it.
constexpr IntPoint kOrigin{1000000, 5000000};
constexpr COLORREF kGrey = RGB(128, 128, 128);

// Every case starts with (0,0)-(10,0) of type 7 and then adds one more segment. Where that one
// joins, the batch keeps three points, because the shared point is stored once. Where it cannot
// join, the batch holds just the second segment, in the order given. A reversed segment may be
// turned round only if that leaves no arrow pointing the wrong way: direction 1 with arrows
// forbids it, direction 3 does not.
TEST(PolylineBatch, JoinsSegmentsThatContinueTheBatch) {
  struct Case {
    const char* what;
    bool arrows;
    uint32_t direction;
    POINT second[2];
    uint16_t second_type;
    std::vector<POINT> expected;
  } cases[] = {
      {"continues", false, 0, {{10, 0}, {20, 5}}, 7, {{0, 0}, {10, 0}, {20, 5}}},
      {"joins reversed", false, 0, {{20, 5}, {10, 0}}, 7, {{0, 0}, {10, 0}, {20, 5}}},
      {"reversed with arrows", true, 1, {{20, 5}, {10, 0}}, 7, {{20, 5}, {10, 0}}},
      {"continues with arrows", true, 1, {{10, 0}, {20, 5}}, 7, {{0, 0}, {10, 0}, {20, 5}}},
      {"closed both ways joins reversed", true, 3, {{20, 5}, {10, 0}}, 7, {{0, 0}, {10, 0}, {20, 5}}},
      {"other type", false, 0, {{10, 0}, {20, 5}}, 8, {{10, 0}, {20, 5}}},
      {"apart", false, 0, {{11, 0}, {20, 5}}, 7, {{11, 0}, {20, 5}}},
  };
  for (const Case& c : cases) {
    Canvas canvas(50, 50, kOrigin, 10);
    auto context = canvas.Context();
    PolylineBatch& batch = BatchOf(*context);
    batch.SetShowArrows(c.arrows);
    batch.AddSegment(*context, c.direction, POINT{0, 0}, POINT{10, 0}, 7);
    batch.AddSegment(*context, c.direction, c.second[0], c.second[1], c.second_type);
    // POINT has no equality operator, so both lists are turned into pairs that EXPECT_EQ can
    // compare and print.
    std::vector<std::pair<LONG, LONG>> points;
    for (const POINT& p : batch.Points()) points.emplace_back(p.x, p.y);
    std::vector<std::pair<LONG, LONG>> expected;
    for (const POINT& p : c.expected) expected.emplace_back(p.x, p.y);
    EXPECT_EQ(points, expected) << c.what;
    EXPECT_EQ(batch.StyleId(), c.second_type) << c.what;
    // Empties the batch so that no points are still waiting when the context goes out of scope.
    batch.Clear();
  }
}

// Squared lengths are summed segment by segment, and the sum starts again from zero after an
// arrow. Segments of 10 add 100 each and reach 600 at the sixth; segments of 20 reach 800 at the
// second. If the surplus 200 were carried over, the next arrow would come on the third segment of
// 20 (200 + 400), not on the fourth as expected here.
TEST(PolylineBatch, DrawsAnArrowWheneverTheSquaredLengthReaches600) {
  struct Case {
    int32_t segment_length;
    int segments;
    int every;  // an arrow on every n-th segment
  } cases[] = {{100, 4, 1}, {30, 5, 1}, {10, 18, 6}, {20, 6, 2}};
  for (const Case& c : cases) {
    Canvas canvas(400, 60, kOrigin, 10);
    canvas.Clear(kGrey);
    auto context = canvas.Context();
    PolylineBatch& batch = BatchOf(*context);
    batch.SetShowArrows(true);
    std::vector<POINT> points;
    for (int i = 0; i <= c.segments; ++i) points.push_back(POINT{10 + i * c.segment_length, 30});
    for (int i = 0; i < c.segments; ++i) batch.AddSegment(*context, 1, points[i], points[i + 1], 1010);
    // n joined segments leave n + 1 points. Had a segment started a new batch, the indexes used
    // below would no longer match the batch.
    ASSERT_EQ(batch.Points().size(), points.size());
    // Called directly instead of through Flush, so no line is drawn and a midpoint without an
    // arrow can still show the grey background.
    batch.DrawArrows(*context);
    // All tips are collected before any pixel is looked at, because an arrow on a later segment
    // can lie over the midpoint of an earlier one.
    std::vector<LONG> tips;
    for (int i = 0; i < c.segments; ++i) {
      if ((i + 1) % c.every == 0) tips.push_back((points[i].x + points[i + 1].x) / 2);
    }
    for (int i = 0; i < c.segments; ++i) {
      const POINT middle{(points[i].x + points[i + 1].x) / 2, 30};
      const bool arrow = (i + 1) % c.every == 0;
      if (arrow) {
        // A forward arrow's tip is its black outline; its white body lies behind it.
        EXPECT_EQ(canvas.Pixel(middle), 0u) << c.segment_length << " segment " << i;
        EXPECT_EQ(canvas.Pixel(POINT{middle.x - 5, 30}), 0xFFFFFFu) << c.segment_length << " segment " << i;
        continue;
      }
      // Arrows reach 20 pixels behind their tips; a midpoint beyond their reach stays untouched.
      bool covered = false;
      // Only tips ahead of the midpoint matter, since a forward arrow extends backwards. With
      // segments of 10 the first tip is at x = 65: the midpoints 45 and 55 are covered, while 35
      // is 30 pixels away and must be grey.
      for (const LONG tip : tips) covered = covered || (tip > middle.x && tip - middle.x <= 21);
      if (!covered) {
        EXPECT_EQ(canvas.Pixel(middle), kGrey) << c.segment_length << " segment " << i;
      }
    }
    batch.Clear();
  }
}

// A run keeps the outside point at either end of a segment that touches the rectangle. In the
// first case points 0 to 2 form the first run although point 2 is at x = 150; segments 2-3 and 3-4
// lie wholly outside and are dropped; the second run begins at outside point 4, because segment
// 4-5 comes back in.
TEST(PolylineBatch, TakesOneRunOfAPolylineThatTouchesTheDrawingRectangleAtATime) {
  Canvas canvas(100, 100, kOrigin, 10);
  // Screen points as the projection gives them back, so that expected and added points agree.
  const auto world_of = [&](POINT p) { return canvas.Projection().ScreenToWorld({p.x, p.y}); };
  std::vector<POINT> zigzag;
  std::vector<int> all_of_it;
  for (int i = 0; i < 1100; ++i) {
    // x alternates between 10 and 15, so neighbouring points always differ and none is skipped as
    // a repetition; y stays within 10 to 89, so the line never leaves the canvas and is one single
    // run.
    zigzag.push_back(POINT{10 + (i % 2) * 5, 10 + i % 80});
    all_of_it.push_back(i);
  }
  struct Case {
    const char* what;
    bool after_segment;  // a segment of the same type ending at the line's first point is in the batch first
    std::vector<POINT> line;
    // Per call: where the run starts and the batch afterwards (-1 the segment's first point, else line indexes).
    std::vector<std::pair<size_t, std::vector<int>>> calls;
  };
  const Case cases[] = {
      {"leaves and enters again: cut where it leaves, the rest comes with the next call",
       false,
       {{10, 50}, {50, 50}, {150, 50}, {200, 50}, {150, 80}, {50, 80}, {10, 80}},
       {{0, {0, 1, 2}}, {0, {4, 5, 6}}}},
      {"a point repeated on the screen is skipped", false, {{10, 10}, {10, 10}, {30, 30}}, {{0, {0, 2}}}},
      {"never inside: no run", false, {{200, 200}, {300, 250}}, {}},
      {"continues the batch from its last point", true, {{10, 10}, {40, 40}, {60, 20}}, {{1, {-1, 0, 1, 2}}}},
      {"1100 points never join: a batch of their own", true, zigzag, {{0, all_of_it}}},
  };
  // The lines go into the map in the order of the cases, so that map.Id(i) below finds the line of
  // case i.
  std::vector<street_map::Object> objects;
  for (const Case& c : cases) {
    street_map::Object line;
    line.letter = 'p';
    for (const POINT& p : c.line) line.points.push_back(world_of(p));
    line.code = render_fixture::kStreet;
    objects.push_back(line);
  }
  street_map::StreetMap map(objects);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    auto context = canvas.Context();
    PolylineBatch& batch = BatchOf(*context);
    batch.Clear();
    const POINT segment_start{5, 5};
    if (c.after_segment) {
      // The end point takes the same way through world and screen coordinates as the line's own
      // first point. Both are therefore rounded alike and coincide exactly, which joining
      // requires.
      batch.AddSegment(*context, 0, segment_start, canvas.ScreenOf(world_of(c.line[0])), render_fixture::kStreet);
    }
    const MapObjectHandlePtr object = map.Engine().MakeObject(map.Id(i));
    ASSERT_TRUE(object);
    // One cursor serves all calls of a case: it keeps its place in the line, so that the next call
    // goes on behind the run just taken.
    PointCursor cursor(*object->Object());
    for (const auto& [start, indexes] : c.calls) {
      const std::optional<size_t> run = batch.AddPolyline(*context, 0, cursor, render_fixture::kStreet);
      ASSERT_TRUE(run);
      // The returned value is an index into the batch, not into the line. It is 1 when the line
      // continues a segment, because the segment's start is point 0 and the shared point is point
      // 1, and 0 when the run has the batch to itself.
      EXPECT_EQ(*run, start);
      std::vector<std::pair<LONG, LONG>> expected;
      for (const int index : indexes) {
        const POINT p = index < 0 ? segment_start : canvas.ScreenOf(world_of(c.line[static_cast<size_t>(index)]));
        expected.emplace_back(p.x, p.y);
      }
      std::vector<std::pair<LONG, LONG>> points;
      for (const POINT& p : batch.Points()) points.emplace_back(p.x, p.y);
      EXPECT_EQ(points, expected);
    }
    // Once the line is used up there is no further run. For the line that is never inside, this is
    // already the first call.
    EXPECT_FALSE(batch.AddPolyline(*context, 0, cursor, render_fixture::kStreet));
    batch.Clear();
  }
}

// Pass 0 draws the casing alone, pass 1 the inner line with the arrows, and pass 2 both. Each pass
// is recognised by three pixels: the casing is 5 wide and covers y = 18 to 22, the inner line
// covers y = 20 only.
TEST(PolylineBatch, FlushDrawsThePensOfItsPassAndArrowsWithTheSecondPen) {
  StyleSet set;
  set.Reset();
  LineStyle road;
  road.SetDefaults();
  road.id = render_fixture::kRoad;
  road.width = 5;
  road.color = render_fixture::kRoadCasing;
  road.overlayWidth = 1;
  road.overlayColor = render_fixture::kRoadInner;
  // Both limits lie far above the canvas scale of 10, so the road is drawn with its full pens and
  // not with the thin one used beyond the label scale.
  road.maxScale = 1000.0f;
  road.labelScale = 500.0f;
  set.lineStyles->Append(road);
  RenderStyle style;
  style.Build(set);
  struct Case {
    uint32_t pass;
    COLORREF beside;  // 2 pixels off the line: the casing only
    COLORREF on;      // on the line, away from the arrow
    COLORREF tip;     // the arrow's tip at the segment's middle
  } cases[] = {
      {0, render_fixture::kRoadCasing, render_fixture::kRoadCasing, render_fixture::kRoadCasing},
      {1, kGrey, render_fixture::kRoadInner, 0},
      {2, render_fixture::kRoadCasing, render_fixture::kRoadInner, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass);
    Canvas canvas(100, 40, kOrigin, 10);
    canvas.Clear(kGrey);
    auto context = canvas.Context();
    context->renderer = &style;
    // The style remembers which type's pen is selected. Every case has a new device context
    // without that pen, so the memory of the previous case has to be cleared.
    style.selectedPenType = 0;
    PolylineBatch& batch = BatchOf(*context);
    batch.SetShowArrows(true);
    // The direction takes the low bits and the pass is shifted above them, so one value carries
    // both.
    batch.AddSegment(*context, 1 | (c.pass << kBatchPassShift), POINT{10, 20}, POINT{90, 20}, render_fixture::kRoad);
    batch.Flush(*context, c.pass);
    EXPECT_TRUE(batch.Points().empty());
    EXPECT_EQ(canvas.Pixel(POINT{20, 22}), c.beside);
    // The tip is at x = (10 + 90) / 2 = 50 and the arrow reaches back to about 30, so x = 20 shows
    // the bare line.
    EXPECT_EQ(canvas.Pixel(POINT{20, 20}), c.on);
    EXPECT_EQ(canvas.Pixel(POINT{50, 20}), c.tip);
    // Takes the style's pen out of the device context before the canvas goes away, as the style
    // goes on using it in the next case.
    SelectObject(context->dc, GetStockObject(BLACK_PEN));
  }
}

// Each offset is a sum of products, and every product loses its fraction before the sum is taken:
// 1.5 + 1.5 gives 2, not 3. Truncation towards zero also keeps both directions mirror images about
// the tip (25,10): vertex 1 is (16,3) forward and (34,17) backward, adding up to (50,20). Rounding
// down would break that symmetry.
TEST(PolylineBatch, ArrowOutlineOffsetsAreTruncatedProductByProduct) {
  struct Case {
    bool forward;
    std::array<POINT, 7> outline;
  } cases[] = {
      {true, {{{25, 10}, {16, 3}, {16, 8}, {7, 4}, {7, 2}, {16, 6}, {14, 10}}}},
      {false, {{{25, 10}, {34, 17}, {34, 12}, {43, 16}, {43, 18}, {34, 14}, {36, 10}}}},
  };
  for (const Case& c : cases) {
    const std::array<POINT, 7> outline = ArrowOutline(POINT{0, 0}, POINT{50, 20}, c.forward);
    for (size_t i = 0; i < outline.size(); ++i) {
      EXPECT_EQ(outline[i].x, c.outline[i].x) << c.forward << " vertex " << i;
      EXPECT_EQ(outline[i].y, c.outline[i].y) << c.forward << " vertex " << i;
    }
  }
}

// The extra point is the middle of the crossing edge, not the place where the edge meets the
// limit. The edge from (40000,0) to (0,100) has its middle at (20000,50), which clamps to
// (16383,50), whereas the true crossing would be near y = 59. The middle comes before the end
// point of its edge, so the closing edge's middle opens the list.
TEST(AreaOutline, KeepsInnerPointsAndClampsCrossingsWithMidpoints) {
  struct Case {
    std::vector<POINT> points;
    std::vector<POINT> expected;
  } cases[] = {
      // All inside (up to 16382): exactly the points.
      {{{0, 0}, {16382, 0}, {16382, -16384}}, {{0, 0}, {16382, 0}, {16382, -16384}}},
      // Out and back in: a point halfway at each crossing, clamped like the points ((20000, 0) and (20000, 50)).
      {{{0, 0}, {40000, 0}, {0, 100}}, {{0, 0}, {16383, 0}, {16383, 0}, {16383, 50}, {0, 100}}},
      // The outline is closed: the first point is compared with the last.
      {{{-40000, 0}, {0, 0}, {0, 10}}, {{-16384, 5}, {-16384, 0}, {-16384, 0}, {0, 0}, {0, 10}}},
      // 16383 is kept as a value but counts as outside.
      {{{0, 0}, {16383, 0}, {0, 10}}, {{0, 0}, {8191, 0}, {16383, 0}, {8191, 5}, {0, 10}}},
  };
  for (const Case& c : cases) {
    std::vector<POINT> out;
    ClipAreaOutline(c.points.data(), c.points.size(), out);
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].x, c.expected[i].x) << i;
      EXPECT_EQ(out[i].y, c.expected[i].y) << i;
    }
  }
}

// Even-odd test of (x, y) against a closed outline.
bool InsideAlternate(const std::vector<POINT>& outline, double x, double y) {
  bool inside = false;
  // j trails i and starts at the last point, which brings in the closing edge. An empty outline
  // never enters the loop and counts as outside.
  for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const POINT& a = outline[i];
    const POINT& b = outline[j];
    // An edge counts only if its ends lie on different sides of y. This skips horizontal edges, so
    // the division never meets zero, and counts a vertex shared by two edges correctly. The
    // difference b.x - a.x is taken in integers: the largest here, 2000000050, still fits 32 bits,
    // but an edge from -2000000000 to 2000000000 would not.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / static_cast<double>(b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

TEST(AreaOutline, CuttingAtTheViewKeepsTheAlternateFillOfEveryInnerPoint) {
  const RECT view{0, 0, 100, 100};
  const std::vector<POINT> cases[] = {
      {{-50, -50}, {150, -50}, {150, 150}, {-50, 150}},                // covers the view
      {{-50, 10}, {50, 10}, {50, 40}, {20, 40}, {20, 90}, {-50, 90}},  // concave, through the left edge
      {{-50, -50}, {150, 150}, {150, -50}, {-50, 150}},                // crosses itself in the view
      {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 30}, {70, 30}, {70, 70}, {30, 70}, {30, 10}},  // inside
      {{200, 200}, {300, 200}, {250, 300}},                                                        // outside
      {{-2000000000, 10}, {50, 10}, {2000000000, 60}, {50, 90}},  // reaches far beyond both sides, slanted
  };
  for (const std::vector<POINT>& outline : cases) {
    std::vector<POINT> cut;
    ClipToRect(outline, view, cut);
    for (const POINT& p : cut) {
      // Right and bottom are allowed values here, unlike the usual reading of a RECT, because
      // these are corners of an outline and not pixels.
      EXPECT_TRUE(p.x >= view.left && p.x <= view.right && p.y >= view.top && p.y <= view.bottom);
    }
    std::vector<POINT> trimmed;
    // The trimmed outline is held only to the same fill inside the view; where its points lie is
    // left open.
    TrimToRect(outline, view, trimmed);
    for (int y = 1; y < 100; y += 3) {
      for (int x = 1; x < 100; x += 3) {
        // The half offsets sample pixel centres, so a sample never has the same y as a vertex, and
        // the even-odd test has no ties to settle.
        const bool expected = InsideAlternate(outline, x + 0.5, y + 0.5);
        // Fewer than three points enclose nothing, which is the right answer for the outline
        // outside the view.
        EXPECT_EQ(cut.size() >= 3 && InsideAlternate(cut, x + 0.5, y + 0.5), expected) << x << "," << y;
        EXPECT_EQ(trimmed.size() >= 3 && InsideAlternate(trimmed, x + 0.5, y + 0.5), expected) << x << "," << y;
      }
    }
  }
}

TEST(MapObjectPainter, SymbolsAreSizedByTheTargetResolutionAndCentredOnTheirObject) {
  // A 16 x 16 symbol, solid red, 24 bits per pixel, bottom-up.
  PointStyle style;
  style.SetDefaults();
  style.id = 100;
  style.image = style_samples::BitmapHeader(16, 16, 24, 0);
  // Bytes are in the order blue, green, red. A row is 16 x 3 = 48 bytes, a multiple of 4, and
  // needs no padding.
  for (int i = 0; i < 16 * 16; ++i) style.image.insert(style.image.end(), {0x00, 0x00, 0xFF});
  const IntPoint at{kOrigin.x + 30, kOrigin.y - 20};
  street_map::Object point;
  point.letter = 't';
  point.points = {at};
  point.code = 100;
  street_map::StreetMap map({point});
  const MapObjectHandlePtr object = map.Engine().MakeObject(map.Id(0));
  ASSERT_TRUE(object);
  struct Case {
    DisplayFlavour flavour;
    int32_t target_dpi;
    LONG size;
  } cases[] = {{DisplayFlavour::kDesktop, 96, 16},
               {DisplayFlavour::kDesktop, 192, 32},
               {DisplayFlavour::kHandheld, 192, 32},
               {DisplayFlavour::kHandheld, 144, 24}};
  for (const Case& c : cases) {
    const PointSymbol symbol = MakePointSymbol(style, c.flavour);
    Canvas canvas(100, 100, kOrigin, 10);
    canvas.Clear(kGrey);
    canvas.options->flavour = c.flavour;
    auto context = canvas.Context();
    context->screenDpiX = context->screenDpiY = 96;
    // The drawn side is 16 x target / screen resolution: 144 / 96 gives 24 and 192 / 96 gives 32,
    // in either flavour.
    context->targetDpiX = context->targetDpiY = c.target_dpi;
    const POINT top_left = DrawPointSymbol(symbol, *context, *object->Object());
    const POINT centre = canvas.ScreenOf(at);
    EXPECT_EQ(top_left.x, centre.x - c.size / 2);
    EXPECT_EQ(top_left.y, centre.y - c.size / 2);
    // Both opposite corners are red and the pixels just beyond them still grey, which fixes the
    // size exactly and not only the position.
    EXPECT_EQ(canvas.Pixel(top_left), RGB(255, 0, 0)) << c.target_dpi;
    EXPECT_EQ(canvas.Pixel(POINT{top_left.x + c.size - 1, top_left.y + c.size - 1}), RGB(255, 0, 0)) << c.target_dpi;
    EXPECT_EQ(canvas.Pixel(POINT{top_left.x + c.size, top_left.y + c.size}), kGrey) << c.target_dpi;
    EXPECT_EQ(canvas.Pixel(POINT{top_left.x - 1, top_left.y}), kGrey) << c.target_dpi;
  }
}

// The factor is widening scale / scale + 0.5 with the fraction cut off: 4 / 3 + 0.5 = 1.83 gives
// 1, and 4 / 0.5 + 0.5 = 8.5 gives 8.
TEST(MapObjectPainter, WidensPensBelowTheWideningScale) {
  struct Case {
    float scale;
    int32_t factor;
  } cases[] = {{1.0f, 4}, {3.0f, 1}, {2.0f, 2}, {0.5f, 8}};
  for (const Case& c : cases) EXPECT_EQ(WidenFactor(4.0f, c.scale), c.factor) << c.scale;
  // Grey is weighted by channel: a plain average of pure red would be 255 / 3 = 85.
  EXPECT_EQ(MonochromeGrey(RGB(255, 0, 0)), RGB(94, 94, 94));
}

}  // namespace
