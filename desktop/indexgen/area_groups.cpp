// GroupLongChildLists: the long child lists of an area hierarchy split into numbered groups.
#include "desktop/indexgen/area_groups.h"

#include <algorithm>
#include <limits>
#include <map>

#include "desktop/indexgen/area_tree_writer.h"

namespace area_tree {

// Works on both containers in step: each new group is appended to `areas`, gets its own entry in
// `lists`, and replaces its children in the parent's list, while the children's `parent` fields
// are redirected to it.
void GroupLongChildLists(std::vector<AreaEntry>& areas, IdFileMap& lists) {
  int64_t next_id = 0;
  std::map<uint32_t, size_t> index_of;
  for (size_t i = 0; i < areas.size(); ++i) {
    // Summed in 64 bits, so an id of 2147483647 does not overflow here.
    next_id = std::max(next_id, int64_t{areas[i].id} + 1);
    index_of[static_cast<uint32_t>(areas[i].id)] = i;
  }
  // Fewer groups are made than the lists hold entries: when even that many new ids would not fit, nothing is
  // grouped rather than ids repeated.
  int64_t entries = 0;
  for (const auto& [parent, children] : lists) entries += static_cast<int64_t>(children.size());
  if (next_id + entries > std::numeric_limits<int32_t>::max()) return;
  std::vector<uint32_t> parents;
  // The keys are copied first because the loop below adds a list per group; those are already
  // within the limit and need no visit.
  for (const auto& [parent, children] : lists) parents.push_back(parent);
  for (const uint32_t parent : parents) {
    const auto parent_entry = index_of.find(parent);
    const std::string parent_name = parent_entry != index_of.end() ? areas[parent_entry->second].name : "";
    uint32_t number = 0;
    // A second pass groups the groups; `number` runs on, so names under one parent stay distinct.
    while (lists[parent].size() > kMaxChildren) {
      std::vector<uint32_t> children = std::move(lists[parent]);
      lists[parent].clear();
      // Both divisions round up: 2025 children against a limit of 2024 give 2 groups of size 1013,
      // holding 1013 and 1012.
      const size_t group_count = (children.size() + kMaxChildren - 1) / kMaxChildren;
      const size_t group_size = (children.size() + group_count - 1) / group_count;
      for (size_t first = 0; first < children.size(); first += group_size) {
        const size_t last = std::min(children.size(), first + group_size);
        // For the top level, 0xFFFFFFFF turns into parent -1.
        AreaEntry group{static_cast<int32_t>(next_id++), static_cast<int32_t>(parent),
                        parent_name + " " + std::to_string(++number), std::numeric_limits<int32_t>::min(), {}};
        for (size_t k = first; k < last; ++k) {
          const AreaEntry& child = areas[index_of.at(children[k])];
          group.level = std::max(group.level, child.level);
          group.bounds = k == first ? child.bounds
                                    : DegreeRect{std::min(group.bounds.x1, child.bounds.x1),
                                                 std::min(group.bounds.y1, child.bounds.y1),
                                                 std::max(group.bounds.x2, child.bounds.x2),
                                                 std::max(group.bounds.y2, child.bounds.y2)};
          areas[index_of.at(children[k])].parent = group.id;
        }
        lists[static_cast<uint32_t>(group.id)].assign(children.begin() + static_cast<std::ptrdiff_t>(first),
                                                      children.begin() + static_cast<std::ptrdiff_t>(last));
        lists[parent].push_back(static_cast<uint32_t>(group.id));
        // Registered so that a further pass can look the group up as a child.
        index_of[static_cast<uint32_t>(group.id)] = areas.size();
        areas.push_back(std::move(group));
      }
    }
  }
}

}  // namespace area_tree
