// The guidance tables of a base map, written from the model's street pieces beside its level 0: SignpostInfo.fsx
// (the signposts of each piece), ADAS.fsx (driver-assistance records) and the sign tables of the "adas" folder
// (Cookie2Sign.txt, Sign2Enum.txt, Enum2Info.txt) that give the pieces' traffic-sign texts. A map whose model has
// none of them gets none of these files. The index-table writer of the base-map builder calls it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/basemap/town_model.h"

namespace basemap {

// `cookies` holds each model object's id in level 0 (by model index, 0 for objects not on it). Files of an
// earlier build that the model no longer has are removed. False with the reason in `error` when a file cannot be
// written or removed.
bool WriteGuidanceTables(const TownModel& model, const std::string& maps_folder, const std::vector<uint32_t>& cookies,
                         std::string* error);

}  // namespace basemap
