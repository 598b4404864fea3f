// The page cache over an in-memory paged file: the desktop and handheld failure policies, the last-page fast path,
// second-chance eviction within the budget, and the state the cache keeps when a load or an eviction fails.
#include "foundation/lru_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/xlru_cache.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"

namespace {

// A paged file in memory whose ReadPage can be told to fail (as when no memory is left for the page).
class MemoryPagedFile : public PagedFile {
 public:
  // Made before its cache so that it outlives the pages the cache still holds at the end of a test.
  explicit MemoryPagedFile(uint32_t page_size) : m_page_size(page_size) {}
  void Attach(LRUCache* cache) { m_cache = cache; }
  uint32_t PageSize() const override { return m_page_size; }
  uint32_t UnitSize() const override { return m_page_size; }
  const std::string& Name() const override { return m_name; }
  uint8_t* ReadPage(uint32_t page) override {
    ++reads;
    if (failures_left > 0) {
      --failures_left;
      return nullptr;
    }
    auto* data = new uint8_t[m_page_size + 1];
    std::memset(data, static_cast<int>(page + 1), m_page_size);
    data[m_page_size] = 0;
    return data;
  }
  void WritePage(uint8_t* data, uint32_t page) override {
    handed_back.push_back(page);
    if (data != nullptr && data[m_page_size] != 0) ++writes;
    delete[] data;
  }
  void Close() override {}
  bool IsOpen() const override { return true; }
  uint32_t PageCount() const override { return 1000; }
  void SetPageCount(uint32_t) override {}
  CachedPagePtr GetPage(uint32_t page) override { return m_cache->Get(this, page); }
  void SetObserver(const PageObserverPtr&) override {}
  uint32_t ChargedSize() const override { return m_page_size; }

  int reads = 0;
  int writes = 0;
  int failures_left = 0;
  std::vector<uint32_t> handed_back;  // pages whose data came back, in that order

 private:
  LRUCache* m_cache = nullptr;
  uint32_t m_page_size;
  std::string m_name = "memory";
};

int CountInDebugLog(const std::string& text) {
  const auto log = platform::DebugLog();
  return static_cast<int>(std::count_if(log.begin(), log.end(),
                                        [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

TEST(LRUCache, NewestPageIsServedWithoutLookupOrReload) {
  MemoryPagedFile file(64);
  LRUCache cache(4 * 64);
  cache.SetInvariantCheckPeriod(1);
  file.Attach(&cache);
  auto a = file.GetPage(3);
  auto b = file.GetPage(3);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(file.reads, 1);
  EXPECT_EQ(a.UseCount(), 3) << "the cache and two callers";
}

TEST(LRUCache, EvictionPassesOverPagesAskedForSinceTheyWereLoaded) {
  MemoryPagedFile file(64);
  LRUCache cache(4 * 64);
  cache.SetInvariantCheckPeriod(1);
  file.Attach(&cache);
  for (uint32_t page = 0; page < 4; ++page) file.GetPage(page);
  file.GetPage(2);
  file.GetPage(0);  // Hits on the oldest page and on one in the middle: both are kept over 1 and 3.
  // Each page asked for keeps one second chance: 0 and 2 move to the newest end unmarked, so after 1 and 3 the
  // oldest, 0, goes, then the pages in the order they were loaded.
  const std::pair<uint32_t, uint32_t> loaded_evicted[] = {{4, 1}, {5, 3}, {6, 0}, {7, 4}, {8, 2}};
  for (const auto& [load, evicted] : loaded_evicted) {
    file.handed_back.clear();
    file.GetPage(load);
    EXPECT_EQ(file.handed_back, std::vector<uint32_t>{evicted}) << "loading " << load;
    EXPECT_EQ(cache.Size(), 4u * 64);
  }
}

TEST(LRUCache, RandomUseStaysWithinTheBudgetAndKeepsHeldPages) {
  // Seeded: pages asked for at random with some held a while; the size never passes the budget while a free page
  // is left, a held page is never evicted (its data stays what was read), and a page just asked for is not read
  // again.
  const uint32_t seed = 20261217;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  MemoryPagedFile file(32);
  constexpr uint32_t kBudgetPages = 8;
  LRUCache cache(kBudgetPages * 32);
  cache.SetInvariantCheckPeriod(1);
  file.Attach(&cache);
  std::vector<CachedPagePtr> held(3);
  for (int step = 0; step < 4000; ++step) {
    const uint32_t page = random() % 24;
    CachedPagePtr got = file.GetPage(page);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->Data()[0], static_cast<uint8_t>(page + 1));
    const int reads = file.reads;
    ASSERT_EQ(file.GetPage(page).Get(), got.Get());
    ASSERT_EQ(file.reads, reads);
    if (random() % 4 == 0) held[random() % held.size()] = got;
    for (const CachedPagePtr& page_held : held) {
      if (page_held) {
        ASSERT_EQ(page_held->Data()[0], static_cast<uint8_t>(page_held->PageNumber() + 1));
      }
    }
    ASSERT_LE(cache.Size(), kBudgetPages * 32);
  }
  EXPECT_TRUE(cache.InvariantsHold());
}

TEST(LRUCache, DirtyPagesAreWrittenBackWhenEvicted) {
  MemoryPagedFile file(64);
  LRUCache cache(64);
  cache.SetInvariantCheckPeriod(1);
  file.Attach(&cache);
  file.GetPage(0)->MarkDirty();
  file.GetPage(1);
  EXPECT_EQ(file.writes, 1);
  EXPECT_EQ(cache.Size(), 64u);
}

TEST(LRUCache, DesktopPolicyGivesAnEmptyPageWhenNoMemoryIsLeft) {
  platform::ClearDebugLog();
  MemoryPagedFile file(64);
  LRUCache cache(4 * 64, CacheFailurePolicy::kThrow);
  cache.SetInvariantCheckPeriod(1);
  file.Attach(&cache);
  file.failures_left = 1;
  EXPECT_FALSE(file.GetPage(0));
  EXPECT_EQ(file.reads, 1) << "no retry on the desktop";
  EXPECT_EQ(cache.PageCount(), 0u);
  EXPECT_EQ(CountInDebugLog("NO_MEMORY_IN_CACHE"), 0);
  EXPECT_TRUE(file.GetPage(0));
}

TEST(LRUCache, HandheldPolicyReportsAndRetriesALoadWithoutMemory) {
  platform::ClearDebugLog();
  MemoryPagedFile file(64);
  LRUCache cache(4 * 64, CacheFailurePolicy::kReport);
  cache.SetInvariantCheckPeriod(1);
  file.Attach(&cache);
  file.GetPage(5);  // A free page the retry may evict.
  file.failures_left = 3;
  auto page = file.GetPage(0);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Data()[0], 1);
  EXPECT_EQ(CountInDebugLog("NO_MEMORY_IN_CACHE"), 3);
  EXPECT_EQ(cache.PageCount(), 1u) << "the free page was evicted to make memory";
  EXPECT_TRUE(cache.InvariantsHold());
}

TEST(LRUCache, HandheldPolicyGivesUpAfterItsBoundedRetries) {
  platform::ScopedFakeClock clock(1000);
  clock->SetAutoAdvance(true);  // The pauses pass at once.
  platform::ClearDebugLog();
  MemoryPagedFile file(64);
  LRUCache cache(4 * 64, CacheFailurePolicy::kReport);
  cache.SetInvariantCheckPeriod(1);
  file.Attach(&cache);
  file.failures_left = 1 << 30;
  EXPECT_FALSE(file.GetPage(0)) << "a lasting shortage ends visibly instead of hanging";
  EXPECT_EQ(file.reads, static_cast<int>(LRUCache::kMaxLoadRetries));
  EXPECT_GE(clock->MonotonicMs(), 1000u + 9 * 1000) << "a 1000 ms pause after every 100 failures";
}

TEST(LRUCache, HandheldPolicyDoesNotThrowWhenEverythingIsInUse) {
  MemoryPagedFile file(64);
  LRUCache cache(64, CacheFailurePolicy::kReport);
  cache.SetInvariantCheckPeriod(1);
  file.Attach(&cache);
  auto a = file.GetPage(0);
  auto b = file.GetPage(1);
  auto c = file.GetPage(2);
  EXPECT_EQ(cache.Size(), 3u * 64);
  a.Reset();
  b.Reset();
  file.GetPage(3);  // Now pages can go again: back within budget apart from the pages in use.
  EXPECT_EQ(cache.Size(), 2u * 64);
  EXPECT_TRUE(cache.InvariantsHold());
}

TEST(LRUCache, DesktopPolicyThrowsAndReleasesThePageThatDidNotFit) {
  MemoryPagedFile file(64);
  LRUCache cache(64, CacheFailurePolicy::kThrow);
  cache.SetInvariantCheckPeriod(1);
  file.Attach(&cache);
  auto held = file.GetPage(0);
  held->MarkDirty();
  EXPECT_THROW(file.GetPage(1), six::XLRUCache);
  EXPECT_EQ(file.writes, 0) << "the page that did not fit was clean and is simply dropped";
  EXPECT_EQ(cache.PageCount(), 1u);
  EXPECT_TRUE(cache.InvariantsHold());
}

TEST(StorageFailure, DesktopThrowsTheCodeHandheldReportsAndGoesOn) {
  try {
    RaiseStorageFailure(CacheFailurePolicy::kThrow, six::XLRUCache::kCloseFailed, "closing x.fsr");
    FAIL() << "expected six::XLRUCache";
  } catch (const six::XLRUCache& error) {
    EXPECT_EQ(error.GetCode(), 2);
  }
  platform::ClearDebugLog();
  EXPECT_NO_THROW(RaiseStorageFailure(CacheFailurePolicy::kReport, six::XLRUCache::kCloseFailed, "closing x.fsr"));
  EXPECT_EQ(CountInDebugLog("closing x.fsr (storage error 2)"), 1);
}

TEST(LRUCache, PagesOfOneFileStayFoundWhenAnotherFilesPagesAreDroppedAmongThem) {
  // Pages of two files interleaved, enough for the index to grow several times; dropping one file removes entries
  // from the middle of every probe run, and each page of the other must still be found without a reload.
  MemoryPagedFile kept(16);
  MemoryPagedFile dropped(16);
  LRUCache cache(16 * 1000);
  cache.SetInvariantCheckPeriod(1);
  kept.Attach(&cache);
  dropped.Attach(&cache);
  for (uint32_t page = 0; page < 300; ++page) {
    cache.Get(&kept, page);
    cache.Get(&dropped, page);
  }
  EXPECT_TRUE(cache.DropFile(&dropped));
  EXPECT_EQ(cache.PageCount(), 300u);
  EXPECT_TRUE(cache.InvariantsHold());
  for (uint32_t page = 0; page < 300; ++page) {
    const CachedPagePtr got = cache.Get(&kept, page);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Data()[0], static_cast<uint8_t>(page + 1));
  }
  EXPECT_EQ(kept.reads, 300);
  // Shrinking evicts the oldest pages first: the last 100 asked for stay.
  EXPECT_TRUE(cache.SetCapacity(16 * 100));
  EXPECT_TRUE(cache.InvariantsHold());
  for (uint32_t page = 200; page < 300; ++page) cache.Get(&kept, page);
  EXPECT_EQ(kept.reads, 300);
  cache.Get(&kept, 0);
  EXPECT_EQ(kept.reads, 301);
}

}  // namespace
