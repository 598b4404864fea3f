// The road network store's link marks: a mark record placed on (or taken from) the links of every part, the
// coarser parts' optimised links found through the identifier table and the last expanded route.
#include <algorithm>
#include <memory>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/road_network_store.h"

namespace {

// The identifier tables hold unsigned 32-bit fields (type 5).
constexpr uint32_t kIdFieldType = 5;
constexpr float kSnapToElementRadius = 100.0f;
// Wider than the radius above, as the search using it also filters on the wanted link's
// identifier.
constexpr float kMarkSnapRadius = 1000.0f;

// Direction 1 and 2 seen from the other end of a link.
int OtherEnd(int direction) { return direction == 1 ? 2 : direction == 2 ? 1 : direction; }

// The first item of `route` with that link id; null when none.
const RouteItem* FindInRoute(const RouteItemList& route, int32_t source_id) {
  for (const RouteItem& item : route.items) {
    if (item.link_id == source_id) return &item;
  }
  return nullptr;
}

}  // namespace

const LinkMarkTable* RoadNetworkStore::MarkTable(uint16_t part) const {
  return part < m_parts.size() ? &m_parts[part].marks : nullptr;
}

// Looks from the link's far end: the key is the target crossing and the reverse link's index
// there, one of the two places where MarkLink puts a mark.
const MarkValue* RoadNetworkStore::FindMark(const NetworkCursor& cursor, int direction) const {
  const ElementRef target = cursor.GetTargetRef();
  if (target.part >= m_parts.size() || m_parts[target.part].mark_count == 0) return nullptr;
  // A negative index must stop here, as the cast below would turn -1 into 4294967295.
  const int32_t reverse = cursor.ReverseLink();
  if (reverse < 0) return nullptr;
  return m_parts[target.part].marks.Find(target.id, static_cast<uint32_t>(reverse), direction);
}

// True means that there is an element, not that the snap worked: a handle passed in stays where it
// was when Snap fails. MarkLink therefore ignores the result and looks for the link again.
bool RoadNetworkStore::SnapToElement(ElementPtr& element, GeoPoint point, uint16_t part) const {
  SnapRequest request;
  request.x = point.x;
  request.y = point.y;
  request.radius = kSnapToElementRadius;
  request.part = part;
  if (Snap(request)) {
    const ElementRef at{request.element, -1, part};
    if (element) {
      element->MoveTo(at);
    } else {
      element = GetElement(at);
    }
  }
  return static_cast<bool>(element);
}

bool RoadNetworkStore::MarkLink(bool mark, int32_t id, ElementPtr& element, GeoPoint anchor, int direction,
                                const std::shared_ptr<MarkValue>& value) {
  if (!element) return false;
  const auto find_link = [&](CursorPtr& cursor) {
    cursor = NodeCursor(*element);
    return cursor && cursor->SeekLink(id);
  };
  CursorPtr link;
  // The handle's present crossing is tried first; only if the link is not found there is the
  // handle snapped to the anchor and the search repeated once.
  if (!find_link(link)) {
    SnapToElement(element, anchor, element->GetPart());
    if (!find_link(link)) return false;
  }
  const ElementRef crossing = element->GetRef();
  const ElementRef target = link->GetTargetRef();
  const int32_t index = link->GetIndex();
  const int32_t reverse = link->ReverseLink();
  const auto place = [&](const ElementRef& at, int32_t link_index, int link_direction) {
    // A link without a reverse index is marked at the near crossing alone, and MarkLink still
    // succeeds.
    if (at.part >= m_parts.size() || link_index < 0) return;
    Part& part = m_parts[at.part];
    if (mark) {
      // Counted only when Insert reports success, since FindMark skips the table while mark_count
      // is 0.
      if (part.marks.Insert(at.id, static_cast<uint32_t>(link_index), static_cast<uint8_t>(link_direction), value)) {
        ++part.mark_count;
      }
    } else if (part.marks.Remove(at.id, static_cast<uint32_t>(link_index), value.get())) {
      --part.mark_count;
    }
  };
  // Direction 1 is stored as 2 at the target and as 1 at the crossing; 0 stays 0 at both.
  place(target, reverse, OtherEnd(direction));
  place(crossing, index, direction);
  // Leaves the handle at the far crossing, where the next segment of a connected run can be found
  // without a snap.
  element->MoveTo(target);
  return true;
}

// Part 0 is marked by source identifier directly. For other parts the segment is translated to
// optimised links, each located through the last route or else the segment's geometry.
// first_marked and second_marked carry over between the entries of one part.
bool RoadNetworkStore::MarkSegment(bool mark, const MarkEntry& entry, const std::shared_ptr<MarkValue>& value,
                                   ElementPtr& element, uint16_t part, int32_t& first_marked,
                                   int32_t& second_marked, int direction, const RouteItemList& last_route) {
  const auto mark_source = [&]() {
    if (!element && !SnapToElement(element, entry.anchor, part)) return false;
    return MarkLink(mark, entry.source_id, element, entry.anchor, direction, value);
  };
  if (part == 0) return mark_source();

  bool found = false;
  int marked_here = 0;
  std::vector<int32_t> optimised;
  if (m_simple_to_optimised.IsOpen()) {
    const uint32_t key = static_cast<uint32_t>(entry.source_id);
    for (FsrRecordSet set = m_simple_to_optimised.FindRange(FsrValue(&key, kIdFieldType), false); set.IsValid();
         set.Next()) {
      optimised.push_back(static_cast<int32_t>(static_cast<uint32_t>(set.GetField(1).AsUInt64())));
    }
  }
  for (const int32_t o : optimised) {
    // An even identifier's twin is the same link travelled the other way.
    const int32_t candidates[2] = {o, (o & 1) == 0 ? o + 1 : o};
    // Identifier 40 gives the candidates 40 and 41; 41 gives only itself.
    for (int c = 0; c < ((o & 1) == 0 ? 2 : 1); ++c) {
      const int32_t h = candidates[c];
      if (FindPartForId(h) != part) continue;
      // Set before the test below, so that a link already marked through an earlier entry counts
      // as found. Two segments inside optimised link 40 thus mark it once.
      found = true;
      if (h == first_marked || h == second_marked) continue;
      bool located = false;
      ElementRef at;
      GeoPoint point = entry.anchor;
      // The first source link of the chain that the route holds supplies both the element
      // reference and the point to snap to.
      for (const int32_t source : ReadChain(h)) {
        if (const RouteItem* item = FindInRoute(last_route, source)) {
          at = item->element;
          point = item->start;
          located = true;
          break;
        }
      }
      if (!located && m_engine_link) {
        EnginePoints shape;
        if (m_engine_link->Geometry(entry.source_id, shape) && !shape.empty()) {
          for (const auto& [x, y] : {shape.front(), shape.back()}) {
            SnapRequest request;
            request.x = x;
            request.y = y;
            request.radius = kMarkSnapRadius;
            request.id_filter = h;
            request.part = part;
            if (Snap(request)) {
              at = ElementRef{request.element, -1, part};
              point = GeoPoint{request.snapped_x, request.snapped_y};
              located = true;
              break;
            }
          }
        }
      }
      // Without a location an existing handle stays put, and MarkLink falls back on the entry's
      // anchor.
      if (located) {
        if (element) {
          element->MoveTo(at);
        } else if (!SnapToElement(element, point, part)) {
          return false;
        }
      }
      found = MarkLink(mark, h, element, point, direction, value);
      if (found) {
        if (marked_here == 0) first_marked = h;
        if (marked_here == 1) second_marked = h;
        ++marked_here;
      }
    }
  }
  if (found) return true;
  // No optimised link of this part contains the segment: it lies in the part as it is.
  mark_source();
  // A source link not found in this part does not stop ApplyMark, whereas in part 0 it does.
  return true;
}

bool RoadNetworkStore::ApplyMark(bool mark, const MarkRecord& record, int direction,
                                 const RouteItemList& last_route) {
  for (uint16_t part = 0; part < m_parts.size(); ++part) {
    if (record.entries.empty()) return false;
    // Nearest the origin first, so that neighbouring segments are marked in turn from one element handle.
    std::vector<MarkEntry> entries = record.entries;
    std::stable_sort(entries.begin(), entries.end(), [](const MarkEntry& a, const MarkEntry& b) {
      return FlatDistance(GeoPoint{}, a.anchor) < FlatDistance(GeoPoint{}, b.anchor);
    });
    // Identifiers and handle start afresh in each part, because an element reference names its
    // part.
    int32_t first_marked = -1;
    int32_t second_marked = -1;
    ElementPtr element;
    for (const MarkEntry& entry : entries) {
      if (!MarkSegment(mark, entry, record.value, element, part, first_marked, second_marked, direction, last_route)) {
        return false;
      }
    }
  }
  return true;
}

bool RoadNetworkStore::MarkLinks(const MarkRecord& mark) {
  // Kept for UnmarkLinks, which locates optimised links by this route even after m_work_route has
  // changed.
  m_last_route = m_work_route;
  return ApplyMark(true, mark, mark.directional ? 1 : 0, m_last_route);
}

// Direction 0 serves every record here: removal goes by crossing, link index and the value's
// address, and takes no direction.
bool RoadNetworkStore::UnmarkLinks(const MarkRecord& mark) { return ApplyMark(false, mark, 0, m_last_route); }
