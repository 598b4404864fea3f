// The boxes of a map level's objects by position number, remembered as the objects are first decoded: a query that
// meets a candidate whose box is known tests the box and decodes the object only when the box passes. Most
// candidates of a view are rejected, and decoding every point of an object only to learn its box is most of a
// query's cost.
//
// One table belongs to a read-only spatial index (RidFile) and lives as long as the index stays open (queries hold
// their own count). The files are not changed: the table is filled from what the readers decode. It is shared by
// the threads that query the map: every word is atomic, a box is published by its known bit (release) after its
// four coordinates, and two threads that decode the same object write the same values.
//
// Memory grows with the pages the queries reach: one chunk of 128 boxes (about 2 KB, as much as the index page it
// stands for) is made when the first box of its positions is remembered.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/int_geometry.h"

class PagedFile;

class ObjectBoxTable {
 public:
  static constexpr uint32_t kChunkShift = 7;
  static constexpr uint32_t kChunkSize = 1u << kChunkShift;

  // Room for positions [0, position_limit); positions at or beyond it are never remembered.
  explicit ObjectBoxTable(uint32_t position_limit);
  ~ObjectBoxTable();
  ObjectBoxTable(const ObjectBoxTable&) = delete;
  ObjectBoxTable& operator=(const ObjectBoxTable&) = delete;

  // Binds the table to the object file its boxes are read through, at the first call; true when `file` is that
  // file. A query over another object file (or none) must neither use nor fill the table.
  bool Bind(const PagedFile* file);
  // The remembered box of `position`; false when it is not known.
  bool Find(uint32_t position, IntRect& box) const {
    if (position >= m_limit) return false;
    const Chunk* chunk = m_chunks[position >> kChunkShift].load(std::memory_order_acquire);
    if (chunk == nullptr) return false;
    const uint32_t slot = position & (kChunkSize - 1);
    if ((chunk->known[slot >> 5].load(std::memory_order_acquire) & (1u << (slot & 31))) == 0) return false;
    const std::atomic<int32_t>* c = chunk->coordinates + slot * 4;
    box = IntRect{c[0].load(std::memory_order_relaxed), c[1].load(std::memory_order_relaxed),
                  c[2].load(std::memory_order_relaxed), c[3].load(std::memory_order_relaxed)};
    return true;
  }
  // Remembers the box of `position`; ignored beyond the limit or when no memory is left for its chunk.
  void Remember(uint32_t position, const IntRect& box);
  // Boxes remembered so far (for tests and figures).
  uint64_t KnownCount() const;

 private:
  struct Chunk {
    std::atomic<uint32_t> known[kChunkSize / 32];
    std::atomic<int32_t> coordinates[kChunkSize * 4];
  };

  uint32_t m_limit;
  std::atomic<const PagedFile*> m_source{nullptr};
  std::unique_ptr<std::atomic<Chunk*>[]> m_chunks;
};

using ObjectBoxTablePtr = std::shared_ptr<ObjectBoxTable>;
