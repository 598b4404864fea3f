// Base maps for the export tests: synthetic grid towns built once per test program by the project's base-map
// builder, with their routing network, opened through a level engine as the export tool would.
#pragma once

#include <algorithm>
#include <cstring>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_tool.h"
#include "desktop/indexgen/name_browser_records.h"
#include "display/level_engine.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsr_writer.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/map_info.h"

namespace export_test {

struct BaseMap {
  std::string folder;
  basemap::TownParameters parameters;
  basemap::BaseMapResult result;
  LevelEnginePtr engine;
};

inline basemap::TownParameters Grid(uint32_t size, uint32_t levels, bool guidance, double spacing) {
  basemap::TownParameters parameters;
  parameters.columns = size;
  parameters.rows = size;
  parameters.spacing = spacing;
  parameters.origin_x = 11.5;
  parameters.origin_y = 50.0;
  parameters.levels = levels;
  parameters.seed = 7;
  parameters.guidance = guidance;
  return parameters;
}

// One base map per parameter set for the whole test program (building one takes a few seconds under the
// sanitizers). Fails the calling test when it cannot be built.
inline const BaseMap* SharedBaseMap(uint32_t size, uint32_t levels, bool guidance, double spacing = 0.002) {
  static platform::testing::TempFolder root("export_base_maps");
  static std::map<std::string, std::unique_ptr<BaseMap>> maps;
  const std::string name = "grid" + std::to_string(size) + "_l" + std::to_string(levels) + (guidance ? "_g" : "") + "_s" +
                           std::to_string(static_cast<int>(spacing * 10000));
  auto found = maps.find(name);
  if (found != maps.end()) return found->second.get();
  auto map = std::make_unique<BaseMap>();
  map->folder = root.Path() + "/" + name;
  map->parameters = Grid(size, levels, guidance, spacing);
  std::string error;
  const basemap::TownModel model(map->parameters);
  if (!basemap::BuildBaseMap(model, map->folder, map->result, &error)) {
    ADD_FAILURE() << "cannot build the base map " << name << ": " << error;
    return nullptr;
  }
  map->engine = CreateLevelEngine(4096);
  if (!map->engine || !map->engine->Open(map->result.level_list)) {
    ADD_FAILURE() << "cannot open " << map->result.level_list;
    return nullptr;
  }
  return (maps[name] = std::move(map)).get();
}

inline six::IntfPtr<RetrievalEngine::IRetrievalEngine> EngineOf(const BaseMap& map) {
  return six::IntfPtr<RetrievalEngine::IRetrievalEngine>(map.engine);
}

// The objects of level 0 in the rectangle, one sorted line each: type code, name and points (ids aside).
inline std::vector<std::string> LevelZeroObjects(LevelEngine& engine, const IntRect& rect) {
  float scale = 0.0f;
  MapRetrievalEngine* level_zero = engine.SelectLevel(0.0f, &scale);
  if (level_zero == nullptr) return {};
  std::vector<std::string> lines;
  for (const basemap::ObjectInfo& info : basemap::ObjectsInRect(*level_zero, rect)) {
    std::string line = std::to_string(info.code) + " " + info.name;
    for (const IntPoint& point : info.points) line += " " + std::to_string(point.x) + "," + std::to_string(point.y);
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The archive tool's listing of an archive, in lower case.
inline std::string ArchiveListing(const std::string& archive) {
  vxa::ArchiveTool tool;
  std::string listing;
  tool.SetOutput([&listing](std::string_view text) { listing.append(text); });
  tool.RunCommandLine("l \"" + archive + "\"");
  std::transform(listing.begin(), listing.end(), listing.begin(), [](unsigned char c) { return std::tolower(c); });
  return listing;
}

using name_browser::AreaRecord;

// The rows of a base map's area table (EAreaI.fsr).
inline std::vector<AreaRecord> ReadAreaRows(const std::string& table) {
  std::vector<AreaRecord> rows;
  FsrFile reader(FilePool::Create(64));
  EXPECT_TRUE(reader.Open(table.c_str())) << table;
  EXPECT_EQ(reader.RecordSize(), sizeof(AreaRecord));
  for (FsrCursor cursor = reader.At(0); cursor.IsValid(); cursor.Next()) {
    AreaRecord row;
    std::memcpy(&row, cursor.Record(), sizeof row);
    rows.push_back(row);
  }
  return rows;
}

// Writes `rows` as a base map's area table.
inline void WriteAreaRows(const std::string& table, std::vector<AreaRecord> rows) {
  ASSERT_TRUE(FsrWriter<AreaRecord>::Write(table.c_str(), "", name_browser::kTablePageSize,
                                           name_browser::kTableCollation, 0, name_browser::kAreaFieldTypes, 8, 1,
                                           rows.begin(), rows.end()));
}

// A new area of `rows` (id above every other) inside `box`.
inline AreaRecord NewArea(const std::vector<AreaRecord>& rows, int32_t parent, int32_t level,
                          const std::string& name, const DegreeRect& box) {
  AreaRecord area;
  for (const AreaRecord& row : rows) area.id = std::max(area.id, row.id + 1);
  area.parent = parent;
  area.level = level;
  name_browser::CopyText(area.name, sizeof area.name, name);
  area.SetBox({box.x1, box.y1, box.x2, box.y2});
  return area;
}

inline int32_t FirstCountry(const std::vector<AreaRecord>& rows) {
  const auto country = std::find_if(rows.begin(), rows.end(), [](const AreaRecord& row) { return row.parent < 0; });
  EXPECT_NE(country, rows.end());
  return country != rows.end() ? country->id : -1;
}

// Rewrites the base map's EAreaI.fsr with two towns of one name under its first country, with `districts`
// districts between them, every one inside `box`.
inline void AddTwinTowns(const std::string& table, const std::string& name, size_t districts,
                         const DegreeRect& box) {
  std::vector<AreaRecord> rows = ReadAreaRows(table);
  const int32_t country = FirstCountry(rows);
  ASSERT_GE(country, 0);
  int32_t twins[2];
  for (int32_t& twin : twins) {
    rows.push_back(NewArea(rows, country, 8, name, box));
    twin = rows.back().id;
  }
  for (size_t i = 0; i < districts; ++i) {
    rows.push_back(NewArea(rows, twins[i % 2], 9, "Ortsteil " + std::to_string(i), box));
  }
  WriteAreaRows(table, rows);
}

}  // namespace export_test
