// The routing network of a base map, as items for the optimiser's import: one street piece per road object of
// level 0 (its id the object's level-0 position number, its ends the engine's float positions of the first and
// last shape points, node numbers shared by equal end points, the length along the shape), then one manoeuvre per
// turn restriction of the model. And the base map's routing profile file car.cnf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/optimiser/source_items.h"
#include "foundation/progress_consumer.h"
#include "routing/network/routing_profile.h"
#include "tools/basemap/town_model.h"

namespace basemap {

// The road codes that enter the network.
constexpr uint16_t kFirstNetworkRoadCode = 1005;  // pedestrian zones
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

// The routing profile file of a base map: the binary profile file of a default RoutingProfile (its first 39
// words, little-endian, from the version word), as the handheld reads it.
constexpr size_t kProfileFileBytes = RoutingProfile::kBinaryBytes;
// Writes it to `path` under a temporary name and renames it; false with the reason in `error`.
bool WriteDefaultProfileFile(const std::string& path, std::string* error);

// What a base network holds, for the tools to print.
struct BaseNetworkSummary {
  uint32_t levels = 0;
  std::vector<uint32_t> crossings;  // per level written
  uint32_t pieces = 0;
  uint32_t turn_pairs = 0;
  uint32_t forced_units = 0;
  uint32_t extended_prohibitions = 0;
  size_t messages = 0;
};

// The name of the import's document: no file of that name exists or is read; it makes the description
// "<kwa>/mapa.rd" and the level files "<kwa>/<n>.map" and "<n>.tree".
constexpr char kBaseNetworkDocument[] = "mapa.net";
constexpr char kBaseNetworkDescription[] = "mapa.rd";
constexpr char kProfileFileName[] = "car.cnf";
// The largest read budget a base map's description gives a level: the desktop holds each level up to this size
// whole instead of paging it through the default budgets (1,536 KB for level 0, 1,024 KB above).
constexpr uint32_t kLevelReadBudgetCapKb = 64 * 1024;

// Builds the routing network of the base map `map` (built from `model`) into `kwa_folder` (created when missing):
// the import of BaseNetworkItems at the job file's default settings, except the street optimisation threshold
// `optsize_kb` (at 0 every upper level written is street-optimised, so every base map carries id tables) and the
// read budget of each level in the description (its size, at most kLevelReadBudgetCapKb); then car.cnf. Checks that
// level 0 has one crossing per distinct street end. False with the reason (and the counts of the optimiser's
// messages) in `error`.
bool BuildBaseNetwork(const TownModel& model, const std::vector<uint32_t>& level_zero_ids,
                      const std::string& kwa_folder, BaseNetworkSummary& summary, std::string* error,
                      IExtendedProgressConsumer* progress = nullptr, int32_t optsize_kb = 0);

}  // namespace basemap
