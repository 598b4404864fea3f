// The city name index files AllCitiesByName.idx and AllCitiesByCountry.idx of an extract, made from the city tables
// AllCitiesByName.fsr and AllCitiesByCountry.fsr, and the city ids they store into the area records of EAreaI.tre.
// The address-index rebuild writes them; the engine's town-name search reads them whole.
//
// Both files: the byte 0x80; per city row (in table order) the name's search key (bytes 0x01 to 0x7F), the city
// reference as a number, the byte '@', the class (minus 100 from 100 on) as a number; finally the byte 0x00. The
// country file puts '|' and the country code as a number before the first row of every country. A number is
// 7-bit groups, least significant first, each byte with bit 7 set, at least one byte; 16-bit fields are read
// signed and a negative value is written as its 32-bit two's complement. The reference of a city whose area is
// itself is 2 x city id + 1; otherwise 2 x the offset of its area's record in the tree.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "desktop/indexgen/area_tree_writer.h"
#include "foundation/var_int.h"

namespace city_index {

constexpr uint8_t kStartMark = 0x80;
constexpr uint8_t kEndMark = 0x00;
constexpr uint8_t kCountryMark = '|';
constexpr uint8_t kCodeMark = '@';

constexpr char kByNameTable[] = "AllCitiesByName.fsr";
constexpr char kByCountryTable[] = "AllCitiesByCountry.fsr";
constexpr char kByNameIndex[] = "AllCitiesByName.idx";
constexpr char kByCountryIndex[] = "AllCitiesByCountry.idx";

}  // namespace city_index

struct CityIndexFiles {
  std::vector<uint8_t> by_name;
  std::vector<uint8_t> by_country;
};

// Builds both index files from folder's city tables and stores each city's id at byte 10 of its area's record in
// `tree` (the bytes of EAreaI.tre; the country table's rows come last and win). A row whose area is not a record
// of the tree is indexed as a city without an area ("Id: <area> not processed" on `errors`); a row whose name has
// an empty search key is left out, since its number would run into the previous entry's. False, with nothing
// changed, when a city table is missing, of another layout or cannot be read to its end.
bool BuildCityIndexes(const AreaOffsetMap& map, const std::string& folder, std::vector<uint8_t>& tree,
                      CityIndexFiles& files, std::ostream& errors);

// BuildCityIndexes on folder\EAreaI.tre, then both index files and the updated tree written (each under a
// temporary name, renamed at the end). Reports on std::cerr.
bool WriteCityIndexFiles(const AreaOffsetMap& map, const char* folder);
