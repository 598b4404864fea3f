// One-word count blocks for counted references that keep their count apart from the object (the contacts
// connection and other process-wide counted objects). Each family of references has one pool; blocks come from
// chunks that grow with the number in use, and when the last block comes back every chunk is freed at once.
// The pool locks itself: its users live on the UI thread and on worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class BlockPool {
 public:
  using Block = uintptr_t;

  BlockPool() = default;
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // A block; its word is left as it was, the caller writes the count into it. The first block handed out on an
  // empty pool is the pool's own.
  Block* Alloc();
  // Takes a block back (last in, first out). A block the pool did not hand out, or one given back twice, is the
  // caller's error and is not detected.
  void Free(Block* block);

  int32_t BlocksInUse() const;
  size_t ChunkCount() const;
  // The number of blocks of chunk `index` (allocation order), 0 outside.
  size_t ChunkSize(size_t index) const;
  // The pool's own first block: handed out first on an empty pool.
  const Block* FirstBlock() const { return &m_first_block; }

 private:
  void ReleaseChunks();

  mutable std::mutex m_lock;
  // Its word 0 marks the end of the free list.
  Block m_first_block = 0;
  Block* m_free_head = &m_first_block;
  int32_t m_in_use = 0;
  // Every chunk since the pool was last empty, in allocation order, with its block count; a vector, so no fixed
  // table bound to keep.
  std::vector<std::pair<std::unique_ptr<Block[]>, size_t>> m_chunks;
};
