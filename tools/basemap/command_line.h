// The command lines of mkbasemap and mapinfo: strict parsing of their options (a malformed number is an error, never
// a silent zero), shared by the programs and their tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/int_geometry.h"
#include "tools/basemap/address_database.h"
#include "tools/basemap/index_tables.h"
#include "tools/basemap/town_model.h"

namespace basemap {

struct MkbasemapOptions {
  TownParameters town;
  std::string out_folder;
  IndexForm index_form = IndexForm::kAreaTree;
  bool network = true;  // the routing network in <out>/kwa
  AddressOptions address;  // the address database in <out>/db
};

// `args` without the program name: --grid WxH --spacing DEG --origin LON,LAT --levels N --out DIR [--seed S]
// [--index tree|tables] [--guidance yes|no] [--network yes|no] [--address-db yes|no | --no-db]
// [--addresses FILE.csv] [--pois yes|no] [--country-codes A,B] [--towns N]. --grid, --spacing, --origin and --out
// are required;
// --levels defaults to 1, --seed to 1, --index to tree, --guidance (signposts and driver-assistance records) and
// --network (the routing network) to yes, --pois (points of interest) to no, --country-codes to 17,4, --towns
// (further towns) to 0. False with the
// reason in `error` for a missing, repeated, unknown or malformed option, or parameters the town model refuses.
bool ParseMkbasemapArguments(const std::vector<std::string>& args, MkbasemapOptions& options, std::string* error);

struct MapinfoOptions {
  std::string map;                 // a ".lvl", a level file, or a map folder holding only archives
  std::optional<IntRect> rect;     // map units
  std::optional<uint32_t> object;  // object id
  bool check = false;              // --check MAP: the map's integrity check instead of the report
};

// `args` without the program name: MAP [--rect X1,Y1,X2,Y2] [--object ID], or --check MAP; the rectangle in degrees.
bool ParseMapinfoArguments(const std::vector<std::string>& args, MapinfoOptions& options, std::string* error);

// Number parsing of both: the whole text must be the number (no blanks, no trailing characters).
bool ParseDouble(const std::string& text, double& value);
bool ParseUnsigned(const std::string& text, uint32_t& value);
// "A<sep>B<sep>..." with exactly `count` numbers.
bool ParseDoubleList(const std::string& text, char separator, size_t count, std::vector<double>& values);

}  // namespace basemap
