// Level engine: opening level lists, level selection by scale, forwarding to the first level, style variants and
// picking.
#include "display/level_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "display/tests/render_fixture.h"

namespace {

using render_fixture::LevelMap;
using street_map::Segment;

constexpr IntPoint kOrigin{1000000, 5000000};

std::vector<street_map::Object> TwoStreets() {
  return {
      Segment({kOrigin.x, kOrigin.y}, {kOrigin.x + 500, kOrigin.y}, "Main Street", render_fixture::kStreet),
      Segment({kOrigin.x, kOrigin.y + 300}, {kOrigin.x + 500, kOrigin.y + 300}, "Side Street", render_fixture::kRoad)};
}

class SignalCounter {
 public:
  HandlerList& Links() { return m_links; }
  void OnOpened() { ++opened; }
  void OnClosed() { ++closed; }
  int opened = 0;
  int closed = 0;

 private:
  HandlerList m_links;
};

TEST(LevelEngine, SelectsTheFirstLevelWhoseScaleIsNotBelowTheRequestedOne) {
  LevelMap map(TwoStreets(), {4, 16, 64});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  ASSERT_EQ(engine.Levels().size(), 3u);
  struct Case {
    float scale;
    size_t level;
  } cases[] = {{10, 1}, {4, 0},  {100, 2}, {16, 1},
               {0, 0},  {64, 2}, {-5, 0},  {std::numeric_limits<float>::quiet_NaN(), 2}};
  for (const Case& c : cases) {
    float level_scale = -1;
    EXPECT_EQ(engine.SelectLevel(c.scale, &level_scale), engine.Levels()[c.level]->engine.Get()) << c.scale;
    EXPECT_EQ(level_scale, engine.Levels()[c.level]->scale) << c.scale;
    EXPECT_STREQ(engine.GetLevelStyleFile(c.scale, false),
                 (map.Folder() + "style" + std::to_string(c.level) + ".mpl").c_str());
  }
  EXPECT_EQ(engine.Levels()[1]->scale, 16.0f);
}

TEST(LevelEngine, ReadsLevelListLinesAsTheyStand) {
  LevelMap map(TwoStreets(), {4});
  struct Case {
    const char* name;
    std::string text;
    bool opens;
    size_t levels;
  } cases[] = {
      {"three.lvl", "streets.dat style0.mpl 12\n", true, 1},
      {"four.lvl", "streets.dat style0.mpl 12 style0.mpl\nstreets.dat style0.mpl 40\n", true, 2},
      {"iso.lvl", "streets.dat style0.mpl 12\nstreets.iso style0.mpl 40\nstreets.dat style0.mpl 80\n", true, 1},
      {"empty_first.lvl", "\nstreets.dat style0.mpl 12\n", true, 0},
      {"missing_map.lvl", "streets.dat style0.mpl 12\nnowhere.dat style0.mpl 40\n", false, 0},
      {"missing_style.lvl", "streets.dat nostyle.mpl 12\n", false, 0},
      {"long_name.lvl", "streets.dat " + std::string(64, 's') + ".mpl 12\n", false, 0},
      {"UPPER.LVL", "streets.dat style0.mpl 12\n", true, 1},
  };
  for (const Case& c : cases) {
    LevelEngine engine(256);
    const std::string path = map.WriteList(c.name, c.text);
    EXPECT_EQ(engine.Open(path), c.opens) << c.name;
    EXPECT_EQ(engine.Levels().size(), c.levels) << c.name;
    EXPECT_EQ(engine.HasMaps(), c.levels > 0) << c.name;
  }
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.WriteList("three.lvl", "streets.dat style0.mpl 12\n")));
  const LevelRecord& level = *engine.Levels()[0];
  EXPECT_EQ(level.styleFile, map.Folder() + "style0.mpl");
  EXPECT_EQ(level.altStyleFile, level.styleFile);
  EXPECT_EQ(level.scale, 12.0f);
  EXPECT_FALSE(engine.Open(map.Folder() + "streets.dat"));
  EXPECT_FALSE(engine.Open(map.Folder() + "nolist"));
}

TEST(LevelEngine, OpeningTheOpenPathAgainReloadsNothing) {
  LevelMap map(TwoStreets(), {4, 16});
  LevelEngine engine(256);
  SignalCounter counter;
  engine.opened.Connect(&counter, &SignalCounter::OnOpened);
  engine.closed.Connect(&counter, &SignalCounter::OnClosed);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  const MapRetrievalEngine* first = engine.SelectLevel(0, nullptr);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  EXPECT_EQ(engine.SelectLevel(0, nullptr), first);
  EXPECT_EQ(counter.opened, 1);
  EXPECT_EQ(counter.closed, 1);  // the Close at the start of the first Open
  const std::string other = map.WriteList("other.lvl", "streets.dat style0.mpl 12\n");
  ASSERT_TRUE(engine.Open(other));
  EXPECT_EQ(counter.closed, 2);
  EXPECT_EQ(counter.opened, 2);
  EXPECT_EQ(engine.Levels().size(), 1u);
  EXPECT_EQ(engine.Lock().WriterCount(), 0);
}

TEST(LevelEngine, AnswersEmptyWithoutAMapAndFromTheFirstLevelWithOne) {
  LevelMap map(TwoStreets(), {4, 16});
  LevelEngine engine(256);
  EXPECT_FALSE(engine.HasMaps());
  EXPECT_EQ(engine.GetBounds(), DegreeRect());
  EXPECT_FALSE(engine.GetObjectByKey(static_cast<int32_t>(map.Map().Id(0))));
  EXPECT_EQ(engine.SelectLevel(10, nullptr), nullptr);
  EXPECT_EQ(engine.GetLevelStyleFile(10, true), nullptr);
  EXPECT_FALSE(engine.SetStyleVariant(10, true));
  EXPECT_EQ(engine.LookupValue(1, 1), -1);
  EXPECT_EQ(engine.GetQueryOptions(), QueryOptions());
  EXPECT_FALSE(engine.PickObject(0, 0, 1, 1, 10));
  EXPECT_TRUE(engine.GetFilePool());

  ASSERT_TRUE(engine.Open(map.ListPath()));
  EXPECT_EQ(engine.GetBounds(), map.Map().Engine().GetBounds());
  const MapObjectHandlePtr object = engine.GetObjectByKey(static_cast<int32_t>(map.Map().Id(1)));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->Object()->Shape(), map.Map().Objects()[1].points);
  QueryOptions options;
  options.type_low = 1000;
  options.type_high = 1100;
  engine.SetQueryOptions(options);
  EXPECT_EQ(engine.GetQueryOptions(), options);
  EXPECT_EQ(engine.Levels()[0]->engine->GetQueryOptions(), options);
  EXPECT_EQ(engine.Levels()[1]->engine->GetQueryOptions(), QueryOptions());
}

TEST(LevelEngine, AStyleVariantThatCannotBeLoadedIsStillWanted) {
  LevelMap map(TwoStreets(), {4});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.WriteList("night.lvl", "streets.dat style0.mpl 12 night.mpl\n")));
  EXPECT_FALSE(engine.SetStyleVariant(12, true));
  EXPECT_EQ(engine.WantedVariant(), 1);
  EXPECT_EQ(engine.Levels()[0]->activeVariant, 0);
  EXPECT_FALSE(engine.Levels()[0]->style->IsLoaded());
  ASSERT_TRUE(render_fixture::SaveSampleStyle(map.Folder() + "night.mpl", 0x202020));
  EXPECT_TRUE(engine.SetStyleVariant(12, true));
  EXPECT_EQ(engine.Levels()[0]->activeVariant, 1);
  EXPECT_EQ(engine.Levels()[0]->style->backgroundColor, 0x202020u);
  EXPECT_STREQ(engine.GetLevelStyleFile(12, true), (map.Folder() + "night.mpl").c_str());
}

TEST(LevelEngine, PicksTheHighestLayerOfAVisibleTypeUnderTheRectangle) {
  std::vector<street_map::Object> objects = TwoStreets();
  street_map::Object upper =
      Segment({kOrigin.x + 100, kOrigin.y - 50}, {kOrigin.x + 100, kOrigin.y + 50}, "Cross", render_fixture::kRoad);
  upper.layer = 3;
  objects.push_back(upper);
  street_map::Object faint =
      Segment({kOrigin.x + 90, kOrigin.y - 40}, {kOrigin.x + 110, kOrigin.y + 40}, "Faint", render_fixture::kFaintLine);
  faint.layer = 9;
  objects.push_back(faint);
  LevelMap map(objects, {1000});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  const auto degrees = [](int32_t units) { return static_cast<float>(units) / 100000.0f; };
  const float x1 = degrees(kOrigin.x + 95);
  const float x2 = degrees(kOrigin.x + 105);
  const float y1 = degrees(kOrigin.y - 5);
  const float y2 = degrees(kOrigin.y + 5);
  // At scale 10 the faint line (visible below 2) does not count; at scale 1 it is on top.
  MapObjectHandlePtr picked = engine.PickObject(x1, y1, x2, y2, 10);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->Object()->Shape(), objects[2].points);
  picked = engine.PickObject(x1, y1, x2, y2, 1);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->Object()->Shape(), objects[3].points);
  EXPECT_FALSE(engine.PickObject(degrees(kOrigin.x + 2000), y1, degrees(kOrigin.x + 2100), y2, 10));
}

}  // namespace
