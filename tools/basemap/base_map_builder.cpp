// Base-map build: each model level through a MemorySource into the map compiler, then the level list.
#include "tools/basemap/base_map_builder.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "desktop/compiler/batch_rect_index.h"
#include "desktop/compiler/map_compiler.h"
#include "desktop/compiler/memory_source.h"
#include "desktop/indexgen/lookup_writers.h"
#include "desktop/indexgen/staged_files.h"
#include "foundation/fsr_reader.h"
#include "foundation/map_folder_commit.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/files.h"
#include "platform/kernel/systime.h"
#include "tools/basemap/address_database.h"
#include "tools/common/folder_manifest.h"

namespace basemap {
namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Writes the level list (under a temporary name renamed over it, as every file).
bool WriteLevelList(const std::string& path, uint32_t levels, std::string* error) {
  std::ostringstream list;
  for (uint32_t level = 0; level < levels; ++level) {
    // Map file, style-set file, scale, alternate (night) style-set file.
    list << LevelBaseName(level) << ".rid " << LevelStyleName(level) << ' ' << LevelScale(level) << ' '
         << LevelNightStyleName(level) << '\n';
  }
  const std::string text = list.str();
  std::ostringstream messages;
  if (!WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()), messages)) {
    return Fail(error, "cannot write the level list " + path);
  }
  return true;
}

// The level-0 position number of every model object on level 0, from the S2C table its finalisation wrote (source
// position number -> position number in the level). Coarser levels carry these numbers as their object words, as
// every map's coarser levels do, so that an export can remap them to its own level 0.
bool LevelZeroNumbers(const std::string& maps_folder, const std::vector<uint32_t>& source_positions,
                      std::vector<uint32_t>& numbers, std::string* error) {
  const std::string path = maps_folder + "/" + S2CRecord::kTableName + ".fsr";
  FsrFile table;
  if (!table.Open(path.c_str())) return Fail(error, "cannot read " + table.LastOpenError().Describe());
  numbers.assign(source_positions.size(), 0);
  for (size_t i = 0; i < source_positions.size(); ++i) {
    const uint32_t key = source_positions[i];
    if (key == MemorySource::kNoPosition) continue;
    const FsrCursor cursor = table.Find({reinterpret_cast<const uint8_t*>(&key), sizeof key}, false);
    if (!cursor.IsValid() || LoadU32(cursor.Record()) != key) {
      return Fail(error, path + " does not hold the source object " + std::to_string(key));
    }
    numbers[i] = LoadU32(cursor.Record() + 4);
  }
  return true;
}

// maps/MapInfo.txt: the data version the handheld lists map sets of, "|" and the map's date.
bool WriteMapInfo(const std::string& folder, const std::string& date, std::string* error) {
  std::string text = date;
  if (text.empty()) {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char today[32];
    std::snprintf(today, sizeof today, "%04u-%02u-%02u", static_cast<unsigned>(now.wYear),
                  static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay));
    text = today;
  }
  text = std::string(kMapInfoVersion) + "|" + text;
  std::ostringstream messages;
  const std::string path = folder + "/" + kMapInfoFile;
  if (!WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()), messages)) {
    return Fail(error, "cannot write " + path);
  }
  return true;
}

// The model's objects before the points of interest at its end. Level 0 orders those points apart, after every
// other object, so that each other object has the level-0 id it has in the map without them: the street ids of
// the network, and every id a test or a reader of an earlier map knows, stay as they were.
uint64_t ObjectsBeforeTheirPois(const TownModel& model) {
  const std::vector<TownObject>& objects = model.Objects();
  size_t end = objects.size();
  while (end > 0 && IsPoiTypeCode(objects[end - 1].object.code)) --end;
  return end;
}

// maps/exportdata.ini: the export tool's three estimate factors, one a line, at the values it takes when the file
// is missing, so that a base map opens in it without the notice about the missing file.
bool WriteExportData(const std::string& folder, std::string* error) {
  const std::string text = std::string(kExportDataDefaults);
  std::ostringstream messages;
  const std::string path = folder + "/" + kExportDataFile;
  if (!WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()), messages)) {
    return Fail(error, "cannot write " + path);
  }
  return true;
}

}  // namespace

std::string LevelBaseName(uint32_t level) { return "level" + std::to_string(level); }

bool BuildBaseMap(const TownModel& model, const std::string& out_folder, BaseMapResult& result, std::string* error,
                  IndexForm form, WithNetwork network, WithAddressDatabase database,
                  std::vector<AddressLine>* addresses) {
  result = BaseMapResult{};
  std::error_code code;
  // The folder is named in the 8-bit code page like every path the writers take; the host names it in UTF-8.
  const std::string host_out = platform::HostPathA(out_folder);
  std::filesystem::create_directories(host_out, code);
  if (code || !std::filesystem::is_directory(host_out)) return Fail(error, "cannot create the folder " + out_folder);
  // maps/, kwa/ and db/ go into one staging folder, which replaces the three together only when all are whole.
  MapFolderCommit commit(out_folder, kMapSetTag);
  commit.SyncOnceAtCommit();
  if (!commit.Begin(error)) return false;
  const std::string staging = commit.StagingPath();
  const std::filesystem::path work = staging + "/" + kMapsFolderName;
  const std::string work_folder = work.string();
  if (!CreateDirectoryA(work_folder.c_str(), nullptr)) return Fail(error, "cannot create the folder " + work_folder);
  // The builder reads its own map back (the network's crossing positions, the address database) from the staging
  // folder: `staged` names the files there, `result` where they will be.
  BaseMapResult staged;

  const uint32_t levels = model.Parameters().levels;
  std::vector<uint32_t> source_positions;
  std::vector<uint32_t> level_zero_numbers;
  for (uint32_t level = 0; level < levels; ++level) {
    const std::string level_path = (work / LevelBaseName(level)).string();
    MemorySource source;
    if (level == 0 && !model.Fill(level, source, error, &source_positions)) return false;
    if (level > 0 && !model.Fill(level, source, error, nullptr, &level_zero_numbers)) return false;
    MapCompiler compiler;
    compiler.SelectRect(&source, nullptr);
    const DegreeRect bounds = compiler.GetBounds();
    BatchRectIndex writer;
    // Level 0 carries the address data (lookup tables, house numbers, countries); the coarser levels only their
    // index, objects and names.
    const bool address_level = level == 0;
    writer.Init(&source, level_path, bounds.x1, bounds.y1, bounds.x2, bounds.y2, address_level ? 0 : 1);
    // Every object is on level 0, in model order.
    if (level == 0) writer.OrderApartFrom(ObjectsBeforeTheirPois(model));
    compiler.SetIndexWriter(&writer);
    if (!compiler.Compile(level_path, address_level, 0)) return Fail(error, "compiling " + level_path + " stopped");
    if (compiler.FinalizeFailed()) return Fail(error, "the files of " + level_path + " could not be written");
    const size_t expected = model.LevelObjects(level).size();
    if (compiler.CompiledCount() != expected) {
      return Fail(error, level_path + " holds " + std::to_string(compiler.CompiledCount()) + " objects instead of " +
                             std::to_string(expected));
    }
    staged.level_paths.push_back(level_path);
    staged.object_counts.push_back(compiler.CompiledCount());
    if (!commit.Checkpoint(error)) return false;
    if (level == 0 && (!LevelZeroNumbers(work_folder, source_positions, level_zero_numbers, error) ||
                       !WriteIndexTables(model, work_folder, level_path, level_zero_numbers, form, error) ||
                       !commit.Checkpoint(error))) {
      return false;
    }
  }
  const std::string level_list = (work / (std::string(kMapName) + ".lvl")).string();
  if (!WriteStyleSets(work_folder, levels, error) || !WriteMapInfo(work_folder, model.Parameters().map_date, error) ||
      !WriteExportData(work_folder, error) || !commit.Checkpoint(error) || !WriteLevelList(level_list, levels, error) ||
      !commit.Checkpoint(error)) {
    return false;
  }
  staged.maps_folder = work_folder;
  staged.level_list = level_list;
  staged.level_zero_ids = level_zero_numbers;
  if (network == WithNetwork::kYes) {
    const auto network_start = std::chrono::steady_clock::now();
    const std::string kwa = staging + "/" + kNetworkFolderName;
    if (!BuildBaseNetwork(model, staged.level_zero_ids, kwa, staged.network, error) || !commit.Checkpoint(error)) {
      return false;
    }
    staged.network_time = std::chrono::steady_clock::now() - network_start;
    staged.network_folder = kwa;
  }
  std::vector<AddressLine> lines;
  if (database == WithAddressDatabase::kYes) {
    const auto address_start = std::chrono::steady_clock::now();
    const std::string db = staging + "/" + kAddressFolderName;
    if (!CreateDirectoryA(db.c_str(), nullptr)) return Fail(error, "cannot create the folder " + db);
    if (!WriteAddressTables(model, staged, db, addresses != nullptr ? &lines : nullptr, error) ||
        !commit.Checkpoint(error)) {
      return false;
    }
    staged.address_time = std::chrono::steady_clock::now() - address_start;
    staged.address_folder = db;
  }
  // Each folder's manifest, last before the commit: it lists the files as they are committed.
  const std::vector<std::string> entries = {kMapsFolderName, kNetworkFolderName, kAddressFolderName};
  for (const std::string& entry : entries) {
    const std::string folder = staging + "/" + entry;
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (!tools::WriteFolderManifest(platform::HostPathA(folder), error) || !commit.Checkpoint(error)) return false;
  }
  if (!commit.Commit(entries, error)) return false;

  const std::filesystem::path maps = std::filesystem::path(out_folder) / kMapsFolderName;
  result = std::move(staged);
  result.maps_folder = maps.string();
  result.level_list = (maps / (std::string(kMapName) + ".lvl")).string();
  for (uint32_t level = 0; level < levels; ++level) result.level_paths[level] = (maps / LevelBaseName(level)).string();
  if (network == WithNetwork::kYes) result.network_folder = out_folder + "/" + kNetworkFolderName;
  if (database == WithAddressDatabase::kYes) result.address_folder = out_folder + "/" + kAddressFolderName;
  if (addresses != nullptr) *addresses = std::move(lines);
  return true;
}

}  // namespace basemap
