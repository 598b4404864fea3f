/*
 * Walks a calculated route by an index into the items of a route holder that several cursors may
 * share. Each move copies the current link's start, ids and element into the cursor; the item's
 * shape and attribute word are built in the holder only when first asked for, under its fill lock.
 * Junction branches are resolved through the calculator's network on demand and kept in the cursor
 * until it moves. Shape requests look through the route first and the kept branches second. A
 * start turn changes the item list, so it has to happen before the first load and before items are
 * filled.
 */
#include "routing/access/route_cursor.h"

#include <algorithm>
#include <new>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/polyline_geometry.h"

namespace {

// A link's shape counts as starting at its start point when it begins this close to it, in metres.
constexpr double kShapeStartTolerance = 5.0;
// The attribute bits a junction branch keeps from the network's own word: 0, 1, 2, 4, 6, 7, 8 and 29-31.
constexpr uint32_t kBranchKeptBits = 0x1D7u | 0xE0000000u;

uint32_t Bit(uint32_t value, int bit) { return (value >> bit) & 1u; }

// Ends `shape` at `destination`: the end vertex of the segment nearest to it becomes the destination.
void TrimEnd(std::vector<GeoPoint>& shape, GeoPoint destination) {
  if (shape.size() < 2) return;
  // The index is at least 1, so the first vertex survives and the result has two or more points.
  // With five vertices and m = 2, vertex 2 becomes the destination and vertices 3 and 4 are
  // dropped.
  const size_t m = std::max<size_t>(NearestSegmentEnd(destination, shape), 1);
  shape[m] = destination;
  shape.resize(m + 1);
}

// The item a cursor past either end reports: every field zero.
const RouteItem& ZeroItem() {
  static const RouteItem kZero = [] {
    RouteItem item;
    item.link_id = 0;
    return item;
  }();
  return kZero;
}

// Adds to `out` without clearing it, so the caller must start with an empty vector. Repeated
// neighbours collapse, A, A, B giving A, B; because `last` starts at (0, 0), leading points with
// that value are left out as well.
void AppendShape(const std::vector<GeoPoint>& from, std::vector<GeoPoint>& out) {
  GeoPoint last{0.0f, 0.0f};
  for (const GeoPoint& point : from) {
    if (point == last) continue;
    out.push_back(point);
    last = point;
  }
}

}  // namespace

// Gathers scattered bits of the two bytes around the element's own bits. With an element word of
// 0, class byte 0x29 sets bits 0, 2 and 29, and attribute byte 0x05 sets bits 5 and 9, giving
// 0x20000225.
uint32_t RouteCursor::FillAttributes(uint32_t element_word, uint8_t class_byte, uint8_t attribute_byte) {
  const uint32_t c = class_byte;
  const uint32_t a = attribute_byte;
  uint32_t word = element_word & 0x1FFFF800u;  // bits 11-28 from the element
  word |= Bit(c, 3) << 0;
  // With bit 4 set the low five bits are 16 to 31, so the limit of 23 demands that bit 3 is clear.
  // Bits 0 and 1 of the word are therefore never both set.
  if (Bit(c, 4) != 0 && (c & 0x1Fu) <= 23) word |= 1u << 1;
  word |= Bit(c, 5) << 2;
  word |= Bit(c, 6) << 3;
  word |= Bit(c, 7) << 4;
  word |= Bit(a, 2) << 5;
  word |= Bit(a, 3) << 6;
  word |= Bit(a, 4) << 7;
  word |= Bit(a, 5) << 8;
  word |= (a & 0x3u) << 9;
  word |= (c & 0x7u) << 29;
  return word;
}

uint32_t RouteCursor::MirrorAttributes(uint32_t word) {
  // Bits 12-23 hold left/right pairs: exchange each pair.
  const uint32_t pairs = word & 0x00FFF000u;
  // The even bits move up and the odd ones down, so bit 12 trades places with 13, 14 with 15 and
  // so on. For the word 0x00001200 the whole method gives 0x10002600: bit 12 moves to 13, bit 28
  // flips and direction 1 becomes 3.
  const uint32_t swapped = ((pairs & 0x00555000u) << 1) | ((pairs & 0x00AAA000u) >> 1);
  word = (word & ~0x00FFF000u) | swapped;
  word ^= 1u << 28;
  const uint32_t direction = (word >> 9) & 0x3u;
  // Directions 0 and 2 must be left alone; the exclusive or would turn them into each other.
  if (direction == 1 || direction == 3) word = (word & ~(0x3u << 9)) | ((direction ^ 0x2u) << 9);
  return word;
}

bool RouteCursor::SplitStartTurn(std::vector<RouteItem>& items, std::vector<GeoPoint> shape) {
  if (items.size() < 2 || shape.size() < 2) return false;
  const GeoPoint next = items[1].start;
  const double h = RouteFlatDistance(next, shape.front());
  const double g = RouteFlatDistance(next, shape.back());
  if (!(h < kShapeStartTolerance || g < kShapeStartTolerance)) return false;
  // Afterwards the shape runs from the far end to the junction where the second item begins, which
  // is the course of the way back.
  if (h < g) std::reverse(shape.begin(), shape.end());
  const auto whole = static_cast<int32_t>(PolylineLength(shape));
  const int32_t old_length = items[0].length;
  const int32_t old_time = items[0].travel_time;
  // A first link longer than its element (lengths are rounded up to whole metres) would give a negative stretch.
  if (whole < old_length || old_length <= 0) return false;
  RouteItem forward = items[0];
  forward.length = whole - old_length;
  forward.shape.clear();
  // Time is shared out in proportion to length, multiplied in 64 bits so the product cannot
  // overflow. For an element of 100 m and a first item of 30 m taking 60, the way forward gets 70
  // m and 140, the way back 100 m and 200.
  forward.travel_time = static_cast<int32_t>(static_cast<int64_t>(forward.length) * old_time / old_length);
  items[0].start = shape.front();
  // The way back begins at the far end, not at the crossing the calculator started from: its crossing is found
  // near its start point, so that the roads met there (none at a dead end) are that end's.
  items[0].element = ElementRef::None();
  items[0].length = whole;
  items[0].travel_time = static_cast<int32_t>(static_cast<int64_t>(whole) * old_time / old_length);
  items[0].shape.clear();
  // Inserted last, since the insertion shifts the items and items[0] would no longer be the way
  // back. Both items now carry the same link id and are told apart by their start points, as
  // BuildShape does.
  items.insert(items.begin(), std::move(forward));
  return true;
}

// Without an owner the route is empty and the cursor is simply not valid.
RouteCursor::RouteCursor(const RouteCalculatorPtr& owner, RouteEnginePtr engine, int32_t vehicle_type, bool start_turn)
    : RouteCursor(owner, owner ? owner->GetResult(-1, true) : CalculatedRoutePtr(), std::move(engine), vehicle_type,
                  start_turn) {}

RouteCursor::RouteCursor(const RouteCalculatorPtr& owner, const CalculatedRoutePtr& route, RouteEnginePtr engine,
                         int32_t vehicle_type, bool start_turn)
    : m_owner(owner), m_route(route), m_engine(std::move(engine)), m_vehicle_type(vehicle_type) {
  // Must come before Load, which copies fields of the first item that the split replaces.
  if (start_turn) StartTurn();
  Load(true);
}

RouteCursor::~RouteCursor() = default;

void RouteCursor::StartTurn() {
  if (!m_route) return;
  // The item list belongs to the holder, so it is changed under the same lock that guards filling.
  CountedLockGuard guard(m_route->fill_lock);
  std::vector<RouteItem>& items = m_route->list.items;
  if (items.size() < 2) return;
  uint32_t word = 0;
  std::vector<GeoPoint> shape;
  if (!ElementOf(items[0].link_id, word, shape)) return;
  // The split changes the items' number: no item is filled yet, the flags start again clear.
  if (SplitStartTurn(items, std::move(shape))) m_route->ResetFilledFlags();
}

namespace {

// The link's object: its attribute word, shape points and type code (kept on the item so that readers of the route
// need not fetch the object again).
bool ReadElement(const RouteEnginePtr& engine, int32_t link_id, uint32_t& word, std::vector<GeoPoint>& shape,
                 uint32_t& type_code) {
  // The outputs are reset first, so they are defined even on failure. False means there is no
  // object; an object without shape points still gives true with an empty shape.
  word = 0;
  type_code = 0;
  shape.clear();
  if (!engine || link_id == 0) return false;
  MapObjectHandlePtr object = engine->GetObjectByKey(link_id);
  if (!object) return false;
  object->RoadAttributes(word);
  type_code = object->TypeCode();
  std::vector<std::pair<float, float>> points;
  if (object->ShapePoints(points)) {
    shape.reserve(points.size());
    for (const auto& [x, y] : points) shape.push_back(GeoPoint{x, y});
  }
  return true;
}

}  // namespace

bool RouteCursor::ElementOf(int32_t link_id, uint32_t& word, std::vector<GeoPoint>& shape) const {
  uint32_t type_code = 0;
  return ReadElement(m_engine, link_id, word, shape, type_code);
}

int32_t RouteCursor::ItemCount() const { return m_route ? static_cast<int32_t>(m_route->list.items.size()) : 0; }

GeoPoint RouteCursor::Destination() const { return m_route ? m_route->list.destination : GeoPoint{}; }

bool RouteCursor::IsValid() const { return m_owner && m_route && m_index >= 0 && m_index < ItemCount(); }

const RouteItem& RouteCursor::Current() const {
  if (!IsValid()) return ZeroItem();
  // An item's shape and attribute word are read when it is first asked for: a route handed out is often only
  // measured, and a walk past an item never asked for needs neither.
  FillItem(m_index);
  return m_route->list.items[static_cast<size_t>(m_index)];
}

// The index stops one place past the last item, so with three items repeated calls leave it at 3
// and one Previous returns to the last link. Previous stops at -1 in the same way.
bool RouteCursor::Next() {
  if (m_index < ItemCount()) ++m_index;
  return Load(true);
}

bool RouteCursor::Previous() {
  if (m_index >= 0) --m_index;
  return Load(false);
}

bool RouteCursor::Load(bool forward) {
  // The flag is dropped even when the move ends outside the route, because the branches belong to
  // the junction just left.
  const bool was_ready = m_branches_ready;
  m_branches_ready = false;
  if (!IsValid()) return false;
  const auto index = static_cast<size_t>(m_index);
  const std::vector<RouteItem>& items = m_route->list.items;
  m_current_point = items[index].start;
  // Link id 0 marks the first link, where nothing arrives; ComputeBranches and GetBranches stop on
  // it.
  m_previous_link_id = index > 0 ? items[index - 1].link_id : 0;
  m_current_link_id = items[index].link_id;
  m_current_element = items[index].element;
  // Only a forward step from a junction whose branches were computed writes the link id here;
  // otherwise the field keeps the item's value.
  if (forward && was_ready) m_current_element.reserved = m_current_link_id;
  m_first_branch_shapes.clear();
  m_second_branch_shapes.clear();
  m_first_branches.clear();
  m_second_branches.clear();
  return true;
}

// The flag is tested once without the lock to keep repeated reads cheap, and again under it
// because another cursor may have filled the item meanwhile. An item without an object is marked
// too: its shape stays empty and is not tried again.
void RouteCursor::FillItem(int32_t index) const {
  const auto i = static_cast<size_t>(index);
  if (m_route->IsFilled(i)) return;
  CountedLockGuard guard(m_route->fill_lock);
  if (m_route->IsFilled(i)) return;
  RouteItem& item = m_route->list.items[i];
  uint32_t word = 0;
  std::vector<GeoPoint> object_shape;
  const bool has_object = ReadElement(m_engine, item.link_id, word, object_shape, item.type_code);
  // Has to precede BuildShape, which mirrors this word when it reverses the shape.
  item.attributes = FillAttributes(word, item.class_byte, item.attribute_byte);
  std::vector<GeoPoint> shape;
  if (has_object) BuildShape(item, shape, object_shape);
  item.shape = std::move(shape);
  // Set last, since other cursors take the flag as leave to read the item without the lock.
  m_route->MarkFilled(i);
}

// Callers hold the fill lock, as the route's items are read here. The result tells whether the
// shape begins near the link's start; the shape is filled even when it does not.
bool RouteCursor::BuildShape(RouteItem& link, std::vector<GeoPoint>& shape,
                             const std::vector<GeoPoint>& object_shape) const {
  shape.clear();
  if (link.link_id == 0 || object_shape.empty()) return false;
  shape = object_shape;
  const std::vector<RouteItem>& items = m_route->list.items;
  const GeoPoint destination = m_route->list.destination;
  // Shape and attribute word must turn together, or the paired bits and the direction would
  // describe the opposite way of travel.
  const auto reverse = [&]() {
    std::reverse(shape.begin(), shape.end());
    link.attributes = MirrorAttributes(link.attributes);
  };
  // The id alone is not enough: after a start turn the second item has the same link id but begins
  // at the far end.
  if (!items.empty() && link.link_id == items[0].link_id && link.start == items[0].start) {
    if (items.size() > 1) {
      // The first link ends at the junction where the route goes on.
      const GeoPoint next = items[1].start;
      if (RouteFlatDistance(next, shape.front()) < RouteFlatDistance(next, shape.back())) reverse();
    } else if (LengthToEnd(link.start, shape) < LengthToEnd(destination, shape)) {
      // One link: it runs from the start towards the destination.
      reverse();
    }
    // Cuts off what lies before the start. With k = 3, vertices 0 and 1 are removed, vertex 2 is
    // moved to the start point and vertex 3 follows it. The minimum of 1 keeps k - 1 from going
    // below zero.
    const size_t k = std::max<size_t>(NearestShapeVertex(link.start, shape), 1);
    shape.erase(shape.begin(), shape.begin() + static_cast<std::ptrdiff_t>(k - 1));
    shape[0] = link.start;
    if (items.size() == 1) TrimEnd(shape, destination);
  } else {
    // Later links and branches are used from one of their ends, so the end nearer to the start
    // point decides the direction.
    if (RouteFlatDistance(link.start, shape.front()) > RouteFlatDistance(link.start, shape.back())) reverse();
    if (!items.empty() && link.link_id == items.back().link_id) TrimEnd(shape, destination);
  }
  return RouteFlatDistance(link.start, shape[0]) < kShapeStartTolerance;
}

// Works once per junction: the ready flag makes further calls return at once until Load clears it.
// Without a network, or when the point cannot be resolved, the lists stay empty and that outcome
// is kept as well.
void RouteCursor::ComputeBranches() {
  if (!IsValid() || m_previous_link_id == 0 || m_branches_ready) return;
  m_first_branches.clear();
  m_second_branches.clear();
  m_first_branch_shapes.clear();
  m_second_branch_shapes.clear();
  NetworkStorePtr network = m_owner->GetNetwork();
  if (network) {
    RoutePointRecord record;
    record.point = m_current_point;
    record.element = m_current_element;
    record.arriving_link_id = m_previous_link_id;
    record.leaving_link_id = m_current_link_id;
    if (network->ResolveRoutePoint(record, m_vehicle_type)) {
      m_first_branches = std::move(record.first_branches);
      m_second_branches = std::move(record.second_branches);
      m_second_element = record.leaving_target;
    }
  }
  CountedLockGuard guard(m_route->fill_lock);  // BuildShape reads the route's items
  const auto build = [&](std::vector<RouteItem>& branches, std::vector<std::vector<GeoPoint>>& shapes) {
    for (RouteItem& branch : branches) {
      const uint32_t saved = branch.attributes;
      uint32_t word = 0;
      std::vector<GeoPoint> object_shape;
      const bool has_object = ReadElement(m_engine, branch.link_id, word, object_shape, branch.type_code);
      // Takes the kept bits from the network's word and the others, including the pairs, the
      // direction and bit 28, from the element. This comes before BuildShape so that a reversal
      // mirrors the combined word.
      branch.attributes = (word & ~kBranchKeptBits) | (saved & kBranchKeptBits);
      std::vector<GeoPoint> shape;
      if (has_object) BuildShape(branch, shape, object_shape);
      branch.shape = shape;
      // An empty shape is pushed too, because BranchShape pairs branches and shapes by index.
      shapes.push_back(std::move(shape));
    }
  };
  build(m_first_branches, m_first_branch_shapes);
  build(m_second_branches, m_second_branch_shapes);
  m_branches_ready = true;
}

// Hands out copies, so the caller's lists outlast the next move of the cursor.
void RouteCursor::GetBranches(std::vector<RouteItem>& first, std::vector<RouteItem>& second) {
  first.clear();
  second.clear();
  if (!IsValid() || m_previous_link_id == 0) return;
  ComputeBranches();
  first = m_first_branches;
  second = m_second_branches;
}

bool RouteCursor::GetLinkShape(const RouteItem& link, std::vector<GeoPoint>& shape) const {
  shape.clear();
  if (m_route) {
    const std::vector<RouteItem>& items = m_route->list.items;
    if (!items.empty()) {
      // Past the last item the search covers the whole route; before the first, top is -1 and only
      // the branches are searched. Going backwards finds the latest passage of a link travelled
      // twice, and links ahead of the cursor are not considered.
      const int32_t top = std::min(m_index, static_cast<int32_t>(items.size()) - 1);
      for (int32_t i = top; i >= 0; --i) {
        const RouteItem& item = items[static_cast<size_t>(i)];
        if (item.link_id != link.link_id || item.start != link.start) continue;
        if (!m_route->IsFilled(static_cast<size_t>(i))) FillItem(i);
        AppendShape(item.shape, shape);
        return true;
      }
    }
  }
  return BranchShape(link, shape);
}

bool RouteCursor::BranchShape(const RouteItem& link, std::vector<GeoPoint>& shape) const {
  const auto search = [&](const std::vector<RouteItem>& branches, const std::vector<std::vector<GeoPoint>>& shapes) {
    for (size_t i = 0; i < branches.size() && i < shapes.size(); ++i) {
      if (branches[i].link_id != link.link_id || branches[i].start != link.start) continue;
      AppendShape(shapes[i], shape);
      return true;
    }
    return false;
  };
  return search(m_first_branches, m_first_branch_shapes) || search(m_second_branches, m_second_branch_shapes);
}

bool RouteCursor::GetLinkShapeIndexed(const RouteItem& link, std::vector<GeoPoint>& shape) const {
  if (!m_route) return GetLinkShape(link, shape);
  shape.clear();
  const std::vector<RouteItem>& items = m_route->list.items;
  if (!items.empty()) {
    // A changed item count is the sign that the index is out of date, as after a start turn has
    // inserted an item.
    if (m_indexed_items != items.size()) {
      m_link_places.clear();
      m_link_places.reserve(items.size());
      for (size_t i = 0; i < items.size(); ++i) m_link_places.emplace_back(items[i].link_id, static_cast<int32_t>(i));
      std::sort(m_link_places.begin(), m_link_places.end());
      m_indexed_items = items.size();
    }
    const int32_t top = std::min(m_index, static_cast<int32_t>(items.size()) - 1);
    // The latest place at or before the current link, as GetLinkShape's search back finds it.
    auto place = std::upper_bound(m_link_places.begin(), m_link_places.end(), std::make_pair(link.link_id, top));
    // With link 5 at places 0 and 4 and top = 3, upper_bound stops at (5, 4) and the first step
    // back gives (5, 0). Entries with the same id but another start are skipped, and a different
    // id ends the search.
    while (place != m_link_places.begin()) {
      --place;
      if (place->first != link.link_id) break;
      const RouteItem& item = items[static_cast<size_t>(place->second)];
      if (item.start != link.start) continue;
      if (!m_route->IsFilled(static_cast<size_t>(place->second))) FillItem(place->second);
      AppendShape(item.shape, shape);
      return true;
    }
  }
  return BranchShape(link, shape);
}

RouteCursorPtr RouteCursor::Rewind() const {
  // The start turn is not requested again: the shared items may already be split, and a second
  // split would insert yet another item.
  return RouteCursorPtr(new (std::nothrow) RouteCursor(m_owner, m_route, m_engine, m_vehicle_type, false));
}

RouteCursorPtr RouteCursor::Clone() const {
  RouteCursorPtr copy(new (std::nothrow) RouteCursor(m_owner, m_route, m_engine, m_vehicle_type, false));
  if (!copy) return copy;
  // The constructor has loaded the first link, so its state is overwritten field by field; a new
  // member that depends on the position must be added here. The link index is not copied, as the
  // clone builds its own on first use.
  copy->m_index = m_index;
  copy->m_current_point = m_current_point;
  copy->m_current_element = m_current_element;
  copy->m_previous_link_id = m_previous_link_id;
  copy->m_current_link_id = m_current_link_id;
  copy->m_second_element = m_second_element;
  copy->m_first_branches = m_first_branches;
  copy->m_second_branches = m_second_branches;
  copy->m_branches_ready = m_branches_ready;
  copy->m_first_branch_shapes = m_first_branch_shapes;
  copy->m_second_branch_shapes = m_second_branch_shapes;
  return copy;
}
