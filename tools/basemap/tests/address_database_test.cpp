// The address database a base map carries (db/): every table and the description written, and every address of
// the model in the list with its street's house-number record.
#include "tools/basemap/address_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/file_pool.h"
#include "foundation/fsr_table.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/tests/small_town.h"

namespace basemap {
namespace {

namespace fs = std::filesystem;

using platform::testing::ReadFileBytes;

TEST(AddressDatabaseWriter, WritesTheTablesAndEveryAddressOfTheTown) {
  platform::testing::TempFolder folder("basemap_address_db");
  const TownModel model(SmallTown());
  BaseMapResult result;
  std::string error;
  ASSERT_TRUE(BuildBaseMap(model, folder.Path(), result, &error, IndexForm::kAreaTree, WithNetwork::kNo)) << error;
  std::vector<AddressLine> addresses;
  ASSERT_TRUE(WriteAddressDatabase(model, result, folder.Path(), &addresses, &error)) << error;

  const fs::path db = fs::path(folder.Path()) / kAddressFolderName;
  for (const char* table : {"XO_AN.fsr", "XO_I.fsr", "XO_PN.fsr", "XO_AT.fsr", "U2S.fsr", "AllCitiesByName.fsr",
                            "AllCitiesByCountry.fsr", "PLZes.fsr", "EuroName.fsr", "EAreaI.fsr", "ETypeI.fsr",
                            "SCoords.fsr", "S2U.fsr", "HouseNumbers.fsr"}) {
    EXPECT_TRUE(fs::is_regular_file(db / table)) << table;
  }
  EXPECT_EQ(ReadFileBytes(db / "DATABASE.TXT"), "[Database]\r\nUnknown Name Representation=?\r\n");

  // Every address lies in a town on a named street; its piece's record spans its number on that side, and the
  // grid numbers odd on side 1 and even on side 2 (scheme 3).
  ASSERT_GT(addresses.size(), 50u);
  FsrIndex numbers(0, FilePool::Create(1024));
  ASSERT_TRUE(numbers.Open((db / "HouseNumbers.fsr").string().c_str()));
  for (const AddressLine& address : addresses) {
    SCOPED_TRACE(address.street + " " + address.number);
    EXPECT_FALSE(address.town.empty());
    EXPECT_FALSE(address.street.empty());
    const FsrIndexResult record = numbers.Find(static_cast<int32_t>(address.element_id));
    ASSERT_TRUE(record.IsValid());
    EXPECT_EQ(record.GetField(1).AsUInt64(), 3u);
    std::istringstream side(std::string(record.GetField(address.side == 1 ? 2 : 3).AsText()));
    uint32_t low = 0, high = 0;
    side >> low;
    if (!(side >> high)) high = low;
    const uint32_t number = static_cast<uint32_t>(std::stoul(address.number));
    EXPECT_LE(low, number);
    EXPECT_GE(high, number);
    EXPECT_EQ(number % 2, address.side == 1 ? 1u : 0u);
  }

  // The list: a header, then one line per address.
  const std::string list = folder.Path() + "/addresses.csv";
  ASSERT_TRUE(WriteAddressList(list, addresses, &error)) << error;
  std::istringstream lines(ReadFileBytes(list));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "town,street,postal code,number,element id,side,object id");
  size_t count = 0;
  while (std::getline(lines, line)) ++count;
  EXPECT_EQ(count, addresses.size());
}

}  // namespace
}  // namespace basemap
