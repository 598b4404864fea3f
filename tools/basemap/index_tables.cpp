// Index tables of a base map: the model's areas, cities, postal codes and type names as FSR tables and id files,
// then the generators of an extract over them.
#include "tools/basemap/index_tables.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "desktop/indexgen/address_index_rebuild.h"
#include "desktop/indexgen/area_groups.h"
#include "desktop/indexgen/area_tree_writer.h"
#include "desktop/indexgen/city_index_writer.h"
#include "desktop/indexgen/gib_generator.h"
#include "foundation/fsr_writer.h"
#include "foundation/id_file.h"
#include "platform/kernel/paths.h"
#include "tools/basemap/guidance_tables.h"

namespace basemap {
namespace {

// Every table here as the extract's generators write theirs: 8 KB pages, collation 3, no scrambling.
constexpr uint16_t kPageSize = 8192;
constexpr int16_t kCollation = 3;
constexpr char kDescription[] = "";
// The parent of the top-level areas in EAreaP.fsr.
constexpr uint32_t kTopLevel = 0xFFFFFFFFu;

#pragma pack(push, 1)
struct AreaRow {
  int32_t id;
  int32_t parent;
  char name[64];
  int32_t level;
  uint8_t bounds[16];  // four floats, written byte-wise: the packed row does not align them
};
struct CityRow {
  char name[64];
  int32_t area;
  int32_t city;
  // The index files carry it after '@', where the city search reads the place's country.
  int16_t country;
};
struct CountryCityRow {
  int16_t country;
  char name[64];
  int32_t area;
  int32_t city;
  int16_t code;
};
struct PostalCodeRow {
  char code[16];
  uint8_t bounds[16];
};
struct TypeRow {
  int16_t code;
  int16_t reserved;
  char name[64];
};
#pragma pack(pop)
static_assert(sizeof(AreaRow) == 92 && sizeof(CityRow) == 74 && sizeof(CountryCityRow) == 76 &&
              sizeof(PostalCodeRow) == 32 && sizeof(TypeRow) == 68);

constexpr int32_t kAreaTypes[] = {4, 4, 11, 4, 6, 6, 6, 6};
constexpr int32_t kCityTypes[] = {11, 4, 4, 3};
constexpr int32_t kCountryCityTypes[] = {3, 11, 4, 4, 3};
constexpr int32_t kPostalCodeTypes[] = {9, 6, 6, 6, 6};
constexpr int32_t kTypeTypes[] = {2, 2, 11};

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

void CopyBounds(uint8_t (&out)[16], const DegreeRect& bounds) {
  const float values[4] = {bounds.x1, bounds.y1, bounds.x2, bounds.y2};
  std::memcpy(out, values, sizeof values);
}

template <typename Row, size_t N>
bool WriteTable(const std::string& path, const int32_t (&types)[N], uint16_t key_fields, std::vector<Row>& rows,
                std::string* error) {
  if (!FsrWriter<Row>::Write(path.c_str(), kDescription, kPageSize, kCollation, 0, types, static_cast<uint16_t>(N),
                             key_fields, rows.begin(), rows.end())) {
    return Fail(error, "cannot write " + path);
  }
  return true;
}

// EAreaI.fsr in the layout with levels and bounds, and EAreaP.fsr: the countries under the top-level key, each
// country's districts under it.
bool WriteAreas(const TownModel& model, const std::string& folder, std::string* error) {
  std::vector<AreaEntry> areas;
  for (const MemorySource::Area& area : model.Areas()) {
    AreaEntry entry{area.id, area.parent, area.name, area.level, area.bounds};
    if (area.level == kCountryAreaLevel) {
      // Countries are named by their code (that of the objects in them); the engine answers with the country's
      // name from Countries.fsr.
      uint16_t code = 0;
      for (const TownObject& object : model.Objects()) {
        if (code == 0 && object.object.area_id == area.id) code = object.object.country;
      }
      entry.name = std::to_string(code);
    }
    areas.push_back(std::move(entry));
  }
  return WriteAreaTables(std::move(areas), folder, error);
}

bool IsListedTown(const TownModel& model, const std::vector<uint32_t>& cookies, size_t i) {
  const MemorySource::Object& object = model.Objects()[i].object;
  return object.code == kTownCode && !object.names.empty() && i < cookies.size() && cookies[i] != 0;
}

// The town (model index) each area stands for: the first town of the area's name that lies in it. An area record
// holds one place, and every city entry that names the area is answered with that place; so a town in an area
// that stands for another town (a village of a municipality), or directly in a country, is listed by its own
// extent instead, as the name browser lists the later towns of an area.
std::map<int32_t, size_t> TownsOfAreas(const TownModel& model, const std::vector<uint32_t>& cookies) {
  std::map<int32_t, std::string> area_keys;
  for (const MemorySource::Area& area : model.Areas()) {
    if (area.level != kCountryAreaLevel) area_keys.emplace(area.id, MakeNameSearchKey(area.name));
  }
  std::map<int32_t, size_t> towns;
  for (size_t i = 0; i < model.Objects().size(); ++i) {
    if (!IsListedTown(model, cookies, i)) continue;
    const MemorySource::Object& object = model.Objects()[i].object;
    const auto area = area_keys.find(object.area_id);
    if (area == area_keys.end() || area->second.empty()) continue;
    if (MakeNameSearchKey(object.names.front().text) == area->second) towns.emplace(object.area_id, i);
  }
  return towns;
}

// The city tables: every town point by name, and by country and name, with the area it stands for (or its own
// cookie, see TownsOfAreas) and its cookie.
bool WriteCities(const TownModel& model, const std::string& folder, const std::vector<uint32_t>& cookies,
                 std::string* error) {
  const std::map<int32_t, size_t> towns_of_areas = TownsOfAreas(model, cookies);
  std::vector<CityRow> by_name;
  std::vector<CountryCityRow> by_country;
  for (size_t i = 0; i < model.Objects().size(); ++i) {
    if (!IsListedTown(model, cookies, i)) continue;
    const MemorySource::Object& object = model.Objects()[i].object;
    CityRow row{};
    CopyText(row.name, object.names.front().text);
    row.city = static_cast<int32_t>(cookies[i]);
    const auto town = towns_of_areas.find(object.area_id);
    row.area = town != towns_of_areas.end() && town->second == i ? object.area_id : row.city;
    row.country = static_cast<int16_t>(object.country);
    by_name.push_back(row);
    CountryCityRow country_row{};
    country_row.country = static_cast<int16_t>(object.country);
    std::memcpy(country_row.name, row.name, sizeof row.name);
    country_row.area = row.area;
    country_row.city = row.city;
    country_row.code = row.country;
    by_country.push_back(country_row);
  }
  return WriteTable(folder + "/" + city_index::kByNameTable, kCityTypes, 1, by_name, error) &&
         WriteTable(folder + "/" + city_index::kByCountryTable, kCountryCityTypes, 2, by_country, error);
}

// PLZes.fsr keyed by the code alone, with each postal code's bounds: the countries' codes differ in length, so a
// search by the first digits needs no country.
bool WritePostalCodes(const TownModel& model, const std::string& folder, std::string* error) {
  std::vector<PostalCodeRow> rows;
  for (const TownPlace& place : model.Places()) {
    PostalCodeRow row{};
    CopyText(row.code, place.postal_code);
    CopyBounds(row.bounds, place.bounds);
    rows.push_back(row);
  }
  return WriteTable(folder + "/PLZes.fsr", kPostalCodeTypes, 1, rows, error);
}

constexpr uint16_t kNamedTypes[] = {kCountryAreaCode, kDistrictAreaCode, kWaterCode,      kForestCode,
                                    kTownCode,        kHighwayCode,      kMainRoadCode,   kMajorRoadCode,
                                    kStreetCode,      kResidentialCode};

bool WriteTypes(const std::string& folder, std::string* error) {
  std::vector<TypeRow> rows;
  for (const uint16_t code : kNamedTypes) {
    TypeRow row{};
    row.code = static_cast<int16_t>(code);
    CopyText(row.name, TypeName(code));
    rows.push_back(row);
  }
  return WriteTable(folder + "/ETypeI.fsr", kTypeTypes, 1, rows, error);
}

// What the export job removes after a successful rebuild: the tree and the index files stand in for them.
constexpr const char* kReplacedByTheTree[] = {address_index::kOldCookie2AreaId, city_index::kByNameTable,
                                              city_index::kByCountryTable, area_tree::kAreaTable,
                                              area_tree::kAreaLists};
// What a tables-form build must not leave from an earlier tree-form build in the same folder: the engine would
// read the tree instead of the tables.
constexpr const char* kTreeFiles[] = {area_tree::kTreeFile, city_index::kByNameIndex, city_index::kByCountryIndex,
                                      address_index::kOldCookie2AreaId};

bool RemoveFiles(const std::string& folder, const char* const* names, size_t count, std::string* error) {
  for (size_t i = 0; i < count; ++i) {
    std::error_code code;
    std::filesystem::remove(platform::HostPathA(folder + "/" + names[i]), code);
    if (code) return Fail(error, "cannot remove " + folder + "/" + names[i]);
  }
  return true;
}

}  // namespace

bool WriteAreaTables(std::vector<AreaEntry> areas, const std::string& folder, std::string* error) {
  IdFileMap lists;
  for (const AreaEntry& area : areas) {
    lists[area.parent < 0 ? kTopLevel : static_cast<uint32_t>(area.parent)].push_back(static_cast<uint32_t>(area.id));
  }
  area_tree::GroupLongChildLists(areas, lists);
  std::vector<AreaRow> rows;
  rows.reserve(areas.size());
  for (const AreaEntry& area : areas) {
    AreaRow row{};
    row.id = area.id;
    row.parent = area.parent;
    CopyText(row.name, area.name);
    row.level = area.level;
    CopyBounds(row.bounds, area.bounds);
    rows.push_back(row);
  }
  if (!WriteTable(folder + "/" + area_tree::kAreaTable, kAreaTypes, 1, rows, error)) return false;
  const std::string lists_path = folder + "/" + area_tree::kAreaLists;
  if (!WriteIdFile(lists_path, lists)) return Fail(error, "cannot write " + lists_path);
  return true;
}

std::string TypeName(uint16_t code) {
  switch (code) {
    case kCountryAreaCode: return "country";
    case kDistrictAreaCode: return "district";
    case kWaterCode: return "water";
    case kForestCode: return "forest";
    case kTownCode: return "town";
    case kHighwayCode: return "motorway";
    case kMainRoadCode: return "main road";
    case kMajorRoadCode: return "major road";
    case kStreetCode: return "street";
    case kResidentialCode: return "residential street";
    default: return "";
  }
}

bool WriteIndexTables(const TownModel& model, const std::string& maps_folder, const std::string& level_path,
                      const std::vector<uint32_t>& cookies, IndexForm form, std::string* error) {
  if (!RemoveFiles(maps_folder, kTreeFiles, std::size(kTreeFiles), error)) return false;
  if (!WriteAreas(model, maps_folder, error) || !WriteCities(model, maps_folder, cookies, error) ||
      !WritePostalCodes(model, maps_folder, error) || !WriteTypes(maps_folder, error) ||
      !WriteGuidanceTables(model, maps_folder, cookies, error)) {
    return false;
  }
  {
    GibGenerator generator(true);
    const std::string rid = level_path + ".rid";
    if (!generator.Open(rid.c_str())) return Fail(error, "the lookup-tables generator cannot open " + rid);
    if (!generator.GenerateGibTables(nullptr)) return Fail(error, "the lookup-tables generator failed on " + rid);
  }
  if (form == IndexForm::kTables) return true;
  std::ostringstream messages;
  if (!RebuildAddressIndexes(maps_folder.c_str(), messages)) {
    return Fail(error, "the address-index rebuild of " + maps_folder + " failed: " + messages.str());
  }
  return RemoveFiles(maps_folder, kReplacedByTheTree, std::size(kReplacedByTheTree), error);
}

}  // namespace basemap
