// The interruptible renderer over a level engine: layer order, listener calls, second pens, level choice by scale,
// interruption by an injected Escape, labels and road numbers, and a panned picture against a redraw; checked on the
// pixels of a memory canvas.
#include "display/map_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/tests/compiled_town_fixture.h"
#include "display/level_engine.h"
#include "display/map_object_painter.h"
#include "display/polyline_batch.h"
#include "display/render_style.h"
#include "display/street_attribute_overlay.h"
#include "display/tests/render_fixture.h"
#include "display/tests/style_samples.h"
#include "platform/gdi/pictures.h"
#include "platform/user/user.h"
#include "platform/user/window_host.h"

namespace {

using render_fixture::Canvas;
using render_fixture::LevelMap;
using render_fixture::Square;
using street_map::Segment;

constexpr IntPoint kOrigin{1000000, 5000000};
constexpr float kScale = 10.0f;
constexpr COLORREF kWhite = 0xFFFFFF;

// Records the listener calls and answers from a table.
class RecordingListener : public EngineListener {
 public:
  uint32_t BeginDraw(DrawContext&) override { return kWantPasses | kWantEndDraw; }
  uint32_t BeginPass(DrawContext&, uint32_t info, uint32_t*) override {
    infos.push_back(info);
    const bool skip = (info & 0xFFFF) == skip_layer && info != kLastPassInfo;
    return (skip ? kSkipLayer : 0) | kWantEndPass | kFilterTypes;
  }
  uint32_t FilterType(DrawContext&, uint32_t) override {
    ++objects;
    if (objects == escape_at) {
      platform::InjectKey(VK_ESCAPE, true);
      platform::InjectKey(VK_ESCAPE, false);
    }
    return 0;
  }
  void EndPass(DrawContext&, uint32_t info) override { ended.push_back(info); }
  void EndDraw(DrawContext&) override { ++end_draws; }

  std::vector<uint32_t> infos;
  std::vector<uint32_t> ended;
  uint32_t skip_layer = 0x10000;  // none
  int objects = 0;
  int escape_at = -1;
  int end_draws = 0;
};

uint32_t Info(uint32_t layer_class, uint32_t layer) { return layer_class << 16 | layer; }

// Squares of shrinking size stacked at the origin, one per layer, alternating the two area colours.
std::vector<street_map::Object> StackedSquares(const std::vector<uint8_t>& layers) {
  std::vector<street_map::Object> objects;
  int32_t half = 400;
  for (size_t i = 0; i < layers.size(); ++i, half -= 100) {
    objects.push_back(Square(kOrigin, half, i % 2 ? render_fixture::kHighArea : render_fixture::kLowArea, layers[i]));
  }
  return objects;
}

COLORREF ColorOfSquare(size_t i) { return i % 2 ? render_fixture::kHighAreaColor : render_fixture::kLowAreaColor; }

TEST(MapRenderer, QueriesOnlyTheLayersPresentAndDrawsThemInOrder) {
  struct Case {
    std::vector<uint8_t> layers;
    uint32_t skip_layer;
    std::vector<uint32_t> infos;
    std::vector<bool> drawn;  // per square: its colour shows in its own ring
  } cases[] = {
      {{0, 3, 7}, 0x10000, {Info(2, 0), Info(2, 3), Info(2, 7), EngineListener::kLastPassInfo}, {true, true, true}},
      // The empty layer 0 reports the previous info (0) before going on with the layer found above it.
      {{5}, 0x10000, {0, Info(2, 5), EngineListener::kLastPassInfo}, {true}},
      // Skipping layer 2 goes on with layer 3 whether or not it has objects.
      // (The empty layer 3 reports the skipped layer's info.)
      {{0, 2, 4},
       2,
       {Info(2, 0), Info(2, 2), Info(2, 2), Info(2, 4), EngineListener::kLastPassInfo},
       {true, false, true}},
  };
  for (const Case& c : cases) {
    LevelMap map(StackedSquares(c.layers), {1000});
    LevelEngine engine(256);
    ASSERT_TRUE(engine.Open(map.ListPath()));
    Canvas canvas(200, 200, kOrigin, kScale);
    RecordingListener listener;
    listener.skip_layer = c.skip_layer;
    {
      auto context = canvas.Context();
      EXPECT_TRUE(engine.Draw(*context, kScale, &listener));
    }
    EXPECT_EQ(listener.infos, c.infos) << "layers " << c.layers.size();
    EXPECT_EQ(listener.end_draws, 1);
    for (size_t i = 0; i < c.layers.size(); ++i) {
      // A point inside square i and outside the smaller one drawn after it.
      const IntPoint ring{kOrigin.x + 350 - 100 * static_cast<int32_t>(i), kOrigin.y};
      if (c.drawn[i]) {
        EXPECT_EQ(canvas.PixelAt(ring), ColorOfSquare(i)) << "square " << i;
      } else {
        EXPECT_NE(canvas.PixelAt(ring), ColorOfSquare(i)) << "square " << i;
      }
    }
  }
}

TEST(MapRenderer, SecondPensOfALayerLieAboveAllItsFirstPens) {
  // Two crossing roads with casing and inner line: at the crossing the inner line of the first road must not be
  // covered by the casing of the second.
  LevelMap map({Segment({kOrigin.x - 400, kOrigin.y}, {kOrigin.x + 400, kOrigin.y}, "", render_fixture::kRoad),
                Segment({kOrigin.x, kOrigin.y - 400}, {kOrigin.x, kOrigin.y + 400}, "", render_fixture::kRoad)},
               {1000});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  Canvas canvas(200, 200, kOrigin, kScale);
  {
    auto context = canvas.Context();
    EXPECT_TRUE(engine.Draw(*context, kScale, nullptr));
  }
  const POINT centre = canvas.ScreenOf(kOrigin);
  EXPECT_EQ(canvas.Pixel(centre), render_fixture::kRoadInner);
  EXPECT_EQ(canvas.Pixel(POINT{centre.x + 20, centre.y}), render_fixture::kRoadInner);
  EXPECT_EQ(canvas.Pixel(POINT{centre.x + 20, centre.y + 2}), render_fixture::kRoadCasing);
  EXPECT_EQ(canvas.Pixel(POINT{centre.x + 20, centre.y + 10}), kWhite);
}

TEST(MapRenderer, DrawsTheLevelChosenForTheScale) {
  const COLORREF backgrounds[] = {RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90)};
  LevelMap map({Segment(kOrigin, {kOrigin.x + 50, kOrigin.y + 50}, "", render_fixture::kStreet)}, {4, 16, 64},
               {backgrounds[0], backgrounds[1], backgrounds[2]});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  struct Case {
    float scale;
    size_t level;
  } cases[] = {{2, 0}, {10, 1}, {16, 1}, {30, 2}, {500, 2}};
  for (const Case& c : cases) {
    Canvas canvas(100, 100, kOrigin, c.scale);
    {
      auto context = canvas.Context();
      EXPECT_TRUE(engine.Draw(*context, c.scale, nullptr));
      EXPECT_EQ(context->renderer, engine.Style(c.level).style.Get());
    }
    EXPECT_EQ(canvas.Pixel(POINT{0, 0}), backgrounds[c.level]) << c.scale;
  }
}

TEST(MapRenderer, AnEscapeDuringTheDrawingEndsItWithinTenObjects) {
  std::vector<street_map::Object> streets;
  for (int32_t i = 0; i < 40; ++i) {
    streets.push_back(Segment({kOrigin.x - 300, kOrigin.y - 400 + 20 * i}, {kOrigin.x + 300, kOrigin.y - 390 + 20 * i},
                              "", render_fixture::kStreet));
  }
  LevelMap map(streets, {1000});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  struct Case {
    int escape_at;  // 0: pressed before the drawing starts
    bool completes;
  } cases[] = {{0, true}, {1, false}, {9, false}, {10, false}, {17, false}, {-1, true}};
  for (const Case& c : cases) {
    Canvas canvas(200, 200, kOrigin, kScale);
    RecordingListener listener;
    listener.escape_at = c.escape_at;
    if (c.escape_at == 0) {
      platform::InjectKey(VK_ESCAPE, true);
      platform::InjectKey(VK_ESCAPE, false);
    }
    auto context = canvas.Context();
    EXPECT_EQ(engine.Draw(*context, kScale, &listener), c.completes) << c.escape_at;
    if (c.completes) {
      EXPECT_EQ(listener.objects, 40);
      EXPECT_EQ(listener.end_draws, 1);
    } else {
      EXPECT_LE(listener.objects - c.escape_at, 10) << c.escape_at;
      EXPECT_EQ(listener.end_draws, 0);
      EXPECT_TRUE(listener.ended.empty());
      // Points of the interrupted drawing never reach a later paint.
      EXPECT_TRUE(BatchOf(*context).Points().empty());
    }
    EXPECT_EQ(engine.Lock().ReaderCount(), 0);
    GetAsyncKeyState(VK_ESCAPE);
  }
}

TEST(StreetAttributeOverlay, MarksTheFirstEdgesOfEveryStreetAtAJunction) {
  const IntPoint j{kOrigin.x + 10, kOrigin.y + 10};
  auto street = [&](IntPoint to, uint32_t attributes) {
    street_map::Object object = Segment(j, to, "", render_fixture::kStreet);
    object.attributes = attributes;
    return object;
  };
  street_map::StreetMap map({street({j.x + 300, j.y}, 0x8000), street({j.x, j.y + 300}, 0x20000),
                             street({j.x - 300, j.y}, 0x20000), street({j.x, j.y - 300}, 0)});
  const COLORREF color = RGB(255, 0, 0);
  struct Case {
    float scale;
    StreetAttributeColors colors;
    bool drawn;
  } cases[] = {{15.9f, {color, 0, 0, 0, 0}, true},
               {16.0f, {color, 0, 0, 0, 0}, false},
               {10.0f, {}, false},
               {10.0f, {0, color, 0, 0, 0}, false}};
  for (const Case& c : cases) {
    Canvas canvas(200, 200, kOrigin, c.scale);
    canvas.Clear(kWhite);
    {
      auto context = canvas.Context();
      DrawStreetAttributes(map.Engine(), *context, IntRect{j.x - 1000, j.y - 1000, j.x + 1000, j.y + 1000}, c.colors);
    }
    const COLORREF expected = c.drawn ? color : kWhite;
    EXPECT_EQ(canvas.PixelAt(j), expected) << c.scale;
    EXPECT_EQ(canvas.PixelAt({j.x + 150, j.y}), expected) << c.scale;
    EXPECT_EQ(canvas.PixelAt({j.x, j.y + 150}), expected) << c.scale;
    EXPECT_EQ(canvas.PixelAt({j.x - 150, j.y}), expected) << c.scale;
    EXPECT_EQ(canvas.PixelAt({j.x, j.y - 150}), kWhite) << c.scale;
  }
}

TEST(StreetAttributeOverlay, TheDrawingMarksLinesInThePaintOptionsColours) {
  street_map::Object marked =
      Segment({kOrigin.x - 300, kOrigin.y}, {kOrigin.x + 300, kOrigin.y}, "", render_fixture::kStreet);
  marked.attributes = kAttributeLineBitC;
  LevelMap map({marked, Segment({kOrigin.x - 300, kOrigin.y + 200}, {kOrigin.x + 300, kOrigin.y + 200}, "",
                                render_fixture::kStreet)},
               {1000});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  for (const COLORREF color : {COLORREF{0}, RGB(0, 200, 255)}) {
    Canvas canvas(200, 200, kOrigin, kScale);
    canvas.options->attributeColorC = color;
    {
      auto context = canvas.Context();
      EXPECT_TRUE(engine.Draw(*context, kScale, nullptr));
    }
    EXPECT_EQ(canvas.PixelAt(kOrigin), color != 0 ? color : render_fixture::kStreetColor);
    EXPECT_EQ(canvas.PixelAt({kOrigin.x, kOrigin.y + 200}), render_fixture::kStreetColor);
  }
}

// Black pixels in the box where a text drawn at `at` lies.
int InkAt(const Canvas& canvas, POINT at) {
  int ink = 0;
  for (LONG y = at.y; y < at.y + 12; ++y) {
    for (LONG x = at.x; x < at.x + 8; ++x) ink += canvas.Pixel(POINT{x, y}) == 0;
  }
  return ink;
}

TEST(MapRenderer, WritesHouseNumbersAtBothEndsOfAStreet) {
  platform::testing::TempFolder folder("render_house_numbers");
  std::vector<compiled_town::TownObject> town;
  std::string level_path;
  ASSERT_TRUE(compiled_town::Build(folder.Path(), 8, town, level_path));
  ASSERT_TRUE(render_fixture::SaveSampleStyle(folder.Path() + "/style.mpl", kWhite));
  const std::string list = folder.Path() + "/town.lvl";
  std::ofstream(list) << "level0 style.mpl 1000\n";
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(list));
  ASSERT_TRUE(engine.HasHouseNumberData());
  // Road 1 runs from its first point 500 units east and 333 north; side 1 holds 2 and 22, side 2 holds 3 and 23.
  const compiled_town::TownObject& road = town[1];
  ASSERT_EQ(road.side1, (std::vector<uint32_t>{2, 22}));
  const IntPoint p0 = road.first_point;
  struct Case {
    uint8_t house_numbers;
    float scale;
    double along;  // where the numbers stand: 30 % from the start, 70 % from the start for a two-point street's end
    bool written;
  } cases[] = {{1, 0.5f, 0.3, true}, {1, 0.5f, 0.7, true}, {0, 0.5f, 0.3, false}, {1, 1.0f, 0.3, false}};
  for (const Case& c : cases) {
    const IntPoint centre{p0.x + static_cast<int32_t>(500 * c.along), p0.y + static_cast<int32_t>(333 * c.along)};
    // Ink where the numbers stand, beyond what the same view without house numbers has there (the street itself
    // is drawn in the default line style): side 2 at the offset, side 1 opposite.
    int ink[2][2] = {};
    for (const uint8_t house_numbers : {uint8_t{0}, c.house_numbers}) {
      Canvas canvas(200, 200, centre, c.scale);
      canvas.options->houseNumbers = house_numbers;
      {
        auto context = canvas.Context();
        EXPECT_TRUE(engine.Draw(*context, c.scale, nullptr));
      }
      // The side offset follows the street's direction on the screen (x is shortened by the latitude's cosine).
      const POINT s0 = canvas.ScreenOf(p0);
      const POINT s1 = canvas.ScreenOf({p0.x + 500, p0.y + 333});
      const LONG dx = s1.x - s0.x;
      const LONG dy = s1.y - s0.y;
      const POINT o = dx == 0                       ? POINT{dy > 0 ? -10 : 10, 0}
                      : std::abs(dx) < std::abs(dy) ? POINT{dy < 0 ? 10 : -10, 0}
                                                    : POINT{0, 10};
      const POINT at = canvas.ScreenOf(centre);
      ink[house_numbers][0] = InkAt(canvas, POINT{at.x + o.x, at.y + o.y});
      ink[house_numbers][1] = InkAt(canvas, POINT{at.x - o.x, at.y - o.y});
    }
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(ink[c.house_numbers][side] > ink[0][side], c.written) << c.along << " scale " << c.scale;
    }
  }
}

TEST(MapRenderer, AStreetEndGetsItsNumberOnlyWhereItDiffersFromTheStart) {
  struct Case {
    HouseNumberArray side;
    const char* end;
  } cases[] = {
      {{{2, 0}, {22, 0}}, "22"},
      {{{5, 0}, {5, 0}}, ""},  // the start's number again
      {{{5, 'a'}, {5, 'b'}}, "5b"},
      {{{5, 'a'}, {5, 'a'}}, ""},
      {{{7, 0}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HouseNumberEndText(c.side), c.end) << c.side.size();
}

// Pixels of `color`, and dark pixels (text), inside the rectangle.
struct Ink {
  int boxed = 0;
  int dark = 0;
};
Ink InkIn(const Canvas& canvas, RECT rect, COLORREF box) {
  Ink ink;
  for (LONG y = rect.top; y < rect.bottom; ++y) {
    for (LONG x = rect.left; x < rect.right; ++x) {
      const COLORREF pixel = canvas.Pixel(POINT{x, y});
      ink.boxed += pixel == box;
      ink.dark += GetRValue(pixel) < 128 && GetGValue(pixel) < 128 && GetBValue(pixel) < 128;
    }
  }
  return ink;
}

TEST(MapRenderer, RoadsGetTheirNameAlongThemOrTheirNumberInABox) {
  // A road of a road-number class, its name stored as the map data keeps it: a number after the slash, the name
  // (if any) before it.
  struct Case {
    const char* name;
    float scale;
    bool box;   // the number in its amber box at the middle of the road
    bool text;  // the name written along the road
  } cases[] = {
      {"/B 27", 10, true, false},             // number only: its box
      {"Hauptstrasse/B 27", 10, true, false},  // the number wins between the road-number scales
      {"Hauptstrasse/B 27", 2, false, true},   // the name alone at street scale
      {"Hauptstrasse", 10, false, false},      // no number: nothing between the road-number scales
      {"/B 27", 2, false, false},             // no name before the number: nothing to write along it
      {"B 27", 10, false, false},             // without the slash the number is a name, and gets no box
  };
  // The number box of the fallback country's second road class.
  const COLORREF amber = RGB(255, 200, 0);
  for (const Case& c : cases) {
    const IntPoint west{kOrigin.x - 1000, kOrigin.y};
    const IntPoint east{kOrigin.x + 1000, kOrigin.y};
    LevelMap map({Segment(west, east, c.name, render_fixture::kStreet)}, {1000});
    LevelEngine engine(256);
    ASSERT_TRUE(engine.Open(map.ListPath()));
    Ink ink[2];
    for (const uint8_t labels : {uint8_t{0}, uint8_t{1}}) {
      Canvas canvas(300, 100, kOrigin, c.scale);
      canvas.options->drawLabels = labels;
      canvas.options->roadNumbers = 1;
      {
        auto context = canvas.Context();
        EXPECT_TRUE(engine.Draw(*context, c.scale, nullptr));
      }
      ink[labels] = InkIn(canvas, RECT{100, 30, 200, 70}, amber);
    }
    EXPECT_EQ(ink[0].boxed + ink[0].dark, 0) << c.name;
    EXPECT_EQ(ink[1].boxed > 30, c.box) << c.name << " at scale " << c.scale << ": " << ink[1].boxed;
    // A box carries dark text of its own.
    if (!c.box) {
      EXPECT_EQ(ink[1].dark > 30, c.text) << c.name << " at scale " << c.scale << ": " << ink[1].dark;
    }
  }
}

TEST(MapRenderer, RoadNumbersBelongToRoadTypesStrictlyBetweenTheirTwoScales) {
  struct Case {
    uint32_t type;
    float scale;
    bool numbered;
  } cases[] = {{1020, 10.0f, true},   {1010, 2.01f, true},  {1030, 499.0f, true}, {1020, 2.0f, false},
               {1020, 500.0f, false}, {1009, 10.0f, false}, {1031, 10.0f, false}};
  for (const Case& c : cases) EXPECT_EQ(IsRoadNumberCase(c.type, c.scale), c.numbered) << c.type << " " << c.scale;
}

TEST(MapRenderer, ASymbolShowsItsImageOnlyWhereItIsOpaqueOnEveryTarget) {
  // 4 x 2, bottom-up: the left half the transparent colour of a style without mask, the right half red.
  PointStyle style;
  style.SetDefaults();
  style.id = 100;
  style.image = style_samples::BitmapHeader(4, 2, 24, 0);
  for (int i = 0; i < 8; ++i) {
    const COLORREF color = i % 4 < 2 ? kTransparentSymbolColor : RGB(255, 0, 0);
    style.image.insert(style.image.end(), {GetBValue(color), GetGValue(color), GetRValue(color)});
  }
  street_map::StreetMap map({render_fixture::PointAt(kOrigin, 100)});
  const MapObjectHandlePtr object = map.Engine().MakeObject(map.Id(0));
  ASSERT_TRUE(object);
  const PointSymbol symbol = MakePointSymbol(style, DisplayFlavour::kDesktop);
  constexpr COLORREF kGreen = RGB(0, 160, 0);
  // A target of another colour depth than the screen's (a printer) draws the packed copies.
  for (const uint8_t other_depth : {uint8_t{0}, uint8_t{1}}) {
    Canvas canvas(40, 40, kOrigin, kScale);
    canvas.Clear(kGreen);
    auto context = canvas.Context();
    context->colorDepthDiffers = other_depth;
    context->screenDpiX = context->screenDpiY = context->targetDpiX = context->targetDpiY = 96;
    const POINT at = DrawPointSymbol(symbol, *context, *object->Object());
    for (LONG y = 0; y < 2; ++y) {
      for (LONG x = 0; x < 4; ++x) {
        EXPECT_EQ(canvas.Pixel(POINT{at.x + x, at.y + y}), x < 2 ? kGreen : RGB(255, 0, 0))
            << x << "," << y << " other depth " << int{other_depth};
      }
    }
  }
}

// Counts through a tally and skips one type.
class TallyListener : public EngineListener {
 public:
  uint32_t BeginDraw(DrawContext&) override { return kWantPasses; }
  uint32_t BeginPass(DrawContext&, uint32_t, uint32_t*) override { return kFilterTypes; }
  uint32_t FilterType(DrawContext&, uint32_t type_code) override { return type_code == skipped ? kSkipObject : 0; }
  DrawTally* Tally() override { return &tally; }

  DrawTally tally;
  uint32_t skipped = 0;
};

TEST(MapRenderer, TalliesTheObjectsItDrawsAndTheBoxesOfItsSymbols) {
  using render_fixture::kPoi;
  using render_fixture::kRoad;
  using render_fixture::kStreet;
  const IntPoint poi_a{kOrigin.x - 300, kOrigin.y};
  const IntPoint poi_b{kOrigin.x + 300, kOrigin.y + 200};
  // Two points of interest, a road and a street, an area, and two objects never drawn: a line styled only for
  // large scales and a type without a style.
  LevelMap map({render_fixture::PointAt(poi_a, kPoi), render_fixture::PointAt(poi_b, kPoi),
                Segment({kOrigin.x - 800, kOrigin.y - 500}, {kOrigin.x + 800, kOrigin.y - 500}, "", kRoad),
                Segment({kOrigin.x - 800, kOrigin.y + 500}, {kOrigin.x + 800, kOrigin.y + 500}, "", kStreet),
                Square({kOrigin.x - 600, kOrigin.y - 700}, 100, render_fixture::kLowArea, 0),
                Segment({kOrigin.x, kOrigin.y - 800}, {kOrigin.x, kOrigin.y + 800}, "", render_fixture::kFaintLine),
                render_fixture::PointAt(kOrigin, render_fixture::kUnstyled)},
               {1000});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  struct Case {
    uint32_t skipped;
    bool keep_boxes;
    uint32_t objects;
    uint32_t pois;
    size_t boxes;
  } cases[] = {{0, true, 5, 2, 2}, {0, false, 5, 2, 0}, {kPoi, true, 3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "skipped " << c.skipped << " boxes kept " << c.keep_boxes);
    Canvas canvas(200, 200, kOrigin, kScale);
    TallyListener listener;
    listener.skipped = c.skipped;
    listener.tally.keepSymbolBoxes = c.keep_boxes;
    {
      auto context = canvas.Context();
      EXPECT_TRUE(engine.Draw(*context, kScale, &listener));
    }
    EXPECT_EQ(listener.tally.objects, c.objects);
    EXPECT_EQ(listener.tally.pointsOfInterest, c.pois);
    EXPECT_EQ(listener.tally.roads, 2u);
    ASSERT_EQ(listener.tally.symbolBoxes.size(), c.boxes);
    // Each box is the symbol's: red on its corners, white just outside them.
    for (const DrawTally::Symbol& symbol : listener.tally.symbolBoxes) {
      const RECT& box = symbol.box;
      EXPECT_EQ(symbol.typeCode, kPoi);
      EXPECT_EQ(box.right - box.left, render_fixture::kPoiSymbolSide);
      EXPECT_EQ(box.bottom - box.top, render_fixture::kPoiSymbolSide);
      EXPECT_EQ(canvas.Pixel(POINT{box.left, box.top}), RGB(255, 0, 0));
      EXPECT_EQ(canvas.Pixel(POINT{box.right - 1, box.bottom - 1}), RGB(255, 0, 0));
      EXPECT_EQ(canvas.Pixel(POINT{box.left - 1, box.top}), kWhite);
      EXPECT_EQ(canvas.Pixel(POINT{box.right, box.bottom - 1}), kWhite);
    }
  }
}

// Streets in both directions and diagonals over the whole view around `centre`: any misplaced part of a picture
// shows.
std::vector<street_map::Object> Crisscross(IntPoint centre) {
  std::vector<street_map::Object> streets;
  for (int32_t i = -6; i <= 6; ++i) {
    const int32_t d = i * 173;
    streets.push_back(Segment({centre.x - 1200, centre.y + d}, {centre.x + 1200, centre.y + d + 37}, "",
                              render_fixture::kStreet));
    streets.push_back(Segment({centre.x + d, centre.y - 1200}, {centre.x + d + 29, centre.y + 1200}, "",
                              render_fixture::kRoad));
    streets.push_back(Segment({centre.x + d - 900, centre.y - 900}, {centre.x + d + 900, centre.y + 900}, "",
                              render_fixture::kStreet));
  }
  return streets;
}

// The pixels where two canvases of one size differ; when there are any, both pictures are written to the test's
// temporary folder as <name>_a.png and <name>_b.png.
int DifferingPixels(const Canvas& a, const Canvas& b, const std::string& name) {
  int differ = 0;
  for (LONG y = 0; y < a.Height(); ++y) {
    for (LONG x = 0; x < a.Width(); ++x) differ += a.Pixel(POINT{x, y}) != b.Pixel(POINT{x, y});
  }
  if (differ != 0) {
    const std::string path = testing::TempDir() + name;
    platform::SavePngOfDC(a.Dc(), path + "_a.png");
    platform::SavePngOfDC(b.Dc(), path + "_b.png");
    std::printf("pictures written to %s_a.png and %s_b.png\n", path.c_str(), path.c_str());
  }
  return differ;
}

// Areas reaching far beyond the view on both sides under the streets: a band whose top edge zigzags in many short
// teeth (long runs of points left and right of any strip) and a figure whose edges swing from far left to far
// right and back across the view.
std::vector<street_map::Object> CrisscrossOverAreas(IntPoint centre) {
  std::vector<street_map::Object> objects = Crisscross(centre);
  street_map::Object band;
  band.letter = 'y';
  band.code = render_fixture::kLowArea;
  band.points = {{centre.x - 6000, centre.y - 300}, {centre.x + 6000, centre.y - 300}};
  for (int32_t x = 6000, tooth = 0; x >= -6000; x -= 60, ++tooth) {
    band.points.push_back({centre.x + x, centre.y + (tooth % 2 ? 400 : 100)});
  }
  objects.push_back(band);
  street_map::Object swings;
  swings.letter = 'y';
  swings.code = render_fixture::kHighArea;
  for (int32_t i = 0; i < 12; ++i) {
    const int32_t y = centre.y - 1100 + i * 170;
    swings.points.push_back({centre.x + (i % 2 ? 4000 : -4000), y});
    swings.points.push_back({centre.x + (i % 2 ? 4100 : -4100), y + 60});
  }
  objects.push_back(swings);
  return objects;
}

// On the equator at scale 10 a pixel is 8.5 map units on both axes: a pan by an even number of pixels moves the map
// by whole units, so the kept picture and a redraw must agree to the pixel, across the window's centre too.
constexpr IntPoint kEquator{1000000, 0};
constexpr float kPanScale = 10.0f;

// Pans a canvas four times and compares its picture with a full redraw of the view it ends at.
void ExpectPansEqualRedraws(const std::vector<street_map::Object>& objects) {
  LevelMap map(objects, {1000});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  // The alternating case pans back and forth, so every strip is drawn over the older picture the spare bitmap
  // holds; the last one is window-sized, and its picture goes to the window by the copy for large pictures.
  struct Case {
    POINT pan;
    bool alternate;
    int32_t width = 200;
    int32_t height = 150;
  };
  for (const auto& [pan, alternate, width, height] :
       {Case{{40, 0}, false}, Case{{-40, 0}, false}, Case{{0, 40}, false}, Case{{0, -40}, false}, Case{{6, 0}, false},
        Case{{0, 30}, true}, Case{{40, 0}, false, 640, 480}}) {
    Canvas panned(width, height, kEquator, kPanScale);
    panned.options->useOffscreenBitmap = 1;
    SphereProjection& projection = panned.Projection();
    for (int paint = 0; paint < 4; ++paint) {
      const LONG sign = alternate && paint % 2 == 0 ? -1 : 1;
      if (paint > 0) {
        projection.SetCentre(projection.ScreenToWorld({width / 2 + sign * pan.x, height / 2 + sign * pan.y}));
      }
      DrawContext context(panned.options, panned.Dc(), nullptr, RECT{0, 0, width, height}, &projection, false);
      ASSERT_EQ(context.Change(), paint == 0 ? kViewNoPrevious : kViewMovedStraight);
      EXPECT_TRUE(engine.Draw(context, kPanScale, nullptr));
    }
    Canvas full(width, height, projection.GetCentre(), kPanScale);
    {
      auto context = full.Context();
      EXPECT_TRUE(engine.Draw(*context, kPanScale, nullptr));
    }
    EXPECT_EQ(DifferingPixels(panned, full, "pan_" + std::to_string(pan.x) + "_" + std::to_string(pan.y)), 0)
        << "pan " << pan.x << "," << pan.y;
  }
}

TEST(MapRenderer, AStraightPanDrawsTheSamePictureAsAFullRedraw) {
  // The streets alone, then the streets over areas whose slanted edges cross every strip's borders.
  for (const bool areas : {false, true}) {
    SCOPED_TRACE(areas ? "streets over areas" : "streets");
    ExpectPansEqualRedraws(areas ? CrisscrossOverAreas(kEquator) : Crisscross(kEquator));
  }
}

// The projection it is given, except that it cannot tell screen columns from map x alone (as a rotated view):
// the renderer then converts every point of an area.
class EveryPointProjection : public MapProjection {
 public:
  explicit EveryPointProjection(MapProjection& inner) : m_inner(inner) {}
  IntPoint WorldToScreen(const IntPoint& map_point) const override { return m_inner.WorldToScreen(map_point); }
  IntPoint ScreenToWorld(const IntPoint& pixel) const override { return m_inner.ScreenToWorld(pixel); }
  IntRect GetArea() const override { return m_inner.GetArea(); }
  void SetScale(double scale) override { m_inner.SetScale(scale); }
  double GetScale() const override { return m_inner.GetScale(); }
  void SetCentre(const IntPoint& centre) override { m_inner.SetCentre(centre); }
  IntPoint GetCentre() const override { return m_inner.GetCentre(); }
  void SetSize(int32_t width, int32_t height) override { m_inner.SetSize(width, height); }
  WindowSize GetSize() const override { return m_inner.GetSize(); }
  void SetRotation(double angle) override { m_inner.SetRotation(angle); }
  double GetRotation() const override { return m_inner.GetRotation(); }
  int32_t TopBandHeight() const override { return m_inner.TopBandHeight(); }

 private:
  MapProjection& m_inner;
};

TEST(MapRenderer, AreaPointsLeftOutBesideTheViewOrStripChangeNoPixel) {
  LevelMap map(CrisscrossOverAreas(kEquator), {1000});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  // A full redraw, then three pans (pixels right and down, window width and height), each picture drawn both ways
  // and compared.
  for (const auto& [pan_x, pan_y, width, height] : {std::array<int32_t, 4>{40, 0, 200, 150}, {-40, 0, 640, 480},
                                                    {0, 40, 200, 150}, {6, 0, 640, 480}}) {
    const POINT pan{pan_x, pan_y};
    Canvas told(width, height, kEquator, kPanScale);
    Canvas every(width, height, kEquator, kPanScale);
    EveryPointProjection every_projection(every.Projection());
    for (Canvas* canvas : {&told, &every}) canvas->options->useOffscreenBitmap = 1;
    for (int paint = 0; paint < 4; ++paint) {
      for (Canvas* canvas : {&told, &every}) {
        MapProjection& projection = canvas == &told ? static_cast<MapProjection&>(told.Projection()) : every_projection;
        if (paint > 0) projection.SetCentre(projection.ScreenToWorld({width / 2 + pan.x, height / 2 + pan.y}));
        DrawContext context(canvas->options, canvas->Dc(), nullptr, RECT{0, 0, width, height}, &projection, false);
        ASSERT_EQ(context.Change(), paint == 0 ? kViewNoPrevious : kViewMovedStraight);
        EXPECT_TRUE(engine.Draw(context, kPanScale, nullptr));
      }
      int area = 0;
      for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
          const COLORREF pixel = told.Pixel(POINT{x, y});
          area += pixel == render_fixture::kLowAreaColor || pixel == render_fixture::kHighAreaColor;
        }
      }
      EXPECT_GT(area, width * height / 10) << "the areas are not in the view";
      const std::string name = "areas_" + std::to_string(pan.x) + "_" + std::to_string(pan.y);
      const int differ = DifferingPixels(told, every, name);
      EXPECT_EQ(differ, 0) << "pan " << pan.x << "," << pan.y << " paint " << paint;
      if (differ != 0) return;
    }
  }
}

TEST(MapRenderer, QueryRectangleCoversTheWidenedView) {
  Canvas canvas(200, 100, kOrigin, kScale);
  auto context = canvas.Context();
  const IntRect rect = QueryRectangle(*context);
  for (const POINT corner : {POINT{-8, -8}, POINT{208, -8}, POINT{208, 108}, POINT{-8, 108}, POINT{100, 50}}) {
    const IntPoint world = canvas.Projection().ScreenToWorld(IntPoint{corner.x, corner.y});
    EXPECT_TRUE(rect.IntersectsClosed(IntRect{world.x, world.y, world.x, world.y}));
  }
}

}  // namespace
