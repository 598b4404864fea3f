// The child lists of an area hierarchy cut to what one record of the area tree can list. Both writers of the
// area tables use it: the base-map builder and the export's name browser, so an extract of any base map builds
// its tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "foundation/id_file.h"

namespace area_tree {

// One area of EAreaI.fsr: the parent is another entry's id, or negative for a top-level area (a country).
struct AreaEntry {
  int32_t id = 0;
  int32_t parent = -1;
  std::string name;
  int32_t level = 0;
  DegreeRect bounds;
};

// `lists` holds the children of every parent (0xFFFFFFFF for the top level) in the order the area tree lists
// them; every child is an entry of `areas`. A parent with more children than a record of the area tree can list
// (kMaxChildren) gets them in groups of consecutive children, each group an area of its own appended to `areas`
// under the parent: named after the parent and numbered from 1 ("<parent name> <n>"), with a new id above every
// id in `areas`, the highest level of its children and their joint bounds, so that an ancestor lookup by level
// steps over it. Groups of groups where even the groups are too many. Lists within the limit stay as they are,
// and so do all lists when the ids above the highest one could run past the largest int32_t.
void GroupLongChildLists(std::vector<AreaEntry>& areas, IdFileMap& lists);

}  // namespace area_tree
