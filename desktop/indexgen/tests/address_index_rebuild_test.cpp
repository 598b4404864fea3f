// Tests of the address-index rebuild: the rewritten tables, the files it puts in place, and that every failure,
// a second run included, leaves the extract as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "desktop/indexgen/address_index_rebuild.h"
#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "desktop/indexgen/city_index_writer.h"
#include "desktop/indexgen/tests/index_fixtures.h"
#include "foundation/address_index_rewrite.h"
#include "foundation/fsr_reader.h"
#include "platform/kernel/atomic_file.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_seed.h"

namespace {

using index_fixtures::Area;
using index_fixtures::ReadFileByteVector;
using index_fixtures::Snapshot;

// Used both as the key of the top-level list and as the value for no parent or no area.
constexpr uint32_t kNone = 0xFFFFFFFF;

// The cut is made at the last separator of either kind. What stands before it keeps its own
// separators, and "/db" is joined with a forward slash, hence the mixed "C:\\out/db". A path
// without a separator has nothing to cut and is kept whole, so "maps" gives "maps/db".
TEST(DbFolder, ReplacesTheLastPathComponentByDb) {
  EXPECT_EQ(DbFolderOf("/x/extract/maps"), "/x/extract/db");
  EXPECT_EQ(DbFolderOf("C:\\out\\maps"), "C:\\out/db");
  EXPECT_EQ(DbFolderOf("a/b\\maps"), "a/b/db");
  EXPECT_EQ(DbFolderOf("maps"), "maps/db");
}

// An extract: LAND (10) holds two TOWN areas (11, 12: one node) and VILLAGE (13).
class RebuildTest : public ::testing::Test {
 protected:
  // Builds the smallest extract that the rebuild accepts, with one case of each kind that the
  // tests look at: merged siblings, an area id that no area has, empty slots, and one table of
  // each XO kind in the db folder beside maps.
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    std::filesystem::create_directories(Maps());
    std::filesystem::create_directories(Db());
    ASSERT_TRUE(index_fixtures::WriteAreas(Maps(), {Area{10, "LAND", 5, {0, 0, 9, 9}},
                                                   Area{11, "TOWN", 3, {1, 1, 2, 2}},
                                                   Area{12, "TOWN", 3, {3, 3, 4, 4}},
                                                   Area{13, "VILLAGE", 3, {5, 5, 6, 6}}}));
    // Each list is keyed by the parent area; LAND is the only top-level area and holds the other
    // three.
    ASSERT_TRUE(index_fixtures::WriteLists(Maps(), {{kNone, {10}}, {10, {11, 12, 13}}}));
    // The two city tables name different halves of the merged TOWN: area 11 by name, area 12 by
    // country.
    ASSERT_TRUE(index_fixtures::WriteCities(Maps(), {{0, "TOWN", 11, 500, 1}, {0, "VILLAGE", 13, 13, 2}},
                                            {{44, "TOWN", 12, 501, 1}}));
    // The first number of a row is its cookie, the rest are area ids. Rows may be shorter than the
    // 64 slots; the first test expects the slots left out to come back as no area. Area 99 is in
    // no list.
    ASSERT_TRUE(index_fixtures::WriteCookie2AreaId(Maps(), {{128, 11, 12, 0, kNone, 13, 10}, {200, 99}, {300}}));
    // The area ids in both XO tables are what the rebuild has to turn into tree offsets; the other
    // fields must survive it.
    std::vector<XoAnRecord> an{{13, "A", 1}, {11, "B", 2}};
    const int32_t an_types[] = {4, 9, 4};
    ASSERT_TRUE(FsrWriter<XoAnRecord>::Write((Db() + "/XO_AN.fsr").c_str(), "", 8192, 3, 0, an_types, 3, 2,
                                             an.begin(), an.end()));
    std::vector<XoAtRecord> at{{10, 1, "C", 2}};
    const int32_t at_types[] = {4, 4, 9, 4};
    ASSERT_TRUE(FsrWriter<XoAtRecord>::Write((Db() + "/XO_AT.fsr").c_str(), "", 8192, 3, 0, at_types, 4, 3,
                                             at.begin(), at.end()));
  }
  // The fault setting does not belong to the fixture and would outlive it. Clearing it here keeps
  // it from reaching the next test when an assertion leaves a test early.
  void TearDown() override { platform::SetReplaceFaultForTesting(std::nullopt); }

  std::string Maps() const { return m_temp.Path() + "/maps"; }
  std::string Db() const { return m_temp.Path() + "/db"; }
  // Both outputs are emptied first, so what a test finds in them comes from its latest run alone.
  bool Rebuild() {
    m_errors.str("");
    m_cause.clear();
    return RebuildAddressIndexes(Maps().c_str(), m_errors, &m_cause);
  }
  // Reads a table from its first row to the end. The bytes are copied out because the cursor moves
  // on and the record's address need not suit the type's alignment. A table that cannot be opened
  // is noted as a failure, but the caller goes on.
  template <typename Record>
  std::vector<Record> Rows(const std::string& path) {
    std::vector<Record> rows;
    FsrFile table;
    EXPECT_TRUE(table.Open(path.c_str())) << path;
    for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
      Record row;
      std::memcpy(&row, cursor.Record(), sizeof row);
      rows.push_back(row);
    }
    return rows;
  }

  platform::testing::TempFolder m_temp{"address_rebuild"};
  std::ostringstream m_errors;
  std::string m_cause;
};

TEST_F(RebuildTest, PutsTreeIndexesAndOffsetTablesInPlace) {
  // What the two steps give on their own, for comparison.
  AreaOffsetMap map;
  std::vector<uint8_t> tree;
  CityIndexFiles cities;
  std::ostringstream ignored;
  // The city step takes the map and the tree of the area step, so the two must run in this order,
  // and the tree is compared with the file only after both.
  ASSERT_TRUE(BuildAreaTree(Maps(), false, map, tree, ignored));
  ASSERT_TRUE(BuildCityIndexes(map, Maps(), tree, cities, ignored));
  // Read before the rebuild, since afterwards this name holds the converted table and the original
  // lies under its Old name.
  const std::vector<uint8_t> old_cookies = ReadFileByteVector(Maps() + "/Cookie2AreaId.fsr");

  ASSERT_TRUE(Rebuild()) << m_errors.str();
  EXPECT_EQ(ReadFileByteVector(Maps() + "/EAreaI.tre"), tree);
  EXPECT_EQ(ReadFileByteVector(Maps() + "/AllCitiesByName.idx"), cities.by_name);
  EXPECT_EQ(ReadFileByteVector(Maps() + "/AllCitiesByCountry.idx"), cities.by_country);
  EXPECT_EQ(ReadFileByteVector(Maps() + "/OldCookie2AreaId.fsr"), old_cookies);
  // Guards the comparison below: only when 11 and 12 share a node may the slot of area 12 be
  // expected to hold the offset of 11.
  EXPECT_EQ(map.at(11), map.at(12));

  FsrFile table;
  ASSERT_TRUE(table.Open((Maps() + "/Cookie2AreaId.fsr").c_str()));
  // The converted table must keep the page size, collation and description that SetUp gave the
  // original, as readers open it under the same name.
  EXPECT_EQ(table.PageSize(), 8192u);
  EXPECT_EQ(table.Header().collation, 3u);
  EXPECT_EQ(table.Header().description, "");
  EXPECT_EQ(table.Header().key_field_count, 1u);
  EXPECT_FALSE(table.IsScrambled());
  const auto rows = Rows<Cookie2AreaIdSlots>(Maps() + "/Cookie2AreaId.fsr");
  ASSERT_EQ(rows.size(), 3u);
  // Covers the cookie and the six slots given for it; the loop below checks the rest of the 65
  // values.
  const std::vector<uint32_t> first(reinterpret_cast<const uint32_t*>(rows[0].values),
                                    reinterpret_cast<const uint32_t*>(rows[0].values) + 7);
  // Merged towns share an offset; 0 and 0xFFFFFFFF mean no area; 99 is no area of the tree.
  EXPECT_EQ(first, (std::vector<uint32_t>{128, map.at(11), map.at(11), kNone, kNone, map.at(13), map.at(10)}));
  // The address comparison picks out the first row, whose first seven values are already checked.
  // The other rows start right behind the cookie, so the slot that held the unknown area 99 is
  // covered too.
  for (const auto& row : rows) {
    for (int i = (&row == &rows[0] ? 7 : 1); i < 65; ++i) EXPECT_EQ(static_cast<uint32_t>(row.values[i]), kNone);
  }
  EXPECT_EQ(rows[1].values[0], 200);
  EXPECT_EQ(rows[2].values[0], 300);
  // An unknown area is reported but does not fail the rebuild.
  EXPECT_NE(m_errors.str().find("Id: 99 not processed"), std::string::npos);

  const auto an = Rows<XoAnRecord>(Db() + "/XO_AN.fsr");
  ASSERT_EQ(an.size(), 2u);
  // Sets are compared because the rewritten ids may put the rows in another order: 13 came before
  // 11 in the original, and their offsets need not keep that order.
  std::set<std::pair<uint32_t, std::string>> an_rows;
  for (const auto& row : an) an_rows.insert({static_cast<uint32_t>(row.area_id), row.text});
  EXPECT_EQ(an_rows, (std::set<std::pair<uint32_t, std::string>>{{map.at(13), "A"}, {map.at(11), "B"}}));
  EXPECT_TRUE(std::filesystem::exists(Db() + "/OldXO_AN.fsr"));
  const auto at = Rows<XoAtRecord>(Db() + "/XO_AT.fsr");
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(at[0].area_id), map.at(10));

  // No staged or backup file is left behind.
  for (const auto& [path, bytes] : Snapshot(m_temp.Path())) {
    EXPECT_EQ(path.find(".new"), std::string::npos) << path;
    EXPECT_EQ(path.find(".old"), std::string::npos) << path;
    EXPECT_EQ(path.find(".tmp"), std::string::npos) << path;
  }
}

// The first run leaves OldCookie2AreaId.fsr behind as a kept backup, and a move never replaces a
// file, so the second run stops there. That stop matters: the table now holds tree offsets, and
// converting it again would take those offsets for area ids.
TEST_F(RebuildTest, ASecondRunFailsAtTheOldTableAndChangesNothing) {
  ASSERT_TRUE(Rebuild());
  const auto before = Snapshot(m_temp.Path());
  EXPECT_FALSE(Rebuild());
  EXPECT_NE(m_errors.str().find("Cannot move " + Maps() + "\\Cookie2AreaId.fsr to " + Maps() +
                                "\\OldCookie2AreaId.fsr"),
            std::string::npos)
      << m_errors.str();
  // The user's one line is that message, not the unknown area reported before it.
  EXPECT_EQ(m_cause, "Cannot move " + Maps() + "\\Cookie2AreaId.fsr to " + Maps() + "\\OldCookie2AreaId.fsr");
  EXPECT_EQ(Snapshot(m_temp.Path()), before);
}

// Exercises the undo across entries: one complete swap has to be taken back because a later one
// fails.
TEST_F(RebuildTest, AMoveThatFailsHalfwayPutsBackWhatMovedBefore) {
  // Cookie2AreaId.fsr is swapped first; then the earlier tree cannot move aside, since a folder holds its backup
  // name.
  std::ofstream(Maps() + "/EAreaI.tre") << "earlier tree";
  // The tree's backup is not a kept one, so a plain file under this name would simply be deleted
  // when the tree is staged. A folder with something in it withstands that and blocks the move.
  std::filesystem::create_directories(Maps() + "/EAreaI.tre.old/in_the_way");
  const auto before = Snapshot(m_temp.Path());
  EXPECT_FALSE(Rebuild());
  EXPECT_EQ(Snapshot(m_temp.Path()), before);
  // The kept backup name must be free again as well, or the next attempt would fail on it.
  EXPECT_FALSE(std::filesystem::exists(Maps() + "/OldCookie2AreaId.fsr"));
}

// The removals add up from case to case, and the cases run from the input needed last to the one
// needed first. In the second case the cookie table is still missing, yet the message names the
// city tables, which shows that they are read earlier. The last two share a message because one
// step reads both files.
TEST_F(RebuildTest, MissingInputsFailWithoutWritingAnythingAndNameWhatIsMissing) {
  // Each case removes one more table; the earliest step that misses one names it.
  const struct {
    const char* missing;
    std::string cause;
  } cases[] = {
      {"Cookie2AreaId.fsr", "Cannot open " + Maps() + "\\Cookie2AreaId.fsr"},
      {"AllCitiesByCountry.fsr", Maps() + "\\AllCitiesByName.fsr or AllCitiesByCountry.fsr is missing or unreadable"},
      {"EAreaP.fsr", Maps() + "\\EAreaI.fsr or EAreaP.fsr is missing or unreadable"},
      {"EAreaI.fsr", Maps() + "\\EAreaI.fsr or EAreaP.fsr is missing or unreadable"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(Maps() + "/" + c.missing);
    // Taken after the removal, so the missing file itself is no difference.
    const auto before = Snapshot(m_temp.Path());
    EXPECT_FALSE(Rebuild()) << c.missing;
    EXPECT_EQ(m_cause, c.cause) << c.missing;
    EXPECT_EQ(Snapshot(m_temp.Path()), before) << c.missing;
  }
}

// Makes write 0 fail, then write 1 and so on, each time on a fresh copy of the extract, until a
// run gets through with both XO tables replaced.
TEST_F(RebuildTest, AWriteFailureAnywhereLeavesTheExtractAsItWas) {
  // A previous tree and name index stand in for an earlier rebuild's, so their restoring is seen too.
  {
    std::ofstream(Maps() + "/EAreaI.tre") << "earlier tree";
    std::ofstream(Maps() + "/AllCitiesByName.idx") << "earlier index";
  }
  // The copy lies beside the temporary folder and not inside it, so that emptying the folder and
  // taking snapshots leave it out. The fixture does not know of it, hence the removal at the end.
  const std::string pristine = m_temp.Path() + "_pristine";
  std::filesystem::copy(m_temp.Path(), pristine, std::filesystem::copy_options::recursive);
  const auto before = Snapshot(m_temp.Path());
  bool finished = false;
  // The limit only ends the loop if no run ever completes; the check of `finished` then fails the
  // test.
  for (int fault = 0; fault < 200 && !finished; ++fault) {
    // The folder is restored in full each time, because a run that got past the maps folder leaves
    // Old files that would stop the next one.
    std::filesystem::remove_all(m_temp.Path());
    std::filesystem::copy(pristine, m_temp.Path(), std::filesystem::copy_options::recursive);
    platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite, fault);
    const bool ok = Rebuild();
    // Cleared before the checks, so that the fault acts on the rebuild alone.
    platform::SetReplaceFaultForTesting(std::nullopt);
    // A false result promises an untouched extract. A true one promises only the maps folder: the
    // XO tables come after it, and a failure there does not turn the result to false.
    if (!ok) {
      EXPECT_EQ(Snapshot(m_temp.Path()), before) << "write " << fault;
      EXPECT_FALSE(m_cause.empty()) << "write " << fault;
      continue;
    }
    // Past the maps folder's files, only an XO table can have failed, and it is then as it was.
    EXPECT_TRUE(std::filesystem::exists(Maps() + "/OldCookie2AreaId.fsr")) << fault;
    for (const char* name : {"XO_AN.fsr", "XO_AT.fsr"}) {
      const std::string path = Db() + "/" + name;
      // The Old file tells whether the table was replaced. Without it the table must still hold
      // its original bytes.
      if (!std::filesystem::exists(Db() + "/Old" + name)) {
        EXPECT_EQ(ReadFileByteVector(path), before.at(path)) << fault;
      }
    }
    // With both originals kept, no table was left out and the sweep has nothing more to reach.
    finished = std::filesystem::exists(Db() + "/OldXO_AT.fsr") && std::filesystem::exists(Db() + "/OldXO_AN.fsr");
  }
  EXPECT_TRUE(finished);
  std::filesystem::remove_all(pristine);
}

// A seeded model of regions, districts and towns whose names repeat, so that siblings merge at every level.
struct Model {
  std::vector<Area> areas;
  IdFileMap lists;
  std::map<uint32_t, uint32_t> parent;  // Area -> parent area (kNone for regions).
  // Both tables get one row for each town, in the order the towns are made, so they have the same
  // number of rows.
  std::vector<index_fixtures::City> by_name;
  std::vector<index_fixtures::City> by_country;
};

// Five regions draw from three names, so at least two share a name and merge whatever the seed.
// Their districts and towns then become siblings and may merge as well. With 4 to 8 districts per
// region and 3 to 6 towns per district there are 60 to 240 towns and at most 285 areas in all.
Model MakeModel(std::mt19937& random) {
  static const char* const kRegions[] = {"NORD", "SUED", "OST"};
  static const char* const kSyllables[] = {"BER", "LIN", "HAM", "BURG", "DORF", "AU", "FELD"};
  Model model;
  uint32_t next = 1;
  // Ids count up from 1 and a parent is always made before its children, since its id is passed in
  // here.
  const auto add = [&](const std::string& name, int32_t level, uint32_t parent) {
    const uint32_t id = next++;
    const float x = static_cast<float>(random() % 1000) / 10.0f;
    model.areas.push_back(Area{id, name, level, {x, x, x + 1, x + 1}});
    model.lists[parent].push_back(id);
    model.parent[id] = parent;
    return id;
  };
  const auto word = [&](int syllables) {
    std::string text;
    for (int i = 0; i < syllables; ++i) text += kSyllables[random() % std::size(kSyllables)];
    return text;
  };
  for (int r = 0; r < 5; ++r) {
    const uint32_t region = add(kRegions[random() % std::size(kRegions)], 7, kNone);
    for (int d = 0, districts = 4 + static_cast<int>(random() % 5); d < districts; ++d) {
      const uint32_t district = add(word(1), 5, region);
      for (int t = 0, towns = 3 + static_cast<int>(random() % 4); t < towns; ++t) {
        const std::string name = word(2);
        // Area ids stay far below 500000, so an id such as 500014 for town 14 cannot hit an
        // existing area by chance.
        const uint32_t town = add(name, 3, district);
        // Every seventh town is a place without an area node of its own.
        const int32_t area = town % 7 == 0 ? static_cast<int32_t>(500000 + town) : static_cast<int32_t>(town);
        const int16_t class_code = static_cast<int16_t>(random() % 130);
        // The city id is the town id plus 500000, which lets the test get back from a city id
        // found in the tree to the town it came from.
        model.by_name.push_back({0, name, area, static_cast<int32_t>(500000 + town), class_code});
        model.by_country.push_back({static_cast<int16_t>(40 + r % 3), name, area,
                                    static_cast<int32_t>(500000 + town), class_code});
      }
    }
  }
  return model;
}

// Reads a number stored in groups of seven bits, lowest group first, each in a byte with the top
// bit set. The first byte below 0x80 ends it and is left unread, so no bytes at all mean 0. For
// example 0x85 0x81 gives 5 + (1 << 7) = 133.
uint32_t ReadNumber(const std::vector<uint8_t>& bytes, size_t& at) {
  uint32_t value = 0;
  for (int shift = 0; at < bytes.size() && bytes[at] >= 0x80; shift += 7) value |= (bytes[at++] & 0x7Fu) << shift;
  return value;
}

struct IndexEntry {
  std::string key;
  // As stored, with the low bit still in it; the caller tells from that bit whether a tree offset
  // follows.
  uint32_t value;
};

// The entries of an index file read the way the town search reads them; fails the test on a malformed stream.
std::vector<IndexEntry> ParseIndex(const std::vector<uint8_t>& bytes) {
  std::vector<IndexEntry> entries;
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.front(), 0x80);
  EXPECT_EQ(bytes.back(), 0x00);
  // Starts behind the leading 0x80; the loop stops short of the closing zero.
  size_t at = 1;
  while (at + 1 < bytes.size()) {
    // A bar with a number stands between entries and carries no key, so it is read over and yields
    // no entry.
    if (bytes[at] == '|') {
      ++at;
      ReadNumber(bytes, at);
      continue;
    }
    IndexEntry entry;
    while (at < bytes.size() && bytes[at] != 0 && bytes[at] < 0x80) entry.key += static_cast<char>(bytes[at++]);
    // The key has ended at a byte of 0x80 or more, where the value begins, or at a zero. An empty
    // key means that the position has slipped.
    EXPECT_FALSE(entry.key.empty()) << "at " << at;
    entry.value = ReadNumber(bytes, at);
    EXPECT_EQ(bytes[at], '@') << "at " << at;
    // The check above records the failure but does not leave the function, and a fatal assertion
    // is not allowed in one that returns a value. Returning here avoids reading on from a wrong
    // position.
    if (bytes[at] != '@') return entries;
    ++at;
    // The number after the at sign is read only to reach the next entry.
    ReadNumber(bytes, at);
    entries.push_back(entry);
  }
  EXPECT_EQ(at, bytes.size() - 1);
  return entries;
}

// Rebuilds a larger random extract and checks the results against the model and against each
// other, so nothing depends on bytes fixed in advance. The model replaces the area, list, city and
// cookie tables written by SetUp.
TEST_F(RebuildTest, OnASeededModelTreeIndexesAndTablesAgreeWithEachOther) {
  std::mt19937 random(platform::testing::TestSeed("address index rebuild"));
  const Model model = MakeModel(random);
  ASSERT_TRUE(index_fixtures::WriteAreas(Maps(), model.areas));
  ASSERT_TRUE(index_fixtures::WriteLists(Maps(), model.lists));
  ASSERT_TRUE(index_fixtures::WriteCities(Maps(), model.by_name, model.by_country));
  std::vector<std::vector<uint32_t>> cookie_rows;
  // Gives 19 rows, with cookies 128 to 2432. Each has all 64 slots filled in, about a quarter of
  // them with 0 for no area.
  for (uint32_t cookie = 128; cookie < 128 * 20; cookie += 128) {
    std::vector<uint32_t> row{cookie};
    for (int slot = 0; slot < 64; ++slot) {
      row.push_back(random() % 4 == 0 ? 0 : model.areas[random() % model.areas.size()].id);
    }
    cookie_rows.push_back(row);
  }
  ASSERT_TRUE(index_fixtures::WriteCookie2AreaId(Maps(), cookie_rows));
  AreaOffsetMap map;
  std::vector<uint8_t> expected_tree;
  std::ostringstream ignored;
  // Run separately to get the map from area ids to offsets, which the rebuild does not hand out.
  ASSERT_TRUE(BuildAreaTree(Maps(), false, map, expected_tree, ignored));
  ASSERT_TRUE(Rebuild()) << m_errors.str();
  const std::vector<uint8_t> tree = ReadFileByteVector(Maps() + "/EAreaI.tre");
  // Only the sizes are compared, because the expected tree has not been through the city step. The
  // contents are checked field by field below.
  ASSERT_EQ(tree.size(), expected_tree.size());

  // Every area: its node carries its name and level, and points to its parent's node.
  const auto name_at = [&tree](uint32_t offset) {
    return std::string(reinterpret_cast<const char*>(tree.data() + offset + 30));
  };
  for (const Area& area : model.areas) {
    ASSERT_TRUE(map.count(area.id) != 0) << area.id;
    const uint32_t offset = map.at(area.id);
    // A record takes at least 31 bytes: 2 for the length, 4 each for level, parent and city, 16
    // for the box, and the end of an empty name.
    ASSERT_LT(offset + 31u, tree.size());
    EXPECT_EQ(name_at(offset), area.name) << area.id;
    EXPECT_EQ(static_cast<int32_t>(index_fixtures::U32At(tree, offset + 2)), area.level) << area.id;
    const uint32_t parent = model.parent.at(area.id);
    // A region points to no parent, not to the root at offset 0.
    EXPECT_EQ(index_fixtures::U32At(tree, offset + 6), parent == kNone ? kNone : map.at(parent)) << area.id;
  }
  // Each node but the root is the child of exactly one node, and that node is its parent.
  std::set<uint32_t> nodes{0};
  // The root's own entry in the map holds no offset, so the set starts with 0 by hand. Merged
  // areas fall together in the set.
  for (const auto& [id, offset] : map) {
    if (offset != kNone) nodes.insert(offset);
  }
  std::map<uint32_t, int> listed;
  for (const uint32_t offset : nodes) {
    // Makes an entry even for a node that no other lists, so it shows up below with a count of 0.
    listed[offset] += 0;
    const uint16_t length = index_fixtures::U16At(tree, offset);
    // The child offsets start right behind the zero that ends the name, at offset + 35 for a name
    // of four letters, and run to the end of the record.
    for (uint32_t at = offset + 31 + static_cast<uint32_t>(name_at(offset).size()); at < offset + length; at += 4) {
      const uint32_t child = index_fixtures::U32At(tree, at);
      ++listed[child];
      EXPECT_EQ(index_fixtures::U32At(tree, child + 6), offset == 0 ? kNone : offset);
    }
  }
  // A child offset that is no known node would have added an entry of its own.
  EXPECT_EQ(listed.size(), nodes.size());
  EXPECT_LT(nodes.size() - 1, model.areas.size());  // The model's repeated names did merge.
  for (const auto& [offset, count] : listed) EXPECT_EQ(count, offset == 0 ? 0 : 1) << offset;

  // Index entries: one per city row, in table order; even values lead to a node of that name holding a city id.
  std::map<int32_t, uint32_t> city_of_offset;
  for (const char* name : {"/AllCitiesByName.idx", "/AllCitiesByCountry.idx"}) {
    const std::vector<IndexEntry> entries = ParseIndex(ReadFileByteVector(Maps() + name));
    EXPECT_EQ(entries.size(), model.by_name.size()) << name;
    for (const IndexEntry& entry : entries) {
      // An odd value does not lead to a node; an even one is twice the offset.
      if (entry.value % 2 == 1) continue;
      const uint32_t offset = entry.value >> 1;
      ASSERT_LT(offset + 31u, tree.size()) << name;
      EXPECT_EQ(MakeNameSearchKey(name_at(offset)), entry.key) << name;
      const uint32_t city = index_fixtures::U32At(tree, offset + 10);
      EXPECT_GE(city, 500000u);
      // The node may hold the city of another town merged into it, so the names are compared and
      // not the towns.
      EXPECT_EQ(name_at(map.at(city - 500000)), name_at(offset));
    }
  }

  // Cookie2AreaId: every slot is the offset of its area's node, or none.
  const auto rows = Rows<Cookie2AreaIdSlots>(Maps() + "/Cookie2AreaId.fsr");
  ASSERT_EQ(rows.size(), cookie_rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(static_cast<uint32_t>(rows[r].values[0]), cookie_rows[r][0]);
    for (int slot = 1; slot < 65; ++slot) {
      const uint32_t id = cookie_rows[r][static_cast<size_t>(slot)];
      // Each id was drawn from the model, so the map must know it; only 0 turns into no area.
      EXPECT_EQ(static_cast<uint32_t>(rows[r].values[slot]), id == 0 ? kNone : map.at(id)) << r << " " << slot;
    }
  }
  EXPECT_EQ(m_errors.str().find("not processed"), std::string::npos) << m_errors.str();
}

}  // namespace
