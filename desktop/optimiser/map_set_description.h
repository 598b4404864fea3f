// The finishing pass of a network build and the map-set description it ends with: which levels are written, the
// per-level completion (ordering, merging, readdressing, tree tables), the street optimisation of large upper levels
// with ids above every source id, the id translation tables, and the ".rd" file that names it all.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "desktop/optimiser/optimiser_messages.h"
#include "desktop/optimiser/optimiser_settings.h"

// What the description says of one level, as the build leaves it.
struct BuildLevel {
  bool present = false;     // the level's file is open
  std::string map_name;     // file names in the description's folder
  std::string index_name;
  uint32_t page_size = 0;
  uint32_t crossings = 0;   // crossing records written
  uint16_t last_page = 0;   // the end address: the file holds last_page + 1 pages
  uint16_t last_offset = 0;
  bool separated = false;
  DegreeRect bounds;
  int32_t optimisation_start = -1;  // first readdressed id; -1 when the level was not street-optimised
  bool additional_attributes = false;
};

using BuildLevels = std::array<BuildLevel, 3>;

// The work the pass asks of the build's levels. The pass reads the levels' records again after every call.
class LevelFinisher {
 public:
  virtual ~LevelFinisher() = default;
  // Completes level `level` with `level_above` (-1 for the top level written) as the level above it.
  virtual bool CompleteLevel(int level, int level_above) = 0;
  // Joins chains of streets of `level` into optimised links with ids from `first_id` on; answers the next free id
  // (first_id when nothing was joined), or -1 when the level failed.
  virtual int64_t OptimiseStreets(int level, int32_t first_id) = 0;
  // Writes the id translation tables of every optimised level into `folder`.
  virtual bool WriteIdTables(const std::string& folder) = 0;
  // Flushes and closes a written level.
  virtual void CloseLevel(int level) = 0;
};

// The names of the id translation tables in the description's folder.
constexpr const char* kOptimisedToSourceTable = "optim2s.fsr";
constexpr const char* kSourceToOptimisedTable = "simple2o.fsr";

// The number of levels written: one more than the highest level that counts (level 0 with more than one crossing
// record, levels 1 and 2 with more than `minimum_crossings`); lower levels are written whether they count or not.
int CountWrittenLevels(const BuildLevels& levels, int32_t minimum_crossings);

// The read budget the description gives a level when asked for ([Cache] "Read n"): the level's last_page + 1 pages
// in KB, rounded up, at most `cap_kb`.
uint32_t LevelReadBudgetKb(const BuildLevel& level, uint32_t cap_kb);

// The first id of optimised streets: the next even number above the highest source id.
int32_t FirstOptimisedId(int32_t highest_id);

// Runs the finishing pass and writes the description at `path` (under a temporary name in its folder, renamed over
// `path` last, so a failure leaves no description naming half-written levels). `highest_id` is the build's highest
// source id and receives the highest id given. False when a level, the id tables or the description fail.
bool WriteMapSetDescription(const std::string& path, BuildLevels& levels, const OptimiserSettings& settings,
                            int32_t& highest_id, LevelFinisher& finisher, OptimiserMessages& messages);
