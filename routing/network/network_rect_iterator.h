// The walk through the crossings of one network level that lie in a rectangle, and the nearest-crossing search the
// store snaps positions with. The level's index tree lists the pages whose cells meet the rectangle; each cell's
// records follow each other in the file from its leaf page on, so the walk scans a cell from that page until its
// records leave the cell. A level without a usable tree is scanned whole.
#pragma once

#include <cstdint>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "routing/network/network_element.h"
#include "routing/network/network_index_tree.h"

class NetworkRectIterator final : public ElementHandle {
 public:
  NetworkRectIterator() = default;

  // Prepares the walk of `query` over `file` and stands on the first record inside it, or on none. `start` is
  // where a level without candidate pages would begin; a walk always starts at its first leaf.
  void Start(const DegreeRect& query, NetworkFile* file, ElementId start = ElementId{0, 0});
  // Moves to the next record inside the rectangle; none at the end.
  void Next() override;
  // Records looked at in the current cell, for tools and tests.
  int32_t EvaluatedCount() const { return m_evaluated; }

 private:
  // Evaluates records from the current position on until one lies in the query or the leaves run out.
  void Scan();
  // Drops the current leaf and sets up the next; false when none is left.
  bool NextLeaf();
  void SetUpLeaf();
  void Advance();

  DegreeRect m_query;
  std::vector<IndexLeaf> m_leaves;
  size_t m_leaf = 0;
  ElementId m_limit;
  IntRect m_leaf_box;
  bool m_entered = false;
  int32_t m_evaluated = 0;
};

// The crossing of `file` nearest to `point` within `radius` metres (great-circle distance truncated to whole
// metres; on equal distances the first met wins), or none. With `wanted_id` other than -1 only crossings with a
// link of that identifier qualify, and one lying exactly on the point is answered at once. When one is found,
// `point` becomes its position.
ElementId FindNearestRecord(NetworkFile& file, GeoPoint& point, float radius, int32_t wanted_id);
