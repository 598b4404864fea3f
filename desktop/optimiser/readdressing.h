// The stages that finish a level after its crossings were merged: readdressing (links move from the old addresses
// of the merged records to the new crossings and learn their back links), compound-rule readdressing (the later
// steps of every forced and prohibited manoeuvre are resolved to link indices) and the tree table's leaf pages (each
// cell of the level's cell tree gets the page where its crossings begin).
//
// Every data fault is shown and counted through the job's messages; the caller fails the
// level after the stage when any was counted, since a level with unresolved links cannot be routed on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/optimiser/level_records.h"
#include "desktop/optimiser/optimiser_messages.h"

class IExtendedProgressConsumer;
class SplitNode;

// Old address of a merged record -> the address of the crossing it became; none when the record was not mapped.
using ReorderLookup = std::function<std::optional<ElementId>(ElementId old_address)>;

struct ReaddressResult {
  bool completed = false;  // false: cancelled, or a record could not be read
  uint32_t address_overflow = 0;
  uint32_t order_not_found = 0;
  uint32_t back_street_missing = 0;

  bool Succeeded() const {
    return completed && address_overflow == 0 && order_not_found == 0 && back_street_missing == 0;
  }
};

// Moves every link's target through `reorder`, then finds every link's back link at its target crossing (same
// street id; for an optimised id also the other half of its pair, id +/- 1) and shares the restriction flag between
// the two. Reports progress every 200 crossings and stops when the consumer cancels.
ReaddressResult Readdress(LevelRecords& level, const ReorderLookup& reorder, IExtendedProgressConsumer* consumer,
                          OptimiserMessages& messages);

// The street ids of a manoeuvre of the run's restrictions in step order (step 0 first), found by the list it
// belongs to (forced or prohibited), its step-0 and step-1 ids, its class code and its number of steps; null when
// there is none.
using ManoeuvreLookup = std::function<const std::vector<uint32_t>*(bool forced, uint32_t step0_id, uint32_t step1_id,
                                                                   uint32_t class_code, uint32_t steps)>;

// Resolves the steps 2 and later of every manoeuvre unit of the level: from the target of the step-1 link, step i
// is the first link whose street id is the manoeuvre's step-i id; a step that is not found gets 15 and the next
// step is searched at the same crossing. Marks the links of steps 0 and 1 and their back links as restricted.
// The caller runs it only when the run has forced or prohibited manoeuvres. False after "Error in compound rules
// readdressing" (a unit names a link the crossing does not have), on cancel, or when a record cannot be read.
bool ReaddressCompoundRules(LevelRecords& level, const ManoeuvreLookup& lookup, IExtendedProgressConsumer* consumer,
                            OptimiserMessages& messages);

// A cell of the level's bounding box: x1 <= x < x2 and y1 <= y < y2.
struct TreeCell {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool Contains(float x, float y) const { return x1 <= x && x < x2 && y1 <= y && y < y2; }
};

// Walks the level's crossings in file order while the cell tree's leaves are visited in preorder: each leaf starts
// at the current crossing and takes every following crossing that lies in its cell.
class TreeLeafPages {
 public:
  TreeLeafPages(LevelRecords& level, IExtendedProgressConsumer* consumer);
  // The page value of the next leaf in preorder, whose cell is `cell`.
  uint16_t Leaf(const TreeCell& cell);
  // Where the walk stopped; the tree covers the level when this is within 2 pages of the end.
  ElementId Reached() const { return m_current; }
  bool CoversLevel() const;
  bool ReadFailed() const { return m_read_failed; }

 private:
  bool AtEnd() const { return !(m_current < m_level.EndAddress()); }

  LevelRecords& m_level;
  IExtendedProgressConsumer* m_consumer;
  ElementId m_current{0, 0};
  bool m_read_failed = false;
};

// Fills the leaf values of the level's cell tree, whose root cell is the level's bounding box; inner nodes split
// their cell at the midpoint, along x at even depth (the root) and along y at odd depth, the first child taking the
// lower half. True when the tree covers every page of the level; otherwise "Tree makinkg failure" is reported and
// the level must fail, since crossings on the missed pages would never be found by a rectangle walk.
bool FillTreeLeaves(LevelRecords& level, SplitNode& root, const TreeCell& root_cell, IExtendedProgressConsumer* consumer,
                    OptimiserMessages& messages);

// Writes the level's tree file at `path` (created empty, or emptied) in the pre-order form the network reader loads.
// False when the file cannot be made or written, or the tree holds a leaf without a value; the level then fails,
// since a cut-short tree would hide crossings.
bool WriteTreeTable(const SplitNode& root, const std::string& path);
