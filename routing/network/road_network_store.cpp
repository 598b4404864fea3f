#include "routing/network/road_network_store.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/network_file.h"
#include "routing/network/network_rect_iterator.h"

namespace {

// The identifier tables hold unsigned 32-bit fields (type 5).
constexpr uint32_t kIdFieldType = 5;
// The work route is reserved once for routes of this many items.
constexpr size_t kWorkRouteReserve = 1024;
// Radii of the route-point and position searches, in metres.
constexpr float kRoutePointNearRadius = 10.0f;
constexpr float kRoutePointFarRadius = 10000.0f;
constexpr float kLocateFirstRadius = 500.0f;
constexpr float kLocateRadiusStep = 1000.0f;
constexpr float kLocateLastRadius = 4500.0f;
constexpr float kLocateLinkRadius = 100.0f;
constexpr float kSnapToElementRadius = 100.0f;
constexpr float kMarkSnapRadius = 1000.0f;

// What FindLinkTarget answers when the crossing has no such link.
constexpr ElementRef kNoLinkTarget{ElementId{0xFFFF, 0}, -1, 0};

// Direction 1 and 2 seen from the other end of a link.
int OtherEnd(int direction) { return direction == 1 ? 2 : direction == 2 ? 1 : direction; }

// A link is open to the position searches when no mark closes it (a mark of value 0).
bool IsOpen(const MarkValue* mark) { return mark == nullptr || mark->Value() != 0; }

}  // namespace

RoadNetworkStore::RoadNetworkStore() {
  m_work_route.items.reserve(kWorkRouteReserve);
}

RoadNetworkStore::~RoadNetworkStore() {
  m_simple_to_optimised.Close();
  m_optimised_to_simple.table.Close();
}

bool RoadNetworkStore::AddPart(std::unique_ptr<NetworkFile> file) {
  if (!file || m_parts.size() >= kMaxParts) return false;
  const uint32_t pages = uint32_t{file->EndId().page} + 1;
  file->SetLowerLevel(m_parts.empty() ? nullptr : m_parts.back().file.get());
  m_parts.push_back(Part{std::move(file), LinkMarkTable(pages), 0});
  return true;
}

void RoadNetworkStore::SetEngineLink(EngineLinkPtr link) { m_engine_link = std::move(link); }

EngineLinkPtr RoadNetworkStore::GetEngineLink() const { return m_engine_link; }

uint64_t RoadNetworkStore::NodePositionCalls() const {
  uint64_t calls = 0;
  for (const Part& part : m_parts) calls += part.file->NodePositionCalls();
  return calls;
}

NetworkFile* RoadNetworkStore::PartAt(uint16_t index) const {
  return index < m_parts.size() ? m_parts[index].file.get() : nullptr;
}

DegreeRect RoadNetworkStore::GetPartInfo(uint16_t part) const {
  const NetworkFile* file = PartAt(part);
  return file != nullptr ? file->Bounds() : DegreeRect{};
}

uint32_t RoadNetworkStore::GetCrossingCount(uint16_t part) const {
  const NetworkFile* file = PartAt(part);
  return file != nullptr ? file->CrossingCount() : 0;
}

uint16_t RoadNetworkStore::FindPartForId(int32_t id) const {
  uint16_t found = kNoPart;
  uint32_t found_start = 0;
  for (uint16_t p = 0; p < m_parts.size(); ++p) {
    const uint32_t start = static_cast<uint32_t>(m_parts[p].file->FirstId());
    if (start <= static_cast<uint32_t>(id) && (found == kNoPart || start >= found_start)) {
      found = p;
      found_start = start;
    }
  }
  return found;
}

bool RoadNetworkStore::IsOptimisedIn(int32_t id, uint16_t part) const {
  const NetworkFile* file = PartAt(part);
  return file != nullptr && id != -1 && static_cast<uint32_t>(id) >= static_cast<uint32_t>(file->FirstId());
}

uint32_t RoadNetworkStore::LowestOptimisationStart() const {
  uint32_t lowest = UINT32_MAX;
  for (uint16_t p = 0; p < m_parts.size(); ++p) {
    const NetworkFile* file = PartAt(p);
    if (file != nullptr) lowest = std::min(lowest, static_cast<uint32_t>(file->FirstId()));
  }
  return lowest;
}

// ---- Elements and cursors ----

ElementPtr RoadNetworkStore::GetElement(const ElementRef& ref) const {
  NetworkFile* file = PartAt(ref.part);
  if (file == nullptr) return nullptr;
  auto handle = std::make_unique<ElementHandle>();
  handle->Attach(file, ref.id);
  return ElementPtr(new (std::nothrow) NetworkElement(this, std::move(handle), ref.part));
}

ElementPtr RoadNetworkStore::GetElementsInRect(const DegreeRect& rect, uint16_t part) const {
  NetworkFile* file = PartAt(part);
  if (file == nullptr) return nullptr;
  auto walk = std::make_unique<NetworkRectIterator>();
  walk->Start(rect, file, ElementId{0, 0});
  return ElementPtr(new (std::nothrow) NetworkElement(this, std::move(walk), part));
}

ElementPtr RoadNetworkStore::GetUpperElement(ElementPtr element) const {
  const ElementPtr given = std::move(element);
  if (!given || !given->IsValid()) return nullptr;
  const uint32_t upper_part = uint32_t{given->GetPart()} + 1;
  if (upper_part >= m_parts.size()) return nullptr;
  const NetworkRecord record = given->Handle().Record();
  if (!record.Layout().HasUpperWord()) return nullptr;
  return GetElement(ElementRef{record.UpperElement(), -1, static_cast<uint16_t>(upper_part)});
}

CursorPtr RoadNetworkStore::CreateCursor(const ElementPtr& element, bool forward, int32_t entry_link,
                                         int32_t vehicle_type, PathTracker* tracker) const {
  if (!element) return nullptr;
  CursorPtr cursor(new (std::nothrow) NetworkCursor(this));
  if (cursor) cursor->Reset(*element, element->GetPart(), forward, entry_link, vehicle_type, tracker);
  return cursor;
}

CursorPtr RoadNetworkStore::CreateNodeCursor(const ElementPtr& element, int32_t index, int32_t vehicle_type) const {
  if (!element) return nullptr;
  CursorPtr cursor(new (std::nothrow) NetworkCursor(this));
  if (cursor) cursor->InitNode(*element, element->GetPart(), index, vehicle_type);
  return cursor;
}

CursorPtr RoadNetworkStore::NodeCursor(NetworkElement& element) const {
  CursorPtr cursor(new (std::nothrow) NetworkCursor(this));
  if (cursor) cursor->InitNode(element, element.GetPart(), 0, 0);
  return cursor;
}

// ---- Snapping ----

bool RoadNetworkStore::Snap(SnapRequest& request) const {
  NetworkFile* file = PartAt(request.part);
  if (file == nullptr || std::isnan(request.radius)) return false;
  const float radius = std::min(request.radius, kMaxSnapRadius);
  int32_t tried = static_cast<int32_t>(std::min(radius, static_cast<float>(kFirstSnapRadius)));
  if (static_cast<float>(tried) > radius) return false;
  auto answer = [&](ElementId found, GeoPoint point) {
    request.snapped_x = point.x;
    request.snapped_y = point.y;
    request.element = found;
    request.link_id = request.id_filter;
    request.found_part = request.part;
    return true;
  };
  if (request.id_filter != -1 && tried >= 1) {
    // A position on a link names the link's crossing by its exact place, and a search with a link filter answers
    // the first crossing met exactly there: when only one crossing with the link lies there, the table of the
    // links' crossings names it without walking the box's cells.
    const GeoPoint exact{request.x, request.y};
    ElementId crossing;
    if (request.part == 0 && ExactLinkCrossing(request.id_filter, exact, crossing)) return answer(crossing, exact);
  }
  for (;;) {
    GeoPoint point{request.x, request.y};
    const ElementId found = FindNearestRecord(*file, point, static_cast<float>(tried), request.id_filter);
    if (found.HasPage()) return answer(found, point);
    tried += kSnapRadiusStep;
    if (static_cast<float>(tried) > radius) return false;
  }
}

bool RoadNetworkStore::ExactLinkCrossing(int32_t id, GeoPoint point, ElementId& crossing) const {
  NetworkFile* file = PartAt(0);
  if (file == nullptr || !file->IsHeldWhole()) return false;
  std::call_once(m_link_crossings_made, [&] {
    ElementHandle walk;
    for (walk.Attach(file, ElementId{0, 0}); walk.HasRecord() && walk.Position() < file->EndId();) {
      const NetworkRecord record = walk.Record();
      for (uint32_t i = 0; i < record.Layout().link_count; ++i) {
        m_link_crossings.push_back(LinkCrossing{record.ItemAt(i), walk.Position()});
      }
      const ElementId before = walk.Position();
      walk.NextInFile();
      // A walk that does not move forward (a corrupt record) ends the table.
      if (!(before < walk.Position())) break;
    }
    std::sort(m_link_crossings.begin(), m_link_crossings.end());
    m_link_crossings.erase(std::unique(m_link_crossings.begin(), m_link_crossings.end()), m_link_crossings.end());
    m_link_crossings.shrink_to_fit();
  });
  const auto first = std::lower_bound(m_link_crossings.begin(), m_link_crossings.end(),
                                      LinkCrossing{id, ElementId{0, 0}});
  int found = 0;
  for (auto it = first; it != m_link_crossings.end() && it->link_id == id; ++it) {
    const GeoPoint at = file->Position(it->crossing);
    if (at.x != point.x || at.y != point.y) continue;
    crossing = it->crossing;
    ++found;
  }
  return found == 1;
}

// ---- Identifiers ----

std::vector<int32_t> RoadNetworkStore::ReadChain(int32_t id) const {
  return ::ReadChain(m_optimised_to_simple.table, id);
}

int32_t RoadNetworkStore::TranslateId(int32_t id) const {
  if (!IsOptimisedAnywhere(id)) return id;
  const std::vector<int32_t> chain = ReadChain(id);
  return chain.empty() ? -1 : chain.front();
}

bool RoadNetworkStore::CoversSourceId(int32_t source_id, int32_t id) const {
  if (!IsOptimisedAnywhere(id)) return id == source_id;
  return ChainHolds(m_optimised_to_simple.table, id, source_id);
}

// ---- Routes ----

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
      const float speed = StretchSpeed(item.length, item.travel_time);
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
        piece.travel_time = ExpandedTravelTime(piece.length, speed);
        piece.class_byte = item.class_byte;
        piece.attribute_byte = item.attribute_byte;
        piece.element = current;
        m_work_route.items.push_back(std::move(piece));
        previous_id = source;
      }
      // Slower than one metre per second the speed comes out 0: the pieces share the stretch's time instead.
      if (speed == 0.0f) ShareTravelTime(m_work_route.items, first, m_work_route.items.size(), item.travel_time);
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

// ---- Marks ----

const LinkMarkTable* RoadNetworkStore::MarkTable(uint16_t part) const {
  return part < m_parts.size() ? &m_parts[part].marks : nullptr;
}

const MarkValue* RoadNetworkStore::FindMark(const NetworkCursor& cursor, int direction) const {
  const ElementRef target = cursor.GetTargetRef();
  if (target.part >= m_parts.size() || m_parts[target.part].mark_count == 0) return nullptr;
  const int32_t reverse = cursor.ReverseLink();
  if (reverse < 0) return nullptr;
  return m_parts[target.part].marks.Find(target.id, static_cast<uint32_t>(reverse), direction);
}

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

const RouteItem* RoadNetworkStore::FindInLastRoute(int32_t source_id) const {
  for (const RouteItem& item : m_last_route.items) {
    if (item.link_id == source_id) return &item;
  }
  return nullptr;
}

bool RoadNetworkStore::MarkLink(bool mark, int32_t id, ElementPtr& element, GeoPoint anchor, int direction,
                                const std::shared_ptr<MarkValue>& value) {
  if (!element) return false;
  const auto find_link = [&](CursorPtr& cursor) {
    cursor = NodeCursor(*element);
    return cursor && cursor->SeekLink(id);
  };
  CursorPtr link;
  if (!find_link(link)) {
    SnapToElement(element, anchor, element->GetPart());
    if (!find_link(link)) return false;
  }
  const ElementRef crossing = element->GetRef();
  const ElementRef target = link->GetTargetRef();
  const int32_t index = link->GetIndex();
  const int32_t reverse = link->ReverseLink();
  const auto place = [&](const ElementRef& at, int32_t link_index, int link_direction) {
    if (at.part >= m_parts.size() || link_index < 0) return;
    Part& part = m_parts[at.part];
    if (mark) {
      if (part.marks.Insert(at.id, static_cast<uint32_t>(link_index), static_cast<uint8_t>(link_direction), value)) {
        ++part.mark_count;
      }
    } else if (part.marks.Remove(at.id, static_cast<uint32_t>(link_index), value.get())) {
      --part.mark_count;
    }
  };
  place(target, reverse, OtherEnd(direction));
  place(crossing, index, direction);
  element->MoveTo(target);
  return true;
}

bool RoadNetworkStore::MarkSegment(bool mark, const MarkEntry& entry, const std::shared_ptr<MarkValue>& value,
                                   ElementPtr& element, uint16_t part, int32_t& first_marked,
                                   int32_t& second_marked, int direction) {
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
    for (int c = 0; c < ((o & 1) == 0 ? 2 : 1); ++c) {
      const int32_t h = candidates[c];
      if (FindPartForId(h) != part) continue;
      found = true;
      if (h == first_marked || h == second_marked) continue;
      bool located = false;
      ElementRef at;
      GeoPoint point = entry.anchor;
      for (const int32_t source : ReadChain(h)) {
        if (const RouteItem* item = FindInLastRoute(source)) {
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
  return true;
}

bool RoadNetworkStore::ApplyMark(bool mark, const MarkRecord& record, int direction) {
  for (uint16_t part = 0; part < m_parts.size(); ++part) {
    if (record.entries.empty()) return false;
    // Nearest the origin first, so that neighbouring segments are marked in turn from one element handle.
    std::vector<MarkEntry> entries = record.entries;
    std::stable_sort(entries.begin(), entries.end(), [](const MarkEntry& a, const MarkEntry& b) {
      return FlatDistance(GeoPoint{}, a.anchor) < FlatDistance(GeoPoint{}, b.anchor);
    });
    int32_t first_marked = -1;
    int32_t second_marked = -1;
    ElementPtr element;
    for (const MarkEntry& entry : entries) {
      if (!MarkSegment(mark, entry, record.value, element, part, first_marked, second_marked, direction)) return false;
    }
  }
  return true;
}

bool RoadNetworkStore::MarkLinks(const MarkRecord& mark) {
  m_last_route = m_work_route;
  return ApplyMark(true, mark, mark.directional ? 1 : 0);
}

bool RoadNetworkStore::UnmarkLinks(const MarkRecord& mark) { return ApplyMark(false, mark, 0); }
