// The address index tables of a compiled base map, written from the town model beside its level 0: the area
// hierarchy (EAreaI.fsr, EAreaP.fsr), the city tables, the postal-code table PLZes.fsr, the type names ETypeI.fsr,
// the guidance tables (signposts, driver-assistance records, sign tables) where the model has them, then the cookie
// tables through the lookup-tables generator and, for the area-tree form, the address-index
// rebuild (EAreaI.tre, the city name index files, Cookie2AreaId.fsr in tree offsets) with the tables it replaces
// removed, as an exported extract carries them. The base-map builder calls it after compiling level 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/indexgen/area_groups.h"
#include "tools/basemap/town_model.h"

namespace basemap {

// The two forms the map engine reads: the area tree with the city name index files (area ids are tree offsets),
// or the plain area and city tables (area ids are the model's).
enum class IndexForm { kAreaTree, kTables };

// One area of EAreaI.fsr (see area_tree::AreaEntry).
using area_tree::AreaEntry;

// Writes EAreaI.fsr and EAreaP.fsr of `areas` into `folder`. A parent with more children than a record of the
// area tree can list gets them in numbered groups (area_tree::GroupLongChildLists). False with the reason in
// `error` when a table cannot be written.
bool WriteAreaTables(std::vector<AreaEntry> areas, const std::string& folder, std::string* error);

// The English name of a type code of the model; empty for codes the model does not use.
std::string TypeName(uint16_t code);

// Writes every index table of level 0 into `maps_folder`, whose level 0 has been compiled as `level_path` (folder
// and base name). `cookies` holds each model object's position number in level 0 (by model index, 0 for objects
// not on it). False with the reason in `error` when a table cannot be written or a generator fails.
bool WriteIndexTables(const TownModel& model, const std::string& maps_folder, const std::string& level_path,
                      const std::vector<uint32_t>& cookies, IndexForm form, std::string* error);

}  // namespace basemap
