// The object queries of a map level: an index cursor (rid_file.h) that loads the object of each candidate entry
// from the level's object file (".dat", 8192-byte blocks) and keeps it when it passes the query's test. One class
// template over a test serves the rectangle, region, area and postal-code queries; the per-map engine wraps the
// factory functions below, and the map compiler and the base-map tools call them directly.
//
// A query holds counted references to the index and object files, to the pages it stands on and to its current
// object, so it stays usable after the engine has let its files go. It is used by one thread at a time (its
// object comes from that thread's object pool). Order of use: make it (it stands on the first match or is
// invalid); while valid: read CurrentId(), Entry(), Object(); Next(); Advance().
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/clip_region.h"
#include "BasicComp/RetrievalEngine/Code/map_object.h"
#include "BasicComp/RetrievalEngine/Code/postal_code.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "foundation/int_geometry.h"
#include "foundation/paged_file.h"

namespace object_file {
constexpr uint32_t kBlockSize = 8192;
// An object-file reference: block ref >> 13, byte offset ref & 0x1FFF.
constexpr uint32_t kBlockShift = 13;
constexpr uint32_t kOffsetMask = kBlockSize - 1;
}  // namespace object_file

// The per-object lookups the area and postal-code tests ask; the per-map engine implements them.
class ObjectLookups {
 public:
  virtual ~ObjectLookups() = default;
  // The area id of the object with this position number; 0 or less when it has none.
  virtual int32_t GetAreaId(uint32_t pos) = 0;
  // The area enclosing `area` at `level`; -1 when there is none.
  virtual int32_t GetParentArea(int32_t area, int level) = 0;
  // The postal code of the object; false when it has none.
  virtual bool GetPostalCode(uint32_t pos, PostalCode& code) = 0;
};

// The object of one index entry with the pages it lives in (entry page and object-file block), released together.
struct LoadedObject {
  CachedPagePtr entry_page;
  CachedPagePtr object_page;
  MapObjectPtr object;
  explicit operator bool() const { return static_cast<bool>(object); }
};

// The ends of the object with spatial-index position `id` as MakeObject's object gives them (ReadShapeEnds), read
// without making the object. False when MakeObject would give none.
bool LoadShapeEnds(const RidFile& index, const PagedFilePtr& object_file, uint32_t id, ShapeEnds& ends);

// Builds the object of `entry` from the object file: block ref >> 13, record at ref & 0x1FFF. `page` is reused
// when it already holds that block, else replaced. Empty when the block cannot be read or the record does not
// decode inside it. `known_box`, when given, is the object's box as decoded before: its points are not read again.
MapObjectPtr LoadMapObject(const PagedFilePtr& object_file, const uint8_t* entry, CachedPagePtr& page,
                           const IntRect* known_box = nullptr);
// The record of `entry` in the block `page` holds, reading the block into `page` as LoadMapObject does; null when the
// block cannot be read or the record's offset lies outside it. `available` is what may be read from the record on.
const uint8_t* LoadObjectRecord(const PagedFilePtr& object_file, const uint8_t* entry, CachedPagePtr& page,
                                size_t& available);

// Area test: area objects pass; other objects pass when their area is the wanted one or lies in it at level 2.
// Answers are cached per area id, so the lookups are asked once per area.
class AreaFilter {
 public:
  AreaFilter(ObjectLookups* lookups, int32_t wanted) : m_lookups(lookups), m_wanted(wanted) {}
  bool Accept(const uint8_t* entry, uint32_t pos);
  const std::set<int32_t>& Accepted() const { return m_accepted; }
  const std::set<int32_t>& Rejected() const { return m_rejected; }

 private:
  ObjectLookups* m_lookups;
  int32_t m_wanted;
  std::set<int32_t> m_accepted;
  std::set<int32_t> m_rejected;
};

// Postal-code test: area objects pass; other objects pass when their postal code equals the wanted one (at most 16
// bytes, up to the first zero).
class PostalCodeFilter {
 public:
  PostalCodeFilter(ObjectLookups* lookups, const PostalCode& wanted) : m_lookups(lookups), m_wanted(wanted) {}
  bool Accept(const uint8_t* entry, uint32_t pos) const;

 private:
  ObjectLookups* m_lookups;
  PostalCode m_wanted;
};

// The tests of the family: Branch decides whether a branch record's child is entered, Object whether a loaded
// object is kept. Box, where a test has it, is what Object asks of the object's box alone: false there rejects the
// object without loading it when its box is already known (object_box_table.h). Candidate, where a test has it,
// rejects an entry by its 16 bytes before anything else. kBoxDecides, where a test has it, says that Object asks
// nothing but Box of the object's box: an object whose box is known and passes is then built only when asked for.
// kBranchMeetsRect, where a test has it, says that Branch is the closed overlap with the rectangle the query's cursor
// reports: the cursor may then pass over runs of branch records whose union misses it (PinnedBranchPages).
// kBoxByUnion, where a test has it, says that Box passes every box containing one that it passes (an overlap with a
// rectangle): a run of known boxes whose union fails it is passed over whole (object_box_table.h).
struct RectTest {
  static constexpr bool kBoxDecides = true;
  static constexpr bool kBranchMeetsRect = true;
  static constexpr bool kBoxByUnion = true;
  IntRect rect;
  bool Branch(const IntRect& record) const { return record.IntersectsClosed(rect); }
  bool Box(const IntRect& box) const { return box.IntersectsClosed(rect); }
  bool Object(const MapObject& object, uint32_t) { return object.Bounds().IntersectsClosed(rect); }
};

struct RegionTest {
  static constexpr bool kBoxDecides = true;
  ClipRegion region;
  bool Branch(const IntRect& record) const { return region.Intersects(record); }
  bool Box(const IntRect& box) const { return region.Intersects(box); }
  bool Object(const MapObject& object, uint32_t) { return region.Intersects(object.Bounds()); }
};

struct AreaTest {
  static constexpr bool kBranchMeetsRect = true;
  static constexpr bool kBoxByUnion = true;
  IntRect rect;
  AreaFilter filter;
  bool Branch(const IntRect& record) const { return record.IntersectsClosed(rect); }
  bool Box(const IntRect& box) const { return box.IntersectsClosed(rect); }
  bool Object(const MapObject& object, uint32_t pos) {
    return object.Bounds().IntersectsClosed(rect) && filter.Accept(object.Entry(), pos);
  }
};

struct PostalCodeTest {
  static constexpr bool kBranchMeetsRect = true;
  static constexpr bool kBoxByUnion = true;
  IntRect rect;
  PostalCodeFilter filter;
  bool Branch(const IntRect& record) const { return record.IntersectsClosed(rect); }
  bool Box(const IntRect& box) const { return box.IntersectsClosed(rect); }
  bool Object(const MapObject& object, uint32_t pos) {
    return object.Bounds().IntersectsClosed(rect) && filter.Accept(object.Entry(), pos);
  }
};

template <class Test>
class ObjectQuery : public IndexCursor {
 public:
  ObjectQuery() = default;
  // Positioned on the first entry whose object passes `test`, or invalid. `rect` is the rectangle the cursor
  // reports (the tests carry their own).
  ObjectQuery(const RidFile& index, PagedFilePtr object_file, Test test, const IntRect& rect)
      : IndexCursor(index, rect, Branches::kOverlapping), m_object_file(std::move(object_file)), m_test(std::move(test)) {
    const ObjectBoxTablePtr& boxes = index.Boxes();
    if (boxes && boxes->Bind(m_object_file.Get())) m_boxes = boxes;
    if (m_object_file) m_block_size = m_object_file->PageSize();
    if constexpr (requires { Test::kBranchMeetsRect; }) {
      m_runs_by_rect = Test::kBranchMeetsRect;
    } else {
      m_runs_by_rect = false;
    }
    Start();
    Advance();
  }
  ObjectQuery(const ObjectQuery&) = default;
  ObjectQuery& operator=(const ObjectQuery&) = default;
  ~ObjectQuery() override {
    // The object reads the pages: it goes first.
    m_object.Reset();
    m_spare.Reset();
  }

  // The object of the current entry; empty between Next and Advance.
  const MapObjectPtr& Object() const {
    if (m_deferred) {
      // Copies of this query share the slot: the first of them to ask builds the object.
      m_deferred = false;
      if (!m_object) BuildDeferred();
    }
    return m_object;
  }
  // The object-file block the current object lies in.
  const CachedPagePtr& ObjectPage() const { return m_object_page; }
  const Test& GetTest() const { return m_test; }

  // Steps to the next entry without testing it; the current object is released. The query keeps the slot for its
  // next hit when it alone holds it: between Next and Advance it may hold one slot of its thread's pool.
  void Next() {
    ReleaseObject();
    IndexCursor::Next();
  }
  // The entry steps of the index cursor that would leave the current object behind are not for callers.
  void Skip(uint32_t) = delete;
  void NextPage() = delete;

  // Moves to the first entry at or after the current one whose object passes the test. An entry whose record
  // cannot be decoded has no object and is passed over. When the thread's object pool has no free slot (its user
  // holds all of them), the query cannot test further entries: it ends, and PoolExhausted() tells the caller that
  // its results are incomplete.
  void Advance() {
    ReleaseObject();
    while (IsValid()) {
      IntRect box;
      const bool known = StepOverRejected(box);
      if (!IsValid()) break;
      if constexpr (requires { Test::kBoxDecides; }) {
        // The box is all the test asks and it passed: the block is read and a slot taken now, as for a built
        // object, so a failure ends or skips here as it would there; the record, which decoded to this box
        // before, is decoded when Object() is first asked.
        size_t available = 0;
        if (known && Record(available) != nullptr) {
          m_object = TakeSlot();
          if (!m_object.IsEmpty()) {
            m_deferred_box = box;
            m_deferred = true;
            return;
          }
        }
      }
      m_spare.Reset();  // Building an object takes a slot: the kept one goes back first.
      size_t available = 0;
      const uint8_t* record = Record(available);
      if (record != nullptr) m_object = CreateMapObject(Entry(), record, available, known ? &box : nullptr);
      if (m_object && m_boxes && !known) m_boxes->Remember(CurrentId(), m_object->Bounds());
      if (!m_object && MapObjectPool::SlotsInUse() >= MapObjectPool::kSlotCount) {
        m_pool_exhausted = true;
        Exhaust();
        break;
      }
      if (m_object && m_test.Object(*m_object, CurrentId())) return;
      Next();
    }
    m_object.Reset();
    m_spare.Reset();
    ForgetBlock();
  }
  bool PoolExhausted() const { return m_pool_exhausted; }

 protected:
  uint32_t FirstPassing(const uint8_t* page, uint32_t from, uint32_t count) const override {
    return ScanBranches(page, from, count, [this](const IntRect& record) { return m_test.Branch(record); });
  }

 private:
  // Steps over the entries that the test rejects by their 16 bytes (Candidate) or by their known box (Box), page by
  // page with the boxes of a page side by side: most candidates of a view end here. Stops on the first entry that
  // needs more, or exhausted; true when that entry's box is known (it is then in `box`).
  bool StepOverRejected(IntRect& box) {
    while (IsValid()) {
      const uint32_t left = EntriesLeftOnPage();
      const ObjectBoxTable::Slot* slots = m_boxes ? m_boxes->Slots(CurrentId(), left) : nullptr;
      if constexpr (requires(const Test& test, const IntRect& b) { test.Box(b); }) {
        if (slots != nullptr) {
          // The boxes of the page, run by run where the test allows it; an entry the box does not reject still
          // meets the entry test.
          constexpr bool kByUnion = requires { Test::kBoxByUnion; };
          const auto passes = [this](const IntRect& b) { return m_test.Box(b); };
          for (uint32_t i = 0; i < left; ++i) {
            bool known = false;
            i += ObjectBoxTable::FirstUnknownOrPassing<kByUnion>(slots + i, CurrentId() + i, left - i, passes, box,
                                                                 known);
            if (i == left) break;
            if constexpr (requires(const Test& test, const uint8_t* bytes) { test.Candidate(bytes); }) {
              if (!m_test.Candidate(Entry() + rid::kEntrySize * i)) continue;
            }
            IndexCursor::Skip(i);
            return known;
          }
          IndexCursor::NextPage();
          continue;
        }
      }
      const uint8_t* entry = Entry();
      for (uint32_t i = 0; i < left; ++i, entry += rid::kEntrySize) {
        if constexpr (requires(const Test& test, const uint8_t* bytes) { test.Candidate(bytes); }) {
          if (!m_test.Candidate(entry)) continue;
        }
        const bool known = slots != nullptr && slots[i].Load(box);
        IndexCursor::Skip(i);
        return known;
      }
      IndexCursor::NextPage();
    }
    return false;
  }

  // The record of the current entry in its object-file block, the block read when the entry lies in another one
  // than the last; null when the block cannot be read or the offset lies outside it.
  const uint8_t* Record(size_t& available) const {
    const uint32_t ref = LoadU32(Entry() + 4);
    const uint32_t block = ref >> object_file::kBlockShift;
    const uint32_t offset = ref & object_file::kOffsetMask;
    if (m_block_data == nullptr || block != m_block) {
      const uint8_t* record = LoadObjectRecord(m_object_file, Entry(), m_object_page, available);
      m_block_data = m_object_page ? m_object_page->Data() : nullptr;
      m_block = block;
      return record;
    }
    if (offset >= m_block_size) return nullptr;
    available = m_block_size - offset;
    return m_block_data + offset;
  }
  void ForgetBlock() {
    m_object_page.Reset();
    m_block_data = nullptr;
  }
  // A slot for a hit: the one the last hit left when this query alone holds it, else a new one; empty when the
  // pool has none free.
  MapObjectPtr TakeSlot() {
    if (!m_spare.IsEmpty() && m_spare.UseCount() == 1) return std::move(m_spare);
    m_spare.Reset();
    return ReserveMapObject();
  }
  // Lets the current object go, keeping its slot for the next hit when nobody else holds it.
  void ReleaseObject() {
    m_deferred = false;
    if (RecycleMapObject(m_object)) m_spare = std::move(m_object);
  }
  void BuildDeferred() const {
    size_t available = 0;
    const uint8_t* record = Record(available);
    if (record != nullptr) BuildReservedMapObject(m_object, Entry(), record, available, &m_deferred_box);
  }

  PagedFilePtr m_object_file;
  uint32_t m_block_size = 0;
  // The index's box table when it serves this object file, else empty.
  ObjectBoxTablePtr m_boxes;
  // The object's block is read when the object is found; Object() may build the object later. The block's number
  // and bytes are kept beside it for the entries that follow in the same block.
  mutable CachedPagePtr m_object_page;
  mutable const uint8_t* m_block_data = nullptr;
  mutable uint32_t m_block = 0;
  mutable MapObjectPtr m_object;
  // An empty slot of the thread's pool kept from the last hit for the next (see Next).
  MapObjectPtr m_spare;
  // Set while m_object holds a reserved slot whose object Object() builds from the current entry and this box.
  mutable bool m_deferred = false;
  IntRect m_deferred_box;
  Test m_test;
  bool m_pool_exhausted = false;
};

using RectQuery = ObjectQuery<RectTest>;
using RegionQuery = ObjectQuery<RegionTest>;
using AreaQuery = ObjectQuery<AreaTest>;
using PostalCodeQuery = ObjectQuery<PostalCodeTest>;

// The queries the per-map engine hands out. Rectangles are normalised (x1 > x2 finds what x2, x1 finds).
RectQuery MakeRectQuery(const RidFile& index, PagedFilePtr object_file, const IntRect& rect);
RegionQuery MakeRegionQuery(const RidFile& index, PagedFilePtr object_file, const ClipRegion& region);
// `lookups` must outlive the query.
AreaQuery MakeAreaQuery(const RidFile& index, PagedFilePtr object_file, const IntRect& rect, int32_t area_id,
                        ObjectLookups* lookups);
PostalCodeQuery MakePostalCodeQuery(const RidFile& index, PagedFilePtr object_file, const IntRect& rect,
                                    const PostalCode& code, ObjectLookups* lookups);
// The object with position number `id` and its pages; empty when the id names no entry or its record does not
// decode.
LoadedObject MakeObject(const RidFile& index, const PagedFilePtr& object_file, uint32_t id);
