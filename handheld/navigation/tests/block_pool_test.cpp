#include "handheld/navigation/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(BlockPool, FirstBlockIsThePoolsOwnAndTheFirstChunkHoldsNine) {
  BlockPool pool;
  BlockPool::Block* first = pool.Alloc();
  EXPECT_EQ(first, pool.FirstBlock());
  ASSERT_EQ(pool.ChunkCount(), 1u);
  EXPECT_EQ(pool.ChunkSize(0), 9u);
  BlockPool::Block* second = pool.Alloc();
  EXPECT_NE(second, first);
  EXPECT_EQ(pool.ChunkCount(), 1u);
  pool.Free(second);
  EXPECT_EQ(pool.Alloc(), second);  // last in, first out
  pool.Free(second);
  pool.Free(first);
  EXPECT_EQ(pool.BlocksInUse(), 0);
  EXPECT_EQ(pool.ChunkCount(), 0u);  // back in its initial state
  EXPECT_EQ(pool.Alloc(), pool.FirstBlock());
  pool.Free(const_cast<BlockPool::Block*>(pool.FirstBlock()));
}

// Thousands of blocks over several chunks, with some given back on the way and the rest in a shuffled order: no
// block is handed out twice while in use, every count written survives, and the last free empties the pool.
TEST(BlockPool, BlocksStayDistinctAcrossChunks) {
  BlockPool pool;
  std::vector<std::pair<BlockPool::Block*, uintptr_t>> blocks;
  std::set<BlockPool::Block*> in_use;
  for (uintptr_t i = 0; i < 5000; ++i) {
    BlockPool::Block* block = pool.Alloc();
    ASSERT_TRUE(in_use.insert(block).second) << i;
    *block = i;
    blocks.emplace_back(block, i);
    if (i % 3 == 2) {  // give one back now and then: the free list mixes chunks
      pool.Free(blocks.front().first);
      in_use.erase(blocks.front().first);
      blocks.erase(blocks.begin());
    }
  }
  EXPECT_GT(pool.ChunkCount(), 1u);
  std::mt19937 random(13);
  std::shuffle(blocks.begin(), blocks.end(), random);
  for (const auto& [block, count] : blocks) EXPECT_EQ(*block, count);
  for (const auto& [block, count] : blocks) pool.Free(block);
  EXPECT_EQ(pool.BlocksInUse(), 0);
  EXPECT_EQ(pool.ChunkCount(), 0u);
}

// Eight threads allocating and freeing at once (the pool's users live on the UI thread and on workers; run under
// ThreadSanitizer too): each keeps its own blocks' counts, which no other thread's block may overwrite.
TEST(BlockPool, EightThreadsAllocateAndFree) {
  BlockPool pool;
  std::vector<std::thread> threads;
  std::vector<int> broken(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&pool, &broken, t] {
      std::vector<BlockPool::Block*> mine;
      for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 20; ++i) {
          mine.push_back(pool.Alloc());
          *mine.back() = static_cast<uintptr_t>(t * 1000000 + round * 100 + i);
        }
        for (size_t i = 0; i < mine.size(); ++i) {
          if (*mine[i] / 1000000 != static_cast<uintptr_t>(t)) ++broken[t];
        }
        // Give back all but a few, so chunks are made again and again while the others run.
        while (mine.size() > 3) {
          pool.Free(mine.back());
          mine.pop_back();
        }
      }
      for (BlockPool::Block* block : mine) pool.Free(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(broken[t], 0) << "thread " << t;
  EXPECT_EQ(pool.BlocksInUse(), 0);
  EXPECT_EQ(pool.ChunkCount(), 0u);
}

}  // namespace
