// Shared pieces of the optimiser's tests: a network build that records what it is given, and item makers.
#pragma once

#include <string>
#include <vector>

#include "desktop/optimiser/network_build.h"
#include "desktop/optimiser/source_items.h"

namespace optimiser_testing {

// Levels that keep every link they get; the finishing pass finds `crossings` records per level (two per link).
class RecordingBuild final : public NetworkBuild {
 public:
  // Level 1, for instance, is named "1.map" and "1.tree". Naming a level does not make it present;
  // that takes a successful OpenLevel.
  RecordingBuild() {
    for (int level = 0; level < 3; ++level) {
      m_levels[level].map_name = std::to_string(level) + ".map";
      m_levels[level].index_name = std::to_string(level) + ".tree";
      m_levels[level].page_size = 8192;
    }
  }
  bool OpenLevel(int level) override {
    // A refused level is not marked present, so FinishLoad leaves its bounds and attributes alone.
    if (level == fail_open_level) return false;
    m_levels[level].present = true;
    return true;
  }
  bool AddLink(int level, const LinkValues& link) override {
    links.push_back({level, link});
    if (link_counter != nullptr) ++*link_counter;
    m_levels[level].crossings += 2;
    return true;
  }
  bool CompleteLevel(int level, int level_above) override {
    // Recorded before the result is chosen, so a failing completion shows up in the list too.
    completed.push_back({level, level_above});
    return level != fail_complete_level;
  }
  int64_t OptimiseStreets(int level, int32_t first_id) override {
    optimised.push_back({level, first_id});
    // The next free id: first_id 1000 with ids_per_optimisation 4 gives 1004, and with the default
    // 0 no id counts as used.
    return first_id + ids_per_optimisation;
  }
  bool WriteIdTables(const std::string& folder) override {
    id_table_folders.push_back(folder);
    return id_tables_succeed;
  }
  void CloseLevel(int level) override { closed.push_back(level); }
  BuildLevels& Levels() override { return m_levels; }
  void FinishLoad(const DegreeRect& bounds, bool attributes_seen) override {
    for (BuildLevel& level : m_levels) {
      if (!level.present) continue;
      level.bounds = bounds;
      level.additional_attributes = attributes_seen;
    }
  }

  struct Link {
    int level;
    LinkValues values;
  };
  std::vector<Link> links;
  std::vector<std::pair<int, int>> completed;
  std::vector<std::pair<int, int32_t>> optimised;
  std::vector<std::string> id_table_folders;
  std::vector<int> closed;
  size_t* link_counter = nullptr;  // counts the links beyond the build's own life
  // -1 matches none of the levels 0 to 2, so by default no opening fails.
  int fail_open_level = -1;
  int fail_complete_level = -1;
  int64_t ids_per_optimisation = 0;
  bool id_tables_succeed = true;

 private:
  BuildLevels m_levels;
};

inline SourceStreet Street(int32_t id, uint16_t type, uint16_t hint = 0, int16_t mask = -1) {
  SourceStreet street;
  street.street_id = id;
  street.type = type;
  street.level_hint = hint;
  street.level_mask = mask;
  street.a = GeoPoint{8.0f, 50.0f};
  street.b = GeoPoint{8.001f, 50.0f};
  street.length = 71.0f;
  street.node_a = 2 * id;
  street.node_b = 2 * id + 1;
  return street;
}

}  // namespace optimiser_testing
