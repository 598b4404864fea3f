// Text exports of a routing map set's most detailed level: the direction export lists every link inside given
// rectangles once, with the positions of its two crossings, its street id (through the job's id filter) and whether
// it is one-way against its listed sense; the compound traffic-rule export lists every prohibited turn as the pair
// of street ids. Both write under a temporary name and rename it over the output only when complete.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "routing/network/network_types.h"

class IdFilter;
class IExtendedProgressConsumer;

// One link as the exports read it from the crossing cursor and the link cursor.
struct ExportLink {
  uint32_t street_id = 0;
  int direction = 0;  // direction code seen from the crossing
  ElementId target;
  float target_x = 0, target_y = 0;
};

// One crossing of map 0 with its links and the turns listed as prohibited (pairs of different link indices, in
// ascending order of the first index, then the second).
struct ExportCrossing {
  ElementId address;
  float x = 0, y = 0;
  std::vector<ExportLink> links;
  bool has_turn_block = false;
  std::vector<std::pair<uint8_t, uint8_t>> prohibited_turns;
};

// The map set as the exports walk it; the store implements it over its crossing and link cursors.
class ExportNetwork {
 public:
  virtual ~ExportNetwork() = default;
  // The bounding rectangle of map 0.
  virtual DegreeRect Bounds() = 0;
  // Visits the crossings of map 0 inside the rectangle (bounds included), until the visitor answers false.
  virtual void ForEachCrossing(const DegreeRect& rect, const std::function<bool(const ExportCrossing&)>& visit) = 0;
};

// Whether link l of crossing C (towards T) is written for rectangle `k`: C lies in k and in no earlier rectangle, T
// in no earlier rectangle, and not (T lies in k and T's address is below C's), so every link gives one line.
bool WritesLinkFrom(const std::vector<DegreeRect>& rects, size_t k, float cx, float cy, ElementId c, float tx, float ty,
                    ElementId t);

// Writes one line "%f %f %f %f %d %d" per link: C's position, T's, the filtered street id, and 1 when the link is
// one-way from T to C (direction code 3 at C), else 0. A link the filter rejects is neither written nor counted.
// False when the output cannot be written.
bool ExportDirections(ExportNetwork& network, const std::string& path, const std::vector<DegreeRect>& rects,
                      IdFilter* filter, IExtendedProgressConsumer* progress);

// Writes one line "%d %d" (street ids of the from and the to link) per prohibited turn of every crossing with a
// turn block. False when the output cannot be written or map 0 has no crossing in its bounds (nothing is written
// then).
bool ExportCompoundTrafficRules(ExportNetwork& network, const std::string& path, IExtendedProgressConsumer* progress);
