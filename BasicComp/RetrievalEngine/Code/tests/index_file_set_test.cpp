// Tests of the per-map index tables: every lookup over tables written here with the FSR writer (and area trees and
// column files laid out byte by byte), the answers without tables, refused headers and index files, bounded walks
// over cyclic area data, and the failure policy of the two builds.

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_compile_source.h"
#include "BasicComp/RetrievalEngine/Code/index_file_set.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/tests/compiled_town_fixture.h"
#include "archive/tests/archive_fixture.h"
#include "foundation/archive_pooled_file.h"
#include "foundation/fsr_format.h"
#include "foundation/fsr_writer.h"
#include "foundation/fsx_writer.h"
#include "foundation/id_file.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"

namespace {

using platform::testing::WriteFileBytes;

using vxa_test::ScratchFolder;

// Little-endian record bytes built field by field.
class Bytes {
 public:
  Bytes& U8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
  }
  // The low byte goes first, so 0x0330 becomes 30 03. The wider writers are built from this one,
  // which makes the byte order of the records independent of the machine that runs the tests.
  Bytes& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
  Bytes& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
  Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  // The float's bit pattern is copied with memcpy and then written as an integer, so the value in
  // the file is exact and no pointer of another type reads the float.
  Bytes& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  Bytes& Rect(DegreeRect r) { return F32(r.x1).F32(r.y1).F32(r.x2).F32(r.y2); }
  // A text field of `size` bytes, zero-padded (cut at `size`).
  Bytes& Text(const std::string& text, size_t size) {
    // A text of exactly `size` bytes leaves no terminating zero. The tests with 16-character
    // postal codes and 64-character type names depend on this to show that readers stop at the
    // field's width.
    for (size_t i = 0; i < size; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    return *this;
  }
  const std::vector<uint8_t>& Get() const { return m_bytes; }
  size_t Size() const { return m_bytes.size(); }

 private:
  std::vector<uint8_t> m_bytes;
};

// Writes a table of whole records with the FSR writer; the key is the first `key_fields` fields.
void WriteTable(const std::string& path, const std::vector<int32_t>& types, uint16_t key_fields,
                const std::vector<Bytes>& records) {
  // Has to come before records[0] is used below. A fatal assertion in a helper leaves only the
  // helper, so the calling test goes on, and its later expectations then fail as well.
  ASSERT_FALSE(records.empty());
  std::vector<uint8_t> bytes;
  for (const Bytes& record : records) {
    // The writer gets one record size for the whole table, taken from the first record, so a
    // record of another length would shift all fields after it.
    ASSERT_EQ(record.Size(), records[0].Size());
    bytes.insert(bytes.end(), record.Get().begin(), record.Get().end());
  }
  // The request holds bare pointers into `path` and `types`, which is enough because both outlive
  // the write call below.
  const fsr::WriteRequest request{path.c_str(), "test", 8192, 0, 0, types.data(),
                                  static_cast<uint16_t>(types.size()), key_fields};
  ASSERT_TRUE(fsr::WriteRecordBytes(request, records[0].Size(), bytes)) << path;
}

// Field types of a group record: one key field of type 5, then 64 slots of the given type. The
// builders below must produce the same layout, which gives 4 + 64 x 4 = 260 bytes for areas and 4
// + 64 x 16 = 1028 for postal codes.
std::vector<int32_t> GroupTypes(int32_t slot_type) {
  std::vector<int32_t> types(65, slot_type);
  types[0] = 5;
  return types;
}

// A Cookie2AreaId record: the cookie and {column, area} pairs (other columns 0).
Bytes AreaGroup(uint32_t cookie, std::vector<std::pair<uint32_t, uint32_t>> columns) {
  // Column numbers index this vector directly, so they must be below 64. If a column is given
  // twice, the later pair wins, and columns not named stay 0, which lookups answer as no area.
  std::vector<uint32_t> values(64, 0);
  for (const auto& [column, area] : columns) values[column] = area;
  Bytes record;
  record.U32(cookie);
  for (uint32_t value : values) record.U32(value);
  return record;
}

// The postal counterpart of AreaGroup, with 16-byte text slots. A slot not named is written as 16
// zero bytes and reads back as an empty code.
Bytes PostalGroup(uint32_t cookie, std::vector<std::pair<uint32_t, std::string>> slots) {
  std::vector<std::string> values(64);
  for (const auto& [slot, code] : slots) values[slot] = code;
  Bytes record;
  record.U32(cookie);
  for (const std::string& value : values) record.Text(value, 16);
  return record;
}

// One area tree node: level, parent, place, bounds, name, ids.
struct Node {
  int32_t level;
  int32_t parent;
  DegreeRect bounds;
  std::string name;
  std::vector<uint32_t> ids;

  // The length field counts itself: 2 bytes of length, three 4-byte integers and 16 bytes of
  // bounds make 30, and the name's terminator makes 31. A node "low town" with three ids is
  // therefore 31 + 8 + 12 = 51 bytes long.
  Bytes Encode() const {
    Bytes bytes;
    bytes.U16(static_cast<uint16_t>(31 + name.size() + 4 * ids.size())).I32(level).I32(parent).I32(0).Rect(bounds);
    bytes.Text(name, name.size() + 1);
    // No id count is stored, so the ids can only be recognised as whatever lies between the end of
    // the name and the end of the record. A wrong length would add or lose ids.
    for (uint32_t id : ids) bytes.U32(id);
    return bytes;
  }
};

// Places nodes from the given page offset on; returns each node's position.
std::vector<uint32_t> PlaceNodes(std::vector<uint8_t>& tree, uint32_t page, uint32_t offset,
                                 const std::vector<Node>& nodes) {
  // Positions are byte offsets into the whole file, and lookups use them as area ids. They stay
  // valid when the vector is resized later, which pointers into it would not.
  std::vector<uint32_t> positions;
  for (const Node& node : nodes) {
    const Bytes bytes = node.Encode();
    // The tree grows in whole pages of 8192 bytes filled with zeros, so the bytes behind the last
    // node read as a node of length 0. Nodes do not flow over to the next page here: the caller
    // must pass a list that fits behind `offset`.
    if (tree.size() < (page + 1) * 8192) tree.resize((page + 1) * 8192, 0);
    std::memcpy(tree.data() + page * 8192 + offset, bytes.Get().data(), bytes.Size());
    positions.push_back(page * 8192 + offset);
    offset += static_cast<uint32_t>(bytes.Size());
  }
  return positions;
}

// Members are destroyed in reverse order, so the set goes before the pool it reads through, and
// both go before the folder that holds the table files. Keep the declaration order when adding
// members.
class IndexFileSetTest : public ::testing::Test {
 protected:
  IndexFileSetTest() : m_pool(FilePool::Create(1024)), m_set(m_pool) {}

  std::string Path(const std::string& name) const { return m_folder / name; }
  // No test creates map.rid itself. The path only tells the set in which folder to look for its
  // tables, so tables must be written before this call.
  void Open() { m_set.Open(Path("map.rid")); }

  ScratchFolder m_folder;
  FilePoolPtr m_pool;
  IndexFileSet m_set;
};

// ---- no tables ----

TEST_F(IndexFileSetTest, FolderWithoutTablesAnswersNoRecordEverywhere) {
  // The same call gives 0 before Open and the id itself afterwards, even though the folder holds
  // no table. An opened set without tables is thus a different state from one that was not opened.
  EXPECT_EQ(m_set.MapToCookie(123), 0);
  Open();
  EXPECT_EQ(m_set.MapToCookie(123), 123);
  EXPECT_EQ(m_set.GetAreaId(200, 0x0C), -1);
  // The variable starts with a value so that the next two lines can show that a failed lookup
  // clears it instead of leaving the old code behind.
  PostalCode code = PostalCode::From("X");
  EXPECT_FALSE(m_set.GetPostalCode(200, 0, code));
  EXPECT_EQ(code, PostalCode());
  EXPECT_EQ(m_set.GetCountry(200), 0);
  EXPECT_EQ(m_set.GetLastCookie(), 0);
  std::vector<std::pair<float, float>> points;
  EXPECT_FALSE(m_set.GetEntryPoints(7, points));
  EXPECT_EQ(m_set.GetTypeName(3), "");
  const TypeIteratorPtr types = m_set.EnumerateTypes();
  ASSERT_TRUE(types);
  EXPECT_FALSE(types->IsValid());
  EXPECT_FALSE(m_set.GetCountryTexts(5, 2, nullptr));
  EXPECT_TRUE(m_set.ListCountryTexts(2, nullptr).empty());
  EXPECT_EQ(m_set.GetBoundsByName("80331", 0), DegreeRect());
  EXPECT_EQ(m_set.LookupTextByKey(5, nullptr), "");
  EXPECT_EQ(m_set.GetAreaBounds(5), DegreeRect());
  EXPECT_EQ(m_set.GetAncestorArea(5, 3), -1);
  EXPECT_EQ(m_set.GetAreaOrMapBounds(5), DegreeRect());
  std::vector<uint32_t> ids;
  EXPECT_FALSE(m_set.QueryInArea(5, ids));
  HouseNumberInfo info;
  EXPECT_FALSE(m_set.GetHouseNumbers(200, info));
  EXPECT_FALSE(m_set.HasCountryTable());
  EXPECT_FALSE(m_set.HasHouseNumbers());
  EXPECT_FALSE(m_set.HasAreaTree());
  EXPECT_FALSE(m_set.HasSignTables());
}

// ---- cookie tables ----

TEST_F(IndexFileSetTest, CookieTablesServeEachCookieFromTheRecordAtOrBeforeIt) {
  WriteTable(Path("Cookie2AreaId.fsr"), GroupTypes(4), 1,
             {AreaGroup(128, {{3, 7001}, {1, 0}, {63, 7063}}), AreaGroup(300, {{0, 7100}}), AreaGroup(501, {})});
  WriteTable(Path("Cookie2Plz.fsr"), GroupTypes(9), 1,
             {PostalGroup(128, {{1, "80331"}, {2, "ABCDEFGHIJKLMNOP"}}), PostalGroup(501, {})});
  Open();
  // The record with the highest key only marks the end of the range before it, so the last cookie
  // is its key minus one: 501 - 1 = 500.
  EXPECT_EQ(m_set.GetLastCookie(), 500);
  struct Case {
    int32_t cookie;
    // Bits 2 to 7 hold the column, that is (selector >> 2) & 63. So 0x0C gives 3, 0xFC gives 63,
    // and 0x30C gives 3 again because its upper bits are dropped.
    uint32_t selector;
    int32_t area;
  };
  const Case cases[] = {
      {200, 0x0C, 7001},          // column 3 of the record keyed 128
      {128, 0x0C, 7001},          // the record's own key
      {299, 0x04, -1},            // a stored 0
      {200, 0xFC, 7063},          // column 63
      {200, 0x0C | 0x300, 7001},  // bits outside 2-7 do not choose the column
      {300, 0x00, 7100},
      {127, 0x0C, -1},            // below the first key
      {501, 0x00, -1},            // the end record itself: found, all columns 0
      {900, 0x00, -1},            // after the end record
  };
  for (const Case& c : cases) EXPECT_EQ(m_set.GetAreaId(c.cookie, c.selector), c.area) << c.cookie;

  PostalCode code;
  // For postal codes the slot is taken from the bits above the low byte, not from bits 2 to 7 as
  // for areas: 0x0100 asks for slot 1 and 0x0200 for slot 2.
  EXPECT_TRUE(m_set.GetPostalCode(200, 0x0100, code));
  EXPECT_EQ(code.Text(), "80331");
  // A code of 16 characters fills the field; it is read as 16 bounded bytes.
  EXPECT_TRUE(m_set.GetPostalCode(200, 0x0200, code));
  EXPECT_EQ(code.Text(), "ABCDEFGHIJKLMNOP");
  // An empty slot in a record that exists still counts as found and gives an empty text. This
  // differs from GetAreaId, where a stored 0 is reported as -1.
  EXPECT_TRUE(m_set.GetPostalCode(200, 0x0000, code));
  EXPECT_EQ(code.Text(), "");
  code = PostalCode::From("stale");
  // Cookie 100 lies below the first key, 128, so there is no record at or before it. The stale
  // value must be gone afterwards, as callers may look at the code without checking the result.
  EXPECT_FALSE(m_set.GetPostalCode(100, 0x0100, code));
  EXPECT_EQ(code, PostalCode());
  // The handheld's UTF-16 form of the same slots.
  std::u16string wide = u"stale";
  EXPECT_TRUE(m_set.GetPostalCode(200, 0x0200, wide));
  EXPECT_EQ(wide, u"ABCDEFGHIJKLMNOP");
  EXPECT_FALSE(m_set.GetPostalCode(100, 0x0100, wide));
  EXPECT_EQ(wide, u"");
}

TEST_F(IndexFileSetTest, CountryOfACookieIsItsRecordOrTheFollowingOne) {
  // Here a record covers the cookies up to and including its key, the reverse of the area and
  // postal tables. Cookie 15 lies between 10 and 20 and takes country 2 from the record keyed 20.
  WriteTable(Path("Cookie2Country.fsr"), {4, 3, 3}, 1,
             {Bytes().I32(10).U16(1).U16(0), Bytes().I32(20).U16(2).U16(0), Bytes().I32(30).U16(3).U16(0)});
  Open();
  EXPECT_TRUE(m_set.HasCountryTable());
  // Cookies 9 and -5 get 0 although the record keyed 10 follows them: the first key is also the
  // lower limit of the table. Cookie 31 lies past the last key and has no following record.
  const std::pair<int32_t, uint16_t> cases[] = {{20, 2}, {15, 2}, {10, 1}, {9, 0}, {-5, 0}, {29, 3},
                                                {30, 3},  // the last key is found
                                                {31, 0}};
  for (const auto& [cookie, country] : cases) EXPECT_EQ(m_set.GetCountry(cookie), country) << cookie;
}

TEST_F(IndexFileSetTest, EntryPointsAreAppendedInTableOrder) {
  // Key 7 stands on both sides of key 9, so a lookup that stopped at the first other key would
  // miss the second point.
  WriteTable(Path("EntryPoints.fsr"), {4, 6, 6}, 1,
             {Bytes().I32(7).F32(1.5f).F32(2.5f), Bytes().I32(9).F32(9.0f).F32(9.0f),
              Bytes().I32(7).F32(3.5f).F32(4.5f)});
  Open();
  // The list starts with one point to show that results are added behind what the caller already
  // holds. The caller must clear the list if it wants the points of one key alone.
  std::vector<std::pair<float, float>> points{{0.0f, 0.0f}};
  EXPECT_TRUE(m_set.GetEntryPoints(7, points));
  EXPECT_EQ(points, (std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {1.5f, 2.5f}, {3.5f, 4.5f}}));
  std::vector<std::pair<float, float>> none;
  EXPECT_FALSE(m_set.GetEntryPoints(8, none));
  EXPECT_TRUE(none.empty());
}

TEST_F(IndexFileSetTest, TypeNamesAreCapitalisedAndEnumeratedInTableOrder) {
  // The last name fills its 64 bytes without a terminator, so reading it as a plain C string would
  // run past the field. The key 0xFFFE checks the sign: it has to come back as -2 and not as
  // 65534.
  WriteTable(Path("ETypeI.fsr"), {2, 2, 11}, 1,
             {Bytes().U16(0xFFFE).U16(0).Text("NEGATIVE TYPE", 64), Bytes().U16(3).U16(0).Text("main ROAD", 64),
              Bytes().U16(12).U16(0).Text(std::string(64, 'x'), 64)});
  Open();
  EXPECT_EQ(m_set.GetTypeName(3), "Main Road");
  // 3 + 0x10000 is 65539, and its low 16 bits are 3 again, so both calls must reach the same
  // record.
  EXPECT_EQ(m_set.GetTypeName(3 + 0x10000), "Main Road");  // only the low 16 bits name the type
  EXPECT_EQ(m_set.GetTypeName(12), "X" + std::string(63, 'x'));
  EXPECT_EQ(m_set.GetTypeName(4), "");
  const TypeIteratorPtr types = m_set.EnumerateTypes();
  auto& iterator = *types;
  std::vector<int32_t> codes;
  for (; iterator.IsValid(); iterator.Next()) codes.push_back(iterator.Current());
  EXPECT_EQ(codes, (std::vector<int32_t>{-2, 3, 12}));
}

TEST_F(IndexFileSetTest, CountryTextsPreferTheLanguageAndFallBackToTheOwnName) {
  // A language value above 100 marks a country's own name, with the home language as the
  // remainder: 101 means language 1 and 102 means language 2. Country 5 has a name in language 2
  // and its own name; country 7 has only its own.
  WriteTable(Path("Countries.fsr"), {3, 3, 11}, 1,
             {Bytes().U16(5).U16(2).Text("ALPHA", 64), Bytes().U16(5).U16(101).Text("BRAVO", 64),
              Bytes().U16(7).U16(102).Text("charlie", 64), Bytes().U16(60).U16(2).Text("beyond", 64)});
  Open();
  const CountryRecordPtr a = m_set.GetCountryTexts(5, 2, nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Name(), "Alpha");
  EXPECT_EQ(a->SecondName(), "Bravo");
  EXPECT_EQ(a->Language(), 2);
  EXPECT_EQ(a->CountryCode(), 5);
  // Country 5 has no name in language 3, so the own name serves as both names. The language
  // reported is then the home language, 101 - 100 = 1, and not the one asked for.
  const CountryRecordPtr b = m_set.GetCountryTexts(5, 3, nullptr);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Name(), "Bravo");
  EXPECT_EQ(b->SecondName(), "Bravo");
  EXPECT_EQ(b->Language(), 1);
  EXPECT_FALSE(m_set.GetCountryTexts(6, 2, nullptr));
  // Codes 0 to 50 only, in code order.
  const std::vector<CountryRecordPtr> list = m_set.ListCountryTexts(2, nullptr);
  // Country 60 does have a text in language 2 and is missing only because of its code, while
  // country 7 is listed by its own name since it has none in language 2.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->CountryCode(), 5);
  EXPECT_EQ(list[1]->CountryCode(), 7);
  EXPECT_EQ(list[1]->Name(), "Charlie");
  EXPECT_EQ(list[1]->WideName(), u"Charlie");
  std::string own;
  uint16_t home = 0;
  EXPECT_TRUE(m_set.GetOwnCountryName(7, own, home));
  EXPECT_EQ(own, "Charlie");
  EXPECT_EQ(home, 2);
}

// ---- postal codes ----

TEST_F(IndexFileSetTest, PostalCodeBoundsFollowTheTableVariant) {
  const DegreeRect box{11.5f, 48.1f, 11.6f, 48.2f};
  struct Case {
    std::vector<int32_t> types;
    Bytes record;
    // Only a table with a country column looks at the scope. The plain text table with bounds
    // returns the box for 0 and for 7 alike, while the country table returns it for 7 and nothing
    // for 8.
    int32_t scope;
    CitySearch::PostalLayout layout;
    DegreeRect expected;
  };
  using Layout = CitySearch::PostalLayout;
  const Case cases[] = {
      {{9}, Bytes().Text("80331", 16), 0, Layout::kText, DegreeRect()},
      {{9, 6, 6, 6, 6}, Bytes().Text("80331", 16).Rect(box), 0, Layout::kTextBounds, box},
      {{9, 6, 6, 6, 6}, Bytes().Text("80331", 16).Rect(box), 7, Layout::kTextBounds, box},
      {{3, 9, 6, 6, 6, 6}, Bytes().U16(7).Text("80331", 16).Rect(box), 7, Layout::kCountryTextBounds, box},
      {{3, 9, 6, 6, 6, 6}, Bytes().U16(7).Text("80331", 16).Rect(box), 8, Layout::kCountryTextBounds, DegreeRect()},
      {{9, 6}, Bytes().Text("80331", 16).F32(1.0f), 0, Layout::kOther, DegreeRect()},
  };
  for (const Case& c : cases) {
    // Each case needs its own folder because the file name is fixed and the variant is recognised
    // from the field types in the table. The set is declared after the folder, so it is gone
    // before the folder is.
    ScratchFolder folder;
    // When the first field is the country, the key consists of country and code together.
    // Otherwise the code alone is the key.
    WriteTable(folder / "PLZes.fsr", c.types, c.types[0] == 3 ? 2 : 1, {c.record});
    IndexFileSet set(m_pool);
    set.Open(folder / "map.rid");
    EXPECT_EQ(set.Cities().PostalTableLayout(), c.layout) << c.types.size();
    EXPECT_EQ(set.GetBoundsByName("80331", c.scope), c.expected) << c.types.size() << " " << c.scope;
    EXPECT_EQ(set.GetBoundsByName("80332", c.scope), DegreeRect());
  }
}

// ---- areas over EAreaI.fsr and EAreaP.fsr ----

class AreaTableTest : public IndexFileSetTest {
 protected:
  // The field order has to match the type list in WriteAreas: 4 + 4 + 64 + 4 + 16 = 92 bytes. A
  // parent of -1 ends the chain.
  static Bytes Area(int32_t id, int32_t parent, const std::string& name, int32_t level, DegreeRect bounds) {
    return Bytes().I32(id).I32(parent).Text(name, 64).I32(level).Rect(bounds);
  }
  void WriteAreas(const std::vector<Bytes>& records) {
    WriteTable(Path("EAreaI.fsr"), {4, 4, 11, 4, 6, 6, 6, 6}, 1, records);
  }
};

TEST_F(AreaTableTest, NamesBoundsAndAncestorsOfTheTableForm) {
  // The parents form the chain 3, 2, 1 with levels 4, 8 and 10. The area of level 10 is a country,
  // and its name field holds the country code as text, which is looked up in the country table.
  WriteAreas({Area(1, -1, "5", 10, {5, 45, 15, 55}), Area(2, 1, "UPPER REGION", 8, {6, 46, 8, 48}),
              Area(3, 2, "low town", 4, {6.5f, 46.5f, 7, 47})});
  WriteTable(Path("Countries.fsr"), {3, 3, 11}, 1, {Bytes().U16(5).U16(0).Text("TESTLAND", 64)});
  Open();
  EXPECT_EQ(m_set.AreaVariant(), index_files::kAreaWithBounds);
  EXPECT_EQ(m_set.LookupTextByKey(3, nullptr), "Low Town");
  EXPECT_EQ(m_set.LookupTextByKey(1, nullptr), "Testland");  // a country answers with its name, not its code
  EXPECT_EQ(m_set.LookupTextByKey(-1, nullptr), "");
  EXPECT_EQ(m_set.LookupTextByKey(4, nullptr), "");
  EXPECT_EQ(m_set.GetAreaBounds(2), (DegreeRect{6, 46, 8, 48}));
  EXPECT_EQ(m_set.GetAreaBounds(-1), DegreeRect());
  EXPECT_EQ(m_set.GetAreaBounds(9), DegreeRect());
  struct Case {
    int32_t id;
    int32_t level;
    int32_t ancestor;
  };
  // The walk looks for exactly the level asked, starting with the area itself. Level 9 is missed
  // because the chain jumps from 8 to 10, and level 3 lies below the starting area; neither is
  // rounded to a neighbour.
  const Case cases[] = {{3, 4, 3}, {3, 8, 2}, {3, 10, 1}, {3, 3, -1}, {3, 9, -1}, {3, 11, -1}, {9, 4, -1}};
  for (const Case& c : cases) EXPECT_EQ(m_set.GetAncestorArea(c.id, c.level), c.ancestor) << c.id << " " << c.level;
}

TEST_F(AreaTableTest, CyclicParentsEndTheWalkWithoutAnAncestor) {
  // Areas 1, 2 and 3 name each other as parents in a ring and area 4 names itself. If the walk
  // lost its bound, the last expectation would hang the test rather than fail it.
  WriteAreas({Area(1, 2, "a", 2, {}), Area(2, 3, "b", 3, {}), Area(3, 1, "c", 4, {}), Area(4, 4, "self", 1, {})});
  Open();
  EXPECT_EQ(m_set.GetAncestorArea(1, 3), 2);
  EXPECT_EQ(m_set.GetAncestorArea(4, 5), -1);  // its own parent
}

TEST_F(AreaTableTest, CountryBoundsAreTheUnionOfItsRecords) {
  // Countries 1 and 2 in the list share code 5 and join to x from min(-10, -8) = -10 to max(-5,
  // -2) = -2, and y from min(40, 38) = 38 to max(45, 44) = 45. Area 4 carries the same name but
  // level 8; counting it would widen the result to -50 and 50.
  WriteAreas({Area(1, -1, "5", 10, {-10, 40, -5, 45}), Area(2, -1, "5", 10, {-8, 38, -2, 44}),
              Area(3, -1, "6", 10, {20, 20, 30, 30}), Area(4, 1, "5", 8, {-50, -50, 50, 50})});
  Open();
  EXPECT_EQ(m_set.GetAreaOrMapBounds(5), (DegreeRect{-10, 38, -2, 45}));
  // Only the low 16 bits of the scope are the country code, so 0x10006 asks for country 6.
  EXPECT_EQ(m_set.GetAreaOrMapBounds(0x10006), (DegreeRect{20, 20, 30, 30}));
  EXPECT_EQ(m_set.GetAreaOrMapBounds(7), DegreeRect());
}

TEST_F(AreaTableTest, AreaListsExpandSubAreasDepthFirstAndStopAtCycles) {
  WriteAreas({Area(1, -1, "x", 1, {})});
  IdFileMap lists{{1, {10, 2, 11}}, {2, {20, 3}}, {3, {30, 1, 2}}, {7, {}}};
  ASSERT_TRUE(WriteIdFile(Path("EAreaP.fsr"), lists));
  Open();
  std::vector<uint32_t> ids{99};
  EXPECT_TRUE(m_set.QueryInArea(1, ids));
  // 1's list, then 2's list (after the value 2), then 3's; the cycle back to 1 and 2 is not followed again.
  EXPECT_EQ(ids, (std::vector<uint32_t>{99, 10, 2, 11, 20, 3, 30, 1, 2}));
  ids.clear();
  EXPECT_TRUE(m_set.QueryInArea(3, ids));
  // The start decides the order: 3's own list comes first, then 1's, then 2's reached through 1.
  // The 2 at the end of 3's list is not expanded again, so lists already visited are remembered
  // for the whole query and not just along one branch.
  EXPECT_EQ(ids, (std::vector<uint32_t>{30, 1, 2, 10, 2, 11, 20, 3}));
  // An area with an empty list is known and gives true without adding ids, while area 8 has no
  // list and gives false. Callers can tell the two cases apart only by the result.
  EXPECT_TRUE(m_set.QueryInArea(7, ids));
  EXPECT_FALSE(m_set.QueryInArea(8, ids));
}

TEST_F(AreaTableTest, PlainVariantHasNoLevelAndEmptyBoundsAndOtherLayoutsAreNotRead) {
  WriteTable(Path("EAreaI.fsr"), {4, 4, 11}, 1, {Bytes().I32(1).I32(-1).Text("plain", 64)});
  Open();
  EXPECT_EQ(m_set.AreaVariant(), index_files::kAreaPlain);
  EXPECT_EQ(m_set.LookupTextByKey(1, nullptr), "Plain");
  // Without stored bounds the answer is an inverted rectangle, with the minimum above the maximum.
  // Joining it with another rectangle by min and max leaves the other one unchanged. An unknown
  // area gives DegreeRect() instead.
  EXPECT_EQ(m_set.GetAreaBounds(1), (DegreeRect{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}));
  // This layout has no level field and its areas count as level -1, so asking for -1 finds the
  // area itself.
  EXPECT_EQ(m_set.GetAncestorArea(1, -1), 1);

  ScratchFolder other;
  // The name field is 16 bytes wide here instead of 64, which makes this a layout the reader does
  // not know. It must leave the name alone rather than read it with the wrong width.
  WriteTable(other / "EAreaI.fsr", {4, 4, 9}, 1, {Bytes().I32(1).I32(-1).Text("short", 16)});
  IndexFileSet set(m_pool);
  set.Open(other / "map.rid");
  EXPECT_EQ(set.AreaVariant(), index_files::kAreaOther);
  EXPECT_EQ(set.LookupTextByKey(1, nullptr), "");
}

// ---- areas over the tree file ----

class AreaTreeTest : public IndexFileSetTest {
 protected:
  // Page 0: the root (position 0, no area), a country, a region and a town; page 1: a second country node.
  void WriteTree() {
    std::vector<uint8_t> tree;
    const auto first = PlaceNodes(tree, 0, 0,
                                  {{10, -1, {}, "", {}},
                                   {10, -1, {5, 45, 15, 55}, "5", {}},
                                   {8, 0, {6, 46, 8, 48}, "upper region", {}},
                                   {4, 0, {6.5f, 46.5f, 7, 47}, "low town", {501, 502, 503}}});
    // The root takes 31 bytes, the country 32 and the region 43, so the country stands at 31, the
    // region at 63 and the town at 106.
    m_country = first[1];
    m_region = first[2];
    m_town = first[3];
    // Parents point to the positions placed above.
    PatchParent(tree, m_region, m_country);
    // Parents are file positions, and those are known only once the nodes are placed. The nodes
    // are therefore written with a placeholder parent of 0 and corrected here.
    PatchParent(tree, m_town, m_region);
    m_other = PlaceNodes(tree, 1, 0, {{10, -1, {20, 20, 30, 30}, "6", {}}})[0];
    WriteFileBytes(Path("EAreaI.tre"), tree);
    WriteTable(Path("Countries.fsr"), {3, 3, 11}, 1,
               {Bytes().U16(5).U16(0).Text("TESTLAND", 64), Bytes().U16(6).U16(0).Text("OTHERLAND", 64)});
  }
  static void PatchParent(std::vector<uint8_t>& tree, uint32_t node, uint32_t parent) {
    // The parent follows the 2-byte length and the 4-byte level, hence offset 6. A change to
    // Node::Encode must be carried over here.
    std::memcpy(tree.data() + node + 6, &parent, 4);
  }

  // The position of a node doubles as its area id. It is signed because the lookups take signed
  // ids, with -1 standing for no area.
  int32_t m_country = 0;
  int32_t m_region = 0;
  int32_t m_town = 0;
  int32_t m_other = 0;
};

TEST_F(AreaTreeTest, TreeAnswersNamesBoundsAncestorsAndIds) {
  WriteTree();
  // Present beside the tree, but the tree answers for them.
  WriteTable(Path("EAreaI.fsr"), {4, 4, 11}, 1, {Bytes().I32(m_town).I32(-1).Text("table name", 64)});
  WriteTable(Path("AllCitiesByName.fsr"), {11, 4, 4, 3}, 1, {Bytes().Text("X", 64).I32(1).I32(1).U16(1)});
  ASSERT_TRUE(WriteIdFile(Path("EAreaP.fsr"), {{static_cast<uint32_t>(m_town), {1}}}));
  Open();
  ASSERT_TRUE(m_set.HasAreaTree());
  // With a tree present, the city table and the area lists written above stay unopened. Had they
  // been used, the town would be called "Table Name" and its only id would be 1.
  EXPECT_FALSE(m_set.Cities().HasCityTables());
  EXPECT_TRUE(m_set.AreaLists().empty());
  EXPECT_EQ(m_set.LookupTextByKey(m_town, nullptr), "Low Town");
  EXPECT_EQ(m_set.LookupTextByKey(m_country, nullptr), "Testland");
  EXPECT_EQ(m_set.LookupTextByKey(m_other, nullptr), "Otherland");
  EXPECT_EQ(m_set.GetAreaBounds(m_region), (DegreeRect{6, 46, 8, 48}));
  EXPECT_EQ(m_set.GetAncestorArea(m_town, 4), m_town);
  // The walk goes from the town at 106 to its parent at 63, which has level 8. The next line
  // follows one more step to the country at 31.
  EXPECT_EQ(m_set.GetAncestorArea(m_town, 8), m_region);
  EXPECT_EQ(m_set.GetAncestorArea(m_town, 10), m_country);
  EXPECT_EQ(m_set.GetAncestorArea(m_town, 3), -1);
  EXPECT_EQ(m_set.GetAncestorArea(m_town, 11), -1);  // past the root's parent
  EXPECT_EQ(m_set.GetAncestorArea(-1, 4), -1);
  EXPECT_EQ(m_set.GetAreaOrMapBounds(6), (DegreeRect{20, 20, 30, 30}));  // found on the second page
  EXPECT_EQ(m_set.GetAreaOrMapBounds(5), (DegreeRect{5, 45, 15, 55}));
  EXPECT_EQ(m_set.GetAreaOrMapBounds(7), DegreeRect());
  std::vector<uint32_t> ids;
  EXPECT_TRUE(m_set.QueryInArea(m_town, ids));
  EXPECT_EQ(ids, (std::vector<uint32_t>{501, 502, 503}));
  // Unlike an empty list in EAreaP.fsr, which gives true, a tree node without ids gives false.
  EXPECT_FALSE(m_set.QueryInArea(m_region, ids));  // a node without ids
  EXPECT_FALSE(m_set.QueryInArea(0, ids));         // position 0 is no node
  EXPECT_FALSE(m_set.QueryInArea(3 * 8192, ids));  // beyond the file
  EXPECT_FALSE(m_set.QueryInArea(8000, ids));      // a zero length
  // The four failed queries must leave the three ids of the town in place. Position 8000 lies in
  // the zero fill of page 0, whose nodes end at byte 157.
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(AreaTreeTest, CyclicParentsAndBrokenNodesEndTheWalks) {
  std::vector<uint8_t> tree;
  const auto nodes = PlaceNodes(tree, 0, 0, {{10, -1, {}, "", {}}, {2, 0, {}, "a", {}}, {3, 0, {}, "b", {}}});
  // Nodes 31 and 63 become each other's parent, so a walk that finds no matching level would go
  // back and forth for ever without a bound.
  PatchParent(tree, nodes[1], nodes[2]);
  PatchParent(tree, nodes[2], nodes[1]);
  // A node whose length runs past its page, at the end of page 0.
  Bytes broken = Node{10, -1, {}, "5", {}}.Encode();
  std::vector<uint8_t> bytes = broken.Get();
  // The length becomes 255 while only 64 bytes are left before the page ends. The node's real 32
  // bytes do fit, so just the length is wrong, and the reader has to notice it from that.
  bytes[0] = 0xFF;
  bytes[1] = 0x00;
  std::memcpy(tree.data() + 8192 - 64, bytes.data(), bytes.size());
  // A node whose name runs to its end without a terminator.
  PlaceNodes(tree, 1, 0, {{10, -1, {}, "6", {}}});
  // The correct length is 32, so one byte less puts the terminator outside the record. The zero is
  // still there in the file, which shows that the reader keeps to the record's length and does not
  // search beyond it.
  tree[8192 + 0] = 31;  // length = fixed fields + one name byte: no room for the NUL
  WriteFileBytes(Path("EAreaI.tre"), tree);
  Open();
  EXPECT_EQ(m_set.GetAncestorArea(static_cast<int32_t>(nodes[1]), 9), -1);
  EXPECT_EQ(m_set.GetAncestorArea(static_cast<int32_t>(nodes[1]), 3), static_cast<int32_t>(nodes[2]));
  EXPECT_EQ(m_set.LookupTextByKey(8192 - 64, nullptr), "");
  EXPECT_EQ(m_set.GetAreaBounds(8192), DegreeRect());
  // Both damaged nodes have level 10 and a country code as their name, but the search by country
  // must not take their bounds either.
  EXPECT_EQ(m_set.GetAreaOrMapBounds(5), DegreeRect());
  EXPECT_EQ(m_set.GetAreaOrMapBounds(6), DegreeRect());
}

// ---- house numbers ----

Bytes HouseRecord(int32_t cookie, uint16_t scheme1, uint16_t scheme2, int16_t left, int16_t right, char suffix1 = 0,
                  char suffix2 = 0) {
  // The casts keep the bit pattern, so a number of -1 is stored as 0xFFFF. The record is 4 + 5 x 2
  // + 2 = 16 bytes long, matching the eight field types used with it.
  return Bytes()
      .I32(cookie)
      .U16(0)
      .U16(scheme1)
      .U16(scheme2)
      .U16(static_cast<uint16_t>(left))
      .U16(static_cast<uint16_t>(right))
      .U8(static_cast<uint8_t>(suffix1))
      .U8(static_cast<uint8_t>(suffix2));
}

TEST_F(IndexFileSetTest, HouseNumberTableGivesEveryRecordOfTheCookie) {
  // Cookie 300 has three records whose numbers are collected per side: left 1a, 0 and 5, right 2,
  // 4 and -1. The 0 and the -1 mean no number and are dropped, and the suffix 'b' goes with the -1
  // it belongs to.
  WriteTable(Path("HouseNumbers.fsr"), {4, 3, 3, 3, 3, 3, 0, 0}, 1,
             {HouseRecord(300, 1, 2, 1, 2, 'a'), HouseRecord(300, 1, 2, 0, 4), HouseRecord(300, 3, 2, 5, -1, 0, 'b'),
              HouseRecord(301, 10, 0, 0, 0), HouseRecord(302, 0, 0, 7, 8)});
  // Column files that would answer differently are not consulted while the table is open.
  WriteFileBytes(Path("Hn1Byte.dcr"), std::vector<uint8_t>(5 * 400, 0x11));
  WriteFileBytes(Path("Hn2Byte.dcr"), std::vector<uint8_t>(9 * 400, 0));
  Open();
  HouseNumberInfo info;
  ASSERT_TRUE(m_set.GetHouseNumbers(300, info));
  EXPECT_EQ(info.left, (HouseNumberArray{{1, 'a'}, {5, 0}}));
  EXPECT_EQ(info.right, (HouseNumberArray{{2, 0}, {4, 0}}));
  EXPECT_EQ(info.left_type, 3);  // the last record's schemes
  EXPECT_EQ(info.right_type, 2);
  EXPECT_EQ(info.interpolate, 0);
  HouseNumberInfo all;
  // Scheme 10 stands only on the left side of this record, yet the 0 on the right counts as a
  // number too, and the interpolate flag is set.
  ASSERT_TRUE(m_set.GetHouseNumbers(301, all));  // scheme 10: zeros count
  EXPECT_EQ(all.left, (HouseNumberArray{{0, 0}}));
  EXPECT_EQ(all.right, (HouseNumberArray{{0, 0}}));
  EXPECT_EQ(all.interpolate, 1);
  HouseNumberInfo none;
  // Cookie 303 is missing from the table but has a filled record in Hn1Byte.dcr. The false result
  // shows that the columns do not step in for single missing cookies.
  EXPECT_FALSE(m_set.GetHouseNumbers(303, none));
  EXPECT_TRUE(none.left.empty());
}

// Column files: record of cookie c at (c - c/128 - 127) x size.
class HouseColumnTest : public IndexFileSetTest {
 protected:
  // Cookie 127 also computes to 0, the index of cookie 128, and smaller cookies wrap around in
  // unsigned arithmetic. A reader must therefore refuse cookies below 128 before using the
  // formula.
  static uint32_t Index(uint32_t cookie) { return cookie - cookie / 128 - 127; }
  // The record is one scheme byte, two left numbers and two right numbers of 8 bits each. The low
  // half of the scheme byte is the left side: 0x21 means left 1 and right 2.
  void SetHn1(uint32_t cookie, std::vector<uint8_t> record) {
    Put(m_hn1, Index(cookie) * 5, record);
  }
  // The same order as in Hn1, but with 16-bit numbers, which makes 1 + 4 x 2 = 9 bytes. The
  // numbers list must hold four values.
  void SetHn2(uint32_t cookie, uint8_t schemes, std::vector<uint16_t> numbers) {
    std::vector<uint8_t> record{schemes};
    for (uint16_t n : numbers) AppendU16(record, n);
    Put(m_hn2, Index(cookie) * 9, record);
  }
  // The file grows with zeros up to the record, so cookies skipped in between get a scheme byte of
  // 0, which counts as no record. Records can be set in any order.
  static void Put(std::vector<uint8_t>& file, size_t at, const std::vector<uint8_t>& record) {
    if (file.size() < at + record.size()) file.resize(at + record.size(), 0);
    std::memcpy(file.data() + at, record.data(), record.size());
  }
  void WriteColumns() {
    WriteFileBytes(Path("Hn1Byte.dcr"), m_hn1);
    WriteFileBytes(Path("Hn2Byte.dcr"), m_hn2);
  }

  std::vector<uint8_t> m_hn1;
  std::vector<uint8_t> m_hn2;
};

TEST_F(HouseColumnTest, ColumnRecordsByDenseCookieIndex) {
  // Worked positions: 128 -> 0, 254 -> 126, 256 -> 127; index 1638 spans the page boundary (bytes 8190-8194).
  uint32_t spanning = 0;
  for (uint32_t c = 128; spanning == 0; ++c) {
    // A cookie whose remainder by 128 is 127 shares its index with the next one: 255 and 256 both
    // give 127. Such cookies are left out, and the loop ends at 1778, since 1778 - 13 - 127 =
    // 1638.
    if (c % 128 != 127 && Index(c) == 1638) spanning = c;
  }
  SetHn1(128, {0x21, 1, 9, 2, 10});
  SetHn1(254, {0x01, 3, 0, 0, 0});
  SetHn1(256, {0x0B, 0, 7, 0, 0});
  SetHn1(spanning, {0x12, 11, 13, 12, 14});
  SetHn2(300, 0x11, {1000, 0xFFFF, 0, 2000});
  // Numbers 1 to 4 are stored here, but the scheme byte is 0, so the cookie must be reported as
  // without house numbers.
  SetHn2(spanning + 20, 0, {1, 2, 3, 4});
  // The file then holds 2000 records, while cookie 100000 has index 100000 - 781 - 127 = 99092,
  // far behind its end.
  m_hn2.resize(9 * 2000, 0);
  WriteColumns();
  Open();
  ASSERT_TRUE(m_set.HasHouseNumbers());
  struct Case {
    uint32_t cookie;
    bool found;
    HouseNumberArray left;
    HouseNumberArray right;
    int32_t left_type;
    int32_t right_type;
  };
  const Case cases[] = {
      {128, true, {{1, 0}, {9, 0}}, {{2, 0}, {10, 0}}, 1, 2},
      {254, true, {{3, 0}}, {}, 1, 0},
      {256, true, {{0, 0}, {7, 0}}, {{0, 0}, {0, 0}}, 11, 0},  // scheme 11: every number counts
      {spanning, true, {{11, 0}, {13, 0}}, {{12, 0}, {14, 0}}, 2, 1},
      {300, true, {{1000, 0}}, {{2000, 0}}, 1, 1},  // Hn1 byte 0 is 0: Hn2 answers; 0 and 0xFFFF are none
      {spanning + 20, false, {}, {}, 0, 0},        // both zero
      {127, false, {}, {}, 0, 0},                  // below 128: no record
      {0, false, {}, {}, 0, 0},
      {100000, false, {}, {}, 0, 0},               // beyond both files
  };
  for (const Case& c : cases) {
    HouseNumberInfo info;
    EXPECT_EQ(m_set.GetHouseNumbers(static_cast<int32_t>(c.cookie), info), c.found) << c.cookie;
    // The numbers are compared for cookies without a record as well, so a failed lookup must leave
    // both lists empty. The types are checked only after a success.
    EXPECT_EQ(info.left, c.left) << c.cookie;
    EXPECT_EQ(info.right, c.right) << c.cookie;
    if (c.found) {
      EXPECT_EQ(info.left_type, c.left_type) << c.cookie;
      EXPECT_EQ(info.right_type, c.right_type) << c.cookie;
    }
  }
}

TEST_F(HouseColumnTest, OneColumnFileAloneGivesNoHouseNumbers) {
  // The one file present does hold a valid record for cookie 128. The two column files are used
  // only as a pair.
  SetHn1(128, {0x21, 1, 9, 2, 10});
  WriteFileBytes(Path("Hn1Byte.dcr"), m_hn1);
  Open();
  EXPECT_FALSE(m_set.HasHouseNumbers());
  HouseNumberInfo info;
  EXPECT_FALSE(m_set.GetHouseNumbers(128, info));
}

// ---- refused files ----

TEST_F(IndexFileSetTest, CorruptTableHeadersLeaveTheirTablesClosed) {
  // The table is written anew for each patch, so one damaged field is tested at a time. The stream
  // closes when the lambda returns, which puts the patch on disk before the set opens the file.
  const auto write = [&](size_t offset, std::vector<uint8_t> patch) {
    WriteTable(Path("Cookie2Country.fsr"), {4, 3, 3}, 1, {Bytes().I32(10).U16(1).U16(0)});
    // Opening with both in and out keeps the existing content; out alone would empty the file and
    // leave only the patch.
    std::fstream file(Path("Cookie2Country.fsr"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(patch.data()), static_cast<std::streamsize>(patch.size()));
  };
  using namespace fsr::header_offset;
  const std::pair<size_t, std::vector<uint8_t>> patches[] = {
      {kMagic, {0, 0, 0, 0}},            // wrong magic
      {kRecordSize, {0, 0}},             // record size 0
      {kFieldTypes, {16, 0}},            // type code above 15
      {kKeySize, {0xFF, 0x00}},          // key larger than the record
      {kCollation, {4, 0}},              // collation variant above 3
  };
  for (const auto& [offset, patch] : patches) {
    write(offset, patch);
    IndexFileSet set(m_pool);
    set.Open(Path("map.rid"));
    EXPECT_FALSE(set.HasCountryTable()) << offset;
    // The undamaged table answers 1 for cookie 10, as the control case below shows, so 0 here
    // means the table was not used at all.
    EXPECT_EQ(set.GetCountry(10), 0) << offset;
  }
  write(kReserved, {0x30, 0x03});  // the unchanged reserved word: a control case that must open
  IndexFileSet set(m_pool);
  set.Open(Path("map.rid"));
  EXPECT_EQ(set.GetCountry(10), 1);
}

// Lookups on several threads at once (as under the engine's shared reader lock) answer as they do alone.
TEST_F(IndexFileSetTest, ConcurrentLookupsAnswerAsAlone) {
  std::vector<Bytes> groups;
  // Each group fills a single column with its own area number, so an answer from a wrong record or
  // column is noticed. Group 65 has key 778 and stores 5065 in column 1.
  for (uint32_t g = 0; g < 300; ++g) groups.push_back(AreaGroup(128 + 10 * g, {{g % 64, 5000 + g}}));
  WriteTable(Path("Cookie2AreaId.fsr"), GroupTypes(4), 1, groups);
  std::vector<Bytes> numbers;
  for (int32_t c = 0; c < 400; ++c) numbers.push_back(HouseRecord(128 + c, 1, 1, static_cast<int16_t>(c + 1), 0));
  WriteTable(Path("HouseNumbers.fsr"), {4, 3, 3, 3, 3, 3, 0, 0}, 1, numbers);
  // A small pool, so that the threads evict each other's pages.
  IndexFileSet set(FilePool::Create(32));
  set.Open(Path("map.rid"));
  // The threads only count their mismatches, and the sum is checked once after all of them have
  // been joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t]() {
      for (uint32_t i = 0; i < 600; ++i) {
        // The last group is the end record: cookies after its key have no record.
        const uint32_t g = (i * 7 + static_cast<uint32_t>(t) * 31) % 299;
        // The cookie lies 5 above the key, halfway to the next one, so the lookup has to step back
        // to the record before it.
        if (set.GetAreaId(static_cast<int32_t>(128 + 10 * g + 5), (g % 64) << 2) != static_cast<int32_t>(5000 + g)) {
          ++wrong;
        }
        HouseNumberInfo info;
        // The left number stored for a cookie is c + 1 and so is at least 1. A 0 would be dropped
        // as no number, and the first record would look empty.
        const int32_t c = static_cast<int32_t>((i * 13 + static_cast<uint32_t>(t)) % 400);
        if (!set.GetHouseNumbers(128 + c, info) || info.left != HouseNumberArray{{static_cast<uint16_t>(c + 1), 0}}) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // The depth is back at 0, so each thread has left the lock as often as it entered it.
  EXPECT_EQ(set.Depth(), 0);
}

// ---- lifecycle ----

TEST_F(IndexFileSetTest, CloseAndReopenReplaceTheTables) {
  WriteTable(Path("Cookie2Country.fsr"), {4, 3, 3}, 1, {Bytes().I32(10).U16(1).U16(0)});
  Open();
  EXPECT_EQ(m_set.GetCountry(10), 1);
  m_set.Close();
  EXPECT_EQ(m_set.GetCountry(10), 0);
  ScratchFolder other;
  WriteTable(other / "Cookie2Country.fsr", {4, 3, 3}, 1, {Bytes().I32(10).U16(4).U16(0)});
  m_set.Open(other / "map.rid");
  EXPECT_EQ(m_set.GetCountry(10), 4);
  // This Open comes without a Close before it and must still drop the tables of the other folder.
  // The countries 1 and 4 tell which folder answered.
  m_set.Open(Path("map.rid"));
  EXPECT_EQ(m_set.GetCountry(10), 1);
}

TEST_F(IndexFileSetTest, SignpostAndDriverAssistanceTablesOpenWhenTheirHeadersHold) {
  const int32_t types[] = {4};
  for (const char* name : {"SignpostInfo.fsx", "ADAS.fsx"}) {
    // The first 4 bytes are the key, and the rest has no fixed length: the records are 6 and 5
    // bytes long, which this table format allows.
    std::vector<std::vector<uint8_t>> records{{7, 0, 0, 0, 'a', 'b'}, {3, 0, 0, 0, 'c'}};
    ASSERT_TRUE(fsx::WriteTable({Path(name).c_str(), 8192, types, 1, 0}, records)) << name;
  }
  // A signpost table whose magic is broken stays closed; the other one opens.
  std::fstream broken(Path("SignpostInfo.fsx"), std::ios::in | std::ios::out | std::ios::binary);
  // Only the first byte of the file is overwritten. The close on the next line must come before
  // Open, or the change could still sit in the stream's buffer.
  broken.put(0);
  broken.close();
  Open();
  EXPECT_FALSE(m_set.SignpostInfo().IsOpen());
  ASSERT_TRUE(m_set.Adas().IsOpen());
  const uint8_t key[] = {7, 0, 0, 0};
  const RecordRef found = m_set.Adas().Find({key, sizeof(key)}, false);
  ASSERT_TRUE(found.IsValid());
  // The length covers the whole record, 4 key bytes plus the 2 bytes "ab", and not only what
  // follows the key.
  EXPECT_EQ(found.Length(), 6);
}

TEST_F(IndexFileSetTest, SignTablesComeFromTheAdasFolder) {
  std::filesystem::create_directory(Path("adas"));
  // The three files form a chain: cookie 300 leads to sign 7, sign 7 to entry 2, and entry 2 to
  // "STOP". Each stream is a temporary that closes at the end of its statement, so the text is on
  // disk before Open.
  std::ofstream(Path("adas/Cookie2Sign.txt")) << "300\t7\n";
  std::ofstream(Path("adas/Enum2Info.txt")) << "2\tSTOP\n";
  std::ofstream(Path("adas/Sign2Enum.txt")) << "7\t2\n";
  Open();
  ASSERT_TRUE(m_set.HasSignTables());
  EXPECT_EQ(m_set.Signs().SignCodeForCookie(300), 7);
  EXPECT_EQ(m_set.Signs().GetSignInfo(7), "STOP");
}

// ---- tables out of the archives ----

// Tables written in one folder, packed into "maps.vxa" of another folder that holds nothing else.
class ArchivedTablesTest : public IndexFileSetTest {
 protected:
  // The named tables must already be written to the fixture's first folder. Only the archive goes
  // to the second folder, so a table found there can only have come out of the archive.
  void Pack(const std::vector<std::string>& names) {
    vxa::ArchiveWriter writer;
    int root = -1;
    writer.Add(vxa_test::Folder("."), -1, &root);
    for (const std::string& name : names) {
      std::ifstream in(Path(name), std::ios::binary);
      writer.Add(vxa_test::File(name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})), root);
    }
    std::string error;
    ASSERT_TRUE(writer.Write(m_archived / "maps.vxa", &error)) << error;
    ASSERT_TRUE(ArchivePooledFile::Install());  // what the engine does when it mounts archives
  }
  // Kept apart from Pack so that a test can first look at the folder without the archive. The
  // archives joined are recorded in m_joined for TearDown.
  void Mount() { ASSERT_TRUE(MountArchives(*GetArchiveBinding(), m_archived / "map.rid", m_joined)); }
  // The binding is fetched from a global function and does not belong to the fixture, so the
  // archives joined must be left again before the next test. TearDown runs while the folder
  // members still exist.
  void TearDown() override { LeaveArchives(*GetArchiveBinding(), m_joined); }

  platform::ScopedSetting m_program_folder{"program_folder", VXA_LIBRARY_DIR};
  ScratchFolder m_archived;
  std::set<std::string> m_joined;
};

TEST_F(ArchivedTablesTest, TablesMissingOnDiskOpenFromTheMountedArchive) {
  WriteTable(Path("Cookie2Country.fsr"), {4, 3, 3}, 1, {Bytes().I32(10).U16(4).U16(0)});
  WriteTable(Path("EAreaI.fsr"), {4, 4, 11}, 1, {Bytes().I32(1).I32(-1).Text("archived", 64)});
  ASSERT_TRUE(WriteIdFile(Path("EAreaP.fsr"), {{1, {5, 6}}}));
  std::vector<uint8_t> hn1(5 * 2, 0);
  // The first record belongs to cookie 128, at index 0: scheme byte 0x21 and a first left number
  // of 3. The remaining zeros are not numbers.
  hn1[0] = 0x21;
  hn1[1] = 3;
  WriteFileBytes(Path("Hn1Byte.dcr"), hn1);
  WriteFileBytes(Path("Hn2Byte.dcr"), std::vector<uint8_t>(9 * 2, 0));
  Pack({"Cookie2Country.fsr", "EAreaI.fsr", "EAreaP.fsr", "Hn1Byte.dcr", "Hn2Byte.dcr"});

  IndexFileSet before(m_pool);
  before.Open(m_archived / "map.rid");  // nothing mounted yet: the folder holds no table
  EXPECT_FALSE(before.HasCountryTable());

  Mount();
  IndexFileSet set(m_pool);
  set.Open(m_archived / "map.rid");
  EXPECT_EQ(set.GetCountry(10), 4);
  EXPECT_EQ(set.LookupTextByKey(1, nullptr), "Archived");
  std::vector<uint32_t> ids;
  EXPECT_TRUE(set.QueryInArea(1, ids));
  EXPECT_EQ(ids, (std::vector<uint32_t>{5, 6}));
  HouseNumberInfo info;
  EXPECT_TRUE(set.GetHouseNumbers(128, info));
  EXPECT_EQ(info.left, (HouseNumberArray{{3, 0}}));
  set.Close();
}

TEST_F(ArchivedTablesTest, CutAreaListsAreReadAgainFromTheArchives) {
  ASSERT_TRUE(WriteIdFile(Path("EAreaP.fsr"), {{1, {5, 6}}, {2, {7}}}));
  Pack({"EAreaP.fsr"});
  // A cut copy on disk: the record of area 2 lacks its value.
  ASSERT_TRUE(WriteIdFile(m_archived / "EAreaP.fsr", {{1, {5, 6}}, {2, {7}}}));
  // Four bytes are one id, so the file now ends inside the record of area 2 while the record of
  // area 1 stays whole.
  std::filesystem::resize_file(m_archived / "EAreaP.fsr", std::filesystem::file_size(m_archived / "EAreaP.fsr") - 4);
  {
    IndexFileSet plain(m_pool);
    plain.Open(m_archived / "map.rid");
    EXPECT_EQ(plain.AreaLists().size(), 1u);  // the records before the cut
  }
  Mount();
  IndexFileSet set(m_pool);
  set.Open(m_archived / "map.rid");
  // Two lists can only come from the packed copy, because the file on disk still ends inside the
  // second record.
  EXPECT_EQ(set.AreaLists().size(), 2u);
}

// ---- a compiled map ----

// A town compiled with the map compiler, its cookie tables written by the lookup-table generator: the engine
// answers every object's area, postal code, country, house numbers and entry points as the model says, through
// the object handles and through the compile source an export reads.
TEST(IndexFileSetMapTest, CompiledTownAnswersEveryObjectAsTheModelSays) {
  ScratchFolder folder;
  std::vector<compiled_town::TownObject> model;
  std::string level;
  ASSERT_TRUE(compiled_town::Build(folder.Path(), 400, model, level));
  // Objects are matched by their first point, so no two objects of the model may start at the same
  // place. The map points into `model`, which must not change size from here on.
  std::map<std::pair<int32_t, int32_t>, const compiled_town::TownObject*> by_point;
  for (const auto& object : model) by_point[{object.first_point.x, object.first_point.y}] = &object;

  MapRetrievalEngine engine(FilePool::Create(4096));
  ASSERT_TRUE(engine.Open(level + ".rid"));
  ASSERT_TRUE(engine.IsOpen());
  EXPECT_TRUE(engine.HasCountryIndex());
  EXPECT_TRUE(engine.HasAreaIndex());
  // The source works on the engine given here, so the engine has to outlive it. Both paths are
  // compared with the model separately below.
  EngineCompileSource source(engine);
  size_t seen = 0;
  uint32_t last_id = 0;
  for (auto walk = source.QueryRect(IntRect{0, 0, 0x7FFFFFF, 0x7FFFFFF}); walk->IsValid(); walk->Next()) {
    const uint32_t id = walk->CurrentId();
    last_id = std::max(last_id, id);
    const MapObjectHandlePtr handle = engine.GetObject(id);
    ASSERT_TRUE(handle);
    const IntPoint first = handle->Object()->Point(0);
    const auto found = by_point.find({first.x, first.y});
    ASSERT_NE(found, by_point.end()) << id;
    const compiled_town::TownObject& expected = *found->second;
    ++seen;

    EXPECT_EQ(handle->AreaId(), expected.area_id) << id;
    EXPECT_EQ(source.GetAreaId(id), expected.area_id) << id;
    EXPECT_EQ(handle->GetPostalCode().Text(), expected.postal_code) << id;
    PostalCode code;
    EXPECT_TRUE(source.GetPostalCode(id, code)) << id;
    EXPECT_EQ(code.Text(), expected.postal_code) << id;
    EXPECT_EQ(handle->Country(), expected.country) << id;
    EXPECT_EQ(source.GetCountry(id), expected.country) << id;

    HouseNumberInfo numbers;
    SourceHouseNumbers source_numbers;
    // The result itself is checked against the model, so an object without side codes has to give
    // false on both paths rather than an empty success.
    EXPECT_EQ(handle->GetHouseNumbers(numbers), expected.side_codes.has_value()) << id;
    EXPECT_EQ(source.GetHouseNumbers(id, source_numbers), expected.side_codes.has_value()) << id;
    if (expected.side_codes) {
      EXPECT_EQ(numbers.left_type, expected.side_codes->first) << id;
      EXPECT_EQ(numbers.right_type, expected.side_codes->second) << id;
      // The engine pairs each number with a suffix and the model has plain numbers, so they are
      // given suffix 0 before the comparison.
      const auto as_numbers = [](const std::vector<uint32_t>& side) {
        HouseNumberArray array;
        for (uint32_t n : side) array.push_back({static_cast<uint16_t>(n), 0});
        return array;
      };
      EXPECT_EQ(numbers.left, as_numbers(expected.side1)) << id;
      EXPECT_EQ(numbers.right, as_numbers(expected.side2)) << id;
      EXPECT_EQ(source_numbers.side1, expected.side1) << id;
      EXPECT_EQ(source_numbers.side2, expected.side2) << id;
    }

    std::vector<std::pair<float, float>> points;
    EXPECT_EQ(engine.GetEntryPoints(id, points), expected.entry_point.has_value()) << id;
    float x = 0.0f;
    float y = 0.0f;
    EXPECT_EQ(source.GetEntryPoint(id, x, y), expected.entry_point.has_value()) << id;
    if (expected.entry_point) {
      EXPECT_EQ(points, (std::vector<std::pair<float, float>>{*expected.entry_point})) << id;
      EXPECT_EQ(std::make_pair(x, y), *expected.entry_point) << id;
    }
  }
  // Each object visited was found in the model, and here the totals must agree too, so an object
  // missing from the walk is noticed.
  EXPECT_EQ(seen, model.size());
  // Object ids serve as cookies, so the last cookie of the tables has to be the highest id met in
  // the walk.
  EXPECT_EQ(engine.GetLastCookie(), static_cast<int32_t>(last_id));

  std::string first;
  std::string second;
  EXPECT_TRUE(engine.GetCountryTexts(5, 1, first, second));
  EXPECT_EQ(first, "Germany");
  EXPECT_EQ(second, "Deutschland");
  EXPECT_TRUE(engine.GetCountryTexts(6, 1, first, second));  // no name in language 1: the own name twice
  EXPECT_EQ(first, "France");
  EXPECT_EQ(second, "France");
  EXPECT_EQ(engine.ListCountryTexts(3), (std::vector<std::string>{"Allemagne", "France"}));
  SourceCountryName name;
  // Language 0 asks the source for the country's own name and its home language.
  EXPECT_TRUE(source.GetCountryName(5, 0, name));
  EXPECT_EQ(name.name, "Deutschland");
  EXPECT_EQ(name.home_language, 2);
  EXPECT_TRUE(source.GetCountryName(6, 2, name));
  EXPECT_EQ(name.name, "Frankreich");
  // The source does not fall back: country 6 has no name in language 1 and the call fails, where
  // engine.GetCountryTexts above answered with the own name twice.
  EXPECT_FALSE(source.GetCountryName(6, 1, name));

  // Scopes without a country code answer the map's bounds; keys 0 and -1 name no object.
  EXPECT_EQ(engine.GetAreaOrMapBounds(0x10000), engine.GetBounds());
  // Country 7 is a real code without an area in this map, and it gets empty bounds instead of
  // those of the whole map.
  EXPECT_EQ(engine.GetAreaOrMapBounds(7), DegreeRect());
  // The point already in the list shows that failed calls add nothing. The last object then adds
  // its two points behind it, which makes three.
  std::vector<std::pair<float, float>> shape{{1.0f, 2.0f}};
  EXPECT_FALSE(engine.PointsOfKey(-1, shape));
  EXPECT_FALSE(engine.PointsOfKey(0, shape));
  EXPECT_EQ(shape.size(), 1u);
  EXPECT_TRUE(engine.PointsOfKey(static_cast<int32_t>(last_id), shape));
  EXPECT_EQ(shape.size(), 3u);

  engine.Close();
  EXPECT_EQ(engine.LookupValue(1000, 3), -1);
  // A closed engine answers area 0, while an open index set without a record answers -1.
  EXPECT_EQ(engine.GetAreaId(1), 0);
  PostalCode none;
  EXPECT_FALSE(engine.GetPostalCode(1, none));
}

// ---- the failure policy seam ----

TEST(IndexFileSetPolicyTest, DesktopPassesCacheFailuresOnAndHandheldAnswersTheFallback) {
  IndexFileSet desktop(FilePool::Create(256, CacheFailurePolicy::kThrow));
  IndexFileSet handheld(FilePool::Create(256, CacheFailurePolicy::kReport));
  // The return type is written out because a body that only throws would be taken as returning
  // void, which does not fit the int32_t fallback.
  const auto failing = []() -> int32_t { throw six::XLRUCache(six::XLRUCache::kCacheFull); };
  EXPECT_THROW(desktop.Guarded("test lookup", int32_t{-1}, failing), six::XLRUCache);
  EXPECT_EQ(handheld.Guarded("test lookup", int32_t{-1}, failing), -1);
  EXPECT_EQ(handheld.Depth(), 0);  // the lock was left on the way out
  EXPECT_EQ(desktop.Depth(), 0);
  // The depth is 1 while a lookup runs inside Guarded, which gives the zeros above their meaning:
  // the lock was taken and then released, even when the lookup threw.
  EXPECT_EQ(handheld.Guarded("test lookup", int32_t{-1}, [&]() { return handheld.Depth(); }), 1);
}

}  // namespace
