// Fuzz target of the address database's tables: the first byte chooses one of the fourteen tables, the rest are its
// file's bytes; the other tables of the folder are small valid ones. Every query of the database then runs on them
// (cities, postal codes, types, area and type names, the area and place queries at several levels, a street
// molecule with its house numbers and positions), walking each result: nothing may crash or read outside a file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "foundation/fsr_writer.h"
#include "handheld/address/address_database.h"
#include "handheld/address/address_tables.h"
#include "handheld/address/tests/address_table_rows.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using server_test::Row;

// The arguments of one WriteTable call: the column types, how many leading columns form the key,
// and the records.
struct ValidTable {
  std::vector<int32_t> types;
  uint16_t keys;
  std::vector<Row> rows;
};

// Small valid tables in the order of server::AddressTable.
std::vector<ValidTable> ValidTableContents() {
  // The position in this list is the table number and so decides the file name; a new table needs
  // its entry at the matching place. The ids fit together: street 1 has name 1, postal-code name
  // 2, areas 10 and 20 and pieces 101 and 102, which lets a query pass from one table to the next.
  return {
      {{4, 9, 4, 4}, 2, {Row().Int(10).Text("Hauptstrasse", 16).Int(0).Int(1)}},
      {{4, 4, 4, 4, 4, 4, 4, 4, 4}, 1, {Row().Int(1).Int(-1).Int(20).Int(10).Int(1050).Int(1).Int(0).Int(0).Int(2)}},
      {{9, 9, 4, 4}, 2, {Row().Text("Bindlach", 16).Text("Hauptstrasse", 16).Int(0).Int(1)}},
      {{4, 4, 9, 4, 4}, 3,
       {Row().Int(10).Int(1).Text("Hauptstrasse", 16).Int(0).Int(1),
        Row().Int(10).Int(2).Text("Bahnweg", 16).Int(0).Int(1)}},
      {{4, 4}, 1, {Row().Int(1).Int(101), Row().Int(1).Int(102)}},
      {{11, 4, 4, 3}, 1, {Row().Text("BINDLACH", 64).Int(10).Int(101).Short(1)}},
      {{3, 11, 4, 4, 3}, 2, {Row().Short(1).Text("BINDLACH", 64).Int(10).Int(101).Short(1)}},
      {{3, 9, 6, 6, 6, 6}, 2, {Row().Short(1).Text("95463", 16).Float(11).Float(49).Float(12).Float(50)}},
      {{4, 11}, 1, {Row().Int(1).Text("HAUPTSTRASSE", 64), Row().Int(2).Text("95463", 64)}},
      {{4, 4, 11, 4, 6, 6, 6, 6}, 1,
       {Row().Int(10).Int(20).Text("BINDLACH", 64).Int(9).Float(11).Float(49).Float(12).Float(50),
        Row().Int(20).Int(-1).Text("12", 64).Int(10).Float(0).Float(0).Float(0).Float(0)}},
      {{2, 2, 11}, 1, {Row().Short(1050).Short(0).Text("STREET", 64)}},
      {{4, 6, 6}, 1, {Row().Int(101).Float(11.5f).Float(50.0f), Row().Int(101).Float(11.6f).Float(50.1f)}},
      {{4, 4, 4}, 1, {Row().Int(101).Int(1).Int(0), Row().Int(102).Int(1).Int(0)}},
      {{5, 5, 9, 9}, 1, {Row().Int(101).Int(3).Text("1 9", 16).Text("2 10", 16)}},
  };
}

// The folder is created by the first call and kept until the process ends, so all inputs work in
// the same place.
std::string TablePath(uint32_t table) {
  static const platform::testing::TempFolder folder("address_tables_fuzz");
  return folder.Path() + "/" + platform::Utf16ToUtf8(server::AddressTableSet::FileName(static_cast<server::AddressTable>(table)));
}

std::string Folder() { return fs::path(TablePath(0)).parent_path().string(); }

using platform::testing::ReadFileByteVector;

// Truncating matters: a short input must not leave the tail of a longer file behind it. The stream
// closes on return, so the bytes are written out before the database opens the file.
void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The valid tables, written once; their bytes restore a table after each input.
const std::vector<std::vector<uint8_t>>& ValidTables() {
  // The tables are written and read back on the first call only. Later calls return the bytes in
  // memory, which stay valid even while a file on disk holds fuzz input.
  static const std::vector<std::vector<uint8_t>> tables = [] {
    std::vector<std::vector<uint8_t>> bytes;
    const std::vector<ValidTable> contents = ValidTableContents();
    for (uint32_t i = 0; i < contents.size(); ++i) {
      const std::string path = TablePath(i);
      server_test::WriteTable(path, contents[i].types, contents[i].keys, contents[i].rows);
      bytes.push_back(ReadFileByteVector(path));
    }
    // 11 is the length of the text, ten characters and the line feed, without the closing zero.
    WriteBytes(Folder() + "/DATABASE.TXT", reinterpret_cast<const uint8_t*>("[Database]\n"), 11);
    return bytes;
  }();
  return tables;
}

// Walks at most a few records of a result: a corrupt table may hold many.
constexpr int kMaxSteps = 64;

// Asking for the name makes each molecule look into the other tables, not just the one the set
// came from. A null set is accepted, as queries without an engine may return one.
void Walk(const ResultSetPtr& set) {
  for (int n = 0; set && set->IsValid() && n < kMaxSteps; ++n, set->Next()) {
    if (const GeoMoleculePtr molecule = set->Current()) (void)molecule->Name();
  }
}

void Molecule(const GeoMoleculePtr& molecule) {
  if (!molecule) return;
  (void)molecule->Name();
  (void)molecule->PostalCode();
  (void)molecule->TypeText();
  (void)molecule->TypeCode();
  (void)molecule->AncestorArea(2);
  (void)molecule->MemberIds();
  (void)molecule->HasHouseNumbers();
  // Against the ranges 1 to 9 and 2 to 10 of piece 101, these are a lower end, a number inside, an
  // upper end and one that no range holds.
  for (const uint16_t number : {uint16_t{1}, uint16_t{7}, uint16_t{10}, uint16_t{0}}) {
    (void)molecule->HasHouseNumber({number, 0});
    (void)molecule->LocateHouseNumber({number, 0});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no byte to choose a table with, and inputs above 65536 bytes are left out
  // to keep each run short.
  if (size < 1 || size > (1u << 16)) return 0;
  const std::vector<std::vector<uint8_t>>& valid = ValidTables();
  // The remainder makes every byte value a valid choice: with fourteen tables, 17 gives 3, the
  // table keyed by area, level and name.
  const uint32_t table = data[0] % server::kAddressTableCount;
  WriteBytes(TablePath(table), data + 1, size - 1);
  {
    // One pool serves all inputs, while the database is created anew for each and released at the
    // end of this block.
    static const FilePoolPtr pool = FilePool::Create(64, CacheFailurePolicy::kReport);
    const server::IAddressDatabasePtr database = server::CreateAddressDatabase(pool, server::EngineInterface());
    if (database && database->Open(platform::Utf8ToUtf16(Folder()), u"")) {
      // Scope 0 searches across countries and scope 1 within country 1, which the small tables
      // contain.
      for (const int32_t scope : {0, 1}) {
        const CityIteratorPtr cities = database->FindCities("B", scope);
        auto* it = cities.Get();
        for (int n = 0; it != nullptr && it->IsValid() && n < kMaxSteps; ++n, it->Next()) {
          if (const CityRecordPtr city = it->Current()) {
            float bounds[4];
            city->GetBounds(bounds);
            (void)city->PostalCodeText();
            (void)city->ObjectId();
          }
        }
        const NameIteratorPtr codes = database->FindNames("9", scope);
        auto* code = codes.Get();
        for (int n = 0; code != nullptr && code->IsValid() && n < kMaxSteps; ++n, code->Next()) (void)code->Current();
      }
      const TypeIteratorPtr types = database->EnumerateTypes();
      auto* type = types.Get();
      for (int n = 0; type != nullptr && type->IsValid() && n < kMaxSteps; ++n, type->Next()) (void)type->Current();
      // A named area, one whose text is a country number, and one without a record.
      for (const int32_t area : {10, 20, 99}) (void)database->GetAreaName(area);
      (void)database->GetTypeText(1050);
      // The ranges take different paths: a negative start, a single level, several levels merged,
      // and a reversed range that holds no level.
      for (const auto& [first, last] : {std::pair{-1, -1}, std::pair{1, 2}, std::pair{1, 3}, std::pair{3, 1}}) {
        QueryOptions options;
        options.type_low = first;
        options.type_end = last;
        database->SetQueryOptions(options);
        Walk(database->QueryInArea(10, EngineString()));
        Walk(database->QueryInNamedPlace(ToEngineText("Bindlach"), 0, EngineString()));
      }
      // Street 1 is the one the small tables describe in full, so its molecule reaches the name,
      // type, piece, house-number and point tables.
      Molecule(database->GetGeoMolecule(1, 0));
    }
  }
  // Puts the valid bytes back so that the next input again meets just one altered table. This has
  // to come after the block above, when the database no longer exists, and no path between the two
  // writes may return early.
  WriteBytes(TablePath(table), valid[table].data(), valid[table].size());
  return 0;
}

size_t FuzzSeedCount() { return server::kAddressTableCount; }

// A seed is the table number followed by that table's valid file, exactly the form the target
// reads. The index is below the table count, so the remainder leaves it unchanged and the seed
// rewrites the table with its own bytes.
std::vector<uint8_t> FuzzSeed(size_t index) {
  std::vector<uint8_t> seed{static_cast<uint8_t>(index)};
  const std::vector<uint8_t>& table = ValidTables()[index];
  seed.insert(seed.end(), table.begin(), table.end());
  return seed;
}
