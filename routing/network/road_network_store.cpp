// The road network store itself: filling it with parts, the parts' facts, elements and cursors over their records,
// snapping to crossings and the identifier tables. Route expansion is in road_network_routes.cpp, the link marks in
// road_network_marks.cpp.
#include "routing/network/road_network_store.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/network_file.h"
#include "routing/network/network_rect_iterator.h"

namespace {

// The work route is reserved once for routes of this many items.
constexpr size_t kWorkRouteReserve = 1024;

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
    // Every (link, crossing) of the level in walk order, the crossings ascending; a walk that does not move forward
    // (a corrupt record) ends the table.
    const auto walk_links = [file](auto&& visit) {
      ElementHandle walk;
      for (walk.Attach(file, ElementId{0, 0}); walk.HasRecord() && walk.Position() < file->EndId();) {
        const NetworkRecord record = walk.Record();
        for (uint32_t i = 0; i < record.Layout().link_count; ++i) visit(record.ItemAt(i), walk.Position());
        const ElementId before = walk.Position();
        walk.NextInFile();
        if (!(before < walk.Position())) break;
      }
    };
    // A network's link ids run densely from 0, so the table is ordered by a count per id: a first walk counts,
    // a second writes each crossing at its place, in crossing order within its id. The table is written once at
    // its final size; grown, sorted and shrunk in passing it touched three times its memory, which a one-route
    // command pays in page faults. Negative ids or ids spread far beyond the level's size take the comparison
    // sort.
    const size_t id_limit = size_t{file->EndId().page + 1u} * file->PageSize() + 1024;
    std::vector<uint32_t> starts;
    size_t count = 0;
    bool placeable = true;
    walk_links([&](int32_t link_id, ElementId) {
      ++count;
      if (!placeable) return;
      if (link_id < 0 || static_cast<size_t>(link_id) >= id_limit) {
        placeable = false;
        return;
      }
      const auto slot = static_cast<size_t>(link_id) + 1;
      if (slot >= starts.size()) starts.resize(slot + 1, 0);
      ++starts[slot];
    });
    if (placeable && starts.size() > 4 * count + 1026) placeable = false;
    m_link_crossings.reserve(count);
    if (placeable) {
      for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
      m_link_crossings.resize(count);
      walk_links([&](int32_t link_id, ElementId crossing) {
        m_link_crossings[starts[static_cast<size_t>(link_id)]++] = LinkCrossing{link_id, crossing};
      });
    } else {
      walk_links([&](int32_t link_id, ElementId crossing) { m_link_crossings.push_back({link_id, crossing}); });
      std::sort(m_link_crossings.begin(), m_link_crossings.end());
    }
    m_link_crossings.erase(std::unique(m_link_crossings.begin(), m_link_crossings.end()), m_link_crossings.end());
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
