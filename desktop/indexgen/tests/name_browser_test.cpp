// The name-browser builder's parts that need no map: its paged tables, the area hierarchy, the choice of
// representatives and the writing of the tables from a filled state.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/indexgen/area_groups.h"
#include "desktop/indexgen/area_tree_writer.h"
#include "desktop/indexgen/name_browser_generator.h"
#include "desktop/indexgen/tests/index_fixtures.h"
#include "foundation/fsr_reader.h"
#include "platform/kernel/debug.h"
#include "platform/testing/temp_folder.h"

namespace name_browser {
namespace {

namespace fs = std::filesystem;
using index_fixtures::ReadFileByteVector;
using index_fixtures::U32At;

// Drives the name-browser builder with areas and city candidates made up in the tests and checks
// the files it writes. The fixture provides a page pool and a folder with the subfolders maps and
// db. A test creates a NameBrowserState on them, fills it through AddArea and AppendCandidate and
// passes it to WriteIndexFiles, whose output is read back as rows, raw bytes or a built area tree.
// Create comes before filling, and filling before WriteIndexFiles. The tests of bounds, tree
// walking, representatives and the id limit call those functions directly and need no state.
class NameBrowserFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_folder = m_temp.Path();
    fs::create_directories(m_folder / "maps");
    fs::create_directories(m_folder / "db");
    m_pool = FilePool::CreateWithBytes(4u * 1024u * 1024u);
  }
  std::string Target() const { return m_folder.string(); }
  std::string Maps(const char* name) const { return (m_folder / "maps" / name).string(); }

  platform::testing::TempFolder m_temp{"name_browser"};
  fs::path m_folder;
  FilePoolPtr m_pool;
};

// Fills the by-name and by-country records of one city with the same values; the country goes into
// the second one only. The name field is copied as a whole, so both records hold the same bytes
// even when a 64-character name leaves no room for a terminator.
CityCandidate Candidate(const std::string& name, int32_t area, int32_t city, uint16_t attribute, int32_t type,
                        uint16_t country = 49) {
  CityCandidate c;
  CopyText(c.by_name.name, sizeof c.by_name.name, name);
  c.by_name.area = area;
  c.by_name.city = city;
  c.by_name.attribute = attribute;
  c.by_country.country = country;
  std::memcpy(c.by_country.name, c.by_name.name, sizeof c.by_country.name);
  c.by_country.area = area;
  c.by_country.city = city;
  c.by_country.attribute = attribute;
  c.type_code = type;
  return c;
}

// Returns no rows for an empty table, but also when the file does not open or lacks the city-name
// key. A caller that expects rows should therefore check the count before indexing, as the test
// below does with ASSERT_EQ.
std::vector<CityNameRecord> ReadCityNames(const std::string& path) {
  FsrFile table(FilePool::Create(64));
  std::vector<CityNameRecord> rows;
  if (!table.Open(path.c_str()) || !table.HasCityNameKey()) return rows;
  for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
    CityNameRecord row;
    std::memcpy(&row, cursor.Record(), sizeof row);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(NameBrowserFolder, RecordCursorsStepAcrossPagesAndGrowTheTable) {
  RecordTable table(m_pool, Target() + "\\temp_cx", sizeof(CityCandidate));
  ASSERT_TRUE(table.Create());
  EXPECT_EQ(table.PerPage(), 425u);
  // With 425 records to a page, index 424 is the last record of the first page and 425 the first
  // of the second, so a single step crosses the boundary.
  RecordCursor cursor(table, 424);
  RecordCursor start(table, 0);
  ASSERT_NE(cursor.Record(), nullptr);
  cursor.Record()[0] = 'A';
  cursor.Advance(1);
  EXPECT_EQ(cursor.Index(), 425u);
  EXPECT_EQ(cursor.Distance(start), 425);
  ASSERT_NE(cursor.Record(), nullptr) << "the page past the end is created";
  cursor.Record()[0] = 'B';
  cursor.MarkChanged();
  // A second cursor on the same index must see the change while the first one still holds the
  // page.
  RecordCursor again(table, 425);
  EXPECT_TRUE(again == cursor);
  EXPECT_EQ(again.Record()[0], 'B');
  again.Seek(424);
  EXPECT_EQ(again.Record()[0], 'A');
  // The cursors let go of their pages before the table and its file are removed.
  cursor.Release();
  again.Release();
  start.Release();
  table.Remove();
  EXPECT_FALSE(fs::exists(Target() + "/temp_cx"));
}

TEST(NameBrowserAreas, BoundsGoUpTheHierarchyAndUnknownAreasStopTheBuild) {
  std::map<int32_t, AreaRecord> areas;
  const auto area = [&](int32_t id, int32_t parent) {
    AreaRecord r;
    r.id = id;
    r.parent = parent;
    r.level = 1;
    areas[id] = r;
  };
  // Area 3 is the top, marked by parent -1, with 7 and 8 as its children. Only 7 is given a box
  // below, so 3 must take it over and 8 must stay empty.
  area(3, -1);
  area(7, 3);
  area(8, 3);
  const FloatBox box{11.0f, 49.0f, 11.5f, 49.5f};
  ASSERT_TRUE(PropagateBounds(areas, {{7, box}}));
  EXPECT_EQ(areas[7].Box(), box);
  EXPECT_EQ(areas[3].Box(), box) << "the parent covers its child";
  EXPECT_EQ(areas[8].Box(), FloatBox{}) << "a sibling without objects keeps the empty box";

  // A cycle in the base map's parent links cannot hang the walk.
  areas[3].parent = 7;
  // The links now run 7, 3, 7 and so on. The check is that the call returns, and with success; the
  // resulting boxes are not looked at.
  EXPECT_TRUE(PropagateBounds(areas, {{7, FloatBox{10.0f, 48.0f, 10.5f, 48.5f}}}));

  // Earlier recorded boxes are cleared so that the count of one below belongs to this call alone.
  platform::ClearRecordedMessageBoxes();
  // Area 9 has a box but no entry in the hierarchy. The call must fail with a message that names
  // the id, not add the area.
  EXPECT_FALSE(PropagateBounds(areas, {{9, box}}));
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Area id 9 not found in area hierarchy.");
  EXPECT_EQ(boxes[0].caption, "Error in area hierarchy.");
}

// One page of an area tree: the root, then one area per box, each named "A<index>", all of level 1.
std::vector<uint8_t> AreaTreePage(const std::vector<std::array<float, 4>>& boxes) {
  // The page starts zeroed, which supplies the terminator of each name and leaves a length of 0
  // after the last record.
  std::vector<uint8_t> page(8192, 0);
  size_t offset = 0;
  const auto put = [&page](size_t at, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) page[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  for (size_t i = 0; i <= boxes.size(); ++i) {
    const std::string name = i == 0 ? "" : "A" + std::to_string(i - 1);
    // A record is 30 fixed bytes, the name and its terminator. The root with its empty name takes
    // 31 bytes and "A0" takes 33, so the records of three boxes start at 0, 31, 64 and 97.
    const size_t length = 30 + name.size() + 1;
    // The length takes 2 bytes at the start, then come the level at 2 and the parent at 6, 4 bytes
    // each; the box follows at 14 and the name at 30. The fields are not aligned, hence the
    // byte-wise writes and memcpy.
    put(offset, static_cast<uint32_t>(length), 2);
    put(offset + 2, i == 0 ? 0 : 1, 4);
    put(offset + 6, 0xFFFFFFFFu, 4);
    const std::array<float, 4> box = i == 0 ? std::array<float, 4>{} : boxes[i - 1];
    std::memcpy(page.data() + offset + 14, box.data(), sizeof(float) * 4);
    std::memcpy(page.data() + offset + 30, name.data(), name.size());
    offset += length;
  }
  return page;
}

// Fuzz finding: a NaN west bound of a node went through a float-to-int conversion. A box with a coordinate that is
// no place on earth is refused; the nodes around it are still walked.
TEST(NameBrowserAreas, TreeNodesWithBoundsOffTheEarthAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::array<float, 4> good{11.5f, 49.9f, 11.6f, 50.0f};
  // NaN is neither below nor above a limit, so a plain range comparison can miss it. 1.0e30 and
  // -3.0e9 do not fit a 32-bit integer, while 181 does and is refused only because no longitude or
  // latitude goes that far.
  for (const float bad : {nan, -nan, inf, -inf, 1.0e30f, -3.0e9f, 181.0f}) {
    for (int corner = 0; corner < 4; ++corner) {
      SCOPED_TRACE(std::to_string(bad) + " at corner " + std::to_string(corner));
      std::array<float, 4> refused = good;
      refused[static_cast<size_t>(corner)] = bad;
      platform::testing::TempFolder folder("name_browser_tree");
      const std::string path = folder.Path() + "/EAreaI.tre";
      // The refused box sits between two good ones, so A2 in the result proves that the walk went
      // on past A1.
      const std::vector<uint8_t> page = AreaTreePage({good, refused, good});
      // The stream is a temporary that ends with this statement, so the file is flushed and closed
      // before the pool opens it.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(page.data()),
                                                  static_cast<std::streamsize>(page.size()));
      FilePoolPtr pool = FilePool::Create(64);
      PagedFilePtr tree = pool->Open(path, 2, 0, 1, 8192);
      ASSERT_TRUE(tree);
      std::vector<std::string> taken;
      // The search rectangle covers the whole int32_t range, so a node can be missing from the
      // result only because its bounds were refused, not because it lies outside.
      const IntRect everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
      ASSERT_TRUE(WalkAreaTree(tree, everything, [&](const AreaRecord& area) { taken.push_back(area.name); }));
      EXPECT_EQ(taken, (std::vector<std::string>{"A0", "A2"}));
      pool->CloseFile(tree);
    }
  }
}

TEST(NameBrowserRepresentatives, OneObjectPerAreaAndPostalCodeAvoidingEarlierChoices) {
  const PostalKey p1 = PostalKey::Make(49, "95463");
  const PostalKey p2 = PostalKey::Make(49, "95460");
  // One call to the chooser. The flag says that the object was already chosen for an earlier city.
  struct Step {
    uint32_t object;
    int32_t area;
    PostalKey postal;
    bool flagged;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<uint32_t> chosen;
  };
  // An object is chosen when it brings an area or a postal code not yet marked. In the second case
  // object 11 finds area 5 taken by 10 but brings p2, so both are chosen. In the third the flagged
  // object 10 marks area 5 and p1 without being listed, which leaves nothing new for 11.
  const std::vector<Case> cases = {
      {"one object serves its area and its postal code", {{10, 5, p1, false}, {11, 5, p1, false}}, {10}},
      {"a second postal code in the same area gets its own object", {{10, 5, p1, false}, {11, 5, p2, false}},
       {10, 11}},
      {"an object chosen for an earlier city blocks its area and postal code",
       {{10, 5, p1, true}, {11, 5, p1, false}},
       {}},
      {"area -1 and the empty postal key are never marked", {{10, -1, PostalKey{}, false}}, {}},
      {"without a postal code the key (country, empty) may be marked",
       {{10, -1, PostalKey::Make(49, ""), false}},
       {10}},
  };
  for (const Case& c : cases) {
    // Marks build up from call to call, so each case needs a chooser of its own.
    RepresentativeChooser chooser;
    for (const Step& s : c.steps) chooser.Choose(s.object, s.area, s.postal, s.flagged);
    EXPECT_EQ(chooser.TakeChosen(), c.chosen) << c.what;
    EXPECT_TRUE(chooser.TakeChosen().empty()) << "taking empties the chooser";
  }
}

TEST_F(NameBrowserFolder, WritesTheTablesFromTheState) {
  NameBrowserGenerator generator;
  NameBrowserState state(m_pool, Target());
  ASSERT_TRUE(state.Create());
  AreaRecord region;
  region.id = 3;
  region.parent = -1;
  region.level = 2;
  CopyText(region.name, sizeof region.name, "Oberfranken");
  state.AddArea(region);
  for (int32_t child : {7, 8, 9}) {
    AreaRecord a;
    a.id = child;
    a.parent = 3;
    a.level = 1;
    state.AddArea(a);
  }
  const std::string long_name(64, 'X');
  // Same area and both placed (attribute >= 100): the first keeps the area, the second is placed by its own id.
  state.AppendCandidate(Candidate("Bindlach", 3, 100, 100, 5));
  // This city is second in area 3 and therefore gets its own id 200 as area, although its name
  // sorts first. The order of appending decides, not the order in the table.
  state.AppendCandidate(Candidate("Bayreuth", 3, 200, 100, 7));
  state.AppendCandidate(Candidate("Bindlach", 3, 300, 100, 5));  // same name, area and attribute: dropped
  state.AppendCandidate(Candidate(long_name, 7, 400, 0, 9));
  // Four candidates were appended. The third differs from the first in its city id only, 300
  // against 100, and that does not make it a separate entry.
  EXPECT_EQ(state.candidate_count, 3u);
  state.postal_codes[PostalKey::Make(49, "95463")] = PostalRecord{};

  ASSERT_TRUE(generator.WriteIndexFiles(state));

  const auto names = ReadCityNames(Maps("AllCitiesByName.fsr"));
  // Fatal, because the checks below index three rows.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(FieldText(names[0].name, 64), "Bayreuth");
  EXPECT_EQ(int32_t{names[0].area}, 200) << "the second placed city of area 3 carries its own id";
  EXPECT_EQ(FieldText(names[1].name, 64), "Bindlach");
  EXPECT_EQ(int32_t{names[1].area}, 3);
  EXPECT_EQ(FieldText(names[2].name, 64), long_name) << "a 64-byte name fills the field without a terminator";

  const std::vector<uint8_t> lists = ReadFileByteVector(Maps("EAreaP.fsr"));
  // Parent -1 with {3}, parent 3 with {7, 8, 9}: 12 + 20 bytes.
  ASSERT_EQ(lists.size(), 32u);
  // A list is the parent id, the number of children and the child ids, 4 bytes each. The first
  // holds -1, 1 and 3; the second starts at 12 with parent 3, has its count 3 at 16, and the ids
  // 7, 8 and 9 at 20, 24 and 28. Parent -1 comes first although its unsigned value is the largest.
  EXPECT_EQ(U32At(lists, 0), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(lists, 12), 3u);
  EXPECT_EQ(U32At(lists, 16), 3u);
  EXPECT_EQ(U32At(lists, 28), 9u);

  const std::vector<uint8_t> database = ReadFileByteVector((m_folder / "db" / "DATABASE.TXT").string());
  EXPECT_EQ(std::string(database.begin(), database.end()), "[Database]\r\nUnknown Name Id=0\r\n");
  // 12 bytes for the first line and 19 for the second, line ends included, so the file has no byte
  // order mark and no terminator.
  EXPECT_EQ(database.size(), 31u);
  for (const char* temporary : {"temp_cx", "temp_AllCitiesByName.fsr", "temp_AllCitiesByCountry.fsr"}) {
    EXPECT_FALSE(fs::exists(m_folder / temporary)) << temporary;
  }

  // A second run replaces every output, the child lists included.
  NameBrowserState empty(m_pool, Target());
  ASSERT_TRUE(empty.Create());
  // The new state has neither areas nor cities but uses the same folder, so data left from the
  // first run would show up in the checks below.
  ASSERT_TRUE(generator.WriteIndexFiles(empty));
  EXPECT_TRUE(ReadCityNames(Maps("AllCitiesByName.fsr")).empty()) << "no city: a table of headers only";
  EXPECT_TRUE(fs::exists(Maps("AllCitiesByCountry.fsr")));
  EXPECT_EQ(fs::file_size(Maps("EAreaP.fsr")), 0u);
}

TEST_F(NameBrowserFolder, AnOutputThatCannotBeWrittenFailsTheBuild) {
  // Takes away the folder that SetUp made, so that DATABASE.TXT is the one output that cannot be
  // created.
  fs::remove_all(m_folder / "db");
  NameBrowserGenerator generator;
  NameBrowserState state(m_pool, Target());
  ASSERT_TRUE(state.Create());
  EXPECT_FALSE(generator.WriteIndexFiles(state)) << "DATABASE.TXT has no folder";
  EXPECT_TRUE(fs::exists(Maps("EAreaI.fsr"))) << "the other tables are still written";
}

// An extract whose base map lists more districts under one country than a record of the area tree can hold (a
// base map written before its builder grouped them): the name browser groups them as the builder does, so the
// address-index rebuild of the extract builds its tree instead of falling back to the plain tables.
TEST_F(NameBrowserFolder, ACountryWithMoreDistrictsThanATreeRecordListsIsGrouped) {
  // The counts are exactly what one record can list, one more, and 5000, which must give no
  // groups, two and three. The runs share one folder, so each replaces the files of the one
  // before.
  for (const index_fixtures::DistrictGroupCase& c : index_fixtures::kDistrictGroupCases) {
    SCOPED_TRACE(c.districts);
    NameBrowserGenerator generator;
    NameBrowserState state(m_pool, Target());
    ASSERT_TRUE(state.Create());
    AreaRecord country;
    country.id = 1;
    country.level = 10;
    CopyText(country.name, sizeof country.name, "17");
    country.SetBox({0.0f, 0.0f, 100.0f, 1.0f});
    state.AddArea(country);
    for (size_t i = 0; i < c.districts; ++i) {
      AreaRecord district;
      // The country has id 1 and the districts follow from 2 without gaps, which is what the final
      // check relies on when it looks up district i as 2 + i.
      district.id = static_cast<int32_t>(i + 2);
      district.parent = 1;
      district.level = 9;
      CopyText(district.name, sizeof district.name, "Neudorf " + std::to_string(i));
      // The districts are strips 0.01 wide, side by side from west to east. Even 5000 of them end
      // at about 50, well inside the country's box, which reaches to 100.
      const float x = static_cast<float>(i) * 0.01f;
      district.SetBox({x, 0.0f, x + 0.01f, 1.0f});
      state.AddArea(district);
    }
    ASSERT_TRUE(generator.WriteIndexFiles(state));

    AreaOffsetMap offsets;
    std::vector<uint8_t> tree;
    std::ostringstream errors;
    ASSERT_TRUE(BuildAreaTree((m_folder / "maps").string(), false, offsets, tree, errors)) << errors.str();
    index_fixtures::ExpectDistrictsReachTheirCountry(tree, offsets, 1, 2, c.districts, c.groups, 9);
  }
}

// The group ids follow the highest area id; an area table whose ids reach the top of the range keeps its lists
// (the extract then keeps the plain tables) instead of getting repeated ids.
TEST(NameBrowserAreas, NoGroupsWhenTheirIdsWouldPassTheLargestId) {
  // The country takes the largest int32_t, 2147483647, so there is no higher id left for a group.
  std::vector<area_tree::AreaEntry> areas = {{std::numeric_limits<int32_t>::max(), -1, "17", 10, {}}};
  IdFileMap lists;
  // The loop runs to kMaxChildren inclusive and gives one child more than a record can list, the
  // smallest number that would otherwise be grouped.
  for (size_t i = 0; i <= area_tree::kMaxChildren; ++i) {
    areas.push_back({static_cast<int32_t>(i + 1), std::numeric_limits<int32_t>::max(), "Neudorf", 9, {}});
    lists[uint32_t{std::numeric_limits<int32_t>::max()}].push_back(static_cast<uint32_t>(i + 1));
  }
  const IdFileMap before = lists;
  area_tree::GroupLongChildLists(areas, lists);
  EXPECT_EQ(lists, before);
  // The country and its kMaxChildren + 1 districts, with no group added.
  EXPECT_EQ(areas.size(), area_tree::kMaxChildren + 2);
}

}  // namespace
}  // namespace name_browser
