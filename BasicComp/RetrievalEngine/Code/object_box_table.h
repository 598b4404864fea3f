// The boxes of a map level's objects by position number, remembered as the objects are first decoded: a query that
// meets a candidate whose box is known tests the box and decodes the object only when the box passes. Most
// candidates of a view are rejected, and decoding every point of an object only to learn its box is most of a
// query's cost.
//
// One table belongs to a read-only spatial index (RidFile) and lives as long as the index stays open (queries hold
// their own count). The files are not changed: the table is filled from what the readers decode. It is shared by
// the threads that query the map: every word is atomic, and a box is published by its x1 (release) after its other
// three coordinates; until then x1 holds kUnknown. Two threads that decode the same object write the same values.
//
// Memory grows with the pages the queries reach: one chunk of 128 boxes (2 KB, as much as the index page it stands
// for) is made when the first box of its positions is remembered. A chunk covers the positions of one index page
// (128 from version 3 on; a page of an older index numbers its at most 127 entries from a multiple of 4096), so a
// query tests the boxes of a page's entries side by side (Slots).
//
// Beside the boxes of a chunk, the union of each run of kRunSize positions from a multiple of kRunSize, published
// (as a box is) once every box of its run is known: a view meets few runs of neighbours on the map, and a query
// whose box test fails for a run's union passes over its boxes without testing them (FirstUnknownOrPassing). The
// run of a page's last few entries, and a run holding an entry that never decodes, stays unknown: its boxes are
// tested one by one.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>

#include "foundation/int_geometry.h"

class PagedFile;

class ObjectBoxTable {
 public:
  static constexpr uint32_t kChunkShift = 7;
  static constexpr uint32_t kChunkSize = 1u << kChunkShift;
  // The x1 of a position whose box is not known. A decoded box with this x1 (only a corrupt record has one) is not
  // remembered.
  static constexpr int32_t kUnknown = INT32_MAX;
  // Eight boxes to a union: a view of a street map keeps about one candidate in twenty, so most runs miss it
  // whole, while a longer run would more often hold one that meets it.
  static constexpr uint32_t kRunShift = 3;
  static constexpr uint32_t kRunSize = 1u << kRunShift;

  // The box of one position.
  struct Slot {
    std::atomic<int32_t> x1;
    std::atomic<int32_t> y1;
    std::atomic<int32_t> x2;
    std::atomic<int32_t> y2;

    // The box; false when it is not known.
    bool Load(IntRect& box) const {
      const int32_t left = x1.load(std::memory_order_acquire);
      if (left == kUnknown) return false;
      box = IntRect{left, y1.load(std::memory_order_relaxed), x2.load(std::memory_order_relaxed),
                    y2.load(std::memory_order_relaxed)};
      return true;
    }
  };

  // Room for positions [0, position_limit); positions at or beyond it are never remembered.
  explicit ObjectBoxTable(uint32_t position_limit);
  ~ObjectBoxTable();
  ObjectBoxTable(const ObjectBoxTable&) = delete;
  ObjectBoxTable& operator=(const ObjectBoxTable&) = delete;

  // Binds the table to the object file its boxes are read through, at the first call; true when `file` is that
  // file. A query over another object file (or none) must neither use nor fill the table.
  bool Bind(const PagedFile* file);
  // The slots of positions [position, position + count), side by side; null when they do not lie in one chunk
  // below the limit, or when no box of that chunk is known yet.
  const Slot* Slots(uint32_t position, uint32_t count) const {
    if (position >= m_limit || (position & (kChunkSize - 1)) + count > kChunkSize) return nullptr;
    const Chunk* chunk = m_chunks[position >> kChunkShift].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : chunk->slots + (position & (kChunkSize - 1));
  }
  // Over the `count` boxes `slots` holds from `position` on (as Slots gave them): the first whose box is not known
  // or passes `passes`, with its box in `box` and whether it is known in `known`; `count` when every box is known
  // and fails. With kByUnion, a run whose union is known and fails `passes` is passed over whole: only for a test
  // that passes every box containing one that it passes (an overlap with a rectangle).
  template <bool kByUnion, class Passes>
  static uint32_t FirstUnknownOrPassing(const Slot* slots, uint32_t position, uint32_t count, const Passes& passes,
                                        IntRect& box, bool& known) {
    // The slots are the first member of their chunk.
    const uint32_t first = position & (kChunkSize - 1);
    const Chunk* chunk = reinterpret_cast<const Chunk*>(slots - first);
    for (uint32_t i = 0; i < count; ++i) {
      if constexpr (kByUnion) {
        if (((first + i) & (kRunSize - 1)) == 0 && i + kRunSize <= count) {
          IntRect run;
          if (chunk->runs[(first + i) >> kRunShift].Load(run) && !passes(run)) {
            i += kRunSize - 1;
            continue;
          }
        }
      }
      if (!slots[i].Load(box)) {
        known = false;
        return i;
      }
      if (passes(box)) {
        known = true;
        return i;
      }
    }
    known = false;
    return count;
  }
  // The union of the run of kRunSize positions holding `position`; false while a box of the run is not known.
  bool FindRun(uint32_t position, IntRect& run) const {
    if (position >= m_limit) return false;
    const Chunk* chunk = m_chunks[position >> kChunkShift].load(std::memory_order_acquire);
    return chunk != nullptr && chunk->runs[(position & (kChunkSize - 1)) >> kRunShift].Load(run);
  }
  // Starts fetching the run unions of the chunk holding `position` (nothing when no box of it is known yet): a cursor
  // that has chosen an index page asks for them before it looks the page up, so that the unions a query tests first
  // come in while the page does.
  void Prefetch(uint32_t position) const {
    if (position >= m_limit) return;
    const Chunk* chunk = m_chunks[position >> kChunkShift].load(std::memory_order_acquire);
    if (chunk == nullptr) return;
    constexpr uint32_t kRunsPerLine = 64 / sizeof(Slot);
    for (uint32_t run = 0; run < kChunkSize / kRunSize; run += kRunsPerLine) __builtin_prefetch(chunk->runs + run);
  }
  // The remembered box of `position`; false when it is not known.
  bool Find(uint32_t position, IntRect& box) const {
    const Slot* slot = Slots(position, 1);
    return slot != nullptr && slot->Load(box);
  }
  // Remembers the box of `position`; ignored beyond the limit, for an x1 of kUnknown, or when no memory is left
  // for its chunk.
  void Remember(uint32_t position, const IntRect& box);
  // Boxes remembered so far (for tests and figures).
  uint64_t KnownCount() const;

 private:
  // Aligned to a cache line, so that the run unions fill whole lines after the boxes.
  struct alignas(64) Chunk {
    Slot slots[kChunkSize];
    Slot runs[kChunkSize / kRunSize];
  };

  // Publishes the union of the run holding `at` when every box of it is known.
  static void PublishRun(Chunk& chunk, uint32_t at);

  uint32_t m_limit;
  std::atomic<const PagedFile*> m_source{nullptr};
  std::unique_ptr<std::atomic<Chunk*>[]> m_chunks;
};

using ObjectBoxTablePtr = std::shared_ptr<ObjectBoxTable>;
