// File pool and page cache: one file per name, growth rules, zero-filled short reads, write-back, eviction order,
// pinned pages, closing with pages in use, and one cache shared by eight threads.
#include "foundation/file_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "foundation/raw_file.h"
#include "foundation/xlru_cache.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_seed.h"

namespace {

// Mode-table indexes.
constexpr uint32_t kCreateAlways = 1;
// FilePool::Open takes these in the order creation, access, share, while the Win32RawFile
// constructor used by the helpers takes access, share, creation, so the numbers cannot be copied
// from one call to the other.
constexpr uint32_t kOpenExisting = 2;
constexpr uint32_t kRead = 0;
constexpr uint32_t kReadWrite = 2;
constexpr uint32_t kShareNone = 0;
constexpr uint32_t kShareRead = 1;

// Makes cache hits visible: a page served from the cache leaves `reads` as it was, a page fetched
// from the file adds one. The tests keep a raw pointer after handing the observer to SetObserver,
// so they may read it only while the file still holds it.
class CountingObserver : public PageObserver {
 public:
  void AfterRead(uint8_t*, PagedFile*, uint32_t page) override {
    ++reads;
    last_read = page;
  }
  std::atomic<int> reads{0};
  std::atomic<uint32_t> last_read{0};
};

class FilePoolTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty folder
  // path and writes to the root.
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }

  std::string PathOf(const std::string& name) const { return m_folder.Path() + "/" + name; }

  // A file whose page p (of page_size bytes) is filled with the byte p + 1; `tail` extra bytes follow.
  std::string MakeFile(const std::string& name, uint32_t pages, uint32_t page_size, uint32_t tail = 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(pages) * page_size + tail);
    // Starting at 1 rather than 0 keeps page 0 apart from zero-filled memory. memset stores one
    // byte, so the pattern is unique only for up to 255 pages; page 255 would be written as 0.
    for (uint32_t p = 0; p < pages; ++p) std::memset(bytes.data() + static_cast<size_t>(p) * page_size, p + 1, page_size);
    std::memset(bytes.data() + static_cast<size_t>(pages) * page_size, 0xEE, tail);
    const std::string path = PathOf(name);
    // The handle allows no sharing, so it has to be gone before a test opens the same path. It is
    // a local and ends with the function.
    Win32RawFile file(path.c_str(), 1, 0, 1, 0);  // write, no sharing, create always
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    return path;
  }

  // Reads through a handle of its own, past the page cache, so a test sees what has reached the
  // file and not what a cached page holds.
  std::vector<uint8_t> ReadBack(const std::string& path) {
    Win32RawFile file(path.c_str(), 0, 1, 2, 0);
    std::vector<uint8_t> bytes(file.Size());
    if (!bytes.empty()) file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }

  // gtest builds a new fixture object for each test, so each test starts with its own folder
  // object and can choose file names freely.
  platform::testing::TempFolder m_folder{"file_pool_test"};
};

// The second call asks for another access, sharing mode and page size, and all of it is ignored:
// the pool finds the existing entry by name and returns it, still with pages of 1024 bytes.
TEST_F(FilePoolTest, SameNameInAnotherCaseGivesTheFirstOpensFile) {
  const std::string path = MakeFile("Table.fsr", 2, 1024);
  auto pool = FilePool::Create(64);
  auto first = pool->Open(path, kOpenExisting, kRead, kShareRead, 1024);
  ASSERT_TRUE(first);
  std::string other_case = m_folder.Path() + "/TABLE.FSR";
  auto second = pool->Open(other_case, kOpenExisting, kReadWrite, kShareNone, 2048);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->PageSize(), 1024u);
  EXPECT_EQ(pool->FileCount(), 1u);
}

// An ASCII-only fold would keep 0xC4 and 0xE4 apart and miss the match. The string literals are
// split after \xDF because a hex escape takes in every hex digit that follows, and the next
// letter, e or E, is one.
TEST_F(FilePoolTest, NamesFoldWithTheCodePagesCaseMapping) {
  // Windows-1252 names: 0xC4 is A-umlaut, 0xE4 a-umlaut; 0xDF (sharp s) has no upper case of its own.
  const std::string upper = MakeFile("Stra\xDF" "e_\xC4.fsr", 1, 1024);
  auto pool = FilePool::Create(64);
  auto first = pool->Open(upper, kOpenExisting, kRead, kShareRead, 1024);
  ASSERT_TRUE(first);
  auto lower = pool->Open(m_folder.Path() + "/STRA\xDF" "E_\xE4.FSR", kOpenExisting, kRead, kShareRead, 1024);
  EXPECT_EQ(first, lower);
  EXPECT_EQ(pool->FileCount(), 1u);
  EXPECT_FALSE(pool->Find(m_folder.Path() + "/strasse_\xE4.fsr")) << "sharp s is not ss";
}

TEST_F(FilePoolTest, MissingFileGivesEmptyPointerAndNoEntry) {
  auto pool = FilePool::Create(64);
  EXPECT_FALSE(pool->Open(PathOf("missing.fsr"), kOpenExisting, kRead, kShareRead, 1024));
  // This file exists, so only the page size of 0 can be the reason for the refusal.
  EXPECT_FALSE(pool->Open(MakeFile("zero.fsr", 1, 1024), kOpenExisting, kRead, kShareRead, 0));
  EXPECT_EQ(pool->FileCount(), 0u);
}

// Creating a file for writing gives it its first page at once. No page is requested here, yet the
// file already measures 8192 bytes while the pool still has it open.
TEST_F(FilePoolTest, NewFileForWritingHasOnePage) {
  auto pool = FilePool::Create(64);
  const std::string path = PathOf("work.tmp");
  auto file = pool->Open(path, kCreateAlways, kReadWrite, kShareNone, 8192);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->PageCount(), 1u);
  EXPECT_EQ(ReadBack(path).size(), 8192u);
}

TEST_F(FilePoolTest, PageOnePastTheEndGrowsAWritableFileByOneZeroPage) {
  const std::string path = MakeFile("grow.dat", 2, 1024);
  auto pool = FilePool::Create(64);
  auto file = pool->Open(path, kOpenExisting, kReadWrite, kShareNone, 1024);
  ASSERT_EQ(file->PageCount(), 2u);
  // Pages 0 and 1 exist, so number 2 equals the page count, the one position at which a writable
  // file grows. The new length, 3 * 1024 = 3072, is on the disk before the page is released.
  auto page = file->GetPage(2);
  ASSERT_TRUE(page);
  EXPECT_EQ(file->PageCount(), 3u);
  EXPECT_EQ(ReadBack(path).size(), 3u * 1024);
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(page->Data()[i], 0) << "byte " << i;
}

TEST_F(FilePoolTest, ReadOnlyFileIsNeverExtendedAndItsShortPageReadsZeros) {
  // 1 page of 1024 and 100 bytes of a second page: the second page is short.
  const std::string path = MakeFile("short.fsr", 1, 1024, 100);
  auto pool = FilePool::Create(64);
  auto file = pool->Open(path, kOpenExisting, kRead, kShareRead, 1024);
  ASSERT_TRUE(file);
  // PageCount counts whole pages only: 1124 / 1024 gives 1. The 100 remaining bytes are still
  // reachable as page 1.
  EXPECT_EQ(file->PageCount(), 1u);
  auto tail = file->GetPage(1);
  ASSERT_TRUE(tail);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(tail->Data()[i], 0xEE);
  // Under ASan fresh heap bytes are not zero, so stale bytes would show here.
  for (uint32_t i = 100; i < 1024; ++i) ASSERT_EQ(tail->Data()[i], 0) << "byte " << i;
  EXPECT_FALSE(file->GetPage(2)) << "a page past the end of a read-only file is absent";
  // The largest page number is an edge for the arithmetic: adding 1 wraps to 0 in 32 bits, and
  // multiplying by 1024 does not fit in 32 bits either.
  EXPECT_FALSE(file->GetPage(0xFFFFFFFFu));
  // The page and the pool go first, so a write caused by eviction or teardown would already show
  // in the length checked below.
  tail.Reset();
  pool.Reset();
  EXPECT_EQ(ReadBack(path).size(), 1124u) << "the read-only file kept its length";
}

// No observer is set here, so this is how a file opened for writing through the pool behaves by
// itself: a changed page is saved even if nobody called MarkDirty.
TEST_F(FilePoolTest, WriteBackObserverWritesEveryPageItRead) {
  const std::string path = MakeFile("wb.dat", 2, 1024);
  {
    // The argument of Create is in units of 1024 bytes, so 1 is room for exactly one page of this
    // file.
    auto pool = FilePool::Create(1);  // One page of budget: reading page 1 evicts page 0.
    auto file = pool->Open(path, kOpenExisting, kReadWrite, kShareNone, 1024);
    auto page = file->GetPage(0);
    page->Data()[0] = 0x55;  // Changed without marking: the write-back observer marks it on the way out.
    // The page has to be released before page 1 is requested. A held page cannot be evicted, and
    // with room for only one page the request would throw.
    page.Reset();
    file->GetPage(1);
  }
  EXPECT_EQ(ReadBack(path)[0], 0x55);
}

TEST_F(FilePoolTest, DefaultObserverWritesOnlyMarkedPages) {
  const std::string path = MakeFile("plain.dat", 3, 1024);
  {
    auto pool = FilePool::Create(1);
    auto file = pool->Open(path, kOpenExisting, kReadWrite, kShareNone, 1024);
    // Replaces the write-back observer with the plain base class, which leaves marking to the
    // caller. It must be in place before the first page is read for the comparison below to mean
    // anything.
    file->SetObserver(PageObserverPtr(new PageObserver()));
    auto unmarked = file->GetPage(0);
    unmarked->Data()[0] = 0x55;
    unmarked.Reset();
    auto marked = file->GetPage(1);
    marked->Data()[0] = 0x66;
    marked->MarkDirty();
    marked.Reset();
    // Pushes out page 1, as reading page 1 pushed out page 0. Both changed pages have then left
    // the cache, and only the marked one reaches the file.
    file->GetPage(2);
  }
  const auto bytes = ReadBack(path);
  EXPECT_EQ(bytes[0], 1) << "unmarked change stayed in memory";
  EXPECT_EQ(bytes[1024], 0x66);
}

TEST_F(FilePoolTest, EvictionTakesTheLeastRecentlyUsedFreePage) {
  const std::string path = MakeFile("lru.dat", 5, 1024);
  auto pool = FilePool::Create(3);
  auto file = pool->Open(path, kOpenExisting, kRead, kShareRead, 1024);
  auto observer = new CountingObserver();
  file->SetObserver(PageObserverPtr(observer));
  // The returned pointers are temporaries that die at the end of each statement, so these pages
  // are cached but not in use and may be evicted.
  file->GetPage(0);
  file->GetPage(1);
  file->GetPage(2);
  file->GetPage(0);  // Page 0 is now the newest; page 1 the oldest.
  file->GetPage(3);  // Evicts page 1.
  // Four reads so far: pages 0, 1, 2 and 3; the second request for page 0 was a hit. The cache now
  // holds 0, 2 and 3.
  const int reads = observer->reads;
  file->GetPage(0);
  file->GetPage(2);
  EXPECT_EQ(observer->reads, reads) << "pages 0 and 2 stayed cached";
  // This has to come after the checks of pages 0 and 2, because bringing page 1 back evicts
  // another page.
  file->GetPage(1);
  EXPECT_EQ(observer->reads, reads + 1) << "page 1 was the one evicted";
  EXPECT_TRUE(pool->Cache().InvariantsHold());
}

// Room for two pages. Page 0 is the least recently used when page 2 arrives, but `pinned` holds
// it, so eviction has to move on to page 1.
TEST_F(FilePoolTest, PinnedPagesAreSkippedNotEvicted) {
  const std::string path = MakeFile("pin.dat", 4, 1024);
  auto pool = FilePool::Create(2);
  auto file = pool->Open(path, kOpenExisting, kRead, kShareRead, 1024);
  auto observer = new CountingObserver();
  file->SetObserver(PageObserverPtr(observer));
  auto pinned = file->GetPage(0);  // Oldest, but held.
  file->GetPage(1);
  file->GetPage(2);  // Must evict page 1, not the pinned page 0.
  const int reads = observer->reads;
  // A hit here shows that the pinned page is still known to the cache, and not merely kept alive
  // by the pointer.
  EXPECT_EQ(file->GetPage(0)->Data()[0], 1);
  EXPECT_EQ(observer->reads, reads);
  EXPECT_EQ(pinned->Data()[0], 1);
  EXPECT_TRUE(pool->Cache().InvariantsHold());
}

TEST_F(FilePoolTest, FullCacheOfPagesInUseThrowsAndKeepsItsState) {
  const std::string path = MakeFile("full.dat", 2, 1024);
  auto pool = FilePool::Create(1);
  auto file = pool->Open(path, kOpenExisting, kRead, kShareRead, 1024);
  auto held = file->GetPage(0);
  // A try block instead of EXPECT_THROW, because the code carried by the exception is checked as
  // well as its type.
  try {
    file->GetPage(1);
    FAIL() << "expected six::XLRUCache";
  } catch (const six::XLRUCache& error) {
    EXPECT_EQ(error.GetCode(), six::XLRUCache::kCacheFull);
  }
  EXPECT_EQ(pool->Cache().PageCount(), 1u) << "the page that did not fit is not kept";
  EXPECT_EQ(pool->Cache().Size(), 1024u);
  EXPECT_TRUE(pool->Cache().InvariantsHold());
  // Releasing the page makes it evictable, so the same request that threw above now finds room.
  // The failed attempt has left nothing behind that blocks it.
  held.Reset();
  EXPECT_EQ(file->GetPage(1)->Data()[0], 2) << "once the page is free the cache works again";
}

TEST_F(FilePoolTest, ShrinkingTheBudgetBelowPagesInUseThrows) {
  const std::string path = MakeFile("shrink.dat", 3, 1024);
  auto pool = FilePool::Create(4);
  auto file = pool->Open(path, kOpenExisting, kRead, kShareRead, 1024);
  auto held = file->GetPage(0);
  file->GetPage(1);
  file->GetPage(2);
  // SetCapacity takes bytes, unlike Create. Three pages, 3072 bytes, are cached; the two free ones
  // are dropped and the held one fits exactly into 1024, so the call succeeds. With 0 even the
  // held page would have to go, which is impossible, so the next call throws.
  EXPECT_TRUE(pool->Cache().SetCapacity(1024));
  EXPECT_EQ(pool->Cache().PageCount(), 1u);
  EXPECT_THROW(pool->Cache().SetCapacity(0), six::XLRUCache);
}

// A budget of 0 is a special case, not a cache that is always full: two pages are in use at once
// and nothing is thrown. They live only through the pointers returned to the caller, and the cache
// counts neither.
TEST_F(FilePoolTest, PoolWithoutBudgetReadsPagesButKeepsNone) {
  const std::string path = MakeFile("once.dat", 3, 1024);
  auto pool = FilePool::Create(0);
  auto file = pool->Open(path, kOpenExisting, kRead, kShareRead, 1024);
  auto first = file->GetPage(0);
  auto second = file->GetPage(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Data()[0], 1);
  EXPECT_EQ(second->Data()[0], 2);
  EXPECT_EQ(pool->Cache().PageCount(), 0u);
  EXPECT_EQ(pool->Cache().Size(), 0u);
}

TEST_F(FilePoolTest, HandheldPolicyStaysOverBudgetInsteadOfThrowing) {
  const std::string path = MakeFile("handheld.dat", 2, 1024);
  // With kReport the cache does not throw when pages in use exceed the budget. GetPage still
  // delivers, the size rises to 2048 against a capacity of 1024, and SetCapacity reports the
  // failure by returning false.
  auto pool = FilePool::Create(1, CacheFailurePolicy::kReport);
  auto file = pool->Open(path, kOpenExisting, kRead, kShareRead, 1024);
  auto held = file->GetPage(0);
  // Declared outside the macro so that the page is still held when the size is checked.
  CachedPagePtr second;
  EXPECT_NO_THROW(second = file->GetPage(1));
  ASSERT_TRUE(second);
  EXPECT_EQ(pool->Cache().Size(), 2048u);
  EXPECT_FALSE(pool->Cache().SetCapacity(0));
  EXPECT_TRUE(pool->Cache().InvariantsHold());
}

TEST_F(FilePoolTest, ClosingAFileWithAHeldPageForgetsItAndWritesThePageOnRelease) {
  const std::string path = MakeFile("held.dat", 2, 1024);
  auto pool = FilePool::Create(64);
  auto file = pool->Open(path, kOpenExisting, kReadWrite, kShareNone, 1024);
  auto held = file->GetPage(1);
  file->GetPage(0);
  held->Data()[0] = 0x77;
  // The false result means that a page was still in use, not that nothing happened: the pool has
  // dropped the file, and both pages, the free one and the held one, have left the cache.
  EXPECT_FALSE(pool->CloseFile(file));
  EXPECT_EQ(pool->FileCount(), 0u) << "the pool no longer knows the file";
  EXPECT_TRUE(file->IsOpen()) << "a file with a page in use stays open";
  EXPECT_EQ(pool->Cache().PageCount(), 0u);
  // The page goes first, which writes it through the still open file, then the last pointer to the
  // file. The change was not marked, so the file's own observer has to see to the write.
  held.Reset();
  file.Reset();
  EXPECT_EQ(ReadBack(path)[1024], 0x77);
  EXPECT_FALSE(pool->CloseFile(PagedFilePtr())) << "an empty pointer is not in the pool";
}

TEST_F(FilePoolTest, ClosingAFileWithAllPagesFreeClosesIt) {
  const std::string path = MakeFile("free.dat", 2, 1024);
  auto pool = FilePool::Create(64);
  auto file = pool->Open(path, kOpenExisting, kReadWrite, kShareNone, 1024);
  // The temporary pointer pins the page only until the end of this statement, so nothing is in use
  // when the file is closed.
  file->GetPage(0)->Data()[5] = 0x42;
  // With no page held, closing writes the changed page and shuts the file at once, although the
  // test still has a pointer to it. Later page requests through that pointer give an empty result.
  EXPECT_TRUE(pool->CloseFile(file));
  EXPECT_FALSE(file->IsOpen());
  EXPECT_FALSE(file->GetPage(0));
  EXPECT_EQ(ReadBack(path)[5], 0x42);
}

TEST_F(FilePoolTest, DropFileMatchesTheNameWithoutRegardToCase) {
  const std::string path = MakeFile("Drop.dat", 2, 1024);
  auto pool = FilePool::Create(64);
  auto file = pool->Open(path, kOpenExisting, kRead, kShareRead, 1024);
  auto held = file->GetPage(0);
  file->GetPage(1);
  // As with CloseFile, false reports a page in use, yet both pages are gone from the cache
  // afterwards. The held one is then kept alive by its pointer alone.
  EXPECT_FALSE(pool->Cache().DropFile(m_folder.Path() + "/dROP.DAT")) << "page 0 was in use";
  EXPECT_EQ(pool->Cache().PageCount(), 0u);
  EXPECT_EQ(pool->Cache().Size(), 0u);
  EXPECT_EQ(held->Data()[0], 1) << "the held page stays valid";
}

TEST_F(FilePoolTest, DestroyingThePoolWritesChangedPagesBack) {
  const std::string path = MakeFile("flush.dat", 1, 1024);
  {
    // Locals are destroyed in reverse order, so the page and the file pointer go before the pool.
    // The changed page is then free but still cached, and writing it is left to the teardown of
    // the pool.
    auto pool = FilePool::Create(64);
    auto file = pool->Open(path, kOpenExisting, kReadWrite, kShareNone, 1024);
    auto page = file->GetPage(0);
    page->Data()[3] = 0x33;
    page->MarkDirty();
  }
  EXPECT_EQ(ReadBack(path)[3], 0x33);
}

TEST_F(FilePoolTest, PageHeldAfterThePoolIsGoneStaysValid) {
  const std::string path = MakeFile("late.dat", 1, 1024);
  // Declared outside the block so that it outlives both the pool and the test's own pointer to the
  // file.
  CachedPagePtr page;
  {
    auto pool = FilePool::Create(64);
    auto file = pool->Open(path, kOpenExisting, kReadWrite, kShareNone, 1024);
    page = file->GetPage(0);
  }
  page->Data()[1] = 0x21;
  page.Reset();  // Written back through its file, which the page kept alive.
  EXPECT_EQ(ReadBack(path)[1], 0x21);
}

TEST_F(FilePoolTest, EightThreadsShareOneCache) {
  // At most 255, or the one-byte page pattern of MakeFile would no longer match page_number + 1 in
  // the check below.
  constexpr uint32_t kPages = 64;
  constexpr uint32_t kPageSize = 1024;
  const std::string path = MakeFile("shared.dat", kPages, kPageSize);
  // 24 pages of budget for 64 pages: constant eviction, yet at most 16 pages (two per thread) are ever in use.
  auto pool = FilePool::Create(24);
  auto file = pool->Open(path, kOpenExisting, kRead, kShareRead, kPageSize);
  ASSERT_TRUE(file);
  const uint32_t seed = platform::testing::TestSeed("shared pool readers");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 8; ++t) {
    // Each thread gets its own copy of the file pointer, while `wrong` is shared by reference and
    // must outlive the threads; the joins below ensure that. An exception leaving this function
    // would end the whole process, so the budget has to stay above the number of pages that can be
    // in use.
    threads.emplace_back([file, seed, t, &wrong]() {
      // A different seed for each thread gives different page sequences, so threads collide on
      // some pages and evict others.
      std::mt19937 random(seed + t);
      CachedPagePtr kept;  // Each thread holds at most one page beyond the one it reads.
      for (int i = 0; i < 4000; ++i) {
        const uint32_t page_number = random() % kPages;
        CachedPagePtr page = file->GetPage(page_number);
        // The first and the last byte are both checked, so a page only partly filled, or filled
        // from another page's position, is noticed. The null test comes first because the other
        // tests use the pointer.
        if (!page || page->PageNumber() != page_number || page->Data()[0] != page_number + 1 ||
            page->Data()[kPageSize - 1] != page_number + 1) {
          ++wrong;
        }
        // Keeps a page pinned over the next seven rounds and lets go of the one kept before, so
        // pinned pages are mixed with free ones while other threads evict.
        if (i % 7 == 0) kept = page;
      }
    });
  }
  // All threads must be done before the counter is read and the cache is inspected. Their pages
  // are released by then, so the size has to be within the budget.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(pool->Cache().InvariantsHold());
  EXPECT_LE(pool->Cache().Size(), 24u * kPageSize);
}

// A pooled file over another byte store: only the store hooks change, the paging rules stay.
class VectorStoreFile : public PooledFile {
 public:
  // The store belongs to the caller and must outlive this object, because closing can still write
  // pages into it.
  VectorStoreFile(LRUCache* cache, std::vector<uint8_t>* store) : PooledFile(cache, "vector", 1024), m_store(store) {}
  // Closing has to happen here and not in the base destructor: by then the object is no longer a
  // VectorStoreFile, and virtual calls would not reach the hooks below.
  ~VectorStoreFile() override { CloseStoreNow(); }

 protected:
  // The hooks of this class do not look at the handle, so a fixed value will do; StoreClose
  // replaces it with INVALID_HANDLE_VALUE.
  HANDLE OpenStore(uint32_t, uint32_t, uint32_t) override { return reinterpret_cast<HANDLE>(0x1234); }
  bool StoreSeek(HANDLE, uint64_t position) override {
    m_position = position;
    return true;
  }
  uint32_t StoreRead(HANDLE, uint8_t* buffer, uint32_t count) override {
    // Also protects the subtraction below, which is unsigned and would wrap for a position past
    // the end.
    if (m_position >= m_store->size()) return 0;
    // A read across the end is cut short: with 1500 bytes stored, position 1024 and a count of
    // 1024, it returns 476. Filling the rest of the page is left to the base class.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, m_store->size() - m_position));
    std::memcpy(buffer, m_store->data() + m_position, n);
    m_position += n;
    return n;
  }
  bool StoreWrite(HANDLE, const uint8_t* buffer, uint32_t count) override {
    // Fails before anything is touched, so the store keeps its old bytes, as a refused write would
    // leave them.
    if (fail_writes) return false;
    if (m_position + count > m_store->size()) m_store->resize(m_position + count);
    std::memcpy(m_store->data() + m_position, buffer, count);
    return true;
  }
  uint32_t StoreLength(HANDLE) override { return static_cast<uint32_t>(m_store->size()); }
  bool StoreSetLength(HANDLE, uint32_t length) override {
    // resize sets added bytes to zero, so a page gained by growing reads as zeros.
    m_store->resize(length);
    return true;
  }
  bool StoreClose(HANDLE& handle) override {
    handle = INVALID_HANDLE_VALUE;
    ++closes;
    return true;
  }

 public:
  int closes = 0;
  bool fail_writes = false;

 private:
  std::vector<uint8_t>* m_store;
  uint64_t m_position = 0;
};

TEST(PooledFileStore, AnotherStoreKeepsThePagingRules) {
  std::vector<uint8_t> store(1500, 0xAB);
  LRUCache cache(64 * 1024);
  {
    PagedFilePtr file(new VectorStoreFile(&cache, &store));
    // No pool creates this file, so the test hands it its own reference count before it is opened
    // and pages are requested.
    file->SetSelf(file.GetRep());
    auto* raw = static_cast<VectorStoreFile*>(file.Get());
    ASSERT_TRUE(raw->OpenHandle(2, 2, 0));  // Writable: extended to whole pages as it grows.
    auto short_page = file->GetPage(1);
    ASSERT_TRUE(short_page);
    // The store ends at byte 1500. Page 1 starts at 1024, so its index 475 is the last stored byte
    // and 476 the first one filled in.
    EXPECT_EQ(short_page->Data()[475], 0xAB);
    EXPECT_EQ(short_page->Data()[476], 0) << "the short page is zero-filled";
    auto grown = file->GetPage(2);
    ASSERT_TRUE(grown);
    EXPECT_EQ(store.size(), 3u * 1024);
    grown->Data()[0] = 0x5C;
    // Both pages are released before Flush, so that they are free when the cache is emptied.
    grown.Reset();
    short_page.Reset();
    cache.Flush();
    EXPECT_EQ(store[2048], 0x5C) << "written back through the store";
    file->Close();
    EXPECT_EQ(raw->closes, 1);
  }
}

TEST(PooledFileStore, AFailedWriteBackStaysVisibleToTheWriter) {
  // A full disk: write-back happens when a page leaves the cache, so the file keeps the failure for its writer.
  std::vector<uint8_t> store;
  LRUCache cache(64 * 1024);
  PagedFilePtr file(new VectorStoreFile(&cache, &store));
  file->SetSelf(file.GetRep());
  auto* raw = static_cast<VectorStoreFile*>(file.Get());
  ASSERT_TRUE(raw->OpenHandle(2, 2, 0));
  // The store is empty, so page 0 is the one just past the end, and asking for it creates it. This
  // gives a successful write-back to compare with.
  file->GetPage(0).Reset();
  cache.Flush();
  EXPECT_FALSE(file->WriteFailed());
  raw->fail_writes = true;
  auto page = file->GetPage(0);
  ASSERT_TRUE(page);
  page->Data()[0] = 1;
  page->MarkDirty();
  page.Reset();
  // The write fails here, inside the cache and far from the code that changed the page, so only
  // the flag on the file can tell of the loss.
  cache.Flush();
  EXPECT_TRUE(file->WriteFailed());
  raw->fail_writes = false;
  file->GetPage(0)->MarkDirty();
  cache.Flush();
  EXPECT_TRUE(file->WriteFailed()) << "a later good write does not hide the lost page";
  file->Close();
}

}  // namespace
