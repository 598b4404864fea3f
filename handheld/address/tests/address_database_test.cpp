// The address database object: opening and closing over its folder, the object index deciding which source
// answers, and the empty answers of every forwarded call when there is no engine to forward to.
#include "handheld/address/address_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/fsr_writer.h"
#include "handheld/address/tests/database_folder_test.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace {

namespace fs = std::filesystem;
using server_test::WriteText;

std::u16string U(const std::string& text) { return platform::Utf8ToUtf16(text); }

#pragma pack(push, 1)
// Packed so that the row is exactly nine ints, 36 bytes, with nothing between the fields.
struct ObjectIndexRow {
  int32_t values[9];
};
#pragma pack(pop)

// Writes one record with the values 1 to 9, so the object id is 1. The type codes are passed
// separately from the row, which lets a test declare another layout over the same bytes.
bool WriteObjectIndex(const std::string& path, const int32_t* types) {
  std::vector<ObjectIndexRow> rows(1);
  for (int i = 0; i < 9; ++i) rows[0].values[i] = i + 1;
  return FsrWriter<ObjectIndexRow>::Write(path.c_str(), "objects", 1024, 0, 0, types, 9, 1, rows.begin(),
                                          rows.end());
}

using AddressDatabaseTest = server_test::DatabaseFolderTest;

// The database is never opened here and has no engine, so neither source can answer. Handles must
// be null, texts and lists empty, and LookupValue must give -1.
TEST_F(AddressDatabaseTest, WithoutEngineEveryForwardedCallAnswersEmpty) {
  server::IAddressDatabasePtr database = server::CreateAddressDatabase(m_pool, server::EngineInterface());
  ASSERT_TRUE(database);
  EXPECT_FALSE(database->IsOpen());
  EXPECT_FALSE(database->HasCountryIndex());
  EXPECT_FALSE(database->IsLoaded());
  EXPECT_FALSE(database->GetGeoMolecule(5, 0));
  EXPECT_FALSE(database->GetGeoMoleculeByKey(5, "Hauptstrasse", 0));
  EXPECT_FALSE(database->QueryInArea(5, EngineString()));
  EXPECT_FALSE(database->QueryInNamedPlace(EngineString(), 0, EngineString()));
  EXPECT_FALSE(database->QueryAroundPoint(11.5f, 50.0f, 100, EngineString()));
  EXPECT_FALSE(database->QueryRectDegrees(11.5f, 50.0f, 11.6f, 50.1f, EngineString()));
  EXPECT_TRUE(database->LookupTextByKey("5").empty());
  EXPECT_TRUE(database->GetTypeName(1010).empty());
  EXPECT_TRUE(database->ListCountryTexts(1).empty());
  EXPECT_FALSE(database->FindCities("Bind", 0));
  EXPECT_FALSE(database->FindNames("954", 0));
  EXPECT_FALSE(database->EnumerateTypes());
  // The strings start filled so that the test shows the failed call empties them, not just that it
  // leaves them alone.
  std::string first = "x", second = "y";
  EXPECT_FALSE(database->GetCountryTexts(1, 0, first, second));
  EXPECT_TRUE(first.empty() && second.empty());
  EXPECT_FALSE(database->GetObjectArea(5, 0));
  EXPECT_EQ(database->LookupValue(5, 2), -1);
  EXPECT_TRUE(database->GetAreaName(5).empty());
  EXPECT_TRUE(database->GetTypeText(1010).empty());
  EXPECT_TRUE(database->GetPoiTypeCodes(5).empty());
  EXPECT_FALSE(database->GetCountryRecord(1, 0));
}

TEST_F(AddressDatabaseTest, QueryOptionsAreStoredWithTheDefaultsOfTheRecord) {
  server::IAddressDatabasePtr database = server::CreateAddressDatabase(m_pool, server::EngineInterface());
  ASSERT_TRUE(database);
  // Kept as a reference across SetQueryOptions on purpose: the checks below need the address and
  // must see the new values through it.
  const QueryOptions& stored = database->GetQueryOptions();
  EXPECT_EQ(stored, QueryOptions());
  EXPECT_EQ(stored.type_low, -1);
  EXPECT_EQ(stored.type_end, -1);
  EXPECT_EQ(stored.contained_names, 1);
  EXPECT_EQ(stored.distance_order, 0);
  EXPECT_EQ(stored.street_marking, 1);
  QueryOptions options;
  options.type_low = 2;
  options.type_end = 4;
  options.types = {7, 9};
  database->SetQueryOptions(options);
  EXPECT_EQ(&database->GetQueryOptions(), &stored);  // the stored record, not a copy
  EXPECT_EQ(stored, options);
  // Close keeps the options.
  database->Close();
  EXPECT_EQ(database->GetQueryOptions(), options);
}

TEST_F(AddressDatabaseTest, ObjectIndexDecidesTheOwnAnswersUntilClose) {
  static const int32_t kIndex[] = {4, 4, 4, 4, 4, 4, 4, 4, 4};
  // The fifth field is declared as float. It is still four bytes wide, so the record size is
  // unchanged and only the type code differs from the accepted layouts, which have 4 or 2 there.
  static const int32_t kOther[] = {4, 4, 4, 4, 6, 4, 4, 4, 4};
  server::IAddressDatabasePtr database = server::CreateAddressDatabase(m_pool, server::EngineInterface());
  ASSERT_TRUE(database);

  // No DATABASE.TXT: closed, and the index is not asked for.
  fs::create_directories(fs::path(Db()) / "sub");
  // A valid index is put in place before DATABASE.TXT exists, so the failed Open can only come
  // from the missing description.
  ASSERT_TRUE(WriteObjectIndex(Db() + "/XO_I.fsr", kIndex));
  EXPECT_FALSE(database->Open(U(Db()), u""));
  EXPECT_FALSE(database->IsOpen());
  EXPECT_FALSE(database->IsLoaded());

  // The description names no table, so the index is looked up under its own name, XO_I.fsr.
  WriteText(fs::path(Db()) / "DATABASE.TXT", "[Database]\n");
  EXPECT_TRUE(database->Open(U(Db()), u""));
  EXPECT_TRUE(database->IsOpen());
  EXPECT_TRUE(database->IsLoaded());
  EXPECT_FALSE(database->Open(U(Db()), u""));  // open already
  // The set keeps an opened table until Close, so each change of the files below is preceded by a
  // Close and followed by a new Open.
  database->Close();
  EXPECT_FALSE(database->IsOpen());
  EXPECT_FALSE(database->IsLoaded());

  // An index of another layout is never used.
  ASSERT_TRUE(WriteObjectIndex(Db() + "/XO_I.fsr", kOther));
  // Open still succeeds, because it depends only on DATABASE.TXT being found; the layout is
  // checked when the table itself is opened.
  EXPECT_TRUE(database->Open(U(Db()), u""));
  EXPECT_FALSE(database->IsLoaded());
  database->Close();

  // The table's own key in DATABASE.TXT renames it.
  fs::rename(Db() + "/XO_I.fsr", Db() + "/other.fsr");
  // XO_I.fsr was moved away just before, so the index can be found only through the key, not by
  // falling back to the table's own name.
  ASSERT_TRUE(WriteObjectIndex(Db() + "/sub/index.fsr", kIndex));
  // The empty section given to Open reads as "Default", so the key must stand in that section. The
  // value is relative and has no ".." part, which lets it through the path check.
  WriteText(fs::path(Db()) / "DATABASE.TXT", "[Database]\n[Default]\nXO_I.fsr=sub\\index.fsr\n");
  EXPECT_TRUE(database->Open(U(Db()), u""));
  // Shows that the renamed file in the subfolder was opened and its layout accepted.
  EXPECT_TRUE(database->IsLoaded());
}

}  // namespace
