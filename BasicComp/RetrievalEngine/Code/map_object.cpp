// Map objects and the per-thread slot pool they live in.
#include "BasicComp/RetrievalEngine/Code/map_object.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "BasicComp/RetrievalEngine/Code/segment_rect.h"

using object_record::Kind;
using object_record::Layout;

namespace {

constexpr size_t kSlotStorage = std::max({sizeof(MapPoint), sizeof(MapSegment), sizeof(MapPolyline), sizeof(MapArea)});
constexpr size_t kSlotAlign =
    std::max({alignof(MapPoint), alignof(MapSegment), alignof(MapPolyline), alignof(MapArea)});

// A slot: the counted representation the pointers share, then room for one object of any kind. The pointer in the
// representation is set when an object is built in the slot.
struct Slot {
  MapObjectPool::Rep rep{0, nullptr};
  alignas(kSlotAlign) unsigned char storage[kSlotStorage];
};
// A reserved pointer's representation leads back to its slot.
static_assert(std::is_standard_layout_v<Slot> && offsetof(Slot, rep) == 0);

// One pool per thread: concurrent readers and the export worker each take their own slots with plain counts.
struct ThreadPool {
  Slot slots[MapObjectPool::kSlotCount];
  // The last slot handed out; starts just before the first.
  uint32_t cursor = MapObjectPool::kSlotCount - 1;

  // The next slot after the cursor with count 0, wrapping once round the array; null when all are in use.
  Slot* Take() {
    for (uint32_t step = 0; step < MapObjectPool::kSlotCount; ++step) {
      const uint32_t at = (cursor + 1 + step) % MapObjectPool::kSlotCount;
      if (slots[at].rep.count == 0) {
        cursor = at;
        return &slots[at];
      }
    }
    return nullptr;
  }
};

ThreadPool& CurrentPool() {
  static thread_local ThreadPool pool;
  return pool;
}

IntRect BoxOfPoints(const Layout& layout, const uint8_t* geometry) {
  if (layout.kind == Kind::kPoint) {
    const IntPoint p = object_record::FirstPoint(layout.kind, geometry);
    return IntRect{p.x, p.y, p.x, p.y};
  }
  object_record::PointCursor cursor(layout, geometry);
  IntRect box{cursor.Point().x, cursor.Point().y, cursor.Point().x, cursor.Point().y};
  for (uint32_t i = 1; i < layout.count; ++i) {
    cursor.Advance();
    box.x1 = std::min(box.x1, cursor.Point().x);
    box.y1 = std::min(box.y1, cursor.Point().y);
    box.x2 = std::max(box.x2, cursor.Point().x);
    box.y2 = std::max(box.y2, cursor.Point().y);
  }
  return box;
}

}  // namespace

void MapObjectPool::DeallocRep(Rep* rep) noexcept {
  if (rep == nullptr || rep->object == nullptr) return;
  // The count is already 0, which frees the slot; the object owns nothing, but is ended properly all the same.
  std::exchange(rep->object, nullptr)->~MapObject();
}

uint32_t MapObjectPool::SlotsInUse() {
  const ThreadPool& pool = CurrentPool();
  return static_cast<uint32_t>(
      std::count_if(std::begin(pool.slots), std::end(pool.slots), [](const Slot& s) { return s.rep.count != 0; }));
}

uint32_t MapObject::SourceId() const { return LoadU32(m_entry); }

uint32_t MapObject::TypeCode() const { return LoadU16(m_entry + 8); }

const IntRect& MapObject::Bounds() const { return m_bounds; }

const uint8_t* MapObject::Entry() const { return m_entry; }

uint32_t MapObject::CopyGeometry(uint8_t* dest) const {
  std::memcpy(dest, m_geometry, m_layout.length);
  return m_layout.length;
}

MapPoint::MapPoint(const uint8_t* entry, const uint8_t* geometry, const Layout& layout, const IntRect* known_box)
    : MapObject(entry, geometry, layout, known_box != nullptr ? *known_box : BoxOfPoints(layout, geometry)) {}

bool MapPoint::Intersects(const IntRect& rect) const {
  const IntPoint c = Point(0);
  return c.x >= rect.x1 && c.x < rect.x2 && c.y >= rect.y1 && c.y < rect.y2;
}

IntPoint MapPoint::Point(uint32_t) const {
  // The box centre; the box of a point is the point itself.
  return IntPoint{static_cast<int32_t>((int64_t{m_bounds.x1} + m_bounds.x2) / 2),
                  static_cast<int32_t>((int64_t{m_bounds.y1} + m_bounds.y2) / 2)};
}

std::vector<IntPoint> MapPoint::Shape() const { return {Point(0)}; }

MapSegment::MapSegment(const uint8_t* entry, const uint8_t* geometry, const Layout& layout, const IntRect* known_box)
    : MapObject(entry, geometry, layout, known_box != nullptr ? *known_box : BoxOfPoints(layout, geometry)) {}

void MapSegment::EndPoints(IntPoint& first, IntPoint& second) const {
  object_record::SegmentEndPoints(TypeLetter(), m_bounds, first, second);
}

bool MapSegment::Intersects(const IntRect& rect) const {
  IntPoint first, second;
  EndPoints(first, second);
  return SegmentCrossesRectangle(first, second, rect);
}

IntPoint MapSegment::Point(uint32_t index) const {
  IntPoint first, second;
  EndPoints(first, second);
  return index == 0 ? first : second;
}

std::vector<IntPoint> MapSegment::Shape() const {
  IntPoint first, second;
  EndPoints(first, second);
  return {first, second};
}

MapPointRun::MapPointRun(const uint8_t* entry, const uint8_t* geometry, const Layout& layout, const IntRect* known_box)
    : MapObject(entry, geometry, layout, known_box != nullptr ? *known_box : BoxOfPoints(layout, geometry)) {}

IntPoint MapPointRun::Point(uint32_t index) const { return object_record::PointAt(m_layout, m_geometry, index); }

std::vector<IntPoint> MapPointRun::Shape() const {
  std::vector<IntPoint> points(m_layout.count);
  object_record::DecodePoints(m_layout, m_geometry, points.data());
  return points;
}

bool MapPolyline::Intersects(const IntRect& rect) const {
  if (!m_bounds.IntersectsHalfOpen(rect)) return false;
  // Walked in place: the renderer asks this of every polyline it meets, so no vector is built.
  object_record::PointCursor cursor(m_layout, m_geometry);
  for (uint32_t i = 1; i < m_layout.count; ++i) {
    const IntPoint previous = cursor.Point();
    cursor.Advance();
    if (SegmentCrossesRectangle(previous, cursor.Point(), rect)) return true;
  }
  return false;
}

namespace {

// Builds the object the layout describes in `slot`; false for a layout of no kind.
bool BuildInSlot(Slot* slot, const uint8_t* entry, const uint8_t* geometry, const Layout& layout,
                 const IntRect* known_box) {
  MapObject* object = nullptr;
  switch (layout.kind) {
    case Kind::kPoint:
      object = new (slot->storage) MapPoint(entry, geometry, layout, known_box);
      break;
    case Kind::kSegment:
      object = new (slot->storage) MapSegment(entry, geometry, layout, known_box);
      break;
    case Kind::kPolyline:
      object = new (slot->storage) MapPolyline(entry, geometry, layout, known_box);
      break;
    case Kind::kArea:
      object = new (slot->storage) MapArea(entry, geometry, layout, known_box);
      break;
    case Kind::kNone:
      return false;
  }
  slot->rep.object = object;
  return true;
}

}  // namespace

MapObjectPtr CreateMapObject(const uint8_t* entry, const uint8_t* geometry, size_t available,
                             const IntRect* known_box) {
  if (entry == nullptr || geometry == nullptr) return {};
  const char letter = static_cast<char>(entry[11]);
  Layout layout;
  if (!object_record::ReadLayout(letter, geometry, available, layout)) return {};
  Slot* slot = CurrentPool().Take();
  if (slot == nullptr) return {};
  if (!BuildInSlot(slot, entry, geometry, layout, known_box)) return {};
  // FromRep adds the first count: 0 -> 1.
  return MapObjectPtr::FromRep(&slot->rep);
}

bool ReadShapeEnds(const uint8_t* entry, const uint8_t* geometry, size_t available, ShapeEnds& ends) {
  if (entry == nullptr || geometry == nullptr) return false;
  const char letter = static_cast<char>(entry[11]);
  Layout layout;
  if (!object_record::ReadLayout(letter, geometry, available, layout)) return false;
  ends.count = layout.count;
  switch (layout.kind) {
    case Kind::kPoint:
      ends.first = ends.last = object_record::FirstPoint(layout.kind, geometry);
      return true;
    case Kind::kSegment:
      // A segment's ends are corners of its box, as the letter chooses them.
      object_record::SegmentEndPoints(letter, BoxOfPoints(layout, geometry), ends.first, ends.last);
      return true;
    case Kind::kPolyline:
    case Kind::kArea: {
      // The deltas are summed up to the last point; the box is not needed.
      object_record::PointCursor cursor(layout, geometry);
      ends.first = cursor.Point();
      for (uint32_t i = 1; i < layout.count; ++i) cursor.Advance();
      ends.last = cursor.Point();
      return true;
    }
    case Kind::kNone:
      break;
  }
  return false;
}

MapObjectPtr ReserveMapObject() {
  Slot* slot = CurrentPool().Take();
  if (slot == nullptr) return {};
  return MapObjectPtr::FromRep(&slot->rep);
}

bool BuildReservedMapObject(const MapObjectPtr& reserved, const uint8_t* entry, const uint8_t* geometry,
                            size_t available, const IntRect* known_box) {
  MapObjectPool::Rep* rep = reserved.GetRep();
  if (rep == nullptr || rep->object != nullptr || entry == nullptr || geometry == nullptr) return false;
  Layout layout;
  if (!object_record::ReadLayout(static_cast<char>(entry[11]), geometry, available, layout)) return false;
  // The representation is the slot's first member.
  return BuildInSlot(reinterpret_cast<Slot*>(rep), entry, geometry, layout, known_box);
}
