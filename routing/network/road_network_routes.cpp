// The road network store's routes: expanding a calculated route's optimised links into source segments, the other
// roads at a route junction, and placing positions on the most detailed part.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/network_file.h"
#include "routing/network/network_rect_iterator.h"
#include "routing/network/road_network_store.h"

namespace {

// Radii of the route-point and position searches, in metres.
constexpr float kRoutePointNearRadius = 10.0f;
constexpr float kRoutePointFarRadius = 10000.0f;
constexpr float kLocateFirstRadius = 500.0f;
constexpr float kLocateRadiusStep = 1000.0f;
constexpr float kLocateLastRadius = 4500.0f;
constexpr float kLocateLinkRadius = 100.0f;

// The speed of a stretch that comes without a travel time.
constexpr float kUntimedStretchKmh = 100.0f;

// What FindLinkTarget answers when the crossing has no such link.
constexpr ElementRef kNoLinkTarget{ElementId{0xFFFF, 0}, -1, 0};

// A link is open to the position searches when no mark closes it (a mark of value 0).
bool IsOpen(const MarkValue* mark) { return mark == nullptr || mark->Value() != 0; }

}  // namespace

ElementRef RoadNetworkStore::FindLinkTarget(const ElementRef& from, int32_t id) const {
  const ElementPtr element = GetElement(from);
  if (!element || !element->IsValid()) return kNoLinkTarget;
  const CursorPtr cursor = NodeCursor(*element);
  if (cursor && cursor->SeekLink(id)) return cursor->GetTargetRef();
  return kNoLinkTarget;
}

int32_t RoadNetworkStore::LinkLength(NetworkElement& element, int32_t id) const {
  if (!element.IsValid()) return 0;
  const CursorPtr cursor = NodeCursor(element);
  if (cursor && cursor->SeekLink(id)) return cursor->GetLength();
  return 0;
}

bool RoadNetworkStore::ExpandRoute(RouteItemList& route) {
  m_work_route.items.clear();
  m_work_route.destination = route.destination;
  bool ok = true;
  ElementRef current = ElementRef::None();
  int32_t previous_id = -1;
  // FindLinkTarget and LinkLength in one walk, with one element and cursor for the whole route.
  ElementPtr walker;
  CursorPtr links;
  auto walk = [&](const ElementRef& from, int32_t id) {
    if (walker) {
      walker->MoveTo(from);
    } else {
      walker = GetElement(from);
    }
    if (!walker || !walker->IsValid()) return LinkStep{kNoLinkTarget, 0};
    if (links) {
      links->InitNode(*walker, walker->GetPart(), 0, 0);
    } else {
      links = NodeCursor(*walker);
    }
    if (links && links->SeekLink(id)) return LinkStep{links->GetTargetRef(), links->GetLength()};
    return LinkStep{kNoLinkTarget, 0};
  };
  // A chain's walk asks for each link twice (its target from the next piece's crossing, and whether and how long
  // it leaves its own): the last answers are kept for the route.
  struct KeptStep {
    bool used = false;
    ElementRef from;
    int32_t id = -1;
    LinkStep step;
  };
  KeptStep kept[2];
  size_t next_kept = 0;
  auto step_along = [&](const ElementRef& from, int32_t id) {
    for (const KeptStep& k : kept) {
      if (k.used && k.id == id && k.from == from) return k.step;
    }
    const LinkStep step = walk(from, id);
    kept[next_kept] = KeptStep{true, from, id, step};
    next_kept = (next_kept + 1) % std::size(kept);
    return step;
  };
  // IsOptimisedAnywhere for every item, with the parts' lowest optimisation start asked once.
  const uint32_t lowest_first = LowestOptimisationStart();
  auto is_chain = [&](const RouteItem& item) {
    return item.link_id != -1 && static_cast<uint32_t>(item.link_id) >= lowest_first;
  };
  // An item that stands for itself keeps its crossing when its link leaves it; else it takes the crossing the
  // route reached, when its link leaves that one.
  auto place = [&](RouteItem& item, size_t n) {
    const ElementRef reached = current;
    if (!item.element.HasPage()) {
      ElementRef at = step_along(reached, previous_id).target;
      if (!step_along(at, item.link_id).target.HasPage()) at = reached;
      item.element = at;
    } else if (n != 0 && !item.link_checked && !step_along(item.element, item.link_id).target.HasPage()) {
      const ElementRef next = step_along(reached, previous_id).target;
      if (next.HasPage() && step_along(next, item.link_id).target.HasPage()) {
        item.element = next;
        const ElementPtr element = GetElement(next);
        if (element) item.start = element->GetPosition();
      }
    }
    previous_id = item.link_id;
    current = item.element;
    item.link_checked = false;
  };
  if (std::none_of(route.items.begin(), route.items.end(), is_chain)) {
    // No item grows into several: the items are placed where they stand, those without a link dropped.
    size_t kept_items = 0;
    for (size_t n = 0; n < route.items.size(); ++n) {
      RouteItem& item = route.items[n];
      if (item.link_id == -1) continue;
      place(item, n);
      if (kept_items != n) route.items[kept_items] = std::move(item);
      ++kept_items;
    }
    route.items.erase(route.items.begin() + static_cast<std::ptrdiff_t>(kept_items), route.items.end());
    return ok;
  }
  // The pieces' crossings are placed with one element for the route.
  ElementPtr placer;
  for (size_t n = 0; n < route.items.size(); ++n) {
    // Each item is read once: it moves into the work list (route.items is replaced below).
    RouteItem item = std::move(route.items[n]);
    if (item.link_id == -1) continue;
    if (is_chain(item)) {
      const std::vector<int32_t> chain = ReadChain(item.link_id);
      if (chain.empty()) ok = false;
      const size_t first = m_work_route.items.size();
      for (const int32_t source : chain) {
        const ElementRef before = current;
        current = step_along(current, previous_id).target;
        LinkStep leaving = step_along(current, source);
        if (!leaving.target.HasPage()) {
          current = before;
          leaving = step_along(current, source);
        }
        RouteItem piece;
        if (PartAt(current.part) != nullptr) {
          if (placer) {
            placer->MoveTo(current);
          } else {
            placer = GetElement(current);
          }
          if (placer) {
            piece.start = placer->GetPosition();
            piece.length = leaving.length;
          }
        }
        piece.link_id = source;
        piece.class_byte = item.class_byte;
        piece.attribute_byte = item.attribute_byte;
        piece.element = current;
        m_work_route.items.push_back(std::move(piece));
        previous_id = source;
      }
      // The pieces share the stretch's time by length, so the route takes as long as the calculation found. A
      // stretch without a time is driven at 100 km/h.
      const int32_t stretch_time =
          item.travel_time != 0 ? item.travel_time : ExpandedTravelTime(item.length, kUntimedStretchKmh);
      ShareTravelTime(m_work_route.items, first, m_work_route.items.size(), stretch_time);
      continue;
    }
    place(item, n);
    m_work_route.items.push_back(std::move(item));
  }
  // Moved, not copied; the work list keeps its reserve and the route a buffer of its own size.
  route.items.assign(std::make_move_iterator(m_work_route.items.begin()),
                     std::make_move_iterator(m_work_route.items.end()));
  return ok;
}

bool RoadNetworkStore::ExpandLink(int32_t id, const ElementRef& from, RouteItemList& out) const {
  if (!from.HasPage()) return false;
  ElementRef at = from;
  for (const int32_t source : ReadChain(id)) {
    RouteItem piece;
    const ElementPtr element = GetElement(at);
    if (element) {
      piece.start = element->GetPosition();
      piece.length = LinkLength(*element, source);
    }
    piece.link_id = source;
    // The pieces' time would need a speed the link does not carry; the calculation's own items hold the times.
    piece.travel_time = 0;
    out.items.push_back(std::move(piece));
    at = FindLinkTarget(at, source);
    if (!at.HasPage()) return false;
  }
  return true;
}

bool RoadNetworkStore::ResolveRoutePoint(RoutePointRecord& record, int32_t vehicle_type) const {
  if (!record.element.HasPage()) {
    NetworkFile* file = PartAt(record.element.part);
    if (file == nullptr) return false;
    GeoPoint point = record.point;
    ElementId found = FindNearestRecord(*file, point, kRoutePointNearRadius, record.arriving_link_id);
    if (!found.HasPage()) {
      point = record.point;
      found = FindNearestRecord(*file, point, kRoutePointFarRadius, record.arriving_link_id);
    }
    if (!found.HasPage()) return false;
    record.element.id = found;
  }
  const ElementPtr element = GetElement(record.element);
  if (!element || !element->IsValid()) return false;

  int32_t arriving_index = -1;
  for (CursorPtr links = NodeCursor(*element); links && links->IsValid(); links->Next()) {
    if (links->GetLinkId() == record.arriving_link_id) {
      arriving_index = links->GetIndex();
      break;
    }
  }
  if (arriving_index < 0) return false;

  std::vector<int32_t> allowed;
  for (CursorPtr ahead = CreateCursor(element, true, arriving_index, vehicle_type, nullptr); ahead && ahead->IsValid();
       ahead->Next()) {
    const int32_t id = ahead->GetLinkId();
    if (id != record.arriving_link_id && id != record.leaving_link_id) allowed.push_back(id);
  }

  const GeoPoint position = element->GetPosition();
  for (CursorPtr links = NodeCursor(*element); links && links->IsValid(); links->Next()) {
    const int32_t id = links->GetLinkId();
    if (id == record.leaving_link_id) {
      record.leaving_target = links->GetTargetRef();
      continue;
    }
    if (id == record.arriving_link_id) continue;
    RouteItem branch;
    branch.start = position;
    branch.link_id = id;
    branch.attributes = BranchAttributes(static_cast<uint32_t>(links->GetRoadClass()));
    const bool may_take = std::find(allowed.begin(), allowed.end(), id) != allowed.end();
    (may_take ? record.first_branches : record.second_branches).push_back(std::move(branch));
  }
  return true;
}

bool RoadNetworkStore::LocatePosition(RoutePosition& position) const {
  if (PartAt(0) == nullptr) return false;
  if (position.link_id == -1) {
    const GeoPoint point{position.x, position.y};
    bool found = false;
    GeoPoint best;
    for (float radius = kLocateFirstRadius; radius <= kLocateLastRadius && !found; radius += kLocateRadiusStep) {
      double bound = radius;
      for (ElementPtr crossing = GetElementsInRect(MetricBox(point, radius), 0); crossing && crossing->IsValid();
           crossing->Next()) {
        const GeoPoint at = crossing->GetPosition();
        const double metres = std::trunc(FlatDistance(point, at));
        if (!(metres < bound)) continue;
        for (CursorPtr links = NodeCursor(*crossing); links && links->IsValid(); links->Next()) {
          if (IsOpen(FindMark(*links, 0))) {
            best = at;
            bound = metres;
            found = true;
            break;
          }
        }
      }
    }
    // Without an open crossing near, the position is left as it was.
    if (!found) return false;
    position.x = position.node_x = best.x;
    position.y = position.node_y = best.y;
    position.offset = 0.0f;
    return true;
  }
  const GeoPoint reference{position.node_x, position.node_y};
  for (ElementPtr crossing = GetElementsInRect(MetricBox(reference, kLocateLinkRadius), 0);
       crossing && crossing->IsValid(); crossing->Next()) {
    for (CursorPtr links = NodeCursor(*crossing); links && links->IsValid(); links->Next()) {
      if (links->GetLinkId() == position.link_id && IsOpen(FindMark(*links, 0))) return true;
    }
  }
  return false;
}
