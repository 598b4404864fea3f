// The routing network of a base map, as items for the optimiser's import: one street piece per road object of
// level 0 (its id the object's level-0 position number, its ends the engine's float positions of the first and
// last shape points, node numbers shared by equal end points, the length along the shape), then one manoeuvre per
// turn restriction of the model. And the base map's routing profile file car.cnf.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/optimiser/source_items.h"
#include "tools/basemap/town_model.h"

namespace basemap {

// The road codes that enter the network.
constexpr uint16_t kFirstNetworkRoadCode = 1010;
constexpr uint16_t kLastNetworkRoadCode = 1080;

// Attribute flags of a street piece as the import takes them.
constexpr int32_t kTollFlag = 0x08;
constexpr int32_t kRoundaboutFlag = 0x20;
constexpr int32_t kSlipRoadFlag = 0x200;

// The items of the model's network. `level_zero_ids` gives each model object's position number in level 0 (by model
// index); objects without one (and restrictions naming them) are left out. False with the reason in `error` when
// the model has more distinct end points than 24-bit node numbers can count.
bool BaseNetworkItems(const TownModel& model, const std::vector<uint32_t>& level_zero_ids,
                      std::vector<SourceItem>& items, std::string* error);

// The routing profile file of a base map: the first 39 words of the default routing profile (version word, the 32
// class speeds, the two avoidance weights, type, mix factor, highway preference, quality), little-endian.
constexpr size_t kProfileFileBytes = 156;
std::array<uint8_t, kProfileFileBytes> DefaultProfileFileBytes();
// Writes them to `path` under a temporary name and renames it; false with the reason in `error`.
bool WriteDefaultProfileFile(const std::string& path, std::string* error);

}  // namespace basemap
