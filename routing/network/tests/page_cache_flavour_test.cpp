// The page cache in both builds: budgets, LRU reuse, pages past the end, write-back and its absence, and how each
// build answers a failed read, a failed write and a failed allocation.
#include "routing/network/page_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/tests/support/page_test_support.h"

namespace {

using network_test::OpenNetworkFile;
using network_test::ReadBytes;
using network_test::WriteBytes;

// Each test writes a small file of recognisable pages, attaches it to a cache and checks the
// returned page objects, the file afterwards, or both. Page objects are reused, so the fill value
// shows which page an object holds and pointer comparison shows which object was taken. Caches
// that write back are closed or flushed before the file is read again. Where the builds differ,
// kHandheldNetwork picks the expectation: a logged message and a fallback result on the handheld,
// a KWAException on the desktop. The debug log outlives single calls and is cleared before the
// call whose messages are counted.
constexpr uint32_t kPage = 64;

// A file of `pages` pages, page p filled with the byte p + 1.
std::vector<uint8_t> PagedBytes(uint32_t pages) {
  // Starting at 1 keeps page 0 distinct from a zero-filled page. The value is cut to a byte, so it
  // repeats after 256 pages: page 256 is filled with 1, just like page 0.
  std::vector<uint8_t> bytes;
  for (uint32_t p = 0; p < pages; ++p) bytes.insert(bytes.end(), kPage, static_cast<uint8_t>(p + 1));
  return bytes;
}

// A null node counts as not filled, so a refused page shows up as a failed expectation instead of
// a crash.
bool Filled(const PageNode* node, uint8_t value) {
  return node != nullptr && std::all_of(node->Data(), node->Data() + node->Size(), [&](uint8_t b) { return b == value; });
}

// Counts the log lines containing the text, not its occurrences within a line.
size_t CountDebugTexts(const std::string& text) {
  const auto log = platform::DebugLog();
  return static_cast<size_t>(std::count_if(log.begin(), log.end(),
                                           [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

class PageCacheTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return m_folder.Path() + "/" + name; }
  // The name is the same on every call, so a test that loops must let the previous cache go before
  // it makes the next file.
  std::string MakeFile(uint32_t pages) {
    const std::string path = PathOf("level.map");
    WriteBytes(path, PagedBytes(pages));
    return path;
  }

  // As a fixture member the folder outlives the caches, which are locals of the test bodies and
  // may still write when they are destroyed.
  platform::testing::TempFolder m_folder{"page_cache_test"};
};

// No budget is set here, and the cache still keeps the one page it must hand out. The next request
// for another page refills that same object, so a returned pointer must not be used beyond it.
TEST_F(PageCacheTest, BudgetOfZeroWorksWithOnePageObject) {
  NetworkPageCache cache(kPage, false);
  cache.Attach(OpenNetworkFile(MakeFile(3), 0));
  for (const uint16_t page : {0, 1, 2, 0, 2}) {
    EXPECT_TRUE(Filled(cache.GetPage(page), static_cast<uint8_t>(page + 1))) << page;
    EXPECT_EQ(cache.PageCount(), 1u);
    EXPECT_TRUE(cache.InvariantsHold());
  }
}

TEST_F(PageCacheTest, EvictsTheLeastRecentlyUsedAndReusesItsObject) {
  NetworkPageCache cache(kPage, false);
  cache.Attach(OpenNetworkFile(MakeFile(300), 0));
  cache.SetPageBudget(2);
  PageNode* zero = cache.GetPage(0);
  PageNode* one = cache.GetPage(1);
  // This hit makes page 0 the most recent and leaves page 1 as the next to be evicted.
  EXPECT_EQ(cache.GetPage(0), zero);
  // Page 256 shares page 0's bucket; page 1 is the least recently used and its object is reused.
  PageNode* far = cache.GetPage(256);
  EXPECT_EQ(far, one);
  EXPECT_TRUE(Filled(far, static_cast<uint8_t>(257)));
  EXPECT_EQ(cache.GetPage(0), zero);
  EXPECT_EQ(cache.PageCount(), 2u);
  EXPECT_TRUE(cache.InvariantsHold());

  // The last page number is a page like any other, in the same bucket as page 255.
  for (const uint16_t page : {0xFFFF, 0xFF, 0xFFFF, 0xFF}) {
    const PageNode* node = cache.GetPage(page);
    ASSERT_NE(node, nullptr);
    // Since 0xFFFF is a real page number, it cannot also mark an unused object; HoldsPage answers
    // that separately.
    EXPECT_TRUE(node->HoldsPage());
    EXPECT_EQ(node->PageNumber(), page);
    EXPECT_TRUE(cache.InvariantsHold()) << page;
  }
  EXPECT_EQ(cache.GetPage(0xFFFF), cache.GetPage(0xFFFF));

  // Page 0 was evicted in the loop above, when page 0xFF took over its object. The two requests
  // for 0xFFFF just before made 0xFF the oldest, so its object is the one that comes back here;
  // without them the pointer would differ.
  EXPECT_EQ(cache.GetPage(0), zero);
  cache.TrimToBudget(1);
  EXPECT_EQ(cache.PageCount(), 1u);
  EXPECT_EQ(cache.GetPage(0), zero) << "the most recently used page stays";
  // Trimming to 0 really empties the cache, unlike a budget of 0, under which GetPage keeps one
  // page.
  cache.TrimToBudget(0);
  EXPECT_EQ(cache.PageCount(), 0u);
  EXPECT_TRUE(cache.InvariantsHold());
}

TEST_F(PageCacheTest, PagesPastTheEnd) {
  struct Case {
    const char* name;
    bool writable;
    bool no_write_back;
    uint32_t file_size_after;  // what the cache and then the file hold after page 4 was asked for
  };
  // Page 4 covers bytes 256 to 319, so growing for it takes the file from 2 to 5 pages, and pages
  // 2 and 3 become a gap.
  const Case cases[] = {
      {"read-only cache reads zeros and never grows the file", false, false, 2 * kPage},
      {"no-write-back cache reads zeros and never grows the file", true, true, 2 * kPage},
      {"writable cache starts the page zero-filled and grows the file", true, false, 5 * kPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeFile(2);
    {
      std::unique_ptr<PageCache> cache;
      if (c.writable) {
        auto writable = std::make_unique<WritableNetworkPageCache>(kPage, false);
        // Set before page 4 is requested, because that request is what grows the file.
        writable->SetNoWriteBack(c.no_write_back);
        cache = std::move(writable);
      } else {
        cache = std::make_unique<NetworkPageCache>(kPage, false);
      }
      cache->Attach(OpenNetworkFile(path, c.writable ? 2 : 0));
      // Budget 0: page 4 reuses page 1's object, whose bytes must not show through.
      ASSERT_TRUE(Filled(cache->GetPage(1), 2));
      PageNode* past = cache->GetPage(4);
      EXPECT_TRUE(Filled(past, 0));
      EXPECT_EQ(cache->FileSize(), c.file_size_after);
      // In the no-write-back case this change has to be lost: the file must keep its two pages.
      if (c.writable) past->WriteAddress(0)[0] = 0x5A;
    }
    // The block above has ended, so the cache's destructor has already written what it was going
    // to write.
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), c.file_size_after);
    if (bytes.size() > 2 * kPage) {
      EXPECT_EQ(bytes[4 * kPage], 0x5A);
      EXPECT_EQ(bytes[2 * kPage], 0) << "the gap reads as zeros";
    }
  }
}

// Covers both ways a changed page reaches the file: page 1 when it is evicted, page 0 through
// FlushAll, which also drops the pages. With the flag set, the original fill values 2 and 1 must
// remain.
TEST_F(PageCacheTest, WriteBackOnlyWithoutTheNoWriteBackFlag) {
  for (const bool no_write_back : {false, true}) {
    SCOPED_TRACE(no_write_back ? "no write-back" : "write-back");
    const std::string path = MakeFile(3);
    {
      WritableNetworkPageCache cache(kPage, false);
      cache.Attach(OpenNetworkFile(path, 2));
      cache.SetNoWriteBack(no_write_back);
      cache.GetPage(1)->WriteAddress(7)[0] = 0xEE;
      cache.GetPage(2);  // evicts page 1 (budget 0)
      cache.GetPage(0)->WriteAddress(0)[0] = 0xDD;
      cache.FlushAll();
      EXPECT_EQ(cache.PageCount(), 0u);
    }
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 3 * kPage);
    EXPECT_EQ(bytes[kPage + 7], no_write_back ? 2 : 0xEE);
    EXPECT_EQ(bytes[0], no_write_back ? 1 : 0xDD);
  }
}

TEST_F(PageCacheTest, AFailedReadIsThrownOrReadsAsZerosWithOneMessage) {
  const std::string path = MakeFile(3);
  NetworkPageCache cache(kPage, false);
  cache.Attach(OpenNetworkFile(path, 0));
  // Room for several pages, so that loading page 1 does not evict page 0, which is checked at the
  // end.
  cache.SetPageBudget(4);
  ASSERT_TRUE(Filled(cache.GetPage(0), 1));
  // The level file is cut short under the open cache.
  std::filesystem::resize_file(path, kPage + kPage / 2);

  platform::ScopedFakeClock clock(1000);
  // The clock moves on by itself, so the pauses between retries pass without real waiting and can
  // be measured.
  clock->SetAutoAdvance(true);
  platform::ClearDebugLog();
  platform::ClearRecordedMessageBoxes();
  // This is not a template, so both branches are compiled in both builds; the names used in either
  // must exist in each.
  if constexpr (kHandheldNetwork) {
    PageNode* page = cache.GetPage(1);
    EXPECT_TRUE(Filled(page, 0)) << "a partly read page never becomes network data";
    // Three attempts fail, yet only one message is logged.
    EXPECT_EQ(CountDebugTexts("ERROR: Reading data failed"), 1u);
    EXPECT_EQ(clock->MonotonicMs(), 1000u + 2 * kPageReadRetryPauseMs) << "two retries, each after a pause";
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty()) << "no box blocks the reading thread";
  } else {
    try {
      cache.GetPage(1);
      ADD_FAILURE() << "no exception";
    } catch (const KWAException& e) {
      EXPECT_EQ(e.out_of_memory, 0);
      EXPECT_EQ(e.io_error, 1);
      EXPECT_EQ(e.reserved, 0);
    }
    EXPECT_EQ(clock->MonotonicMs(), 1000u) << "the desktop does not retry";
  }
  EXPECT_TRUE(cache.InvariantsHold());
  // The failed page was not kept as page 1; page 0 still is.
  EXPECT_TRUE(Filled(cache.GetPage(0), 1));
}

TEST_F(PageCacheTest, AFailedWriteIsThrownOrReported) {
  const std::string path = MakeFile(2);
  WritableNetworkPageCache cache(kPage, false);
  cache.Attach(OpenNetworkFile(path, 0));  // read-only handle: every write fails
  cache.GetPage(0)->WriteAddress(0)[0] = 9;
  platform::ClearDebugLog();
  if constexpr (kHandheldNetwork) {
    cache.GetPage(1);
    EXPECT_EQ(CountDebugTexts("Write error"), 1u);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
  } else {
    try {
      // With a budget of 0, page 1 needs the object of the changed page 0, which has to be written
      // first.
      cache.GetPage(1);
      ADD_FAILURE() << "no exception";
    } catch (const KWAException& e) {
      EXPECT_EQ(e.out_of_memory, 0);
      EXPECT_EQ(e.io_error, 1);
    }
    // The victim stays cached and dirty; dropping it keeps the destructor from failing again.
    EXPECT_TRUE(cache.InvariantsHold());
    cache.SetNoWriteBack(true);
  }
}

// A cache whose page objects can never be allocated.
class StarvedCache : public WritablePageCache {
 public:
  using WritablePageCache::WritablePageCache;

 protected:
  // Returning null stands in for a failed allocation at the point where the cache asks for a page
  // object.
  PageNode* NewNode() override { return nullptr; }
};

TEST_F(PageCacheTest, NoMemoryIsThrownOrAnswersNoPage) {
  StarvedCache cache(kPage, false);
  cache.Attach(OpenNetworkFile(MakeFile(1), 0));
  platform::ClearDebugLog();
  if constexpr (kHandheldNetwork) {
    // Callers on the handheld have to check for null.
    EXPECT_EQ(cache.GetPage(0), nullptr);
    EXPECT_EQ(CountDebugTexts("No Memory"), 1u);
  } else {
    try {
      cache.GetPage(0);
      ADD_FAILURE() << "no exception";
    } catch (const KWAException& e) {
      EXPECT_EQ(e.out_of_memory, 1);
      EXPECT_EQ(e.io_error, 0);
    }
  }
  // The failed request must leave no half-made entry behind, in either build.
  EXPECT_EQ(cache.PageCount(), 0u);
  EXPECT_TRUE(cache.InvariantsHold());
}

}  // namespace
