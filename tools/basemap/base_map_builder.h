// Compiles a town model into a base map: one compiled level per model level in <out>/maps (spatial index, object
// and name files; for level 0 also the house-number files, the lookup tables, Countries.fsr and the address index
// tables), the style set of every level and the level list that names them. mkbasemap and the base-map tests build maps with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/map_folder_commit.h"
#include "tools/basemap/base_network.h"
#include "tools/basemap/index_tables.h"
#include "tools/basemap/style_sets.h"
#include "tools/basemap/town_model.h"

namespace basemap {

// The map's name: its level list is maps/<kMapName>.lvl.
constexpr char kMapName[] = "basemap";
// maps/MapInfo.txt: kMapInfoVersion, "|" and the map's date.
constexpr char kMapInfoFile[] = "MapInfo.txt";
constexpr char kMapInfoVersion[] = "v4.0";
// maps/exportdata.ini: the export tool's estimate factors, written at its defaults.
constexpr char kExportDataFile[] = "exportdata.ini";
constexpr char kExportDataDefaults[] = "0.000061469866\n0.0022\n0.65\n";
// The folder of the map's routing network, beside maps/.
constexpr char kNetworkFolderName[] = "kwa";

// Whether a base map gets its routing network. Tests that need only the map skip it: the network's import and
// finishing pass take about as long again as the map.
enum class WithNetwork { kYes, kNo };

// Files of level `level`: "level<N>" + ".rid", ".dat", ".nam".
std::string LevelBaseName(uint32_t level);

struct BaseMapResult {
  std::string maps_folder;               // <out>/maps
  std::string level_list;                // <out>/maps/basemap.lvl
  std::vector<std::string> level_paths;  // folder and base name of each level
  std::vector<uint32_t> object_counts;   // objects compiled into each level
  std::vector<uint32_t> level_zero_ids;  // each model object's id (cookie) in level 0, by model index
  std::string network_folder;            // <out>/kwa; empty when the network was skipped
  std::string address_folder;            // <out>/db; empty when the database was skipped
  BaseNetworkSummary network;
  std::chrono::steady_clock::duration network_time{};  // of the network alone, for the tools' share of the time
  std::chrono::steady_clock::duration address_time{};  // of the address database alone
};

// The staging folder, old folder and marker of a base map folder's commit: "<out>/.mapset.staging" and so on
// (foundation/map_folder_commit.h). Every builder of a base map folder uses them, so the next run of any builder
// completes the cleanup of a killed one.
constexpr const char* kMapSetTag = kBaseMapFolderTag;
constexpr char kMapsFolderName[] = "maps";

// Whether a base map gets its address database (<out>/db).
enum class WithAddressDatabase { kNo, kYes };

struct AddressLine;

// Builds the base map of `model` under `out_folder` (created when missing): maps/, and unless `network` is kNo the
// routing network kwa/ (BuildBaseNetwork at the job file's defaults, every upper level street-optimised), and with
// `database` kYes the address database db/ (WriteAddressTables; `addresses`, when given, receives every address).
// The three folders are built together in one staging folder beside them, each gets its manifest.txt, and one
// commit replaces the old maps/, kwa/ and db/ together (a folder this build does not make is removed): a build that
// fails, is interrupted or killed leaves the old map set as it was, never new maps beside an old network. False with
// a message in `error` when a level cannot be compiled, loses an object or a file cannot be written.
// Level 0 carries every index table of the map, in `form`.
bool BuildBaseMap(const TownModel& model, const std::string& out_folder, BaseMapResult& result, std::string* error,
                  IndexForm form = IndexForm::kAreaTree, WithNetwork network = WithNetwork::kYes,
                  WithAddressDatabase database = WithAddressDatabase::kNo,
                  std::vector<AddressLine>* addresses = nullptr);

}  // namespace basemap
