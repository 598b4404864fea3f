// The page cache over an in-memory paged file: the desktop and handheld failure policies, the most-recent fast
// path, and the state the cache keeps when a load or an eviction fails.
#include "foundation/lru_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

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
  void WritePage(uint8_t* data, uint32_t) override {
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
