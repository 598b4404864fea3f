// The city index writer: both city tables walked in stored order into two byte buffers, city ids put into the tree.
#include "desktop/indexgen/city_index_writer.h"

#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "desktop/indexgen/staged_files.h"
#include "foundation/byte_order.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"

namespace {

constexpr uint32_t kPoolKb = 8192;
constexpr size_t kNameSize = 64;

// Where the fields of one row lie.
struct CityLayout {
  const int32_t* types;
  uint32_t type_count;
  uint32_t record_size;
  bool has_country;
  size_t name;
};

constexpr int32_t kByNameTypes[] = {11, 4, 4, 3};
constexpr int32_t kByCountryTypes[] = {3, 11, 4, 4, 3};
constexpr CityLayout kByName{kByNameTypes, 4, 74, false, 0};
constexpr CityLayout kByCountry{kByCountryTypes, 5, 76, true, 2};

bool OpenCityTable(FsrFile& table, const std::string& path, const CityLayout& layout) {
  return table.Open(path.c_str()) && table.HasKeyFields(layout.types, layout.type_count) &&
         table.RecordSize() == layout.record_size;
}

// The offset of the area's record when it is one of the tree's, else kNoArea.
uint32_t RecordOffset(const AreaOffsetMap& map, const std::vector<uint8_t>& tree, int32_t area) {
  const auto found = map.find(static_cast<uint32_t>(area));
  if (found == map.end() || found->second == area_tree::kNoArea) return area_tree::kNoArea;
  if (uint64_t{found->second} + area_tree::kFixedSize > tree.size()) return area_tree::kNoArea;
  return found->second;
}

// False when the walk ended before the table's last row (a page could not be read).
bool AppendRows(FsrFile& table, const CityLayout& layout, const AreaOffsetMap& map, std::vector<uint8_t>& tree,
                std::vector<uint8_t>& out, std::ostream& errors) {
  out.push_back(city_index::kStartMark);
  bool first = true;
  int16_t country = 0;
  uint32_t rows = 0;
  for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
    ++rows;
    const uint8_t* row = cursor.Record();
    const char* name = reinterpret_cast<const char*>(row + layout.name);
    const std::string key = MakeNameSearchKey(std::string_view(name, strnlen(name, kNameSize)));
    const int32_t area = LoadI32(row + layout.name + kNameSize);
    const int32_t city = LoadI32(row + layout.name + kNameSize + 4);
    const int16_t class_code = LoadI16(row + layout.name + kNameSize + 8);
    uint32_t reference = 2 * static_cast<uint32_t>(city) + 1;
    if (area != city) {
      const uint32_t offset = RecordOffset(map, tree, area);
      if (offset == area_tree::kNoArea) {
        errors << "Id: " << area << " not processed" << std::endl;
      } else {
        StoreI32(tree.data() + offset + area_tree::kCityIdOffset, city);
        reference = 2 * offset;
      }
    }
    if (key.empty()) continue;
    if (layout.has_country) {
      const int16_t code = LoadI16(row);
      if (first || code != country) {
        out.push_back(city_index::kCountryMark);
        AppendVarInt(out, static_cast<uint32_t>(static_cast<int32_t>(code)));
      }
      country = code;
      first = false;
    }
    out.insert(out.end(), key.begin(), key.end());
    AppendVarInt(out, reference);
    out.push_back(city_index::kCodeMark);
    const int32_t class_value = class_code >= 100 ? class_code - 100 : class_code;
    AppendVarInt(out, static_cast<uint32_t>(class_value));
  }
  out.push_back(city_index::kEndMark);
  return rows == table.RecordCount();
}

}  // namespace

bool BuildCityIndexes(const AreaOffsetMap& map, const std::string& folder, std::vector<uint8_t>& tree,
                      CityIndexFiles& files, std::ostream& errors) {
  FilePoolPtr pool = FilePool::Create(kPoolKb);
  FsrFile by_name(pool);
  FsrFile by_country(pool);
  if (!OpenCityTable(by_name, folder + "\\" + city_index::kByNameTable, kByName) ||
      !OpenCityTable(by_country, folder + "\\" + city_index::kByCountryTable, kByCountry)) {
    return false;
  }
  // The city ids go into a copy, so that a table read short leaves the caller's tree as it was.
  std::vector<uint8_t> updated = tree;
  CityIndexFiles built;
  if (!AppendRows(by_name, kByName, map, updated, built.by_name, errors) ||
      !AppendRows(by_country, kByCountry, map, updated, built.by_country, errors)) {
    return false;
  }
  tree = std::move(updated);
  files = std::move(built);
  return true;
}

bool WriteCityIndexFiles(const AreaOffsetMap& map, const char* folder) {
  if (folder == nullptr) return false;
  const std::string base(folder);
  const std::string tree_path = base + "\\" + area_tree::kTreeFile;
  std::vector<uint8_t> tree;
  CityIndexFiles files;
  if (!ReadWholeFile(tree_path, tree)) {
    // Missing or foreign city tables fail without a message, also when the tree is missing too.
    std::ostringstream unused;
    if (BuildCityIndexes(map, base, tree, files, unused)) std::cerr << "Cannot open " << tree_path << std::endl;
    return false;
  }
  if (!BuildCityIndexes(map, base, tree, files, std::cerr)) return false;
  return WriteWholeFile(base + "\\" + city_index::kByNameIndex, files.by_name, std::cerr) &&
         WriteWholeFile(base + "\\" + city_index::kByCountryIndex, files.by_country, std::cerr) &&
         WriteWholeFile(tree_path, tree, std::cerr);
}
