// The address database's own answers on small tables: the area and place queries by their levels, the postal-code
// layouts, cities, area and type names, and street molecules with their house numbers and points.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "archive/tests/archive_fixture.h"
#include "handheld/address/address_database.h"
#include "handheld/address/tests/address_table_rows.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace {

namespace fs = std::filesystem;

using server_test::Row;
using server_test::WriteTable;

std::u16string U(const std::string& text) { return platform::Utf8ToUtf16(text); }

// Each test gets its own folder and pool, so a table that a test does not write is simply absent
// from its database.
class AddressQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setting object lives until SetUp ends, so the binding has to be loaded inside this scope
    // to find its libraries through it.
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
    fs::create_directories(Db());
    // The stream is a temporary: it is closed at the end of this statement, so the file is
    // complete on disk before a test opens the folder.
    std::ofstream(fs::path(Db()) / "DATABASE.TXT", std::ios::binary) << "[Database]\n";
  }
  std::string Db() const { return m_folder / "db"; }
  std::string Table(const char* name) const { return Db() + "/" + name; }
  // The tests write their tables before calling this. The engine interface is empty, so a query
  // that the database passes on to the engine comes back without a result. The check is EXPECT and
  // not ASSERT because ASSERT cannot be used in a function that returns a value.
  server::IAddressDatabasePtr OpenDatabase() {
    server::IAddressDatabasePtr database = server::CreateAddressDatabase(m_pool, server::EngineInterface());
    EXPECT_TRUE(database && database->Open(U(Db()), u""));
    return database;
  }
  // Streets: object id, name id, areas (level 1, 2, 3), type, postal-code name id.
  void WriteStreets() {
    // Read by columns, street 100 has the areas -1, 20 and 10, type 1050, name id 1 and
    // postal-code name id 3. The tables below turn these ids into HAUPTSTRASSE, STREET and 95463.
    ASSERT_TRUE(WriteTable(Table("XO_I.fsr"), {4, 4, 4, 4, 4, 4, 4, 4, 4}, 1,
                           {Row().Int(100).Int(-1).Int(20).Int(10).Int(1050).Int(1).Int(0).Int(0).Int(3),
                            Row().Int(200).Int(-1).Int(20).Int(11).Int(1070).Int(2).Int(0).Int(0).Int(3)}));
    // Street names and postal codes share this table. Name 2 is the single byte A6, the
    // unknown-name mark that street 200 shows as a question mark.
    ASSERT_TRUE(WriteTable(Table("EuroName.fsr"), {4, 11}, 1,
                           {Row().Int(1).Text("HAUPTSTRASSE", 64), Row().Int(2).Text("\xA6", 64),
                            Row().Int(3).Text("95463", 64)}));
    ASSERT_TRUE(WriteTable(Table("ETypeI.fsr"), {2, 2, 11}, 1,
                           {Row().Short(1050).Short(0).Text("STREET", 64),
                            Row().Short(1070).Short(0).Text("residential road", 64)}));
    // The key repeats, one row for each piece of the street. S2U below holds the same links in the
    // other direction, so the two tables must be changed together.
    ASSERT_TRUE(WriteTable(Table("U2S.fsr"), {4, 4}, 1,
                           {Row().Int(100).Int(101), Row().Int(100).Int(102), Row().Int(100).Int(103)}));
    ASSERT_TRUE(WriteTable(Table("S2U.fsr"), {4, 4, 4}, 1,
                           {Row().Int(101).Int(100).Int(0), Row().Int(102).Int(100).Int(0),
                            Row().Int(103).Int(100).Int(0)}));
    // Each text is a range of numbers on one side of the street: piece 101 holds 1 to 9 odd and 2
    // to 10 even, piece 102 holds 11 to 19 and 12 to 20. Piece 103 has no numbers.
    ASSERT_TRUE(WriteTable(Table("HouseNumbers.fsr"), {5, 5, 9, 9}, 1,
                           {Row().Int(101).Int(3).Text("1 9", 16).Text("2 10", 16),
                            Row().Int(102).Int(3).Text("11 19", 16).Text("12 20", 16)}));
    // A piece's points are the rows that repeat its id, in row order. Piece 101 has three and
    // piece 102 two, so the middle index, count / 2, is 1 for both.
    ASSERT_TRUE(WriteTable(Table("SCoords.fsr"), {4, 6, 6}, 1,
                           {Row().Int(101).Float(11.0f).Float(50.0f), Row().Int(101).Float(11.1f).Float(50.1f),
                            Row().Int(101).Float(11.2f).Float(50.2f), Row().Int(102).Float(12.0f).Float(51.0f),
                            Row().Int(102).Float(12.5f).Float(51.5f)}));
  }

  vxa_test::ScratchFolder m_folder;
  // Declared after the folder, so the pool is destroyed before it.
  FilePoolPtr m_pool = FilePool::Create(256, CacheFailurePolicy::kReport);
};

// Walks the set to its end, so a set can be read only once. A null set and an invalid one both
// give an empty list; callers that care must test the pointer themselves. A null molecule is
// recorded as 0, so it shows up in the comparison.
std::vector<uint32_t> Objects(const ResultSetPtr& set) {
  std::vector<uint32_t> ids;
  for (; set && set->IsValid(); set->Next()) {
    const GeoMoleculePtr molecule = set->Current();
    ids.push_back(molecule ? molecule->Id() : 0);
  }
  return ids;
}

TEST_F(AddressQueriesTest, AreaLevelsChooseTheTableAndMergeByName) {
  WriteStreets();
  // The rows are given with Hauptstrasse first, so the expected order 300, 100 cannot come from
  // the order of writing. Object 300 has no street record, yet its id must still be returned.
  ASSERT_TRUE(WriteTable(Table("XO_AN.fsr"), {4, 9, 4, 4}, 2,
                         {Row().Int(10).Text("Hauptstrasse", 16).Int(0).Int(100),
                          Row().Int(10).Text("Bahnhofstrasse", 16).Int(0).Int(300)}));
  // Area 7 holds streets on levels 2, 3 and 4; names chosen so that the merge must interleave them.
  ASSERT_TRUE(WriteTable(Table("XO_AT.fsr"), {4, 4, 9, 4, 4}, 3,
                         {Row().Int(7).Int(2).Text("Birkenweg", 16).Int(0).Int(2),
                          Row().Int(7).Int(2).Text("Eichenweg", 16).Int(0).Int(5),
                          Row().Int(7).Int(3).Text("Ahornweg", 16).Int(0).Int(3),
                          Row().Int(7).Int(3).Text("Eichenweg", 16).Int(0).Int(6),
                          Row().Int(7).Int(4).Text("Dorfweg", 16).Int(0).Int(4),
                          Row().Int(7).Int(5).Text("Zaunweg", 16).Int(0).Int(9)}));
  server::IAddressDatabasePtr database = OpenDatabase();
  // A range one wide, {2, 3}, reads its first level alone, while {2, 4} also expects object 4 from
  // level 4. Zaunweg on level 5 must stay out of both.
  struct Case {
    int32_t first, last, area;
    std::vector<uint32_t> objects;
    // True where the null answer of the absent engine is expected. It separates {2, 2} from {4,
    // 2}: both list no objects, but the second must return a set that exists and is invalid.
    bool forwarded;
  };
  const Case cases[] = {
      {-1, 5, 10, {300, 100}, false},       // the area-name table, in name order
      {2, 3, 7, {2, 5}, false},             // level 2 alone
      {2, 2, 7, {}, true},                  // the engine (none here: no result)
      {2, 4, 7, {3, 2, 4, 5, 6}, false},    // levels 2 to 4 merged; Eichenweg of level 2 first
      {4, 2, 7, {}, false},                 // no level: at once invalid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.last));
    QueryOptions options;
    options.type_low = c.first;
    options.type_end = c.last;
    // The options stay set in the database until the next call, and one database serves all the
    // cases.
    database->SetQueryOptions(options);
    const ResultSetPtr found = database->QueryInArea(c.area, EngineString());
    EXPECT_EQ(!found, c.forwarded);
    EXPECT_EQ(Objects(found), c.objects);
  }
  // A filter narrows by the start of the name.
  database->SetQueryOptions(QueryOptions());
  // Without the reset above, the range {4, 2} of the last case would still hold and nothing would
  // be found. The prefix keeps Hauptstrasse, object 100, and drops Bahnhofstrasse, object 300.
  EXPECT_EQ(Objects(database->QueryInArea(10, ToEngineText("Haupt"))), std::vector<uint32_t>{100});
}

TEST_F(AddressQueriesTest, NarrowLevelLayoutIsKeyedInItsOwnForm) {
  WriteStreets();
  // The level is a two-byte column here and four bytes wide in the previous test. It is part of
  // the key, so the search key has to be built from the column types of the file. Ahornweg on
  // level 3 shows whether the level is really compared.
  ASSERT_TRUE(WriteTable(Table("XO_AT.fsr"), {4, 2, 9, 2, 4}, 3,
                         {Row().Int(7).Short(2).Text("Birkenweg", 16).Short(0).Int(2),
                          Row().Int(7).Short(3).Text("Ahornweg", 16).Short(0).Int(3)}));
  server::IAddressDatabasePtr database = OpenDatabase();
  QueryOptions options;
  options.type_low = 2;
  options.type_end = 3;
  database->SetQueryOptions(options);
  EXPECT_EQ(Objects(database->QueryInArea(7, EngineString())), std::vector<uint32_t>{2});
}

TEST_F(AddressQueriesTest, PostalCodeLayouts) {
  struct Case {
    const char* what;
    std::vector<int32_t> types;
    uint16_t keys;
    std::vector<Row> rows;
    int country;
    std::vector<std::string> codes;
    // Whether the database answers from its own table. The refused layout must give a null
    // iterator, not an empty one.
    bool own;
    // The first bound of the first code found. A layout without bounds gives FLT_MAX; for the
    // refused layout the value is not compared, as no code is found.
    float x1;
  };
  const Case cases[] = {
      {"variant 0", {9}, 1, {Row().Text("95463", 16), Row().Text("95444", 16), Row().Text("96100", 16)}, 0,
       {"95444", "95463"}, true, FLT_MAX},
      {"variant 1", {9, 6, 6, 6, 6}, 1,
       {Row().Text("95463", 16).Float(1).Float(2).Float(3).Float(4)}, 0, {"95463"}, true, 1},
      {"variant 2, its country", {3, 9, 6, 6, 6, 6}, 2,
       {Row().Short(1).Text("95463", 16).Float(1).Float(2).Float(3).Float(4),
        Row().Short(2).Text("95444", 16).Float(5).Float(6).Float(7).Float(8)}, 2, {"95444"}, true, 5},
      {"refused 9, 6", {9, 6}, 1, {Row().Text("95463", 16).Float(1)}, 0, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case overwrites the same file. The database and iterator of the previous case are
    // released at the end of the loop body, before this write.
    ASSERT_TRUE(WriteTable(Table("PLZes.fsr"), c.types, c.keys, c.rows));
    server::IAddressDatabasePtr database = OpenDatabase();
    const NameIteratorPtr found = database->FindNames("954", c.country);
    EXPECT_EQ(static_cast<bool>(found), c.own);
    auto* it = found.Get();
    std::vector<std::string> codes;
    for (; it != nullptr && it->IsValid(); it->Next()) {
      const PostalCodeRecordPtr code = it->Current();
      codes.push_back(code->Text());
      float bounds[4];
      code->GetBounds(bounds);
      if (codes.size() == 1) {
        EXPECT_EQ(bounds[0], c.x1);
      }
    }
    EXPECT_EQ(codes, c.codes);
  }
}

TEST_F(AddressQueriesTest, CitiesByNameAndByCountry) {
  WriteStreets();
  // Bindlach names element 101, which S2U leads to street 100. Bad Berneck has 12 in both id
  // columns, which must read as having no area.
  ASSERT_TRUE(WriteTable(Table("AllCitiesByName.fsr"), {11, 4, 4, 3}, 1,
                         {Row().Text("BINDLACH", 64).Int(10).Int(101).Short(1),
                          Row().Text("BAD BERNECK (OFR.)", 64).Int(12).Int(12).Short(2)}));
  // Both countries have a Bindlach, so only the element id, 101 or 301, tells which row answered.
  ASSERT_TRUE(WriteTable(Table("AllCitiesByCountry.fsr"), {3, 11, 4, 4, 3}, 2,
                         {Row().Short(1).Text("BINDLACH", 64).Int(10).Int(101).Short(1),
                          Row().Short(2).Text("BINDLACH", 64).Int(30).Int(301).Short(2)}));
  ASSERT_TRUE(WriteTable(Table("EAreaI.fsr"), {4, 4, 11, 4, 6, 6, 6, 6}, 1,
                         {Row().Int(10).Int(20).Text("BINDLACH", 64).Int(9).Float(11).Float(49).Float(12).Float(50),
                          Row().Int(20).Int(-1).Text("12", 64).Int(10).Float(0).Float(0).Float(0).Float(0)}));
  server::IAddressDatabasePtr database = OpenDatabase();
  // The records are read after the iterator is gone, so they must stay usable without it.
  auto cities = [&](const std::string& prefix, int32_t scope) {
    std::vector<CityRecordPtr> found;
    const CityIteratorPtr iterator = database->FindCities(prefix, scope);
    auto* it = iterator.Get();
    for (; it != nullptr && it->IsValid(); it->Next()) found.push_back(it->Current());
    return found;
  };
  const std::vector<CityRecordPtr> b = cities("B", 0);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0]->Name(), "Bad Berneck (Ofr.)");
  EXPECT_EQ(b[0]->AreaId(), -1);  // its area id is its element id: none
  EXPECT_EQ(b[1]->Name(), "Bindlach");
  EXPECT_EQ(b[1]->ObjectId(), 100);  // the street of its element
  // The code is reached in steps: element 101 gives street 100, whose postal-code name id 3 is the
  // text 95463.
  EXPECT_STREQ(b[1]->PostalCodeText(), "95463");
  float bounds[4];
  // The bounds come from the record of area 10, in the order 11, 49, 12, 50.
  b[1]->GetBounds(bounds);
  EXPECT_EQ(bounds[0], 11.0f);
  EXPECT_EQ(bounds[3], 50.0f);
  // A country other than 0 finds only its own cities.
  const std::vector<CityRecordPtr> second = cities("Bind", 2);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]->PlaceId(), 301);
  EXPECT_TRUE(cities("X", 0).empty());
  // Area names: normalised, -1 empty, an area of type 10 named by a country number (no engine: empty).
  EXPECT_EQ(database->GetAreaName(10), ToEngineText("Bindlach"));
  EXPECT_TRUE(database->GetAreaName(-1).empty());
  EXPECT_TRUE(database->GetAreaName(20).empty());
  EXPECT_TRUE(database->GetAreaName(99).empty());
  EXPECT_EQ(database->GetTypeText(1070), ToEngineText("Residential Road"));
  EXPECT_EQ(database->GetTypeName(1050), "Street");
  // An unknown type gives an empty text here, whereas a molecule without a record answers with a
  // not-found text.
  EXPECT_TRUE(database->GetTypeText(4).empty());
}

TEST_F(AddressQueriesTest, StreetMoleculesAndTheirHouseNumbers) {
  WriteStreets();
  server::IAddressDatabasePtr database = OpenDatabase();
  ASSERT_TRUE(database->IsLoaded());
  const GeoMoleculePtr street = database->GetGeoMolecule(100, 0);
  ASSERT_TRUE(street);
  EXPECT_EQ(street->Name(), "Hauptstrasse");
  EXPECT_EQ(street->PostalCode().Text(), "95463");
  EXPECT_EQ(street->TypeText(), "Street");
  EXPECT_EQ(street->TypeCode(), 1050);
  EXPECT_EQ(street->AreaId(), 10);
  EXPECT_EQ(street->AncestorArea(2), 20);
  EXPECT_EQ(street->AncestorArea(3), -1);
  EXPECT_EQ(street->AncestorArea(4), -1);
  EXPECT_EQ(street->MemberIds(), (std::vector<uint32_t>{101, 102, 103}));
  EXPECT_TRUE(street->HasHouseNumbers());
  struct Case {
    uint16_t number;
    // Tells whether a piece holds the number. A position is expected even when none does, so the
    // two answers are checked separately.
    bool held;
    MoleculePosition position;
  };
  // For 21, 0 and 65535 the fallback is the middle of the three pieces, index 3 / 2 = 1, which is
  // 102, and its middle point, index 2 / 2 = 1, at 12.5, 51.5.
  const Case cases[] = {
      {7, true, {101, 11.1f, 50.1f}},   // odd side of the first piece: its middle point
      {20, true, {102, 12.5f, 51.5f}},  // the second piece (two points: index 1)
      {21, false, {102, 12.5f, 51.5f}}, // no piece: the middle piece
      {0, false, {102, 12.5f, 51.5f}},
      {65535, false, {102, 12.5f, 51.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(street->HasHouseNumber({c.number, 0}), c.held);
    EXPECT_EQ(street->LocateHouseNumber({c.number, 0}), c.position);
  }
  // The unknown-name mark and a missing record.
  EXPECT_EQ(database->GetGeoMolecule(200, 0)->Name(), "?");
  // An id without a record still gives a molecule, not null, so its members must all answer with
  // their own placeholder or empty value.
  const GeoMoleculePtr missing = database->GetGeoMolecule(999, 25);
  EXPECT_EQ(missing->Name(), "Name id not found.");
  EXPECT_EQ(missing->TypeText(), "Type Id Not Found.");
  EXPECT_EQ(missing->AreaId(), -1);
  EXPECT_EQ(missing->NameKind(), 0xFFFF);
  EXPECT_EQ(missing->LocateHouseNumber({1, 0}), MoleculePosition{});
  // A result outlives the database it came from: what it read stays, the rest answers empty.
  const GeoMoleculePtr kept = database->GetGeoMolecule(100, 0);
  // This call makes the molecule read its name while the database is alive. The member ids are not
  // asked for until later, which is why they come back empty.
  EXPECT_EQ(kept->Name(), "Hauptstrasse");
  database = nullptr;
  EXPECT_EQ(kept->Name(), "Hauptstrasse");
  EXPECT_TRUE(kept->MemberIds().empty());
  EXPECT_FALSE(kept->HasHouseNumber({7, 0}));
  EXPECT_EQ(kept->LocateHouseNumber({7, 0}), MoleculePosition{});
}

}  // namespace
