// The levels of an import as network files in the description's folder: "<n>.map" and "<n>.tree" per level, and
// for a separated build (a clip with "Separated data") "<n>.sep": one 12-byte record {x, y, value} per record by its
// index in file order, which after the merge is the crossing number. Streets enter as link pairs; the finishing
// pass then sorts each level's records, merges them into crossings in a new file (with its new separated part) that
// replaces the old one by rename, readdresses the links and the compound rules, writes the tree table, and
// street-optimises large upper levels with the id tables that translate their ids. Scratch files (sort and order
// arrays, the new level file and its part, the merged positions) get unique names in the folder and are removed at
// every end.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "desktop/optimiser/coordinate_files.h"
#include "desktop/optimiser/network_build.h"
#include "desktop/optimiser/optimiser_messages.h"
#include "desktop/optimiser/restriction_set.h"
#include "desktop/optimiser/street_optimisation.h"
#include "foundation/progress_consumer.h"

class NetworkFile;

struct LevelFilesContext {
  std::string folder;  // the description's folder
  uint32_t page_size = 8192;
  int concatenation = 3;
  bool separated = false;  // every level gets a separated part
  CoordinateFiles* coordinates = nullptr;      // the import's record positions
  const RestrictionSet* restrictions = nullptr;
  OptimiserMessages* messages = nullptr;
  IExtendedProgressConsumer* progress = nullptr;
};

class LevelFiles final : public NetworkBuild {
 public:
  explicit LevelFiles(const LevelFilesContext& context);
  ~LevelFiles() override;

  bool OpenLevel(int level) override;
  bool AddLink(int level, const LinkValues& link) override;
  bool CompleteLevel(int level, int level_above) override;
  int64_t OptimiseStreets(int level, int32_t first_id) override;
  bool WriteIdTables(const std::string& folder) override;
  void CloseLevel(int level) override;
  BuildLevels& Levels() override;
  void FinishLoad(const DegreeRect& bounds, bool attributes_seen) override;

 private:
  std::string LevelPath(int level, const char* extension) const;
  std::string ScratchPath(const char* stem) const;
  bool PositionOf(int level, uint32_t index, float& x, float& y);
  void Sync(int level);

  LevelFilesContext m_context;
  std::array<std::unique_ptr<NetworkFile>, 3> m_files;
  // Positions by crossing number once a level is merged; before, the import's coordinates files answer.
  std::array<std::vector<GeoPoint>, 3> m_merged_positions;
  std::array<bool, 3> m_merged{};
  BuildLevels m_levels;
  IdTableList m_optimised_to_source;
  IdTableList m_source_to_optimised;
  OptimisedIdMap m_id_map;
  std::vector<std::string> m_scratch;
};
