// Tests of the city index writer: number encoding, the exact bytes of both index files, city ids in the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "desktop/indexgen/city_index_writer.h"
#include "desktop/indexgen/tests/index_fixtures.h"
#include "platform/testing/temp_folder.h"

namespace {

using index_fixtures::City;
using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(CityIndexNumbers, AreSevenBitGroupsLeastSignificantFirstWithBitSevenSet) {
  const struct {
    uint32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x80}},
      {5, {0x85}},
      {11, {0x8B}},          // City 5 without an area node: 2 x 5 + 1.
      {99, {0xE3}},          // Class 99 stays 99.
      {127, {0xFF}},
      {128, {0x80, 0x81}},
      {300, {0xAC, 0x82}},   // The reference of the area record at offset 150.
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x8F}},  // Class -1, as its 32-bit two's complement.
  };
  for (const auto& c : cases) {
    Bytes out;
    AppendVarInt(out, c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
  }
}

class CityIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }
  const std::string& Folder() const { return m_temp.Path(); }

  platform::testing::TempFolder m_temp{"city_index"};
  std::ostringstream m_errors;
};

TEST_F(CityIndexTest, EmptyTablesGiveTheTwoMarksOnly) {
  ASSERT_TRUE(index_fixtures::WriteCities(Folder(), {}, {}));
  Bytes tree(8192, 0);
  CityIndexFiles files;
  ASSERT_TRUE(BuildCityIndexes({}, Folder(), tree, files, m_errors));
  EXPECT_EQ(files.by_name, (Bytes{0x80, 0x00}));
  EXPECT_EQ(files.by_country, (Bytes{0x80, 0x00}));
}

TEST_F(CityIndexTest, WritesKeysReferencesClassesAndCountryGroupsByteForByte) {
  ASSERT_TRUE(index_fixtures::WriteCities(
      Folder(),
      {{0, "ALPHA", 7, 70, 105}, {0, "BETA", 5, 5, 99}, {0, "GAMMA", 9, 90, 1}, {0, "--", 7, 80, 1}},
      {{44, "ALPHA", 7, 71, 1}, {44, "BETA", 5, 5, 2}, {44, "CITY", 5, 5, 3}, {49, "ZED", 8, 8, -1}}));
  // Area 7's record lies at offset 150; area 9 is no area of the tree.
  const AreaOffsetMap map{{7, 150}, {0xFFFFFFFF, 0xFFFFFFFF}};
  Bytes tree(8192, 0);
  CityIndexFiles files;
  ASSERT_TRUE(BuildCityIndexes(map, Folder(), tree, files, m_errors));
  // GAMMA is indexed as a city of its own (2 x 90 + 1 = 181); "--" has no key and is left out.
  EXPECT_EQ(files.by_name, Join({{0x80}, Text("ALPHA"), {0xAC, 0x82, '@', 0x85}, Text("BETA"), {0x8B, '@', 0xE3},
                                 Text("GAMMA"), {0xB5, 0x81, '@', 0x81}, {0x00}}));
  EXPECT_EQ(files.by_country,
            Join({{0x80, '|', 0xAC}, Text("ALPHA"), {0xAC, 0x82, '@', 0x81}, Text("BETA"), {0x8B, '@', 0x82},
                  Text("CITY"), {0x8B, '@', 0x83}, {'|', 0xB1}, Text("ZED"),
                  {0x91, '@', 0xFF, 0xFF, 0xFF, 0xFF, 0x8F}, {0x00}}));
  EXPECT_EQ(m_errors.str(), "Id: 9 not processed\n");
  // The city id of the last row naming area 7 (the country table comes second).
  EXPECT_EQ(index_fixtures::U32At(tree, 160), 71u);
  // Nothing else of the tree changed.
  tree[160] = 0;
  EXPECT_EQ(std::count(tree.begin(), tree.end(), 0), 8192);
}

TEST_F(CityIndexTest, KeysOfAccentedNamesStayBelowTheNumberBytes) {
  const std::string name = "M\xDCNCHEN-\xC4RGERN \xDF";
  ASSERT_TRUE(index_fixtures::WriteCities(Folder(), {{0, name, 3, 3, 1}}, {}));
  Bytes tree(8192, 0);
  CityIndexFiles files;
  ASSERT_TRUE(BuildCityIndexes({}, Folder(), tree, files, m_errors));
  const std::string key = MakeNameSearchKey(name);
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(files.by_name, Join({{0x80}, Text(key), {0x87, '@', 0x81, 0x00}}));
  for (const char c : key) EXPECT_TRUE(c > 0 && static_cast<uint8_t>(c) < 0x80) << key;
}

TEST_F(CityIndexTest, WriteCityIndexFilesNeedsBothTablesAndTheTree) {
  const AreaOffsetMap map{{7, 35}};
  // No tables: nothing written.
  EXPECT_FALSE(WriteCityIndexFiles(map, Folder().c_str()));
  ASSERT_TRUE(index_fixtures::WriteCities(Folder(), {{0, "ALPHA", 7, 70, 1}}, {{44, "ALPHA", 7, 70, 1}}));
  // No tree.
  EXPECT_FALSE(WriteCityIndexFiles(map, Folder().c_str()));
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/AllCitiesByName.idx"));
  // A table of another layout.
  ASSERT_TRUE(index_fixtures::WriteTable(Folder() + "/AllCitiesByCountry.fsr", {3, 11, 4, 4}, 1, 74,
                                         Bytes(74, 0)));
  {
    std::ofstream out(Folder() + "/EAreaI.tre", std::ios::binary);
    const Bytes page(8192, 0);
    out.write(reinterpret_cast<const char*>(page.data()), 8192);
  }
  EXPECT_FALSE(WriteCityIndexFiles(map, Folder().c_str()));
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/AllCitiesByName.idx"));

  ASSERT_TRUE(index_fixtures::WriteCities(Folder(), {{0, "ALPHA", 7, 70, 1}}, {{44, "ALPHA", 7, 70, 1}}));
  ASSERT_TRUE(WriteCityIndexFiles(map, Folder().c_str()));
  EXPECT_EQ(index_fixtures::ReadFileByteVector(Folder() + "/AllCitiesByName.idx"),
            Join({{0x80}, Text("ALPHA"), {0xC6, '@', 0x81, 0x00}}));
  EXPECT_EQ(index_fixtures::U32At(index_fixtures::ReadFileByteVector(Folder() + "/EAreaI.tre"), 45), 70u);
}

}  // namespace
