// Tests of the map compiler over an in-memory source: selections and their bounds, the country filter, the country
// table, cancel and a failed finalisation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/clip_region.h"
#include "desktop/compiler/batch_rect_index.h"
#include "desktop/compiler/map_compiler.h"
#include "desktop/compiler/memory_source.h"
#include "foundation/progress_consumer.h"
#include "foundation/fsr_reader.h"
#include "platform/testing/temp_folder.h"

namespace {

// The town lies at 13 to 14 degrees east, 52 to 53 degrees north; grid lines every 0.01 degree.
constexpr int32_t kOrigin = 1300000;
// Coordinates are map units of 1/100000 degree: 5200000 is 52 degrees, and the step of 1000 below
// is 0.01 degree.
constexpr int32_t kNorth = 5200000;
constexpr int32_t kStep = 1000;

MemorySource::Object Road(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t country) {
  MemorySource::Object road;
  road.letter = 'p';
  road.points = {{x1, y1}, {x2, y2}};
  road.code = 3;
  road.country = country;
  road.names = {{"Road", 1}};
  return road;
}

// `columns` x `rows` grid cells: one east-going and one north-going road from every grid point. Roads west of the
// middle column lie in country 5, the others in country 6.
void AddGrid(MemorySource& source, int columns, int rows) {
  // Adds 2 * columns * rows objects. The country test uses integer division, so a single column
  // gives 1 / 2 = 0 and every road lies in country 6, while four columns put columns 0 and 1 in
  // country 5.
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const int32_t x = kOrigin + i * kStep;
      const int32_t y = kNorth + j * kStep;
      const uint16_t country = i < columns / 2 ? 5 : 6;
      // A fatal assertion here leaves only this helper; the calling test runs on with a partly
      // filled grid, but is still reported as failed.
      ASSERT_NE(source.AddObject(Road(x, y, x + kStep, y, country)), MemorySource::kNoPosition);
      ASSERT_NE(source.AddObject(Road(x, y, x, y + kStep, country)), MemorySource::kNoPosition);
    }
  }
}

// Each entry gives the code, the home language, the home name and the names in other languages. In
// the compiled table the home name carries 100 plus its language, so these three home names appear
// under 101, 102 and 103.
void AddCountries(MemorySource& source) {
  source.AddCountry({0, 1, "Europa", {{1, "Europe"}}});
  source.AddCountry({5, 2, "Deutschland", {{1, "Germany"}, {3, "Allemagne"}}});
  source.AddCountry({6, 3, "France", {{1, "France"}, {2, "Frankreich"}}});
}

// The numbers of a level's object list, in file order.
std::vector<uint32_t> ReadObjectList(const std::string& path) {
  // A list that cannot be opened reads as empty, and reading ends at the first token that is not a
  // number, so both show up as a mismatch with the expected ids.
  std::ifstream in(path);
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; in >> id;) ids.push_back(id);
  return ids;
}

struct ReadRecord {
  uint16_t country;
  uint16_t language;
  std::string name;
  friend bool operator==(const ReadRecord&, const ReadRecord&) = default;
};

// gtest finds this operator by argument lookup and uses it to print the records when two lists
// differ.
std::ostream& operator<<(std::ostream& out, const ReadRecord& r) {
  return out << "{" << r.country << ", " << r.language << ", " << r.name << "}";
}

class MapCompilerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test writes to an empty
  // folder path. Tests that replace m_source lose the countries added here and must add their own.
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    AddCountries(m_source);
  }

  std::string Level() const { return m_folder.Path() + "/level0"; }
  std::string CountriesFile() const { return m_folder.Path() + "/Countries.fsr"; }

  // Compiles the selection made on `compiler` into `level` (default Level()) with a writer over the selection's
  // bounds; the writer's files go to `writer_level` when given.
  bool Compile(MapCompiler& compiler, bool write_countries, uint16_t filter,
               IExtendedProgressConsumer* progress = nullptr, std::string level = std::string(),
               std::string writer_level = std::string()) {
    // The writer level falls back to the resolved level, so this default has to be filled in
    // first.
    if (level.empty()) level = Level();
    if (writer_level.empty()) writer_level = level;
    // The writer lives only as long as this call. Every run needs its own writer, and after
    // returning the tests ask the compiler only for results that do not involve it.
    BatchRectIndex writer;
    // The selection must be made before this helper is called, because the writer is initialised
    // with the bounds that the selection worked out.
    const DegreeRect bounds = compiler.GetBounds();
    writer.Init(&m_source, writer_level, bounds.x1, bounds.y1, bounds.x2, bounds.y2, 1);
    compiler.SetIndexWriter(&writer);
    compiler.SetProgress(progress);
    return compiler.Compile(level, write_countries, filter);
  }

  std::vector<ReadRecord> ReadCountries() const {
    FsrFile table;
    // A missing table gives an empty list rather than a failure here, so callers that expect
    // records fail on the comparison.
    if (!table.Open(CountriesFile().c_str())) return {};
    EXPECT_EQ(table.RecordSize(), 68u);
    EXPECT_EQ(table.PageSize(), 8192u);
    EXPECT_EQ(table.Header().description, "File created by LoxbridgeZed");
    EXPECT_EQ(table.Header().key_field_count, 1u);
    EXPECT_EQ(table.Header().collation, 3u);
    std::vector<ReadRecord> records;
    for (uint32_t i = 0; i < table.RecordCount(); ++i) {
      const FsrCursor cursor = table.At(static_cast<int32_t>(i));
      // An invalid cursor ends the loop early; the list is then shorter than the record count, and
      // the caller's comparison fails instead of the copy reading from a bad position.
      if (!cursor.IsValid()) break;
      countries_table::CountryRecord record;
      std::memcpy(&record, cursor.Record(), sizeof(record));
      // strnlen looks at no more than 64 bytes, so a name without a terminating zero within them
      // still ends there.
      records.push_back({record.country, record.language, std::string(record.name, strnlen(record.name, 64))});
    }
    return records;
  }

  platform::testing::TempFolder m_folder{"map_compiler"};
  MemorySource m_source;
};

TEST_F(MapCompilerTest, RectangleAroundTheWholeMapTakesEveryObjectUnmeasured) {
  AddGrid(m_source, 4, 4);
  MapCompiler compiler;
  // The grid reaches only from 13 to 13.04 degrees east and 52 to 52.04 north, so this rectangle
  // contains all of it. The bounds then stay exactly as given and the object count stays 0,
  // because nothing had to be measured.
  const DegreeRect rect{12.5f, 51.5f, 14.5f, 53.5f};
  ASSERT_TRUE(compiler.SelectRect(&m_source, &rect));
  EXPECT_EQ(compiler.GetBounds(), rect);
  EXPECT_EQ(compiler.ObjectCount(), 0u);
  RecordingProgress progress;
  EXPECT_TRUE(Compile(compiler, false, 0, &progress));
  // The progress total comes from the selection's count, not from the walk: it is 0 here although
  // 4 * 4 * 2 = 32 objects are compiled.
  EXPECT_EQ(progress.micro_count, 0);
  EXPECT_EQ(compiler.CompiledCount(), m_source.ObjectCount());
  EXPECT_FALSE(compiler.FinalizeFailed());
  EXPECT_TRUE(std::filesystem::exists(Level() + ".rid"));
}

TEST_F(MapCompilerTest, NoRectangleSelectsTheMapBounds) {
  AddGrid(m_source, 2, 2);
  MapCompiler compiler;
  // A null rectangle is a valid request for the whole map; both the query rectangle and the bounds
  // then equal what the source reports.
  ASSERT_TRUE(compiler.SelectRect(&m_source, nullptr));
  DegreeRect map;
  ASSERT_TRUE(m_source.GetBounds(map));
  EXPECT_EQ(compiler.GetBounds(), map);
  EXPECT_EQ(compiler.QueryRect(), map);
  EXPECT_EQ(compiler.ObjectCount(), 0u);
  EXPECT_TRUE(Compile(compiler, false, 0));
  EXPECT_EQ(compiler.CompiledCount(), m_source.ObjectCount());
}

TEST_F(MapCompilerTest, RectangleCuttingRoadsGrowsToTheirFullBounds) {
  AddGrid(m_source, 6, 6);
  // Half-way between grid lines: every road crossing the edge reaches one grid line beyond it.
  const int32_t x1 = kOrigin + 2 * kStep + kStep / 2, y1 = kNorth + 2 * kStep + kStep / 2;
  const int32_t x2 = kOrigin + 3 * kStep + kStep / 2, y2 = kNorth + 3 * kStep + kStep / 2;
  const DegreeRect rect = DegreeRect::FromMapUnits({x1, y1, x2, y2});
  MapCompiler compiler;
  ASSERT_TRUE(compiler.SelectRect(&m_source, &rect));
  // The query rectangle stays as asked for while the bounds grow. The two must be kept apart:
  // querying with the grown bounds would pull in further roads that touch them.
  EXPECT_EQ(compiler.QueryRect(), rect);
  // The roads touching the rectangle: the east-going roads of rows 3 (columns 2 and 3) and the north-going
  // roads of columns 3 (rows 2 and 3); together they reach from grid line 2 to grid line 4.
  EXPECT_EQ(compiler.ObjectCount(), 4u);
  EXPECT_EQ(compiler.GetBounds(), DegreeRect::FromMapUnits({kOrigin + 2 * kStep, kNorth + 2 * kStep,
                                                             kOrigin + 4 * kStep, kNorth + 4 * kStep}));
  RecordingProgress progress;
  EXPECT_TRUE(Compile(compiler, false, 0, &progress));
  // Cutting the map forces the selection to measure its objects, so this time the progress total
  // is known beforehand and the position ends exactly on it.
  EXPECT_EQ(progress.micro_count, 4);
  EXPECT_EQ(progress.micro_position, 4);
  EXPECT_EQ(compiler.CompiledCount(), 4u);
}

TEST_F(MapCompilerTest, CountryFilterKeepsOneCountryAndTheExceptionCode) {
  AddGrid(m_source, 4, 2);  // 8 roads in country 5, 8 in country 6
  // This road belongs to country 6 but carries the code 1990, which passes every filter; the next
  // one has country 0 and passes only when there is no filter.
  MemorySource::Object kept = Road(kOrigin, kNorth, kOrigin + 10, kNorth + 10, 6);
  kept.code = 1990;
  m_source.AddObject(kept);
  MemorySource::Object unknown = Road(kOrigin, kNorth, kOrigin + 10, kNorth + 10, 0);
  m_source.AddObject(unknown);
  struct Case {
    uint16_t filter;
    uint32_t compiled;
  };
  // Filter 0 takes all 16 grid roads and both extras, 18. Filter 5 takes its 8 roads and the
  // exception, 9. Filter 6 also gives 9, since the exception is itself in country 6 and counts
  // once. Filter 9 matches no country and leaves the exception alone.
  for (const Case& c : {Case{0, 18}, Case{5, 9}, Case{6, 9}, Case{9, 1}}) {
    SCOPED_TRACE(c.filter);
    std::vector<uint32_t> expected;
    // The expected ids are worked out from the model itself, in position order, so the comparison
    // below checks the order of the list as well as its content.
    for (uint32_t id : m_source.PositionNumbers()) {
      const MemorySource::Object& object = *m_source.ModelObject(id);
      if (c.filter == 0 || object.country == c.filter || object.code == 1990) expected.push_back(id);
    }
    ASSERT_EQ(expected.size(), c.compiled);
    // All cases write to the same level, so the object list of one turn has to replace that of the
    // turn before.
    MapCompiler compiler;
    ASSERT_TRUE(compiler.SelectRect(&m_source, nullptr));
    EXPECT_TRUE(Compile(compiler, false, c.filter));
    EXPECT_EQ(compiler.CompiledCount(), c.compiled);
    // The object list names exactly the objects compiled, by their source keys.
    EXPECT_EQ(ReadObjectList(Level() + ".txt"), expected);
  }
}

TEST_F(MapCompilerTest, CountryTableHoldsTheCountriesSeenAndCountryZeroWhenSeveral) {
  struct Case {
    int columns;  // 1: every road in country 6; 4: countries 5 and 6
    std::vector<ReadRecord> expected;
  };
  // The home name comes first, under 100 + 2 = 102, followed by the other languages in the order
  // in which AddCountries lists them.
  const std::vector<ReadRecord> country5 = {{5, 102, "Deutschland"}, {5, 1, "Germany"}, {5, 3, "Allemagne"}};
  const std::vector<ReadRecord> country6 = {{6, 103, "France"}, {6, 1, "France"}, {6, 2, "Frankreich"}};
  std::vector<ReadRecord> both = {{0, 101, "Europa"}, {0, 1, "Europe"}};
  both.insert(both.end(), country5.begin(), country5.end());
  both.insert(both.end(), country6.begin(), country6.end());
  // One column meets country 6 only and gives its 3 records. Four columns meet both countries,
  // which adds the 2 records of country 0: 2 + 3 + 3 = 8. No road has country 0 itself.
  for (const Case& c : {Case{1, country6}, Case{4, both}}) {
    SCOPED_TRACE(c.columns);
    MemorySource source;
    AddCountries(source);
    AddGrid(source, c.columns, 2);
    m_source = std::move(source);
    MapCompiler compiler;
    ASSERT_TRUE(compiler.SelectRect(&m_source, nullptr));
    EXPECT_TRUE(Compile(compiler, true, 0));
    EXPECT_FALSE(compiler.FinalizeFailed());
    // Sorted by country code; one country's records keep their collection order.
    EXPECT_EQ(ReadCountries(), c.expected);
  }
}

TEST_F(MapCompilerTest, CountryRecordsTakeAnyCodeAByteOfLanguageAndAtMost63Characters) {
  MemorySource source;
  // A code beyond the usual 0 to 50 and a home language whose 100 + L does not fit a byte.
  source.AddCountry({300, 200, "Faraway", {{1, std::string(70, 'x')}}});
  source.AddObject(Road(kOrigin, kNorth, kOrigin + kStep, kNorth, 300));
  m_source = std::move(source);
  MapCompiler compiler;
  ASSERT_TRUE(compiler.SelectRect(&m_source, nullptr));
  EXPECT_TRUE(Compile(compiler, true, 0));
  // 100 + 200 = 300 does not fit a byte and is stored as 300 - 256 = 44. The country code 300 is
  // kept whole, and the name of 70 characters is cut to 63.
  EXPECT_EQ(ReadCountries(),
            (std::vector<ReadRecord>{{300, (100 + 200) & 0xFF, "Faraway"}, {300, 1, std::string(63, 'x')}}));
}

TEST_F(MapCompilerTest, NoCountryTableWithoutIndexDataOrWithoutCountries) {
  // Both turns ask for the table and compile successfully, yet must collect nothing: one because
  // the only road has country 0, the other because a source without index data answers no country,
  // although its roads have one.
  for (bool index_data : {false, true}) {
    SCOPED_TRACE(index_data);
    MemorySource source;
    if (index_data) {
      source.AddObject(Road(kOrigin, kNorth, kOrigin + kStep, kNorth, 0));  // country 0 is never collected
    } else {
      AddCountries(source);
      AddGrid(source, 2, 2);
      source.SetHasIndexData(false);
    }
    m_source = std::move(source);
    MapCompiler compiler;
    ASSERT_TRUE(compiler.SelectRect(&m_source, nullptr));
    EXPECT_TRUE(Compile(compiler, true, 0));
    EXPECT_TRUE(compiler.Countries().empty());
    EXPECT_FALSE(std::filesystem::exists(CountriesFile()));
  }
}

TEST(MapCompilerPathTest, CountriesTableGoesIntoTheLevelsFolder) {
  struct Case {
    const char* level;
    const char* table;
  };
  const Case cases[] = {
      {"/data/maps/level0", "/data/maps\\Countries.fsr"},
      {"C:\\data\\maps\\level0", "C:\\data\\maps\\Countries.fsr"},
      {"/data\\maps/level0", "/data\\maps\\Countries.fsr"},
      {"/data/maps\\level0", "/data/maps\\Countries.fsr"},
      {"/data/maps/", "/data/maps\\Countries.fsr"},
      {"level0", "level0\\Countries.fsr"},
      {"", "\\Countries.fsr"},
  };
  // The path is cut at the last slash or backslash, whichever comes later, and the table name is
  // joined with a backslash. Without a separator nothing is cut, so "level0" itself becomes the
  // folder part.
  for (const Case& c : cases) EXPECT_EQ(MapCompiler::CountriesPath(c.level), c.table) << c.level;
}

TEST_F(MapCompilerTest, CountriesTableIsWrittenBesideALevelNamedWithBackslash) {
  AddGrid(m_source, 1, 1);  // country 6 only
  MapCompiler compiler;
  ASSERT_TRUE(compiler.SelectRect(&m_source, nullptr));
  // Only the compiler gets the level with the backslash; the writer keeps the plain one.
  // ReadCountries opens the table through a forward slash, so both spellings must reach the same
  // file. The 3 records are those of country 6.
  EXPECT_TRUE(Compile(compiler, true, 0, nullptr, m_folder.Path() + "\\level0", Level()));
  EXPECT_EQ(ReadCountries().size(), 3u);
}

TEST_F(MapCompilerTest, CancelAfter3000ObjectsStopsBeforeFinalising) {
  for (int i = 0; i < 3500; ++i) {
    MemorySource::Object place;
    place.letter = 't';
    place.points = {{kOrigin + i, kNorth + i}};
    place.country = 5;
    m_source.AddObject(place);
  }
  MapCompiler compiler;
  ASSERT_TRUE(compiler.SelectRect(&m_source, nullptr));
  RecordingProgress progress;
  // The third poll answers with a cancel, and 3000 objects are done by then, which fits one poll
  // per 1000 objects. The 500 places left over prove that the walk stopped early rather than ran
  // out.
  progress.cancel_after_polls = 3;
  EXPECT_FALSE(Compile(compiler, true, 0, &progress));
  EXPECT_EQ(progress.polls, 3);
  EXPECT_EQ(progress.micro_position, 3000);
  EXPECT_EQ(compiler.CompiledCount(), 3000u);
  EXPECT_FALSE(std::filesystem::exists(Level() + ".rid"));
  EXPECT_FALSE(std::filesystem::exists(Level() + ".txt"));
  EXPECT_FALSE(std::filesystem::exists(CountriesFile()));
  // The folder must be completely empty, which also rules out temporary files left behind by the
  // cancelled writer.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()), {}), 0);
}

TEST_F(MapCompilerTest, FailedFinalisationIsReportedButIsNoCancel) {
  AddGrid(m_source, 2, 2);
  MapCompiler compiler;
  ASSERT_TRUE(compiler.SelectRect(&m_source, nullptr));
  // The folder "missing" does not exist, so the output cannot be created. Compile still returns
  // true, since false stands for a cancel; a caller has to ask FinalizeFailed as well.
  EXPECT_TRUE(Compile(compiler, false, 0, nullptr, m_folder.Path() + "/missing/level0"));
  EXPECT_TRUE(compiler.FinalizeFailed());
}

TEST_F(MapCompilerTest, AreaAndPostalCodeSelectionsCompileTheirObjects) {
  // Two streets in district 11 of town 1 (one of them with postal code 10115), one in town 2, and an area.
  m_source.AddArea({1, -1, 2, {13.0f, 52.0f, 13.1f, 52.1f}, "Town"});
  m_source.AddArea({11, 1, 3, {13.0f, 52.0f, 13.05f, 52.05f}, "District"});
  m_source.AddArea({2, -1, 2, {13.2f, 52.0f, 13.3f, 52.1f}, "Other"});
  // Both east and west edges are 13.3, so this area has no width and selecting it must fail even
  // though its id is known.
  m_source.AddArea({3, -1, 2, {13.3f, 52.0f, 13.3f, 52.1f}, "Flat"});
  // This gives the postal code a rectangle to be looked up by; "99999" has none and is refused at
  // the end of the test.
  m_source.AddPlace("10115", 0, {13.0f, 52.0f, 13.1f, 52.1f});
  MemorySource::Object a = Road(kOrigin + 100, kNorth + 100, kOrigin + 900, kNorth + 100, 5);
  a.area_id = 11;
  a.postal_code = "10115";
  MemorySource::Object b = Road(kOrigin + 100, kNorth + 200, kOrigin + 900, kNorth + 200, 5);
  b.area_id = 11;
  b.postal_code = "10117";
  // This street lies inside the rectangle of town 1 as well, so only its area id keeps it out of
  // that selection.
  MemorySource::Object c = Road(kOrigin + 300, kNorth + 300, kOrigin + 400, kNorth + 300, 5);
  c.area_id = 2;
  MemorySource::Object park = Road(kOrigin, kNorth, kOrigin + 500, kNorth + 500, 5);
  // Letter 'y' marks an area object. It has neither an area id nor a postal code here, yet both
  // selections take it.
  park.letter = 'y';
  park.points.push_back({kOrigin, kNorth + 500});
  for (const auto& object : {a, b, c, park}) ASSERT_NE(m_source.AddObject(object), MemorySource::kNoPosition);

  MapCompiler area;
  ASSERT_TRUE(area.SelectArea(&m_source, 1));
  EXPECT_EQ(area.Kind(), MapCompiler::SelectionKind::kArea);
  EXPECT_EQ(area.GetBounds(), (DegreeRect{13.0f, 52.0f, 13.1f, 52.1f}));
  // All four objects are in country 5, so a filter of 6 would leave nothing if it were applied.
  EXPECT_TRUE(Compile(area, true, 6));  // the country filter applies to rectangles only
  EXPECT_EQ(area.CompiledCount(), 3u);   // a, b and the area object
  EXPECT_EQ(area.Countries().size(), 3u);

  MapCompiler postal;
  ASSERT_TRUE(postal.SelectPostalCode(&m_source, "10115"));
  EXPECT_EQ(postal.Kind(), MapCompiler::SelectionKind::kPostalCode);
  EXPECT_TRUE(Compile(postal, false, 0));
  // Street b lies in the same rectangle but has the code 10117, and c has no code at all.
  EXPECT_EQ(postal.CompiledCount(), 2u);  // a and the area object

  // Unknown ids and flat rectangles select nothing and leave the selection as it was.
  for (int32_t id : {3, 99}) {
    EXPECT_FALSE(area.SelectArea(&m_source, id)) << id;
    EXPECT_EQ(area.GetBounds(), (DegreeRect{13.0f, 52.0f, 13.1f, 52.1f}));
  }
  EXPECT_FALSE(postal.SelectPostalCode(&m_source, "99999"));
}

TEST_F(MapCompilerTest, RegionSelectsTheObjectsItMeetsWithoutCountryFilter) {
  // Two clusters of roads a degree apart; the region is a circle around the first.
  const int32_t far = 100000;
  for (int i = 0; i < 3; ++i) {
    const int32_t x = kOrigin + i * 20;
    m_source.AddObject(Road(x, kNorth, x + 10, kNorth + 30 + i, i == 0 ? 5 : 6));
    m_source.AddObject(Road(x + far, kNorth + far, x + far + 10, kNorth + far + 10, 5));
  }
  ClipRegion region;
  region.AddCircle(13.0005f, 52.0002f, 2.0f);
  MapCompiler compiler;
  ASSERT_TRUE(compiler.SelectRegion(&m_source, region));
  EXPECT_EQ(compiler.Kind(), MapCompiler::SelectionKind::kRegion);
  // The bounds are those of the objects met, not of the circle: the last road starts at 2 * 20 =
  // 40 and ends at 50, and its north end is 30 + 2 = 32.
  const DegreeRect expected = DegreeRect::FromMapUnits({kOrigin, kNorth, kOrigin + 50, kNorth + 32});
  EXPECT_EQ(compiler.GetBounds(), expected);
  EXPECT_EQ(compiler.QueryRect(), expected);
  EXPECT_EQ(compiler.ObjectCount(), 0u);
  EXPECT_TRUE(Compile(compiler, false, 5));
  // Two of the three roads are in country 6, so a count of 3 shows that filter 5 was ignored.
  EXPECT_EQ(compiler.CompiledCount(), 3u);

  // A region that meets nothing fails and keeps the selection.
  ClipRegion empty;
  empty.AddCircle(20.0f, 40.0f, 1.0f);
  EXPECT_FALSE(compiler.SelectRegion(&m_source, empty));
  EXPECT_EQ(compiler.GetBounds(), expected);
}

}  // namespace
