// The address database's table set: DATABASE.TXT (table paths that must stay in the folder, the section and its
// "Default", the unknown-name text), the archives of the folder, PLZes layouts, and tables that are tried once.
// (The file runs after the archive access tests in one process: the binding they expect unloaded is loaded here.)
#include "handheld/address/address_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/fsr_writer.h"
#include "handheld/address/tests/database_folder_test.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using server_test::WriteText;
using server::AddressTable;
using server::AddressTableSet;

std::u16string U(const std::string& text) { return platform::Utf8ToUtf16(text); }

#pragma pack(push, 1)
struct Postal0 {
  char code[16];
};
struct Postal1 {
  char code[16];
  float x1, y1, x2, y2;
};
struct Postal2 {
  uint16_t country;
  char code[16];
  float x1, y1, x2, y2;
};
struct Postal9 {
  char code[16];
  float x1;
};
#pragma pack(pop)

template <class Row>
bool WritePostal(const std::string& path, const int32_t* types, uint16_t count, uint16_t key_fields, size_t code_at) {
  std::vector<Row> rows;
  for (const char* code : {"95463", "95444", "95445"}) {
    Row row{};
    std::memcpy(reinterpret_cast<char*>(&row) + code_at, code, std::strlen(code));
    rows.push_back(row);
  }
  return FsrWriter<Row>::Write(path.c_str(), "postal", 1024, 0, 0, types, count, key_fields, rows.begin(), rows.end());
}

using platform::testing::ReadFileByteVector;

using AddressTablesTest = server_test::DatabaseFolderTest;

TEST_F(AddressTablesTest, TablePathsStayInsideTheFolder) {
  WriteText(fs::path(Db()) / "DATABASE.TXT",
            "[Database]\nUnknown Name Representation=-\n[Default]\nPLZes.fsr=sub\\Postal.fsr\n"
            "[English]\nPLZes.fsr=sub/Other.fsr\nXO_AN.fsr=\\Windows\\x.fsr\nXO_I.fsr=C:\\x.fsr\n"
            "XO_PN.fsr=..\\x.fsr\nXO_AT.fsr=a\\..\\..\\x.fsr\nU2S.fsr=" + std::string(300, 'a') + "\n"
            "EuroName.fsr=names\\\nETypeI.fsr=d:types.fsr\n");
  struct Case {
    const char* section;
    AddressTable table;
    const char* value;
  };
  const Case cases[] = {
      {"", AddressTable::kPostalCodes, "sub\\Postal.fsr"},        // empty section: "Default"
      {"Missing", AddressTable::kPostalCodes, "PLZes.fsr"},       // no such section: the own name
      {"English", AddressTable::kPostalCodes, "sub/Other.fsr"},
      {"English", AddressTable::kObjectsByAreaName, "XO_AN.fsr"},   // absolute
      {"English", AddressTable::kObjectIndex, "XO_I.fsr"},          // drive
      {"English", AddressTable::kObjectsByPlaceName, "XO_PN.fsr"},  // climbs out
      {"English", AddressTable::kObjectsByAreaText, "XO_AT.fsr"},   // climbs out through a folder
      {"English", AddressTable::kElementsOfObject, "U2S.fsr"},      // overlong
      {"English", AddressTable::kNames, "EuroName.fsr"},            // a folder, not a file
      {"English", AddressTable::kTypes, "ETypeI.fsr"},              // drive-relative
      {"English", AddressTable::kHouseNumbers, "HouseNumbers.fsr"},  // no key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + platform::Utf16ToUtf8(AddressTableSet::FileName(c.table)));
    AddressTableSet set(m_pool);
    ASSERT_TRUE(set.Open(U(Db() + "\\"), U(c.section)));  // a trailing separator is dropped
    EXPECT_EQ(platform::Utf16ToUtf8(set.TablePath(c.table)), Db() + "\\" + c.value);
    EXPECT_EQ(set.UnknownName(), u"-");
  }
}

TEST_F(AddressTablesTest, DescriptionRulesAndOneOpen) {
  AddressTableSet set(m_pool);
  // No DATABASE.TXT, but archives: they are mounted and the set stays closed.
  fs::create_directories(Db());
  vxa_test::SampleArchive sample;
  ASSERT_EQ(sample.Write(Db() + "/db.vxa", vxa::Method::kLzss), "");
  EXPECT_FALSE(set.Open(U(Db()), u""));
  EXPECT_FALSE(set.IsOpen());
  EXPECT_TRUE(set.HasMountedArchives());
  EXPECT_FALSE(set.Has(AddressTable::kPostalCodes));
  set.Close();
  EXPECT_FALSE(set.HasMountedArchives());

  // Without a [Database] section the unknown-name text is "?"; a second Open does not read again.
  WriteText(fs::path(Db()) / "DATABASE.TXT", "[Default]\n");
  EXPECT_TRUE(set.Open(U(Db()), u""));
  EXPECT_EQ(set.UnknownName(), u"?");
  WriteText(fs::path(Db()) / "DATABASE.TXT", "[Database]\nUnknown Name Representation=x\n");
  EXPECT_FALSE(set.Open(U(Db()), u""));
  EXPECT_EQ(set.UnknownName(), u"?");
  set.Close();
  EXPECT_TRUE(set.Open(U(Db()), u""));
  EXPECT_EQ(set.UnknownName(), u"x");
}

TEST_F(AddressTablesTest, PostalCodeLayoutsAndTablesTriedOncePerClose) {
  WriteText(fs::path(Db()) / "DATABASE.TXT", "[Database]\n");
  const std::string path = Db() + "/PLZes.fsr";
  static const int32_t kTypes0[] = {9};
  static const int32_t kTypes1[] = {9, 6, 6, 6, 6};
  static const int32_t kTypes2[] = {3, 9, 6, 6, 6, 6};
  static const int32_t kTypes9[] = {9, 6};
  struct Case {
    const char* what;
    std::function<bool()> write;
    bool available;
    uint32_t variant;
  };
  const Case cases[] = {
      {"variant 0", [&] { return WritePostal<Postal0>(path, kTypes0, 1, 1, 0); }, true, 0},
      {"variant 1", [&] { return WritePostal<Postal1>(path, kTypes1, 5, 1, 0); }, true, 1},
      {"variant 2", [&] { return WritePostal<Postal2>(path, kTypes2, 6, 2, 2); }, true, 2},
      {"refused 9, 6", [&] { return WritePostal<Postal9>(path, kTypes9, 2, 1, 0); }, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.write());
    AddressTableSet set(m_pool);
    ASSERT_TRUE(set.Open(U(Db()), u""));
    EXPECT_EQ(set.Has(AddressTable::kPostalCodes), c.available);
    EXPECT_EQ(set.Table(AddressTable::kPostalCodes).Variant(), c.variant);
  }
  // A table found neither way is not tried again until Close, even when it appears.
  fs::remove(path);
  AddressTableSet set(m_pool);
  ASSERT_TRUE(set.Open(U(Db()), u""));
  EXPECT_FALSE(set.Has(AddressTable::kPostalCodes));
  ASSERT_TRUE(WritePostal<Postal1>(path, kTypes1, 5, 1, 0));
  EXPECT_FALSE(set.Has(AddressTable::kPostalCodes));
  set.Close();
  ASSERT_TRUE(set.Open(U(Db()), u""));
  EXPECT_TRUE(set.Has(AddressTable::kPostalCodes));
}

TEST_F(AddressTablesTest, TablesComeFromTheFoldersArchiveThroughTheSetsSession) {
  // The tables only inside db.vxa; DATABASE.TXT plain.
  const fs::path staging = m_folder / "staging";
  fs::create_directories(staging);
  static const int32_t kTypes1[] = {9, 6, 6, 6, 6};
  ASSERT_TRUE(WritePostal<Postal1>((staging / "PLZes.fsr").string(), kTypes1, 5, 1, 0));
  vxa::ArchiveWriter writer;
  int root = -1;
  writer.Add(vxa_test::Folder("."), -1, &root);
  writer.Add(vxa_test::Folder("..."), -1);
  writer.Add(vxa_test::File("PLZes.fsr", ReadFileByteVector(staging / "PLZes.fsr"), vxa::Method::kLzss), root);
  fs::create_directories(Db());
  std::string error;
  ASSERT_TRUE(writer.Write(Db() + "/db.vxa", &error)) << error;
  WriteText(fs::path(Db()) / "DATABASE.TXT", "[Database]\n");

  AddressTableSet set(m_pool);
  ASSERT_TRUE(set.Open(U(Db()), u""));
  EXPECT_TRUE(set.HasMountedArchives());
  ASSERT_TRUE(set.Has(AddressTable::kPostalCodes));
  EXPECT_EQ(set.Table(AddressTable::kPostalCodes).Variant(), 1u);
  const char code[16] = "95444";
  server::DatasetRecord found = server::FsrTable::Find(set.Table(AddressTable::kPostalCodes).File(), code, 16, false);
  ASSERT_TRUE(found.IsValid());
  EXPECT_EQ(std::string(found.GetField(0).AsText()).substr(0, 5), "95444");
  set.Close();
  EXPECT_FALSE(set.HasMountedArchives());
  EXPECT_FALSE(set.IsOpen());
}

}  // namespace
