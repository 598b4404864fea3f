// The address database of a base map: streets gathered into molecules by the engine, their areas, towns, names
// and postal codes, and the fourteen tables written from them.
#include "tools/basemap/address_database.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "desktop/indexgen/staged_files.h"
#include "foundation/fsr_writer.h"
#include "foundation/map_folder_commit.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "tools/common/folder_manifest.h"
#include "tools/basemap/map_info.h"

namespace basemap {

namespace {

// Stores the text only when the caller passed somewhere to put it, and returns false so that a
// failing function can end with a single return Fail(...).
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Both constants go unchanged into the header of each table through WriteTable, so changing one
// changes every table of the database.
constexpr uint16_t kPageSize = 4096;
// Texts of the keys compare without case: a typed "bindlach" finds "Bindlach".
constexpr int16_t kCaseInsensitive = 1;
// In kilobytes: 16 * 1024 makes a pool of 16 MB, which lasts as long as the engine opened in Run.
constexpr uint32_t kCacheKb = 16 * 1024;
// The levels of area ids a street carries.
constexpr int kAreaLevels = 3;
// Area levels of the engine's hierarchy: 1 (the smallest) to the country's.
constexpr int32_t kHighestAreaLevel = 10;

#pragma pack(push, 1)
// The row structs are written as they lie in memory, so they are packed and their field order must
// match the type list given to WriteGathered or WriteTable. This one is {4, 9, 4, 4}: 4 + 16 + 4 +
// 4 = 28 bytes. Changing a field means changing that list too.
struct ByAreaName {  // XO_AN.fsr
  int32_t area;
  char name[16];
  int32_t unused;
  int32_t object;
};
// Level here is the position in Street::areas plus one, so 1 to 3, and not the level of the
// engine's hierarchy. An area found on hierarchy level 4 but stored in the second slot is written
// with level 2.
struct ByAreaLevel {  // XO_AT.fsr
  int32_t area;
  int32_t level;
  char name[16];
  int32_t unused;
  int32_t object;
};
// A street for which no town was found has no row here, though it still appears in XO_I.fsr.
struct ByPlaceName {  // XO_PN.fsr
  char place[16];
  char name[16];
  int32_t unused;
  int32_t object;
};
// The areas stand in reverse order, area3 before area1, and a missing one is -1. The name and
// postal code are ids into EuroName.fsr, handed out by NameId.
struct ObjectIndex {  // XO_I.fsr
  int32_t object;
  int32_t area3;
  int32_t area2;
  int32_t area1;
  int32_t type;
  int32_t name;
  int32_t unused[2];
  int32_t postal_code;
};
// First is the street's object id, second one of its pieces. A piece that belongs to two streets
// has a row under each.
struct IdPair {  // U2S.fsr
  int32_t first;
  int32_t second;
};
// The opposite direction of IdPair, with one row per piece: a piece shared by two streets names
// just the first of them.
struct ObjectOfElement {  // S2U.fsr
  int32_t element;
  int32_t object;
  int32_t unused;
};
// The same data as CityByCountry without the country. Packed it takes 64 + 4 + 4 + 2 = 74 bytes;
// with normal alignment it would be padded to 76 and no longer match its type list.
struct CityByName {  // AllCitiesByName.fsr
  char name[64];
  int32_t area;
  int32_t element;
  uint16_t code;
};
// Also the form in which Writer keeps its cities in memory. The two-byte country in front puts
// area at offset 66, so its integers are not aligned and must be copied out before anything binds
// a reference to them.
struct CityByCountry {  // AllCitiesByCountry.fsr
  uint16_t country;
  char name[64];
  int32_t area;
  int32_t element;
  uint16_t code;
};
// Country is 0 when no gathered street carries the code. The bounds begin at offset 18, hence
// unaligned.
struct PostalCodeRow {  // PLZes.fsr
  uint16_t country;
  char code[16];
  float bounds[4];
};
// Ids start at 1. Names and postal codes of streets share this one table, each distinct text once.
struct NameRow {  // EuroName.fsr
  int32_t id;
  char name[64];
};
// Parent is -1 for an area with nothing above it. Type is a level from 1 to 9, or 11.
struct AreaRow {  // EAreaI.fsr
  int32_t id;
  int32_t parent;
  char name[64];
  int32_t type;
  float bounds[4];
};
struct TypeRow {  // ETypeI.fsr
  int16_t code;
  int16_t second;
  char name[64];
};
// One row per shape point, so a piece with five points has five rows with the same element id.
struct PointRow {  // SCoords.fsr
  int32_t element;
  float x;
  float y;
};
struct NumbersRow {  // HouseNumbers.fsr
  uint32_t element;
  uint32_t scheme;
  char first[16];
  char second[16];
};
#pragma pack(pop)

// A text into a fixed field: cut to the field, zero-padded, not terminated when it fills the field.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  // The cut counts bytes: a name of 20 bytes keeps its first 16 in a 16-byte field and has no
  // terminating zero, while one of 8 bytes is followed by 8 zeros.
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

// The rows are taken by non-const reference and may come back in another order, so a caller must
// not rely on their order afterwards. The size of the type list is the column count of the table.
template <class Row>
bool WriteTable(const std::string& folder, const char* name, std::vector<int32_t> types, uint16_t keys,
                std::vector<Row>& rows, std::string* error) {
  const std::string path = folder + "/" + name;
  if (!FsrWriter<Row>::Write(path.c_str(), name, kPageSize, kCaseInsensitive, 0, types.data(), static_cast<uint16_t>(types.size()),
                             keys, rows.begin(), rows.end())) {
    return Fail(error, "cannot write " + path);
  }
  return true;
}

// The object id is the lowest id among the pieces and is itself one of them. Areas are filled from
// the front, smallest area first, and the unused slots at the end stay -1.
struct Street {
  uint32_t object = 0;
  std::string name;
  std::string postal_code;
  uint16_t type = 0;
  std::vector<uint32_t> elements;  // ascending
  int32_t areas[kAreaLevels] = {-1, -1, -1};
  std::string town;
};

// The text of one side's numbers: its lowest and highest, or one number when they are equal.
std::string SideText(const std::vector<uint32_t>& side) {
  // The empty case must leave first, since there is no lowest or highest to dereference. {7, 3, 9}
  // gives "3 9" and {5, 5} gives "5".
  if (side.empty()) return "";
  const auto [low, high] = std::minmax_element(side.begin(), side.end());
  return *low == *high ? std::to_string(*low) : std::to_string(*low) + " " + std::to_string(*high);
}

// An empty side counts as neither odd nor even, so a piece with numbers on one side only never
// gets the parity scheme.
bool AllOfParity(const std::vector<uint32_t>& side, uint32_t parity) {
  return !side.empty() && std::all_of(side.begin(), side.end(), [&](uint32_t n) { return n % 2 == parity; });
}

// 3 when one side holds only odd and the other only even numbers (each side then matches by parity), else 2.
uint32_t NumberScheme(const SourceHouseNumbers& numbers) {
  // {1, 3} and {2, 4} give 3, in either order of the sides. {1, 2} and {4} give 2, because the
  // first side is mixed; {1, 3} and an empty side give 2 as well.
  const bool split = (AllOfParity(numbers.side1, 1) && AllOfParity(numbers.side2, 0)) ||
                     (AllOfParity(numbers.side1, 0) && AllOfParity(numbers.side2, 1));
  return split ? 3 : 2;
}

// A set of level-0 ids as one bit per id: the ids are positions in level 0, so they stay below its object count.
class IdFlags {
 public:
  // True when `id` was not in the set before.
  bool Insert(uint32_t id) {
    // Growing to at least twice the size keeps ascending ids from resizing on each call. The sum
    // is done in size_t so that the highest 32-bit id does not wrap to 0. New bits start as false.
    if (id >= m_bits.size()) m_bits.resize(std::max<size_t>(size_t{id} + 1, m_bits.size() * 2));
    if (m_bits[id]) return false;
    m_bits[id] = true;
    return true;
  }
  // An id beyond the bits allocated so far was never inserted, so it is answered without growing
  // the vector.
  bool Has(uint32_t id) const { return id < m_bits.size() && m_bits[id]; }

 private:
  std::vector<bool> m_bits;
};

// Gathers everything the address tables need from the open engine and the town model, then writes
// the tables. It is meant for one Run, because the members only ever accumulate. The model and the
// build result are held by reference and must outlive it.
class Writer {
 public:
  Writer(const TownModel& model, const BaseMapResult& built) : m_model(model), m_built(built) {}

  bool Run(const std::string& folder, std::vector<AddressLine>* addresses, std::string* error) {
    // The level list the builder just wrote, named in the engine's 8-bit form (not looked up on the host).
    const std::string& path = m_built.level_list;
    if (m_built.level_paths.empty() || path.empty()) return Fail(error, "no map to read the addresses from");
    MapRetrievalEngine engine(FilePool::Create(kCacheKb));
    if (!engine.Open(path, true) || !engine.IsOpen()) return Fail(error, "cannot open " + path + " for addresses");
    // The order matters: streets take their town from the area map that the cities fill, and the
    // areas are those that streets and cities name. The tables need all three.
    CollectCities(engine);
    CollectStreets(engine);
    CollectAreas(engine);
    const bool written = WriteTables(engine, folder, error);
    // This needs only m_streets and the model index, which WriteTables leaves in place, so it can
    // follow the tables. When a table fails the caller's list stays untouched.
    if (written && addresses != nullptr) CollectAddresses(*addresses);
    engine.Close();
    return written;
  }

 private:
  void CollectCities(MapRetrievalEngine& engine) {
    // The city search finds nothing for an empty text: every letter and digit in turn (its keys fold accents and
    // case onto them) gathers every city.
    for (char first = '0'; first <= 'Z'; ++first) {
      // Skips the seven characters between '9' and 'A' in the character set, which leaves 36
      // searches: ten digits and 26 letters.
      if (first > '9' && first < 'A') continue;
      CollectCities(engine, std::string(1, first));
    }
  }

  // Adds the cities found under one prefix to those of earlier prefixes. A city that turns up
  // again is recognised by its place id.
  void CollectCities(MapRetrievalEngine& engine, const std::string& prefix) {
    // The local keeps the iterator alive; the raw pointer taken from it must not outlast this
    // function.
    const CityIteratorPtr cities = engine.FindCities(prefix, 0);
    auto* it = cities.Get();
    for (; it != nullptr && it->IsValid(); it->Next()) {
      const CityRecordPtr city = it->Current();
      if (!city) continue;
      const auto element = static_cast<uint32_t>(city->PlaceId());
      // Checked before the row is made, so a repeated city adds neither a second row nor a second
      // try at naming its area.
      if (!m_city_elements.insert(element).second) continue;
      m_cities.push_back(CityByCountry{});
      CityByCountry& row = m_cities.back();
      row.country = engine.GetCountry(element);
      Put(row.name, city->Name());
      row.area = city->AreaId();
      row.element = city->PlaceId();
      row.code = city->CountryCode();
      // emplace keeps the first city met for an area, so later cities in the same area do not
      // change its town name. The value -1 never becomes a key, which CollectStreets relies on
      // when it looks up empty slots.
      if (city->AreaId() != -1) m_town_of_area.emplace(city->AreaId(), city->Name());
    }
  }

  // Walks the model's street pieces, asks the engine for the street each belongs to, and adds a
  // Street once per lowest piece id. It also fills the index by which NumbersOf gets from a
  // level-0 id back to the model object.
  void CollectStreets(MapRetrievalEngine& engine) {
    const std::vector<TownObject>& objects = m_model.Objects();
    IdFlags gathered;
    IdFlags street_objects;
    // The two lists run in parallel: object i of the model has the level-0 id level_zero_ids[i].
    // The shorter one ends the walk.
    for (size_t i = 0; i < objects.size() && i < m_built.level_zero_ids.size(); ++i) {
      const MemorySource::Object& object = objects[i].object;
      if (object.code < kFirstStreetType || object.code > kLastStreetType || object.names.empty()) continue;
      const uint32_t id = m_built.level_zero_ids[i];
      // Recorded before the test below, because a piece already gathered with an earlier street
      // still needs its entry: its house numbers are looked up through it.
      m_model_index.emplace_back(id, static_cast<uint32_t>(i));
      // A piece that came in as a member of an earlier street does not start another search. It
      // can still be a member of a later street, which is why streets may overlap.
      if (gathered.Has(id)) continue;
      ObjectInfo info;
      if (!ReadObject(engine, id, info) || info.name.empty()) continue;
      const GeoMoleculePtr found = engine.GetGeoMoleculeByKey(static_cast<int32_t>(id), info.name, 0);
      if (!found || found->Name().empty()) continue;
      std::vector<uint32_t> members = found->MemberIds();
      // The piece asked for is added in case the member list leaves it out. A duplicate does no
      // harm here, as only the minimum is taken.
      members.push_back(id);
      const uint32_t first_piece = *std::min_element(members.begin(), members.end());
      // The lowest id stands for the street whichever of its pieces was met first. With pieces 12,
      // 7 and 30 the street is object 7, and a second molecule with lowest id 7 is dropped.
      if (!street_objects.Insert(first_piece)) continue;
      // The street as the engine gives it for its object id: the members of that molecule, its postal code.
      const GeoMoleculePtr molecule = engine.GetGeoMoleculeByKey(static_cast<int32_t>(first_piece), found->Name(), 0);
      if (!molecule || molecule->Name().empty()) continue;
      members = molecule->MemberIds();
      // Tested first this time, unlike above, because these members become rows of U2S.fsr and a
      // duplicate would be written twice. The object id has to be among them.
      if (std::find(members.begin(), members.end(), first_piece) == members.end()) members.push_back(first_piece);
      std::sort(members.begin(), members.end());
      Street street;
      street.object = first_piece;
      street.name = molecule->Name();
      street.postal_code = molecule->PostalCode().Text();
      street.type = molecule->TypeCode();
      street.elements = members;
      // Marks the members of the final molecule, which need not be the ones found by the first
      // lookup.
      for (const uint32_t member : members) gathered.Insert(member);
      // The chain of areas upwards from the street's own: each level of the hierarchy adds at most one.
      const int32_t own = engine.GetAreaId(street.object);
      // Missing levels and repeats of the last area kept are passed over without using a slot. If
      // levels 1 to 4 answer 40, -1, 40 and 7, the areas become {40, 7, -1}. The walk stops once
      // three slots are filled.
      int filled = 0;
      for (int32_t level = 1; own > 0 && level <= kHighestAreaLevel && filled < kAreaLevels; ++level) {
        const int32_t area = engine.LookupValue(own, level);
        if (area == -1 || (filled > 0 && street.areas[filled - 1] == area)) continue;
        street.areas[filled++] = area;
      }
      // The smallest area that has a city wins. An empty slot holds -1, which is no key of the
      // map, so it finds nothing and the loop goes on; with no match the town stays empty.
      for (int n = 0; n < kAreaLevels && street.town.empty(); ++n) {
        const auto town = m_town_of_area.find(street.areas[n]);
        if (town != m_town_of_area.end()) street.town = town->second;
      }
      m_streets.push_back(std::move(street));
    }
    // Sorted by id for NumbersOf; an id met twice keeps its first object.
    std::stable_sort(m_model_index.begin(), m_model_index.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // unique removes only neighbours, so it depends on the sort just before. The strictly
    // ascending ids it leaves are what the binary search in NumbersOf needs.
    m_model_index.erase(std::unique(m_model_index.begin(), m_model_index.end(),
                                    [](const auto& a, const auto& b) { return a.first == b.first; }),
                        m_model_index.end());
    m_model_index.shrink_to_fit();
  }

  // Makes one row for each area that a street or a city names. The set removes repeats and gives
  // the ids in ascending order.
  void CollectAreas(MapRetrievalEngine& engine) {
    std::set<int32_t> areas;
    for (const Street& street : m_streets) {
      for (const int32_t area : street.areas) {
        if (area != -1) areas.insert(area);
      }
    }
    for (const CityByCountry& city : m_cities) {
      const int32_t area = city.area;  // a copy: the packed field is not aligned
      if (area != -1) areas.insert(area);
    }
    for (const int32_t id : areas) {
      AreaRow row{};
      row.id = id;
      row.parent = -1;
      // The parent is the area at the lowest level that is neither missing nor the area itself. If
      // area 12 answers -1, 12 and 5 for levels 1 to 3, its parent is 5; when no level gives
      // another id, -1 remains.
      for (int32_t level = 1; level <= kHighestAreaLevel; ++level) {
        const int32_t ancestor = engine.LookupValue(id, level);
        if (ancestor != -1 && ancestor != id) {
          row.parent = ancestor;
          break;
        }
      }
      Put(row.name, MapText(engine.LookupTextByKey(std::to_string(id))));
      // The type is the area's level; type 10 would mean a name that is a number, so countries say 11.
      row.type = 11;
      // The lowest level that gives back the area's own id is its level; in the example above, 2.
      // An area found on no level keeps 11, the same value as a country.
      for (int32_t level = 1; level <= kHighestAreaLevel; ++level) {
        if (engine.LookupValue(id, level) == id) {
          row.type = level == 10 ? 11 : level;
          break;
        }
      }
      const DegreeRect bounds = engine.GetAreaBounds(id);
      row.bounds[0] = static_cast<float>(bounds.x1);
      row.bounds[1] = static_cast<float>(bounds.y1);
      row.bounds[2] = static_cast<float>(bounds.x2);
      row.bounds[3] = static_cast<float>(bounds.y2);
      m_areas.push_back(row);
    }
  }

  // Returns the id of a text, handing out the next one when it is new. The size is read before the
  // insertion, so the first text gets 1; a known text keeps its id and the proposed one is
  // dropped. Calls must come before EuroName.fsr is written, or the new text is missing from it.
  int32_t NameId(const std::string& text) {
    const auto found = m_name_ids.emplace(text, static_cast<int32_t>(m_name_ids.size() + 1));
    return found.first->second;
  }

  // Each table is gathered, sorted and written before the next one is gathered: only one table's rows are held at
  // a time. The rows of a table come in the same order as when all were gathered in one walk over the streets, so
  // the stable sort leaves equal keys as they were.
  bool WriteTables(MapRetrievalEngine& engine, const std::string& folder, std::string* error) {
    // Field type codes: 2 short, 3 unsigned short, 4 int, 5 unsigned int, 6 float, 9 text of 16 bytes, 11 of 64.
    std::set<uint16_t> types;
    // This map and the set of types are filled while XO_I.fsr is gathered and read for PLZes.fsr
    // and ETypeI.fsr, so XO_I.fsr has to come before both. The same holds for EuroName.fsr, whose
    // ids are handed out there.
    std::map<std::string, uint16_t> postal_countries;
    const bool by_area_written =
        WriteGathered<ByAreaName>(folder, "XO_AN.fsr", {4, 9, 4, 4}, 2, error, [&](auto& rows) {
          for (const Street& street : m_streets) {
            for (const int32_t area : street.areas) {
              if (area == -1) continue;
              // The braces set the whole row to zero, so the fields named unused are written as 0
              // and not as leftover memory.
              ByAreaName row{};
              row.area = area;
              Put(row.name, street.name);
              row.object = static_cast<int32_t>(street.object);
              rows.push_back(row);
            }
          }
        });
    if (!by_area_written) return false;
    const bool index_written = WriteGathered<ObjectIndex>(
        folder, "XO_I.fsr", {4, 4, 4, 4, 4, 4, 4, 4, 4}, 1, error, [&](auto& rows) {
          for (const Street& street : m_streets) {
            ObjectIndex row{};
            row.object = static_cast<int32_t>(street.object);
            row.area1 = street.areas[0];
            row.area2 = street.areas[1];
            row.area3 = street.areas[2];
            row.type = street.type;
            row.name = NameId(street.name);
            // A street without a postal code names the empty text, as the engine answers for it.
            row.postal_code = NameId(street.postal_code);
            rows.push_back(row);
            types.insert(street.type);
            if (!street.postal_code.empty()) {
              // The first street with this code decides its country; emplace leaves an existing
              // entry alone.
              postal_countries.emplace(street.postal_code, engine.GetCountry(street.object));
            }
          }
        });
    if (!index_written) return false;
    const bool by_place_written =
        WriteGathered<ByPlaceName>(folder, "XO_PN.fsr", {9, 9, 4, 4}, 2, error, [&](auto& rows) {
          for (const Street& street : m_streets) {
            if (street.town.empty()) continue;
            ByPlaceName row{};
            Put(row.place, street.town);
            Put(row.name, street.name);
            row.object = static_cast<int32_t>(street.object);
            rows.push_back(row);
          }
        });
    if (!by_place_written) return false;
    const bool by_level_written =
        WriteGathered<ByAreaLevel>(folder, "XO_AT.fsr", {4, 4, 9, 4, 4}, 3, error, [&](auto& rows) {
          for (const Street& street : m_streets) {
            for (int level = 0; level < kAreaLevels; ++level) {
              if (street.areas[level] == -1) continue;
              ByAreaLevel row{};
              row.area = street.areas[level];
              // The slot number counted from 1, as the row holds it.
              row.level = level + 1;
              Put(row.name, street.name);
              row.object = static_cast<int32_t>(street.object);
              rows.push_back(row);
            }
          }
        });
    if (!by_level_written) return false;
    const bool elements_written = WriteGathered<IdPair>(folder, "U2S.fsr", {4, 4}, 1, error, [&](auto& rows) {
      for (const Street& street : m_streets) {
        for (const uint32_t element : street.elements) {
          // Shared pieces are not filtered here: from a street one must reach all of its pieces,
          // even those another street also has.
          rows.push_back(IdPair{static_cast<int32_t>(street.object), static_cast<int32_t>(element)});
        }
      }
    });
    if (!elements_written) return false;
    const bool by_name_written =
        WriteGathered<CityByName>(folder, "AllCitiesByName.fsr", {11, 4, 4, 3}, 1, error, [&](auto& rows) {
          for (const CityByCountry& city : m_cities) {
            CityByName row{};
            // Both names are 64-byte fields already cut and zero-padded, so the bytes are copied
            // as they are.
            std::memcpy(row.name, city.name, sizeof row.name);
            row.area = city.area;
            row.element = city.element;
            row.code = city.code;
            rows.push_back(row);
          }
        });
    // m_cities already has the layout of this table and is passed without a copy. The write may
    // reorder it, and nothing reads the cities after this point.
    if (!by_name_written || !WriteTable(folder, "AllCitiesByCountry.fsr", {3, 11, 4, 4, 3}, 2, m_cities, error)) {
      return false;
    }
    const bool postal_codes_written =
        WriteGathered<PostalCodeRow>(folder, "PLZes.fsr", {3, 9, 6, 6, 6, 6}, 2, error, [&](auto& rows) {
          const NameIteratorPtr codes = engine.FindNames(std::string(), 0);
          auto* it = codes.Get();
          std::set<std::string> seen_codes;
          for (; it != nullptr && it->IsValid(); it->Next()) {
            const PostalCodeRecordPtr code = it->Current();
            // A code the engine lists more than once is written once, with the bounds of its first
            // record.
            if (!code || !seen_codes.insert(code->Text()).second) continue;
            PostalCodeRow row{};
            const auto country = postal_countries.find(code->Text());
            row.country = country != postal_countries.end() ? country->second : 0;
            Put(row.code, code->Text());
            float bounds[4];
            code->GetBounds(bounds);  // not into the packed row: its floats are not aligned
            std::memcpy(row.bounds, bounds, sizeof bounds);
            rows.push_back(row);
          }
        });
    if (!postal_codes_written) return false;
    const bool names_written = WriteGathered<NameRow>(folder, "EuroName.fsr", {4, 11}, 1, error, [&](auto& rows) {
      // The map runs in order of text, so the ids do not come out ascending.
      for (const auto& [text, id] : m_name_ids) {
        NameRow row{};
        row.id = id;
        Put(row.name, text);
        rows.push_back(row);
      }
    });
    // The names are let go once their table is written. From here on NameId must not be called: it
    // would start again at 1 and repeat ids already stored in XO_I.fsr.
    m_name_ids.clear();
    if (!names_written || !WriteTable(folder, "EAreaI.fsr", {4, 4, 11, 4, 6, 6, 6, 6}, 1, m_areas, error)) {
      return false;
    }
    const bool types_written = WriteGathered<TypeRow>(folder, "ETypeI.fsr", {2, 2, 11}, 1, error, [&](auto& rows) {
      // The set holds each type once, so there is one row per type that some street has.
      for (const uint16_t type : types) {
        TypeRow row{};
        row.code = static_cast<int16_t>(type);
        Put(row.name, engine.GetTypeName(type));
        rows.push_back(row);
      }
    });
    if (!types_written) return false;
    // A piece of two streets (the engine's molecules may overlap) is written once per table, for the first.
    const bool points_written = WriteGathered<PointRow>(folder, "SCoords.fsr", {4, 6, 6}, 1, error, [&](auto& rows) {
      ForEachFirstElement([&](const Street&, uint32_t element) {
        ObjectInfo info;
        // Leaves only this visit: a piece that cannot be read gets no points, while the table and
        // the other pieces go on.
        if (!ReadObject(engine, element, info)) return;
        for (const IntPoint& point : info.points) {
          const GeoPoint degrees = DegreesOf(point);
          // The points of a piece share one key, so their order along the piece rests on the order
          // in which they are added here.
          rows.push_back(PointRow{static_cast<int32_t>(element), degrees.x, degrees.y});
        }
      });
    });
    if (!points_written) return false;
    const bool objects_written =
        WriteGathered<ObjectOfElement>(folder, "S2U.fsr", {4, 4, 4}, 1, error, [&](auto& rows) {
          ForEachFirstElement([&](const Street& street, uint32_t element) {
            rows.push_back(ObjectOfElement{static_cast<int32_t>(element), static_cast<int32_t>(street.object), 0});
          });
        });
    if (!objects_written) return false;
    return WriteGathered<NumbersRow>(folder, "HouseNumbers.fsr", {5, 5, 9, 9}, 1, error, [&](auto& rows) {
      ForEachFirstElement([&](const Street&, uint32_t element) {
        const SourceHouseNumbers* model_numbers = NumbersOf(element);
        // A piece without house numbers has no row at all, not a row with empty texts.
        if (model_numbers == nullptr) return;
        NumbersRow row{};
        row.element = element;
        row.scheme = NumberScheme(*model_numbers);
        Put(row.first, SideText(model_numbers->side1));
        Put(row.second, SideText(model_numbers->side2));
        rows.push_back(row);
      });
    });
  }

  // Gathers one table's rows through `gather`, writes them and lets them go.
  template <class Row, class Gather>
  static bool WriteGathered(const std::string& folder, const char* name, std::vector<int32_t> types, uint16_t keys,
                            std::string* error, Gather gather) {
    // The rows die with this call, which is what keeps just one gathered table in memory at a
    // time.
    std::vector<Row> rows;
    gather(rows);
    return WriteTable(folder, name, std::move(types), keys, rows, error);
  }

  // Calls `visit(street, element)` for every piece of every street, skipping a piece already met in an earlier
  // street.
  template <class Visit>
  void ForEachFirstElement(Visit visit) const {
    // A fresh set for each call. Because m_streets does not change between the tables, each of
    // them credits a shared piece to the same street.
    IdFlags met;
    for (const Street& street : m_streets) {
      for (const uint32_t element : street.elements) {
        if (met.Insert(element)) visit(street, element);
      }
    }
  }

  const SourceHouseNumbers* NumbersOf(uint32_t element) const {
    const auto index = std::lower_bound(m_model_index.begin(), m_model_index.end(), element,
                                        [](const auto& entry, uint32_t id) { return entry.first < id; });
    // lower_bound stops at the first id not below the one sought, which may be a larger one. With
    // ids 4 and 9, a search for 6 lands on 9 and must be answered with null.
    if (index == m_model_index.end() || index->first != element) return nullptr;
    const SharedHouseNumbers& numbers = m_model.Objects()[index->second].object.house_numbers;
    // Numbers that are empty on both sides are reported as null, so callers have one case to test.
    // The pointer refers to data the model holds and must not outlive it.
    return numbers && (!numbers->side1.empty() || !numbers->side2.empty()) ? &*numbers : nullptr;
  }

  // Goes through the pieces of every street, not through ForEachFirstElement, so a piece shared by
  // two streets is listed under both.
  void CollectAddresses(std::vector<AddressLine>& addresses) const {
    for (const Street& street : m_streets) {
      for (const uint32_t element : street.elements) {
        const SourceHouseNumbers* numbers = NumbersOf(element);
        if (numbers == nullptr) continue;
        const std::vector<uint32_t>* sides[2] = {&numbers->side1, &numbers->side2};
        for (int side = 0; side < 2; ++side) {
          // Repeats are dropped within one side of one piece only; a number found on both sides
          // gives two lines. The set serves as a filter, and the lines keep the order of the
          // source.
          std::set<uint32_t> listed;
          for (const uint32_t number : *sides[side]) {
            if (!listed.insert(number).second) continue;
            addresses.push_back(AddressLine{street.town, street.name, street.postal_code, std::to_string(number),
                                            element, side + 1, street.object});
          }
        }
      }
    }
  }

  const TownModel& m_model;
  const BaseMapResult& m_built;
  std::vector<CityByCountry> m_cities;
  std::set<uint32_t> m_city_elements;
  std::map<int32_t, std::string> m_town_of_area;
  std::vector<std::pair<uint32_t, uint32_t>> m_model_index;  // level-0 id of a street piece, model index; by id
  std::vector<Street> m_streets;
  std::vector<AreaRow> m_areas;
  std::map<std::string, int32_t> m_name_ids;
};

// Turns the engine's 8-bit text into UTF-8 and quotes it when it holds a comma, a quote or a line
// feed. Quotes inside are doubled, so Am "Markt" becomes "Am ""Markt""".
std::string CsvField(const std::string& text) {
  const std::string utf8 = platform::Cp1252ToUtf8(text);
  if (utf8.find_first_of(",\"\n") == std::string::npos) return utf8;
  std::string quoted = "\"";
  for (const char c : utf8) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// Starts from default options, so nothing of an earlier call remains. The options are complete
// only when it returns true; a failure may leave them partly set.
bool ReadAddressOptions(const tools::SplitArguments& split, AddressOptions& options, std::string* error) {
  options = AddressOptions{};
  if (const std::string* value = split.Value("--address-db")) {
    if (*value != "yes" && *value != "no") return Fail(error, "--address-db takes yes or no, not '" + *value + "'");
    // Only yes conflicts with --no-db; giving no together with it is accepted, as both ask for the
    // same.
    if (*value == "yes" && split.Has("--no-db")) return Fail(error, "--no-db contradicts --address-db yes");
    options.database = *value == "yes";
  }
  if (split.Has("--no-db")) options.database = false;
  if (const std::string* value = split.Value("--addresses")) {
    if (value->empty()) return Fail(error, "--addresses needs a file");
    // Tested last, when both database switches have been applied, because the list is gathered by
    // the same run that writes the tables.
    if (!options.database) return Fail(error, "--addresses needs the address database");
    options.addresses = *value;
  }
  return true;
}

// Writes straight into a folder that must already exist; staging is left to WriteAddressDatabase.
// The caller's addresses are replaced only after DATABASE.TXT is written too.
bool WriteAddressTables(const TownModel& model, const BaseMapResult& built, const std::string& folder,
                        std::vector<AddressLine>* addresses, std::string* error) {
  Writer writer(model, built);
  // The address list is gathered only when asked for: it holds every house number of the map.
  std::vector<AddressLine> lines;
  if (!writer.Run(folder, addresses != nullptr ? &lines : nullptr, error) ||
      !MapFolderCommit::ProgressPoint("write DATABASE.TXT", error)) {
    return false;
  }
  const std::string description = "[Database]\r\nUnknown Name Representation=?\r\n";
  std::ostringstream messages;
  if (!WriteWholeFile(folder + "/DATABASE.TXT", std::vector<uint8_t>(description.begin(), description.end()),
                      messages)) {
    return Fail(error, messages.str());
  }
  if (addresses != nullptr) *addresses = std::move(lines);
  return true;
}

// Builds the database in a staging folder and puts it in place as the last step. Any failure
// returns before that, and the caller's address list is then left as it was.
bool WriteAddressDatabase(const TownModel& model, const BaseMapResult& built, const std::string& out_folder,
                          std::vector<AddressLine>* addresses, std::string* error) {
  MapFolderCommit commit(out_folder, kMapSetTag);
  if (!commit.Begin(error)) return false;
  const std::string db = commit.StagingPath() + "/" + kAddressFolderName;
  if (!CreateDirectoryA(db.c_str(), nullptr)) return Fail(error, "cannot create the folder " + db);
  std::vector<AddressLine> lines;
  // The order is fixed by the short-circuit: the manifest is made once the folder has all its
  // tables and DATABASE.TXT, and the commit follows only when the manifest was written.
  if (!WriteAddressTables(model, built, db, addresses != nullptr ? &lines : nullptr, error) ||
      !tools::WriteFolderManifest(platform::HostPathA(db), error) || !commit.Commit({kAddressFolderName}, error)) {
    return false;
  }
  // Handed over after the commit, so a caller never holds addresses of a database that was not put
  // in place.
  if (addresses != nullptr) *addresses = std::move(lines);
  return true;
}

bool WriteAddressList(const std::string& path, const std::vector<AddressLine>& addresses, std::string* error) {
  std::string text = "town,street,postal code,number,element id,side,object id\n";
  for (const AddressLine& line : addresses) {
    // Texts go through CsvField, while the ids and the side are plain digits and need no quoting.
    // The order must match the heading line above.
    text += CsvField(line.town) + "," + CsvField(line.street) + "," + CsvField(line.postal_code) + "," +
            CsvField(line.number) + "," + std::to_string(line.element_id) + "," + std::to_string(line.side) + "," +
            std::to_string(line.object_id) + "\n";
  }
  std::ostringstream messages;
  // The messages of a failed write become the caller's error text.
  if (!WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()), messages)) {
    return Fail(error, messages.str());
  }
  return true;
}

}  // namespace basemap
