/*
 * Hands out one-word blocks from a free list kept in the blocks themselves: a free block's word
 * holds the next one's address. Alloc takes the head and adds a chunk when it takes the last
 * block; Free puts blocks back at the head, both under m_lock.
 */
#include "handheld/navigation/block_pool.h"

BlockPool::~BlockPool() { ReleaseChunks(); }

BlockPool::Block* BlockPool::Alloc() {
  std::lock_guard lock(m_lock);
  const size_t in_use = static_cast<size_t>(++m_in_use);
  Block* block = m_free_head;
  if (*block != 0) {
    m_free_head = reinterpret_cast<Block*>(*block);
    return block;
  }
  // The free list ends here: a chunk sized by the blocks in use, its blocks linked in address order.
  const size_t count = in_use + 8;
  // The first Alloc adds 1 + 8 = 9 blocks; the tenth takes the last of them and adds 10 + 8 = 18.
  auto chunk = std::make_unique<Block[]>(count);
  for (size_t i = 0; i + 1 < count; ++i) chunk[i] = reinterpret_cast<Block>(&chunk[i + 1]);
  chunk[count - 1] = 0;
  m_free_head = chunk.get();
  m_chunks.emplace_back(std::move(chunk), count);
  return block;
}

void BlockPool::Free(Block* block) {
  std::lock_guard lock(m_lock);
  *block = reinterpret_cast<Block>(m_free_head);
  m_free_head = block;
  if (--m_in_use == 0) {
    ReleaseChunks();
    // The old head points into the freed chunks.
    m_free_head = &m_first_block;
    m_first_block = 0;
  }
}

void BlockPool::ReleaseChunks() {
  while (!m_chunks.empty()) m_chunks.pop_back();  // last first
}

int32_t BlockPool::BlocksInUse() const {
  std::lock_guard lock(m_lock);
  return m_in_use;
}

size_t BlockPool::ChunkCount() const {
  std::lock_guard lock(m_lock);
  return m_chunks.size();
}

size_t BlockPool::ChunkSize(size_t index) const {
  std::lock_guard lock(m_lock);
  return index < m_chunks.size() ? m_chunks[index].second : 0;
}
