// The route tree's items, numbering, record accounting, views, walkers and the builder's AddRoute. The byte stream
// and the files are in route_tree_stream.cpp.
#include "routing/calculation/route_graph.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "routing/network/routing_profile.h"

// Gives the speed from the profile in up to three steps. Class bytes whose low five bits are 16 to
// 23 go straight to the speed table, before the vehicle is looked at and without the attribute
// bits. Vehicle types 12 and 9 then get a fixed speed. For the rest, attribute bits 3, 4 and 5
// become index bits 8, 9 and 10: class 0x05 with attribute 0x28 reads entry 0x505. The index
// cannot exceed 0x7FF.
float RouteItemSpeed(const RoutingProfile& profile, uint8_t class_byte, uint8_t attribute_byte) {
  if ((class_byte & 0x10) != 0 && (class_byte & 31) < 24) {
    return static_cast<float>(profile.SpeedTableEntry(class_byte));
  }
  const int32_t vehicle = profile.VehicleType();
  if (vehicle != 1) {
    if (vehicle == 12) return 5.0f;
    if (vehicle == 9) return 15.0f;
  }
  uint32_t index = class_byte;
  if ((attribute_byte & 0x08) != 0) index += 0x100;
  if ((attribute_byte & 0x10) != 0) index += 0x200;
  if ((attribute_byte & 0x20) != 0) index += 0x400;
  return static_cast<float>(profile.SpeedTableEntry(index));
}

namespace {

// An item counts as complete for views and walkers from number 1 up to the limit; number 0 has no place yet.
bool WithinLimit(int32_t number, int32_t limit) { return number >= 1 && number <= limit; }

// The limit is fixed when the view is made, so items completed later stay out of reach of this
// view and its clones; a caller that wants them asks the graph for a new view. The view holds a
// plain pointer and owns nothing: it must not be used after the graph has destroyed its items.
class RootView final : public RouteGraphView {
 public:
  RootView(const RouteLink* item, int32_t number, int32_t limit) : m_item(item), m_number(number), m_limit(limit) {}

  void Set(const RouteLink* item) override {
    if (item != nullptr && item->ItemNumber() <= m_limit) {
      m_item = item;
      m_number = item->ItemNumber();
    } else {
      // A refused item is replaced by the empty link under number 0. As 0 is within the limit, Get
      // then returns that empty link and not null, and IsHidden stays false.
      m_item = &NoRouteLink();
      m_number = 0;
    }
  }
  bool IsHidden() const override { return m_item == nullptr || m_number > m_limit; }
  const RouteLink* Get() const override { return m_item != nullptr && m_number <= m_limit ? m_item : nullptr; }
  RouteGraphViewPtr Clone() const override {
    return RouteGraphViewPtr(new (std::nothrow) RootView(m_item, m_number, m_limit));
  }

 private:
  const RouteLink* m_item;
  int32_t m_number;  // read under the graph's lock when the view was made
  int32_t m_limit;
};

// Per axis: a box whose minimum lies inside the rectangle's span meets it; one that starts before the span must
// reach into it; touching an edge alone does not count.
bool AxisMeets(float box_min, float box_max, float query_min, float query_max) {
  // With a span of 1 to 5, a box of 2 to 9 meets it because 2 lies inside, a box of 0 to 1 does
  // not because it only touches the edge, and a box of 0 to 2 does because it reaches past 1.
  if (box_min > query_min) return box_min < query_max;
  if (box_min < query_min) return box_max > query_min;
  return true;
}

// Walks a list that was fixed when the walker was made and tests the rectangle lazily, one item at
// a time, as it advances. The pointers belong to the graph, so the walker must not outlive the
// graph's items.
class TreeWalker final : public ResultSetIterator {
 public:
  TreeWalker(DegreeRect rect, std::vector<const RouteLink*> items) : m_rect(rect), m_items(std::move(items)) {
    m_index = 0;
    // The walker already stands on its first match after construction. A caller reads the current
    // item before it calls Next or Step, otherwise that match is skipped.
    Seek();
  }

  bool Next() override {
    Step();
    return IsValid();
  }
  uint32_t Id() const override { return CurrentId(); }
  bool IsValid() const override { return m_index < m_items.size(); }
  void Step() override {
    if (!IsValid()) return;
    ++m_index;
    Seek();
  }
  uint32_t CurrentId() const override {
    return IsValid() ? static_cast<uint32_t>(m_items[m_index]->GetNumber()) : 0u;
  }
  uint8_t Layer() const override { return IsValid() ? static_cast<uint8_t>(m_items[m_index]->GetLevel()) : 0; }
  int Kind() const override { return 1; }
  // Not defined for route tree items.
  DegreeRect BoundsDegrees() const override { return DegreeRect{}; }
  uint32_t PointCount() const override {
    return IsValid() ? static_cast<uint32_t>(m_items[m_index]->GetPoints().size()) : 0u;
  }
  // An index past the end gives the last point, so a caller that overruns PointCount repeats the
  // end and does not read outside the vector. Past the last item, or for an item without points,
  // the result is 0, 0.
  void PointDegrees(uint32_t index, float& x, float& y) const override {
    x = 0.0f;
    y = 0.0f;
    if (!IsValid()) return;
    const std::vector<GeoPoint>& points = m_items[m_index]->GetPoints();
    if (points.empty()) return;
    const GeoPoint& p = points[std::min<size_t>(index, points.size() - 1)];
    x = p.x;
    y = p.y;
  }
  uint32_t TypeCode() const override { return 0xFFFFFFFFu; }
  // The item's flag picks one of two bits: 0x200 when it is set, 0x400 when it is not. AddRoute
  // sets the flag from the low two attribute bits.
  uint32_t RoadAttributes() const override {
    if (!IsValid()) return 0;
    return (m_items[m_index]->GetFlag() ? 1u : 2u) << 9;
  }

 private:
  // Compares the bounding box of each segment, not the line itself, so the answer can be generous:
  // a segment from (0, 0) to (10, 10) meets a rectangle of x 7 to 9 and y 1 to 3 although the line
  // passes above it. An item with fewer than two points has no segment and is skipped.
  bool Meets(const RouteLink& item) const {
    const std::vector<GeoPoint>& points = item.GetPoints();
    for (size_t u = 1; u < points.size(); ++u) {
      const GeoPoint& a = points[u - 1];
      const GeoPoint& b = points[u];
      if (AxisMeets(std::min(a.x, b.x), std::max(a.x, b.x), m_rect.x1, m_rect.x2) &&
          AxisMeets(std::min(a.y, b.y), std::max(a.y, b.y), m_rect.y1, m_rect.y2)) {
        return true;
      }
    }
    return false;
  }
  void Seek() {
    while (m_index < m_items.size() && !Meets(*m_items[m_index])) ++m_index;
  }

  DegreeRect m_rect;
  // The complete items below the root in breadth-first order, gathered under the graph's lock; complete items are
  // never changed again, so the walk needs no lock.
  std::vector<const RouteLink*> m_items;
  size_t m_index = 0;
};

}  // namespace

RouteGraph::RouteGraph() = default;

RouteGraph::~RouteGraph() {
  {
    CountedLockGuard guard(m_lock);
    DestroyItemsLocked();
  }
  // Emitted after the guarded block has ended, so listeners run without this function holding the
  // lock, and the items are already gone by then.
  cleared_signal.Emit(nullptr);
}

RouteGraphPtr CreateRouteGraph() { return RouteGraphPtr(new (std::nothrow) RouteGraph); }

// The graph's item list is the sole owner; the child lists, both indices and m_root hold plain
// pointers that last until DestroyItemsLocked. No lock is taken here, so the caller must hold it.
// AddRoute casts the result to CostedRouteLink, which is valid only because it passes true.
RouteLink* RouteGraph::NewItem(bool costed) {
  std::unique_ptr<RouteLink> item;
  if (costed) {
    item = std::make_unique<CostedRouteLink>();
  } else {
    item = std::make_unique<RouteLink>();
  }
  m_items.push_back(std::move(item));
  return m_items.back().get();
}

// The caller holds the lock. Everything that points at items is emptied before the items
// themselves are freed, so that no index refers to freed memory at any moment.
void RouteGraph::DestroyItemsLocked() {
  m_link_index.clear();
  m_number_index.clear();
  m_root = nullptr;
  m_writer = Writer{};
  m_items.clear();
}

// Puts the counters back to their state before the first route, so that the next AddRoute without
// a parent makes a new root. The reader's state is left alone here; Clear resets it separately.
void RouteGraph::ResetLocked() {
  DestroyItemsLocked();
  m_expected.store(0, std::memory_order_release);
  m_available.store(0, std::memory_order_release);
  m_last_complete.store(0, std::memory_order_release);
  m_counter = 0;
  m_stream_length.store(0, std::memory_order_release);
  m_normalised = false;
  m_bounds = RouteGraphBounds{};
}

void RouteGraph::Clear() {
  {
    CountedLockGuard guard(m_lock);
    ResetLocked();
    m_reader = Reader{};
  }
  cleared_signal.Emit(nullptr);
}

int32_t RouteGraph::GetProgress() const {
  const int32_t expected = ExpectedItems();
  if (expected <= 0) return 0;
  // Widened to 64 bits before multiplying, since 100 times an item count above about 21 million
  // would overflow 32 bits. The division truncates: 25 of 40 items gives 62.
  return static_cast<int32_t>(static_cast<int64_t>(AvailableItems()) * 100 / expected);
}

RouteGraphBounds RouteGraph::GetBounds() {
  CountedLockGuard guard(m_lock);
  return m_bounds;
}

void RouteGraph::WidenBoundsLocked(GeoPoint point) {
  m_bounds.min_x = std::min(m_bounds.min_x, point.x);
  m_bounds.min_y = std::min(m_bounds.min_y, point.y);
  m_bounds.max_x = std::max(m_bounds.max_x, point.x);
  m_bounds.max_y = std::max(m_bounds.max_y, point.y);
}

// Returns null for an unknown number. AddRoute enters the root and the first new item of a route,
// and Normalise rebuilds the index for the whole tree; NumberItem does not touch it.
RouteLink* RouteGraph::ItemByNumber(int32_t number) {
  CountedLockGuard guard(m_lock);
  const auto found = m_number_index.find(number);
  return found != m_number_index.end() ? found->second : nullptr;
}

// Empty until a first record has been accounted. The root's number is copied under the lock
// because Normalise may renumber items later.
RouteGraphViewPtr RouteGraph::GetRootView() {
  CountedLockGuard guard(m_lock);
  const int32_t limit = LastComplete();
  if (limit == 0 || m_root == nullptr) return RouteGraphViewPtr();
  return RouteGraphViewPtr(new (std::nothrow) RootView(m_root, m_root->ItemNumber(), limit));
}

ResultSetIteratorPtr RouteGraph::CreateWalker(float x1, float y1, float x2, float y2) {
  std::vector<const RouteLink*> items;
  {
    CountedLockGuard guard(m_lock);
    const int32_t limit = LastComplete();
    // An empty pointer means that the tree has nothing complete to walk. A rectangle that meets no
    // item gives a walker instead, one that is invalid from the start.
    if (limit < 1 || m_root == nullptr || !WithinLimit(m_root->ItemNumber(), limit)) return ResultSetIteratorPtr();
    // Breadth-first below the root; reference slots are never followed (they may point anywhere, the item
    // itself included), and an item not yet complete hides what lies below it.
    std::vector<const RouteLink*> level{m_root};
    while (!level.empty()) {
      std::vector<const RouteLink*> next;
      for (const RouteLink* item : level) {
        const std::vector<RouteLink*>& children = item->GetChildren();
        for (size_t j = 0; j < children.size(); ++j) {
          const RouteLink* child = children[j];
          if (child == nullptr || item->IsReference(static_cast<uint32_t>(j))) continue;
          if (!WithinLimit(child->ItemNumber(), limit)) continue;
          next.push_back(child);
          items.push_back(child);
        }
      }
      level = std::move(next);
    }
  }
  return ResultSetIteratorPtr(new (std::nothrow) TreeWalker(DegreeRect{x1, y1, x2, y2}, std::move(items)));
}

// Numbers follow the order of the calls. In a new tree AddRoute gives the root 1 and its first
// stretch 2, so the next item passed here gets 3. Null changes nothing and returns the last number
// given. Items of level 0 also count towards the progress.
int32_t RouteGraph::NumberItem(RouteLink* item) {
  CountedLockGuard guard(m_lock);
  if (item != nullptr) {
    ++m_counter;
    item->SetItemNumber(m_counter);
    if (item->GetLevel() == 0) m_available.fetch_add(1, std::memory_order_acq_rel);
  }
  return m_counter;
}

// Adds the size of one record to the stream length and, for an item, raises the completion limit
// that views and walkers go by. Since this makes the item visible to them, its children must be
// linked and numbered first; FlushFinished waits for that. Returns false and changes nothing when
// the polyline is too long to encode.
bool RouteGraph::AccountRecord(const RouteLink* item) {
  CountedLockGuard guard(m_lock);
  if (item == nullptr) {
    m_stream_length.fetch_add(4, std::memory_order_acq_rel);
    return true;
  }
  size_t pairs = 0;
  try {
    // The polyline is encoded just to learn its size, and the result is dropped. Each pair takes
    // two bytes and the record three pairs more: 10 pairs make 2 * (10 + 3) = 26 bytes.
    pairs = EncodeRoutePolyline(item->GetPoints()).size();
  } catch (const RoutePolylineTooLong&) {
    return false;
  }
  m_stream_length.fetch_add(static_cast<int32_t>(2 * (pairs + 3)), std::memory_order_acq_rel);
  // Records are accounted in stream order, so the number only grows; an item never linked keeps it where it is.
  if (item->ItemNumber() > LastComplete()) m_last_complete.store(item->ItemNumber(), std::memory_order_release);
  return true;
}

// Renumbers the tree breadth-first from 1 and marks all of it complete. A root with children A and
// B, where A has a child C, becomes 1, A 2, B 3 and C 4. It takes effect once until the graph is
// reset.
void RouteGraph::Normalise() {
  CountedLockGuard guard(m_lock);
  if (m_normalised) return;
  // Leaves m_normalised unset, so a call that comes too early can be repeated once the tree has a
  // complete item.
  if (m_root == nullptr || LastComplete() == 0) return;
  int32_t number = 0;
  std::vector<RouteLink*> level{m_root};
  while (!level.empty()) {
    std::vector<RouteLink*> next;
    for (RouteLink* item : level) {
      item->SetItemNumber(++number);
      const std::vector<RouteLink*>& children = item->GetChildren();
      for (size_t j = 0; j < children.size(); ++j) {
        // Reference slots are passed over because the item they point to is numbered through its
        // own parent; following them would number it twice.
        if (children[j] != nullptr && !item->IsReference(static_cast<uint32_t>(j))) next.push_back(children[j]);
      }
    }
    level = std::move(next);
  }
  m_number_index.clear();
  // Walks the owned items, not the tree. The unlinked copies that AddRoute hands out keep number 0
  // and so stay out of the index.
  for (const auto& owned : m_items) {
    if (owned->ItemNumber() > 0) m_number_index[owned->ItemNumber()] = owned.get();
  }
  m_counter = number;
  m_last_complete.store(number, std::memory_order_release);
  m_normalised = true;
}

// Encodes, drops one point on failure and tries again until the shape fits. The first and last
// points are kept, so the joins to the stretches before and after still hold. Returns false when
// even two points are too many for the encoding; the shape has then been thinned already.
bool RouteGraph::FitShape(std::vector<GeoPoint>& shape) {
  for (;;) {
    try {
      (void)EncodeRoutePolyline(shape);
      return true;
    } catch (const RoutePolylineTooLong&) {
    }
    if (shape.size() <= 2) return false;
    // Drop the interior point nearest to the line through its neighbours: the one whose loss bends the shape
    // least. Fewer points never need more pairs, so this ends.
    size_t best = 1;
    double best_distance = HUGE_VAL;
    for (size_t k = 1; k + 1 < shape.size(); ++k) {
      const double ax = shape[k - 1].x, ay = shape[k - 1].y;
      const double bx = shape[k + 1].x, by = shape[k + 1].y;
      const double px = shape[k].x, py = shape[k].y;
      const double dx = bx - ax, dy = by - ay;
      const double span = std::sqrt(dx * dx + dy * dy);
      // Distance of the point from the line through its neighbours, as cross product over span:
      // for neighbours (0, 0) and (4, 0) and the point (2, 1) it is |4 * (0 - 1)| / 4 = 1.
      // Neighbours that coincide define no line, so the distance to that one position is used and
      // nothing is divided by zero.
      const double distance = span > 0.0 ? std::fabs(dx * (ay - py) - dy * (ax - px)) / span
                                         : std::sqrt((px - ax) * (px - ax) + (py - ay) * (py - ay));
      if (distance < best_distance) {
        best_distance = distance;
        best = k;
      }
    }
    shape.erase(shape.begin() + static_cast<std::ptrdiff_t>(best));
  }
}

namespace {

// Compares after conversion to route units, so two points whose difference disappears in that
// conversion count as joined.
bool SameRouteUnits(GeoPoint a, GeoPoint b) { return DegreesToRouteUnits(a) == DegreesToRouteUnits(b); }

}  // namespace

// Hangs the items from start_index on below the parent, or below the root when parent is null, as
// a chain that stops where it reaches a stretch the tree already holds. The first pass prepares
// shapes and can still refuse the route with null; the second changes the tree. Returns the first
// new item, or null if the route met the tree at once below a parent other than the root.
CostedRouteLink* RouteGraph::AddRoute(RouteLink* parent, const RouteItemList& list, uint32_t start_index,
                                      int32_t level, EngineLinkPtr engine_link, float duration, float length,
                                      const RoutingProfile& profile) {
  if (engine_link.Get() != m_engine_link.Get()) m_engine_link = engine_link;
  engine_link.Reset();
  CountedLockGuard guard(m_lock);
  const std::vector<RouteItem>& items = list.items;
  const size_t count = items.size();

  // Shapes first: every stretch that will be new is prepared, and the call refuses the whole route before it
  // changes anything when one of them cannot stand in the stream.
  std::vector<std::vector<GeoPoint>> shapes;
  size_t meeting = count;  // the first stretch the tree already holds
  RouteLink* meeting_item = nullptr;
  std::vector<GeoPoint> meeting_shape;
  const bool have_engine = m_engine_link && m_engine_link->IsAvailable();
  // The point the first new stretch has to start from is the end of the item it will hang below. A
  // null parent stands for the root, and without a root it is the start of the item at
  // start_index, which is also the point the root gets.
  RouteLink* const given_parent = parent != nullptr ? parent : m_root;
  GeoPoint join_point{};
  bool have_join = false;
  if (given_parent != nullptr && !given_parent->GetPoints().empty()) {
    join_point = given_parent->GetPoints().back();
    have_join = true;
  } else if (given_parent == nullptr && start_index < count) {
    join_point = items[start_index].start;  // the root about to be made
    have_join = true;
  }
  for (size_t i = start_index; i < count; ++i) {
    const RouteItem& item = items[i];
    std::vector<GeoPoint> shape;
    if (have_engine) {
      EnginePoints points;
      if (m_engine_link->Geometry(item.link_id, points)) {
        shape.reserve(points.size());
        for (const auto& [x, y] : points) shape.push_back(GeoPoint{x, y});
      }
      const bool last = i + 1 == count;
      // A stretch is oriented by the start of the item after it. The last one has no successor, so
      // its own start is used, and the final argument tells the two cases apart.
      const GeoPoint reference = last ? items[count - 1].start : items[i + 1].start;
      OrientPoints(shape, reference, !last);
      // Every route ends at its destination point, alternatives as well as the main route: a stretch that ends
      // a route stops there, and one that several routes end on is held once.
      if (i == 0) {
        TrimShapeStart(item.start, shape);
      } else if (last) {
        TrimShapeEnd(list.destination, shape);
      }
    }
    RouteLink candidate(item.link_id, static_cast<uint32_t>(level), shape);
    // The index matches on what an item holds and not on its address, which is why a temporary
    // candidate can be used to search it.
    const auto found = m_link_index.find(&candidate);
    if (found != m_link_index.end()) {
      meeting = i;
      meeting_item = *found;
      meeting_shape = std::move(shape);
      break;
    }
    if (item.link_id < 0) return nullptr;  // a full record cannot carry a negative link number
    // The stream gives a stretch's first point from its parent's last: keep the chain joined.
    if (have_join && !shape.empty() && !SameRouteUnits(shape.front(), join_point)) shape.front() = join_point;
    if (!FitShape(shape)) return nullptr;
    if (!shape.empty()) {
      join_point = shape.back();
      have_join = true;
    }
    // Shapes are stored from start_index on: with start_index 2 and a meeting at 5, items 2, 3 and
    // 4 sit at 0, 1 and 2. The second pass subtracts start_index again and leaves its loop at the
    // meeting, before it would read past the end.
    shapes.push_back(std::move(shape));
  }

  if (parent == nullptr) parent = m_root;
  if (parent == nullptr) {
    m_last_complete.store(0, std::memory_order_release);
    m_counter = 0;
    auto* root = static_cast<CostedRouteLink*>(NewItem(true));
    root->remaining_time = duration;
    root->remaining_length = length;
    const GeoPoint point = start_index < count ? items[start_index].start : list.destination;
    root->Points().assign(1, point);
    root->SetItemNumber(++m_counter);
    root->SetTravelTime(start_index < count ? items[start_index].travel_time : 0);
    m_root = root;
    m_number_index[root->ItemNumber()] = root;
    m_expected.store(static_cast<int32_t>(std::min<size_t>(count + 2, INT32_MAX)), std::memory_order_release);
    m_bounds = RouteGraphBounds{point.x, point.y, point.x, point.y};
    m_stream_length.store(kRouteTreeHeaderBytes, std::memory_order_release);
    // Must follow the store of the header's size, which would otherwise wipe out the root's bytes.
    // It also raises the completion limit to 1, so the root's number and point have to be set by
    // now. AccountRecord takes the graph's lock again while this function holds it, so the lock
    // has to be re-entrant.
    AccountRecord(root);
    m_available.store(1, std::memory_order_release);
    parent = root;
  }

  CostedRouteLink* first = nullptr;
  CostedRouteLink* result = nullptr;
  bool result_set = false;
  float previous_length = 0.0f;
  float previous_time = 0.0f;
  for (size_t i = start_index; i < count; ++i) {
    const RouteItem& item = items[i];
    float time = duration;
    float len = length;
    if (start_index > 0) {
      // A parent that is no costed item has no remaining values and counts as 0.
      const auto* costed = dynamic_cast<const CostedRouteLink*>(parent);
      time = (costed != nullptr ? costed->remaining_time : 0.0f) - previous_time;
      // What remains at an item is what remained at its parent less the parent's own share.
      // Nothing is subtracted for the first new item: below a parent with 1200 left it also gets
      // 1200, and if it is 500 long the next one gets 700.
      len = (costed != nullptr ? costed->remaining_length : 0.0f) - previous_length;
    }
    previous_length = static_cast<float>(item.length);
    const float speed = RouteItemSpeed(profile, item.class_byte, item.attribute_byte);
    // Metres to kilometres, then divided by km/h, gives hours: 500 m at 50 km/h is 0.01. A speed
    // of 0 gives no time rather than a division by zero.
    previous_time = speed > 0.0f ? previous_length * 0.001f / speed : 0.0f;

    if (i >= meeting) {
      // The route has reached the tree: the existing stretch is linked below the parent as a reference.
      RouteLink candidate(item.link_id, static_cast<uint32_t>(level), meeting_shape);
      RouteLink* existing = meeting_item;
      if (existing != nullptr) {
        const std::vector<RouteLink*>& children = parent->GetChildren();
        bool plain_child = false;
        for (size_t j = 0; j < children.size(); ++j) {
          // If the parent already holds this stretch as its own child, the route simply continues
          // along it, and a reference slot beside it would be a duplicate.
          if (children[j] == existing && !parent->IsReference(static_cast<uint32_t>(j))) plain_child = true;
        }
        // A reference slot beyond the mask's 16 bits could not be marked and would be written in full twice.
        if (!plain_child && children.size() < RouteLink::kReferenceBits) {
          parent->Children().push_back(existing);
          // Marks the slot just added. With two children before, the new one is at index 2 and its
          // bit is 1 << 2 = 4; the size check above keeps the shift within the mask.
          parent->SetReferenceMask(
              static_cast<uint16_t>(parent->ReferenceMask() | (1u << (parent->GetChildren().size() - 1))));
        }
      }
      result = first;
      result_set = true;
      // The route met the tree directly below the root, so there is no new item to return. The
      // caller gets a copy of the stretch with the remaining values of this route. It is owned by
      // the graph but linked nowhere, and its number 0 lets FlushFinished recognise and drop it.
      if (first == nullptr && parent == m_root) {
        auto* copy = static_cast<CostedRouteLink*>(NewItem(true));
        static_cast<RouteLink&>(*copy) = candidate;
        copy->SetItemNumber(0);
        copy->Children().clear();
        copy->SetReferenceMask(0);
        copy->remaining_time = time;
        copy->remaining_length = len;
        result = copy;
      }
      break;
    }

    auto* made = static_cast<CostedRouteLink*>(NewItem(true));
    static_cast<RouteLink&>(*made) = RouteLink(item.link_id, static_cast<uint32_t>(level), shapes[i - start_index]);
    made->remaining_time = time;
    made->remaining_length = len;
    // Only the head of the new chain is numbered here. The items behind it keep 0 until NumberItem
    // is called for them, and until then FlushFinished holds back the record of their parent.
    if (first == nullptr) {
      made->SetItemNumber(++m_counter);
      if (level == 0) m_available.fetch_add(1, std::memory_order_acq_rel);
      m_number_index[made->ItemNumber()] = made;
    }
    made->SetFlag((item.attribute_byte & 3) != 2);
    made->SetTravelTime(item.travel_time);
    // Inserted after link number, level and points are in place, because later routes look the
    // stretch up with a candidate that carries just these.
    m_link_index.insert(made);
    parent->Children().push_back(made);
    const std::vector<GeoPoint>& points = made->GetPoints();
    // Point 0 is left out because the first pass has put it at the end of the chain before it,
    // which is already inside the bounds.
    for (size_t k = 1; k < points.size(); ++k) WidenBoundsLocked(points[k]);
    if (first == nullptr) first = made;
    parent = made;
  }
  return result_set ? result : first;
}

// Accounts finished items from the front of the queue and returns how many reference slots they
// hold. An entry is due once its pass is more than two behind the limit: at limit 5, pass 2 is
// handled and pass 3 waits.
int32_t FlushFinished(RouteGraph& graph, std::deque<FinishedItem>& finished, int32_t limit) {
  int32_t references = 0;
  while (!finished.empty() && finished.front().pass + 2 < limit) {
    const FinishedItem& entry = finished.front();
    // A null entry stands for a record without an item, which AccountRecord counts as four bytes.
    if (entry.item == nullptr) {
      graph.AccountRecord(nullptr);
      finished.pop_front();
      continue;
    }
    if (entry.item->ItemNumber() == 0) {
      // A copy that was never linked into the tree has no record.
      finished.pop_front();
      continue;
    }
    int32_t counted = 0;
    bool stopped = false;
    const std::vector<RouteLink*>& children = entry.item->GetChildren();
    for (size_t j = 0; j < children.size(); ++j) {
      if (children[j] == nullptr || children[j]->ItemNumber() == 0) {
        stopped = true;
        break;
      }
      if (entry.item->IsReference(static_cast<uint32_t>(j))) ++counted;
    }
    // Leaves the whole loop rather than skipping the entry, since records must be accounted in
    // stream order. The entry stays at the front for a later call, and its partial count is
    // discarded so that its references are not counted twice.
    if (stopped) break;
    references += counted;
    graph.AccountRecord(entry.item);
    finished.pop_front();
  }
  return references;
}
