// The command line of osm2base: strict parsing of its options, shared by the program and its tests.
#pragma once

#include <string>
#include <vector>

#include "tools/basemap/address_database.h"
#include "tools/osm2base/osm_import.h"

namespace osm2base {

struct Osm2baseOptions {
  std::string input;
  std::string out_folder;
  ImportOptions import;
  bool network = true;  // the routing network in <out>/kwa
  basemap::AddressOptions address;  // the address database in <out>/db
  std::string contacts;  // the contacts store made from the data, when given
};

// `args` without the program name: IN.osm[.gz|.bz2|.pbf] --out DIR [--levels N] [--country CC] [--network yes|no]
// (default yes) [--address-db yes|no | --no-db] [--addresses FILE.csv] [--pois yes|no] (default yes)
// [--contacts FILE]. False with the
// reason in `error` for a missing input or --out, a repeated, unknown or malformed option, levels out of range or
// a country osm2base does not know.
bool ParseOsm2baseArguments(const std::vector<std::string>& args, Osm2baseOptions& options, std::string* error);

}  // namespace osm2base
