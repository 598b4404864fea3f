// Level engine: opening level lists, level selection by scale, forwarding to the first level, style variants and
// picking.
#include "display/level_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>

#include "BasicComp/RetrievalEngine/Code/tests/compiled_town_fixture.h"
#include "BasicComp/RetrievalEngine/Code/tests/engine_signal_counter.h"
#include "display/tests/render_fixture.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/temp_folder.h"

namespace {

using render_fixture::LevelMap;
using street_map::Segment;

// Map units are hundred-thousandths of a degree, as the divisions by 100000.0f further down show,
// so this point is 10 degrees east and 50 degrees north. Offsets of a few hundred units are thus a
// few thousandths of a degree.
constexpr IntPoint kOrigin{1000000, 5000000};

std::vector<street_map::Object> TwoStreets() {
  return {
      Segment({kOrigin.x, kOrigin.y}, {kOrigin.x + 500, kOrigin.y}, "Main Street", render_fixture::kStreet),
      Segment({kOrigin.x, kOrigin.y + 300}, {kOrigin.x + 500, kOrigin.y + 300}, "Side Street", render_fixture::kRoad)};
}

TEST(LevelEngine, SelectsTheFirstLevelWhoseScaleIsNotBelowTheRequestedOne) {
  // The levels have the scales 4, 16 and 64. A request for 10 skips 4, which is below it, and
  // takes 16; a request equal to a level's scale takes that level. 100 is above all three and
  // falls to the last. NaN compares false with any scale, so it ends at the last level too, while
  // 0 and -5 already find the first.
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
    // -1 is the scale of none of the levels, so a SelectLevel that left the out value unwritten
    // would show in the comparison below.
    float level_scale = -1;
    EXPECT_EQ(engine.SelectLevel(c.scale, &level_scale), engine.Levels()[c.level]->engine.Get()) << c.scale;
    EXPECT_EQ(level_scale, engine.Levels()[c.level]->scale) << c.scale;
    EXPECT_EQ(engine.SelectLevel(c.scale, false), engine.Levels()[c.level]->engine.Get()) << c.scale;
    const std::string style = map.Folder() + "style" + std::to_string(c.level) + ".mpl";
    EXPECT_STREQ(engine.GetLevelStyleFile(c.scale, false), style.c_str());
    // Lines of three fields: the second style-set file is the first.
    EXPECT_STREQ(engine.GetStyleFile(c.scale, 0), style.c_str());
    EXPECT_STREQ(engine.GetStyleFile(c.scale, 1), style.c_str());
    // A line offers at most two style files, so an index past the second gives null instead of
    // falling back to the first as index 1 does.
    EXPECT_EQ(engine.GetStyleFile(c.scale, 2), nullptr);
  }
  EXPECT_EQ(engine.Levels()[1]->scale, 16.0f);
}

TEST(LevelEngine, ReadsLevelListLinesAsTheyStand) {
  LevelMap map(TwoStreets(), {4});
  // Open's result and the level count are separate answers. A blank first line ends the list, so
  // Open succeeds with no level and HasMaps stays false. The .iso line also ends the list without
  // failing it: the level before it is kept and the valid line after it is not read. A missing map
  // or style fails the whole Open, and the levels of earlier lines are dropped with it.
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
    // A new engine for each case, so that a level count of 0 comes from this list and not from the
    // Close that a second Open would run.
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
  // With three fields on the line there is no second style name, and the alternative takes the
  // first one. A night request on such a level therefore still names a file that exists.
  EXPECT_EQ(level.altStyleFile, level.styleFile);
  EXPECT_EQ(level.scale, 12.0f);
  // The map file exists beside the list and is still refused: this engine is given the list, which
  // names the maps, and not a map itself.
  EXPECT_FALSE(engine.Open(map.Folder() + "streets.dat"));
  EXPECT_FALSE(engine.Open(map.Folder() + "nolist"));
}

// A failed open names the file at fault, not the level list that led to it.
TEST(LevelEngine, AFailedOpenNamesTheFileAtFault) {
  LevelMap map(TwoStreets(), {4});
  // The offset in a reason counts from the start of the list and points at the line refused, not
  // at the field. The first line of long_name.lvl has 11 + 1 + 10 + 1 + 2 characters and a line
  // feed, 26 in all, so its second line begins at offset 26. The style name there has 64 + 4 = 68
  // characters, above the limit of 63.
  struct Case {
    const char* name;
    std::string text;
    std::string file;  // relative to the map folder
    const char* reason;
  } cases[] = {
      {"missing_style.lvl", "streets.dat nostyle.mpl 12\n", "nostyle.mpl", "cannot open: no such file"},
      {"long_name.lvl", "streets.dat style0.mpl 12\nstreets.dat " + std::string(64, 's') + ".mpl 12\n",
       "long_name.lvl", "line refused: no map field or a name above 63 characters at offset 26"},
      {"empty.lvl", "", "empty.lvl", "names no level at offset 0"},
      {"missing.lvl", "", "missing.lvl", "cannot open: no such file"},
  };
  for (const Case& c : cases) {
    LevelEngine engine(256);
    // The missing list must not be written, so only its path is formed; the other cases get a file
    // with their text, which for empty.lvl has no bytes at all.
    const std::string path =
        c.name == std::string("missing.lvl") ? map.Folder() + c.name : map.WriteList(c.name, c.text);
    // The result is not compared here, since a list may open and still yield no level, as the
    // blank first line does in the test before. What the cases share is checked instead: no maps,
    // and an error that names a file.
    engine.Open(path);
    EXPECT_FALSE(engine.HasMaps()) << c.name;
    EXPECT_EQ(engine.LastOpenError().Describe(), map.Folder() + c.file + ": " + c.reason) << c.name;
  }
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.WriteList("good.lvl", "streets.dat style0.mpl 12\n")));
  EXPECT_FALSE(engine.LastOpenError().IsSet());
}

TEST(LevelEngine, TheDataSideOpensTheMapsAloneAndAnswersAsTheDisplaysEngine) {
  // The tools that only read maps take the data side: a style set that cannot be opened does not keep the maps
  // from them, and every answer from the maps is the display's engine's.
  LevelMap map(TwoStreets(), {4, 16});
  const std::string no_style = map.WriteList("no_style.lvl", "streets.dat style0.mpl 4\nstreets.dat nostyle.mpl 16\n");
  LevelMapEngine data(256);
  ASSERT_TRUE(data.Open(no_style));
  EXPECT_EQ(data.Levels().size(), 2u);
  // Scale 10 selects the level of scale 16, whose style file does not exist. The data side still
  // answers with its full path, because it keeps the name from the list without opening the file.
  EXPECT_STREQ(data.GetLevelStyleFile(10, false), (map.Folder() + "nostyle.mpl").c_str());
  LevelEngine display(256);
  EXPECT_FALSE(display.Open(no_style));
  EXPECT_EQ(display.LastOpenError().file, map.Folder() + "nostyle.mpl");
  // A failed open leaves no style behind: the levels of the next list have their own.
  ASSERT_TRUE(display.Open(map.ListPath()));
  ASSERT_EQ(display.Levels().size(), 2u);
  // Index 1 is the level whose style could not be opened in the list before. The second Open has
  // to load it afresh from its own line, or this level would be left without a style.
  EXPECT_TRUE(display.Style(1).style->IsLoaded());

  EXPECT_EQ(data.GetBounds(), display.GetBounds());
  const int32_t key = static_cast<int32_t>(map.Map().Id(1));
  ASSERT_TRUE(data.GetObjectByKey(key));
  EXPECT_EQ(data.GetObjectByKey(key)->Object()->Shape(), display.GetObjectByKey(key)->Object()->Shape());
  EXPECT_EQ(data.SelectLevel(10, nullptr), data.Levels()[1]->engine.Get());
  // It draws nothing and picks nothing; a wanted variant is recorded, nothing is loaded.
  const DegreeRect bounds = data.GetBounds();
  EXPECT_FALSE(data.PickObject(bounds.x1, bounds.y1, bounds.x2, bounds.y2, 10));
  EXPECT_TRUE(display.PickObject(bounds.x1, bounds.y1, bounds.x2, bounds.y2, 10));
  EXPECT_FALSE(data.SetStyleVariant(10, true));
  EXPECT_EQ(data.WantedVariant(), 1);
}

TEST(LevelEngine, OpeningTheOpenPathAgainReloadsNothing) {
  LevelMap map(TwoStreets(), {4, 16});
  LevelEngine engine(256);
  EngineSignalCounter counter;
  engine.opened.Connect(&counter, &EngineSignalCounter::OnOpened);
  engine.closed.Connect(&counter, &EngineSignalCounter::OnClosed);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  // Kept as an identity check: if the second Open rebuilt the levels, the first level would get
  // another engine object. Scale 0 is below any level's scale, so it selects the first one.
  const MapRetrievalEngine* first = engine.SelectLevel(0, nullptr);
  // The same path in the handheld's UTF-16 form.
  ASSERT_TRUE(engine.Open(platform::Utf8ToUtf16(map.ListPath())));
  EXPECT_EQ(engine.SelectLevel(0, nullptr), first);
  EXPECT_EQ(counter.opened, 1);
  EXPECT_EQ(counter.closed, 1);  // the Close at the start of the first Open
  const std::string other = map.WriteList("other.lvl", "streets.dat style0.mpl 12\n");
  ASSERT_TRUE(engine.Open(other));
  // Another path does go through Close and a full load: one more closed and one more opened signal
  // than after the repeated Open, which raised neither.
  EXPECT_EQ(counter.closed, 2);
  EXPECT_EQ(counter.opened, 2);
  EXPECT_EQ(engine.Levels().size(), 1u);
  // Three Opens have run, one of them the early return for the path already open. The write lock
  // must have been given back on each of these ways out, or the count would not be 0.
  EXPECT_EQ(engine.Lock().WriterCount(), 0);
}

TEST(LevelEngine, AnswersFromTheFirstLevel) {
  LevelMap map(TwoStreets(), {4, 16});
  LevelEngine engine(256);
  // Before Open there is no level for the scale to select, so the call reports failure and does
  // not reach for a style.
  EXPECT_FALSE(engine.SetStyleVariant(10, true));
  ASSERT_TRUE(engine.Open(map.ListPath()));
  EXPECT_EQ(engine.GetBounds(), map.Map().Engine().GetBounds());
  const MapObjectHandlePtr object = engine.GetObjectByKey(static_cast<int32_t>(map.Map().Id(1)));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->Object()->Shape(), map.Map().Objects()[1].points);
  QueryOptions options;
  options.type_low = 1000;
  options.type_end = 1100;
  engine.SetQueryOptions(options);
  EXPECT_EQ(engine.GetQueryOptions(), options);
  // The options are passed on to the first level alone, the one that answers queries by key and
  // area. The second level keeps its defaults, so code that queries another level directly must
  // set them there itself.
  EXPECT_EQ(engine.Levels()[0]->engine->GetQueryOptions(), options);
  EXPECT_EQ(engine.Levels()[1]->engine->GetQueryOptions(), QueryOptions());
}

TEST(LevelEngine, AllLevelsShareThePoolOfTheBudget) {
  LevelMap map(TwoStreets(), {4, 16, 64});
  const LevelEnginePtr engine = CreateLevelEngine(512);
  ASSERT_TRUE(engine);
  ASSERT_TRUE(engine->Open(map.ListPath()));
  const FilePoolPtr pool = engine->GetFilePool();
  // The budget is one total for the whole list: three levels together use 512 KB and not 512 KB
  // each, since each level's engine holds the same pool.
  EXPECT_EQ(pool->CacheKB(), 512u);
  for (const LevelRecordPtr& level : engine->Levels()) EXPECT_EQ(level->engine->GetFilePool().Get(), pool.Get());
}

TEST(LevelEngine, ObjectsByKeyGoThroughTheKeyTableOrAreTheirIds) {
  LevelMap map(TwoStreets(), {4, 16});
  const int32_t key = static_cast<int32_t>(map.Map().Id(1));
  // The order matters, because the second pass changes the index file of the shared map on disk
  // and nothing restores it. With the key table the key is looked up there; without it the key is
  // taken as the object's id. Both ways must lead to the same object.
  for (const bool key_table : {true, false}) {
    if (!key_table) {
      // The same map without its index tables written: it has no key table.
      RidFile index(FilePool::Create(16));
      // The index file is opened in a block of its own, so it is destroyed before the engine below
      // opens the same map. After the state is set to 0 the engine finds no key table and IsOpen
      // answers false, though its maps are there.
      ASSERT_TRUE(index.Open(map.Map().Engine().BasePath() + ".rid", false));
      ASSERT_TRUE(index.SetIndexState(0));
    }
    LevelEngine engine(256);
    ASSERT_TRUE(engine.Open(map.ListPath()));
    ASSERT_EQ(engine.IsOpen(), key_table);
    const MapObjectHandlePtr object = engine.GetObjectByKey(key);
    ASSERT_TRUE(object) << key_table;
    EXPECT_EQ(object->Object()->Shape(), map.Map().Objects()[1].points);
    // The ends read without making the object are the object's first and last point.
    for (size_t i = 0; i < map.Map().Objects().size(); ++i) {
      const int32_t each = static_cast<int32_t>(map.Map().Id(i));
      const MapObjectHandlePtr made = engine.GetObjectByKey(each);
      ASSERT_TRUE(made) << i;
      ObjectEnds ends;
      ASSERT_TRUE(engine.GetObjectEndsByKey(each, ends)) << i;
      ObjectEnds expected;
      // The last point is at count - 1, so this needs an object with at least one point; the
      // segments of the town have two. The expected ends come from the object as made, and the
      // quick read has to match them exactly, without a tolerance.
      expected.count = made->PointCount();
      made->PointDegrees(0, expected.first_x, expected.first_y);
      made->PointDegrees(expected.count - 1, expected.last_x, expected.last_y);
      EXPECT_EQ(ends.count, expected.count) << i;
      EXPECT_EQ(std::tie(ends.first_x, ends.first_y, ends.last_x, ends.last_y),
                std::tie(expected.first_x, expected.first_y, expected.last_x, expected.last_y))
          << i;
    }
    // Neither way may turn a key that belongs to no object into a result: zero, a negative key and
    // the largest int32_t are tried with the key table and again without it, where the key itself
    // would be the id.
    for (const int32_t none : {0, -1, 0x7FFFFFFF}) {
      EXPECT_FALSE(engine.GetObjectByKey(none)) << none;
      ObjectEnds ends;
      EXPECT_FALSE(engine.GetObjectEndsByKey(none, ends)) << none;
    }
  }
}

TEST(LevelEngine, CountryNamesComeInTheAskedLanguageElseAsTheCountrysOwnName) {
  platform::testing::TempFolder folder("level_engine_countries");
  std::vector<compiled_town::TownObject> town;
  std::string level_path;
  ASSERT_TRUE(compiled_town::Build(folder.Path(), 4, town, level_path));
  // The display's engine refuses a list whose style file cannot be opened, so a style has to be on
  // disk before Open although this test draws nothing.
  ASSERT_TRUE(render_fixture::SaveSampleStyle(folder.Path() + "/style.mpl", 0xFFFFFF));
  const std::string list = folder.Path() + "/town.lvl";
  // The stream is a temporary: it is destroyed at the end of the statement, which flushes and
  // closes the file before Open reads it.
  std::ofstream(list) << "level0 style.mpl 10\n";
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(list));
  // Country 5 has names in languages 1 and 3. Language 6 is not among its names, so it gets the
  // country's own name, the same text as language 2. Countries 7 and 0 have no record at all,
  // which is a null result and not a record with an empty name.
  struct Case {
    uint16_t country;
    uint16_t language;
    const char16_t* name;  // null: no record
  } cases[] = {{5, 1, u"Germany"},     {5, 3, u"Allemagne"}, {5, 2, u"Deutschland"}, {5, 6, u"Deutschland"},
               {6, 2, u"Frankreich"}, {6, 1, u"France"},    {7, 1, nullptr},         {0, 1, nullptr}};
  for (const Case& c : cases) {
    const CountryRecordPtr record = engine.GetCountryRecord(c.country, c.language);
    ASSERT_EQ(static_cast<bool>(record), c.name != nullptr) << c.country << " " << c.language;
    if (c.name == nullptr) continue;
    EXPECT_EQ(record->WideName(), c.name);
    EXPECT_EQ(record->CountryCode(), c.country);
  }
  std::vector<std::u16string> names;
  for (const CountryRecordPtr& record : engine.ListCountries(1)) names.push_back(record->WideName());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Germany", u"France"}));
}

TEST(LevelEngine, QueriesObjectsOfTheFirstLevelThroughItsSecondInterface) {
  LevelMap map(TwoStreets(), {4, 16});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  ObjectQuerySource& second = engine;
  // The box reaches 100 units beyond the two streets on each side: they span 500 units east and
  // 300 north, the box goes from -100 to 600 and from -100 to 400.
  const float x1 = static_cast<float>(kOrigin.x - 100) / 100000.0f;
  const float x2 = static_cast<float>(kOrigin.x + 600) / 100000.0f;
  const float y1 = static_cast<float>(kOrigin.y - 100) / 100000.0f;
  const float y2 = static_cast<float>(kOrigin.y + 400) / 100000.0f;
  // Gathers the type codes of a query and sorts them, so the tests do not depend on the order in
  // which objects are found. The loop also takes a null iterator as an empty result. A pair of -1
  // leaves the types unlimited.
  const auto types = [&](const DegreeRect& rect, int32_t low, int32_t high) {
    std::vector<uint32_t> found;
    for (ResultSetIteratorPtr it = second.QueryObjects(rect, low, high); it && it->IsValid(); it->Step()) {
      found.push_back(it->TypeCode());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<uint32_t> both{render_fixture::kRoad, render_fixture::kStreet};
  EXPECT_EQ(types({x1, y1, x2, y2}, -1, -1), both);
  EXPECT_EQ(types({x1, y2, x2, y1}, -1, -1), both) << "corners in either vertical order";
  // Types from the first up to, not including, the last.
  EXPECT_EQ(types({x1, y1, x2, y2}, render_fixture::kStreet, render_fixture::kStreet + 1),
            std::vector<uint32_t>{render_fixture::kStreet});
  EXPECT_EQ(types({x1, y1, x2, y2}, render_fixture::kRoad, render_fixture::kStreet),
            std::vector<uint32_t>{render_fixture::kRoad});
}

TEST(LevelEngine, AStyleVariantThatCannotBeLoadedIsStillWanted) {
  LevelMap map(TwoStreets(), {4});
  LevelEngine engine(256);
  // The fourth field names the alternative style, which is not on disk yet. Open succeeds all the
  // same: only the first style has to load, the alternative is tried when it is asked for.
  ASSERT_TRUE(engine.Open(map.WriteList("night.lvl", "streets.dat style0.mpl 12 night.mpl\n")));
  EXPECT_FALSE(engine.SetStyleVariant(12, true));
  EXPECT_EQ(engine.WantedVariant(), 1);
  // The failed change leaves three different states: night is still wanted, the active variant is
  // still 0, and the style object holds nothing, not even the day style. Drawing has to cope with
  // that until a later call loads a style.
  EXPECT_EQ(engine.Style(0).activeVariant, 0);
  EXPECT_FALSE(engine.Style(0).style->IsLoaded());
  {
    // Nothing is drawn without a style, but the picture the view held before does not stay in it.
    render_fixture::Canvas canvas(100, 100, kOrigin, 12);
    // A colour that is neither white nor black goes in first, so the white pixel read back below
    // can only come from Draw clearing the picture, even though Draw itself returns false.
    canvas.Clear(RGB(1, 2, 3));
    auto context = canvas.Context();
    EXPECT_FALSE(engine.Draw(*context, 12, nullptr));
    EXPECT_EQ(context->renderer, nullptr);
    EXPECT_EQ(canvas.Pixel(POINT{50, 50}), 0xFFFFFFu);
  }
  ASSERT_TRUE(render_fixture::SaveSampleStyle(map.Folder() + "night.mpl", 0x202020));
  // The same request as before, made again after the file has appeared. It has to try the file
  // anew and not stop because variant 1 is already the wanted one.
  EXPECT_TRUE(engine.SetStyleVariant(12, true));
  EXPECT_EQ(engine.Style(0).activeVariant, 1);
  EXPECT_EQ(engine.Style(0).style->backgroundColor, 0x202020u);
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
  // Indexes 0 and 1 are the streets, 2 is the cross on layer 3 and 3 the faint line on layer 9.
  // The single level has scale 1000, so the picks at scale 10 and at scale 1 search the same map
  // and differ only in which types are visible.
  LevelMap map(objects, {1000});
  LevelEngine engine(256);
  ASSERT_TRUE(engine.Open(map.ListPath()));
  const auto degrees = [](int32_t units) { return static_cast<float>(units) / 100000.0f; };
  // A box of 10 by 10 units around the point 100 units east of kOrigin. The main street, the cross
  // and the faint line all pass through that point, so the layer has to decide between them.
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
  // This box begins 2000 units east of kOrigin while the streets end at 500, so nothing is under
  // it and the pick is null.
  EXPECT_FALSE(engine.PickObject(degrees(kOrigin.x + 2000), y1, degrees(kOrigin.x + 2100), y2, 10));
}

}  // namespace
