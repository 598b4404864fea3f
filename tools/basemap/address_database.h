// The handheld's address database of a base map (<out>/db): the fourteen tables the handheld's destination entry
// reads and their DATABASE.TXT, derived from the written map through the map engine (its city search, area
// lookups and street molecules) with the house numbers and shapes of the model by element id, so the database and
// the engine answer the same question alike. Test tooling: mkbasemap and osm2base write it, and optionally the
// list of the model's addresses (the truth the handheld's tests check the database against).
//
// Ids: a street's object id is the level-0 id of its molecule's first piece (the engine's GetGeoMoleculeByKey of
// that id and the name gives the same street); an element id is a piece's level-0 id; area ids and names are the
// engine's. Area levels of a street: 1 its own area, 2 that area's parent, 3 the parent's parent, -1 where there is
// none. A street's town is the city the engine's city search gives for the nearest of those areas that has one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/town_model.h"
#include "tools/common/command_line.h"

namespace basemap {

// The folder of the address database, beside maps/.
constexpr char kAddressFolderName[] = "db";

// What the builders' switches ask for: --address-db yes|no (default yes; --no-db is the same as no) and
// --addresses FILE.csv (the model's addresses; needs the database).
struct AddressOptions {
  bool database = true;
  std::string addresses;
};
// Reads the switches from a command line split with {"--address-db"}, {"--no-db", false} and {"--addresses"}. False with the reason in `error` for a value other than yes or no,
// --no-db with --address-db yes, an empty --addresses or --addresses without the database.
bool ReadAddressOptions(const tools::SplitArguments& split, AddressOptions& options, std::string* error);

// One address of the model: a house number on one side of a street piece.
struct AddressLine {
  std::string town;         // 8-bit, as the engine names it; empty when no city covers the street
  std::string street;       // 8-bit
  std::string postal_code;  // 8-bit; empty when the street has none
  std::string number;       // "12", "12A"
  uint32_t element_id = 0;  // the piece
  int side = 1;             // 1 or 2
  uint32_t object_id = 0;   // the street
};

// Writes the address database of the base map `built` of `model` (its files as BuildBaseMap names them while
// building) into the existing, empty `folder`. `addresses`, when given, receives every address of the model. False
// with the reason in `error`.
bool WriteAddressTables(const TownModel& model, const BaseMapResult& built, const std::string& folder,
                        std::vector<AddressLine>* addresses, std::string* error);

// Writes <out>/db (with its manifest) from the base map `built` of `model`, replacing an earlier db/ only when
// complete, through the base map folder's commit. False with the reason in `error`.
bool WriteAddressDatabase(const TownModel& model, const BaseMapResult& built, const std::string& out_folder,
                          std::vector<AddressLine>* addresses, std::string* error);

// The addresses as CSV (UTF-8, a header line, then town,street,postal code,number,element id,side,object id; a
// field holding a comma or a quote is quoted), written whole or not at all.
bool WriteAddressList(const std::string& path, const std::vector<AddressLine>& addresses, std::string* error);

}  // namespace basemap
