// Map objects: the in-memory view of one object of a map (point, segment, polyline or area) over its spatial-index
// entry and its geometry record in the object file. The engine's object loading, the queries, the renderer, the
// crawler and the object geometry all read objects through MapObject.
//
// Objects live in a fixed pool of 100 slots per thread and are handed out as MapObjectPtr, a single-threaded
// counted pointer to the slot: copies add one, releases subtract one, and the slot is free again when its count
// drops to 0. Counts are plain integers, so a MapObjectPtr must stay on the thread that created it: copy it and
// release it there (a thread holding 100 objects gets empty pointers until it releases one; other threads have
// their own slots). The object owns nothing: the entry (16 bytes in an index page) and the geometry (in an
// object-file page) must stay in memory while the object is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "foundation/int_geometry.h"
#include "foundation/refcnt.h"

class MapObject;

// The slot pool behind MapObjectPtr: the allocation policy of the counted pointer. Returning a slot destroys the
// object in place; nothing is freed.
class MapObjectPool {
 public:
  using Rep = six::RefCntRep<MapObject, six::PlainModel>;
  static constexpr uint32_t kSlotCount = 100;

  // Called by the counted pointer when the last holder lets go.
  static void DeallocRep(Rep* rep) noexcept;
  // Slots of the calling thread's pool now in use.
  static uint32_t SlotsInUse();
};

using MapObjectPtr = six::RefCntPtr<MapObject, six::PlainModel, MapObjectPool>;

class MapObject {
 public:
  MapObject(const MapObject&) = delete;
  MapObject& operator=(const MapObject&) = delete;
  virtual ~MapObject() = default;

  // The attribute word at the start of the index entry.
  virtual uint32_t SourceId() const;
  // The u16 type code of the index entry, zero-extended.
  virtual uint32_t TypeCode() const;
  // Minimum x, minimum y, maximum x, maximum y.
  virtual const IntRect& Bounds() const;
  // The 16-byte index entry.
  virtual const uint8_t* Entry() const;
  virtual bool Intersects(const IntRect& rect) const = 0;
  virtual uint32_t PointCount() const = 0;
  // One point of the shape; an index past the last point gives the last point.
  virtual IntPoint Point(uint32_t index) const = 0;
  // Copies the geometry record to `dest` (RecordLength() bytes of room) and returns its length.
  virtual uint32_t CopyGeometry(uint8_t* dest) const;
  // All points in stored order.
  virtual std::vector<IntPoint> Shape() const = 0;

  // Bytes of the stored geometry record (what CopyGeometry copies).
  uint32_t RecordLength() const { return m_layout.length; }
  const uint8_t* Geometry() const { return m_geometry; }
  // The type letter at byte 11 of the entry.
  char TypeLetter() const { return static_cast<char>(m_entry[11]); }

 protected:
  MapObject(const uint8_t* entry, const uint8_t* geometry, const object_record::Layout& layout, const IntRect& box)
      : m_entry(entry), m_bounds(box), m_geometry(geometry), m_layout(layout) {}

  const uint8_t* m_entry;
  IntRect m_bounds;
  const uint8_t* m_geometry;
  object_record::Layout m_layout;
};

// Type letter 't': one coordinate pair; its box is that point.
class MapPoint final : public MapObject {
 public:
  MapPoint(const uint8_t* entry, const uint8_t* geometry, const object_record::Layout& layout,
           const IntRect* known_box = nullptr);
  // The point lies in `rect`, minimum inclusive, maximum exclusive on both axes.
  bool Intersects(const IntRect& rect) const override;
  uint32_t PointCount() const override { return 1; }
  IntPoint Point(uint32_t index) const override;
  std::vector<IntPoint> Shape() const override;
};

// Type letters 'l' to 'o': a straight segment; its ends are corners of its box chosen by the letter.
class MapSegment final : public MapObject {
 public:
  MapSegment(const uint8_t* entry, const uint8_t* geometry, const object_record::Layout& layout,
             const IntRect* known_box = nullptr);
  void EndPoints(IntPoint& first, IntPoint& second) const;
  // The segment crosses or touches the border of `rect`.
  bool Intersects(const IntRect& rect) const override;
  uint32_t PointCount() const override { return 2; }
  // Index 0 the first end, any other the second.
  IntPoint Point(uint32_t index) const override;
  std::vector<IntPoint> Shape() const override;
};

// What polylines and areas share: a run of points decoded from the record on demand.
class MapPointRun : public MapObject {
 public:
  uint32_t PointCount() const override { return m_layout.count; }
  IntPoint Point(uint32_t index) const override;
  std::vector<IntPoint> Shape() const override;

 protected:
  MapPointRun(const uint8_t* entry, const uint8_t* geometry, const object_record::Layout& layout,
              const IntRect* known_box = nullptr);
};

// Type letter 'p'.
class MapPolyline final : public MapPointRun {
 public:
  MapPolyline(const uint8_t* entry, const uint8_t* geometry, const object_record::Layout& layout,
              const IntRect* known_box = nullptr)
      : MapPointRun(entry, geometry, layout, known_box) {}
  // The boxes overlap (half-open) and one piece between consecutive points crosses the border of `rect`.
  bool Intersects(const IntRect& rect) const override;
};

// Type letter 'y'.
class MapArea final : public MapPointRun {
 public:
  MapArea(const uint8_t* entry, const uint8_t* geometry, const object_record::Layout& layout,
          const IntRect* known_box = nullptr)
      : MapPointRun(entry, geometry, layout, known_box) {}
  // Always false: an area answers no rectangle test of its own, even when it covers the rectangle.
  bool Intersects(const IntRect&) const override { return false; }
};

// Builds the object of index entry `entry` (16 bytes) over the geometry record at `geometry`, of which `available`
// bytes may be read (to the end of the object-file page). Empty when the entry's type letter names no kind, the
// record is malformed or does not fit in `available`, or the calling thread's pool has no free slot; a refused
// record takes no slot. `known_box`, when given, is the box this record was found to have before (object_box_table.h):
// the points are then not decoded to compute it again.
MapObjectPtr CreateMapObject(const uint8_t* entry, const uint8_t* geometry, size_t available,
                             const IntRect* known_box = nullptr);
// The first and the last point of an object's shape and its number of points.
struct ShapeEnds {
  IntPoint first;
  IntPoint last;
  uint32_t count = 0;
};
// The ends of the object CreateMapObject would build over the same bytes (its Point(0), Point(PointCount() - 1)
// and PointCount()), without taking a slot and without computing the box of a polyline or an area: for callers
// that need where a shape begins and ends, not the object. False when CreateMapObject would refuse the record.
bool ReadShapeEnds(const uint8_t* entry, const uint8_t* geometry, size_t available, ShapeEnds& ends);
// Takes a slot of the calling thread's pool for an object built later: the pointer holds the slot but no object
// yet (it tests false, IsEmpty() is false). Empty when every slot is in use.
MapObjectPtr ReserveMapObject();
// Lets `object` go but keeps its slot when `object` is the slot's only holder: the object (if any) is ended and
// `object` holds the slot reserved and empty, as ReserveMapObject gives it; true then. Otherwise `object` is
// released (empty) and the answer is false. A query that meets hit after hit takes its slots so, without a walk
// of the pool per hit.
inline bool RecycleMapObject(MapObjectPtr& object) {
  MapObjectPool::Rep* rep = object.GetRep();
  if (rep == nullptr) return false;
  if (rep->count != 1) {
    object.Reset();
    return false;
  }
  if (rep->object != nullptr) std::exchange(rep->object, nullptr)->~MapObject();
  return true;
}
// Builds the object as CreateMapObject does, in the slot `reserved` holds; false when the record is refused (the
// slot then stays reserved and empty) or when `reserved` holds no slot or an object already.
bool BuildReservedMapObject(const MapObjectPtr& reserved, const uint8_t* entry, const uint8_t* geometry,
                            size_t available, const IntRect* known_box);
