// Tests of the spatial index reader over indexes written by the map compiler's writer: round trips at the fill
// edges, rectangle queries against a plain scan, object ids, and refused or bounded corrupt files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "desktop/compiler/batch_rect_index.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_seed.h"

namespace {

using platform::testing::ReadFileByteVector;
using platform::testing::WriteFileBytes;

struct Object {
  IntRect rect;
  rid::OldInfo info;
};

// Objects on a grid of 100 columns, 20 units apart, each 8 units wide.
std::vector<Object> GridObjects(uint32_t count) {
  std::vector<Object> objects;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t x = static_cast<int32_t>(i % 100) * 20;
    const int32_t y = static_cast<int32_t>(i / 100) * 20;
    objects.push_back({IntRect{x, y, x + 8, y + 8},
                       rid::OldInfo{0, i * 8, static_cast<uint16_t>(i * 7), static_cast<uint8_t>(i), 'l', ~i}});
  }
  return objects;
}

constexpr IntRect kEverything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// Rectangles at random places in [-50000, 50000] with sides up to `max_side`. Every fifth is given with its corners
// swapped; the index normalises them.
std::vector<Object> RandomObjects(std::mt19937& rng, uint32_t count, int32_t max_side) {
  std::uniform_int_distribution<int32_t> place(-50000, 50000), size(0, max_side);
  std::vector<Object> objects;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t x = place(rng), y = place(rng);
    const IntRect r = i % 5 == 0 ? IntRect{x + size(rng), y + size(rng), x, y} : IntRect{x, y, x + size(rng), y + size(rng)};
    objects.push_back({r, rid::OldInfo{}});
  }
  return objects;
}

class RidFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return m_folder.Path() + "/level.rid"; }

  // Writes the objects with ids 0 .. n-1.
  void Write(const std::vector<Object>& objects) {
    BatchRectIndex writer;
    writer.Init(m_folder.Path() + "/level", 0.0f, 0.0f, 0.02f, 0.02f, 0);
    for (uint32_t i = 0; i < objects.size(); ++i) writer.AddObject(objects[i].rect, objects[i].info, i);
    ASSERT_TRUE(writer.BuildLevels());
  }

  // Object word -> object id of every candidate of the query; fails on a candidate seen twice.
  // Entry by entry; the same entries taken page by page (the first entry of each page alone, then the rest side by
  // side) must follow.
  std::map<uint32_t, uint32_t> Candidates(RidFile& file, const IntRect& rect) {
    std::map<uint32_t, uint32_t> found;
    for (IndexCursor q = file.Query(rect); q.IsValid(); q.Next()) {
      EXPECT_TRUE(found.emplace(q.Info().object_word, q.CurrentId()).second);
      EXPECT_TRUE(q.BranchRect().IntersectsClosed(rect));
    }
    std::map<uint32_t, uint32_t> by_pages;
    for (IndexCursor q = file.Query(rect); q.IsValid(); q.NextPage()) {
      by_pages.emplace(q.Info().object_word, q.CurrentId());
      if (q.EntriesLeftOnPage() == 1) continue;
      q.Skip(1);
      const uint32_t first = q.CurrentId();
      const uint32_t count = q.EntriesLeftOnPage();
      EXPECT_EQ(q.VisitedCount(), 2u);
      for (uint32_t i = 0; i < count; ++i) by_pages.emplace(LoadU32(q.Entry() + rid::kEntrySize * i), first + i);
    }
    EXPECT_EQ(by_pages, found);
    return found;
  }

  platform::testing::TempFolder m_folder{"retrieval_rid"};
  FilePoolPtr m_pool = FilePool::Create(1024);
};

TEST(RidFormatTest, ObjectIdsByVersion) {
  EXPECT_EQ(rid::ObjectId(3, 2, 5), 261u);
  EXPECT_EQ(rid::ObjectId(2, 2, 5), 8197u);
}

TEST(RidFormatTest, RootAndPageCountJoinTheirHalves) {
  std::vector<uint8_t> page(rid::kPageSize);
  rid::RidHeader::InitNew(page.data());
  rid::RidHeader::SetRootPage(page.data(), 0x12345);
  rid::RidHeader::SetPageCount(page.data(), 0x23456);
  EXPECT_EQ(LoadU16(page.data() + 12), 0x2345);
  EXPECT_EQ(LoadU16(page.data() + 512), 0x1);
  EXPECT_EQ(rid::RidHeader::RootPage(page.data()), 0x12345u);
  EXPECT_EQ(rid::RidHeader::PageCount(page.data()), 0x23456u);
}

TEST_F(RidFileTest, RoundTripAtTheFillEdges) {
  for (uint32_t count : {0u, 1u, 63u, 64u, 127u, 128u, 102u * 127u, 102u * 127u + 1u}) {
    SCOPED_TRACE(count);
    const std::vector<Object> objects = GridObjects(count);
    Write(objects);
    RidFile file(m_pool);
    ASSERT_TRUE(file.Open(Path(), true));
    const std::vector<uint8_t> bytes = ReadFileByteVector(Path());
    const std::map<uint32_t, uint32_t> found = Candidates(file, kEverything);
    ASSERT_EQ(found.size(), count);
    for (const auto& [word, id] : found) {
      ASSERT_LT(word, count);
      // The id names the entry's place: page id / 128, index id % 128.
      const uint32_t page = id >> 7, index = id & 0x7F;
      ASSERT_LT(index, rid::kMaxEntries);
      ASSERT_LT(page, file.PageCount());
      rid::OldInfo expected = objects[word].info;
      expected.object_word = word;
      EXPECT_EQ(rid::OldInfo::Read(bytes.data() + page * rid::kPageSize + 8 + 16 * index), expected);
    }
    // The walk visits every entry once, and a position cursor finds each again.
    std::set<uint32_t> walked;
    for (IndexCursor walk = file.OpenWalk(); walk.IsValid(); walk.Next()) {
      ASSERT_TRUE(walked.insert(walk.CurrentId()).second);
      ASSERT_EQ(file.OpenCursor(walk.CurrentId()).Info(), walk.Info());
    }
    EXPECT_EQ(walked.size(), count);
    IntRect bounds;
    EXPECT_EQ(file.GetBounds(bounds), count != 0);
    if (count != 0) {
      const int32_t columns = static_cast<int32_t>(std::min<uint32_t>(count, 100));
      EXPECT_EQ(bounds, (IntRect{0, 0, (columns - 1) * 20 + 8, static_cast<int32_t>((count - 1) / 100) * 20 + 8}));
    }
    file.Close();
  }
}

TEST_F(RidFileTest, UnsortedEntriesHaveIdsFromPageOne) {
  Write(GridObjects(10));
  RidFile file(m_pool);
  ASSERT_TRUE(file.Open(Path(), true));
  const std::map<uint32_t, uint32_t> found = Candidates(file, kEverything);
  for (const auto& [word, id] : found) EXPECT_EQ(id, 128u + word);
}

TEST_F(RidFileTest, QueriesMatchAPlainScan) {
  std::mt19937 rng(platform::testing::TestSeed("rid queries"));
  std::uniform_int_distribution<int32_t> place(-50000, 50000), size(0, 2000);
  const std::vector<Object> objects = RandomObjects(rng, 5000, 2000);
  Write(objects);
  RidFile file(m_pool);
  ASSERT_TRUE(file.Open(Path(), true));
  for (int q = 0; q < 100; ++q) {
    const int32_t x = place(rng), y = place(rng);
    const IntRect query{x, y, x + size(rng) * 5, y + size(rng) * 5};
    std::set<uint32_t> expected, got;
    for (uint32_t i = 0; i < objects.size(); ++i) {
      if (rid::Normalised(objects[i].rect).IntersectsClosed(query)) expected.insert(i);
    }
    for (const auto& [word, id] : Candidates(file, query)) {
      if (rid::Normalised(objects[word].rect).IntersectsClosed(query)) got.insert(word);
    }
    ASSERT_EQ(got, expected) << "query " << q;
  }
}

// Three levels (about 160 entry pages under two branch pages under the root). The branch pages an index holds from
// its open on depend on the pool's budget (an eighth of it): none, the root alone, all three. Every query must hand
// out the same entries in the same order whichever pages were held, also when the index is closed under a running
// cursor; and the held pages go back to the cache with the last cursor.
TEST_F(RidFileTest, HeldBranchPagesChangeNoAnswer) {
  std::mt19937 rng(platform::testing::TestSeed("rid held branches"));
  std::uniform_int_distribution<int32_t> place(-50000, 50000), size(0, 600);
  const std::vector<Object> objects = RandomObjects(rng, 20000, 600);
  Write(objects);
  struct Case {
    uint32_t budget_kb;
    size_t held;
  };
  const Case cases[] = {{8, 0}, {16, 1}, {1024, 3}};
  std::vector<IntRect> queries{kEverything};
  for (int q = 0; q < 60; ++q) {
    const int32_t x = place(rng), y = place(rng);
    queries.push_back(IntRect{x, y, x + size(rng) * 20, y + size(rng) * 20});
  }
  std::vector<std::vector<uint32_t>> answers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget_kb);
    FilePoolPtr pool = FilePool::Create(c.budget_kb);
    RidFile file(pool);
    ASSERT_TRUE(file.Open(Path(), true));
    const PinnedBranchPagesPtr& pinned = file.PinnedBranches();
    EXPECT_EQ(pinned ? pinned->held.size() : 0u, c.held);
    if (pinned) {
      for (const CachedPagePtr& page : pinned->held) EXPECT_NE(page->Data()[0], rid::kEntryTag);
      ASSERT_NE(pinned->Find(file.RootPage()), nullptr);
      EXPECT_EQ(pinned->Find(file.RootPage())->bytes, pinned->held.front()->Data());
    }
    for (size_t q = 0; q < queries.size(); ++q) {
      std::vector<uint32_t> ids;
      for (IndexCursor cursor = file.Query(queries[q]); cursor.IsValid(); cursor.Next()) ids.push_back(cursor.CurrentId());
      if (answers.size() <= q) answers.push_back(ids);
      ASSERT_EQ(ids, answers[q]) << "query " << q;
    }
    {
      IndexCursor running = file.Query(queries[0]);
      for (int i = 0; i < 300 && running.IsValid(); ++i) running.Next();
      file.Close();
      size_t rest = 0;
      for (; running.IsValid(); running.Next()) ++rest;
      EXPECT_EQ(300 + rest, answers[0].size());
    }
    EXPECT_TRUE(pool->Cache().Flush());
    EXPECT_EQ(pool->Cache().PageCount(), 0u);
  }
  EXPECT_EQ(answers[0].size(), objects.size());
}

TEST_F(RidFileTest, TouchingEdgeCountsAndAQueryBesideGivesNothing) {
  Write({{IntRect{100, 100, 200, 200}, rid::OldInfo{}}});
  RidFile file(m_pool);
  ASSERT_TRUE(file.Open(Path(), true));
  EXPECT_EQ(Candidates(file, IntRect{200, 200, 300, 300}).size(), 1u);
  EXPECT_EQ(Candidates(file, IntRect{300, 50, 201, 150}).size(), 0u);
  EXPECT_EQ(Candidates(file, IntRect{201, 201, 300, 300}).size(), 0u);
}

TEST_F(RidFileTest, NamesGetTheExtensionUnlessTheyEndInRidOrRID) {
  Write(GridObjects(3));
  const std::string base = m_folder.Path() + "/level";
  std::rename(Path().c_str(), (base + ".RID").c_str());
  RidFile file(m_pool);
  EXPECT_TRUE(file.Open(base + ".RID", true));
  std::rename((base + ".RID").c_str(), Path().c_str());
  EXPECT_TRUE(file.Open(base, true));
  EXPECT_TRUE(file.Open(Path(), true));
  std::rename(Path().c_str(), (base + ".Rid").c_str());
  EXPECT_FALSE(file.Open(base + ".Rid", true));  // Looks for level.Rid.rid.
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(RidFileTest, HeaderChecks) {
  Write(GridObjects(3));
  const std::vector<uint8_t> good = ReadFileByteVector(Path());
  struct Case {
    uint32_t offset;
    uint32_t value;
    bool opens;
  };
  const std::vector<Case> cases = {
      {0, 0x4C444952u /* "RIDL" */, true}, {0, 0x4C444953u, false}, {4, 4, false},    {4, 2, true},
      {8, 4096, false},                    {16, 1, false},           {16, 0, true},    {16, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    SCOPED_TRACE(c.value);
    std::vector<uint8_t> bytes = good;
    StoreU32(bytes.data() + c.offset, c.value);
    WriteFileBytes(Path(), bytes);
    FilePoolPtr pool = FilePool::Create(64);
    RidFile file(pool);
    EXPECT_EQ(file.Open(Path(), true), c.opens);
  }
  // Too short for a header: the missing page size reads as 0.
  WriteFileBytes(Path(), std::vector<uint8_t>(good.begin(), good.begin() + 8));
  RidFile file(FilePool::Create(64));
  EXPECT_FALSE(file.Open(Path(), true));
}

// A read-only index whose length disagrees with its header used to open with its last pages (the root among them)
// missing, and the map drew empty. Each damage is refused with the file and the reason.
TEST_F(RidFileTest, RefusedIndexesNameTheFileAndTheReason) {
  Write(GridObjects(500));
  const std::vector<uint8_t> good = ReadFileByteVector(Path());
  ASSERT_GT(good.size(), 3u * rid::kPageSize);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    OpenErrorCode code;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"one byte short", [](std::vector<uint8_t>& b) { b.pop_back(); }, OpenErrorCode::kTruncated,
       "truncated page table"},
      {"a page short", [](std::vector<uint8_t>& b) { b.resize(b.size() - rid::kPageSize); },
       OpenErrorCode::kTruncated, "truncated page table"},
      {"one byte more", [](std::vector<uint8_t>& b) { b.push_back(0); }, OpenErrorCode::kSizeMismatch,
       "the header counts"},
      {"zero length", [](std::vector<uint8_t>& b) { b.clear(); }, OpenErrorCode::kTruncated, "no header page"},
      {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, OpenErrorCode::kBadHeader, "header"},
      {"root beyond the pages",
       [](std::vector<uint8_t>& b) { rid::RidHeader::SetRootPage(b.data(), rid::RidHeader::PageCount(b.data())); },
       OpenErrorCode::kBadHeader, "root page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    WriteFileBytes(Path(), bytes);
    RidFile file(FilePool::Create(64));
    EXPECT_FALSE(file.Open(Path(), true));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.LastOpenError().Code(), c.code);
    const std::string line = file.LastOpenError().Describe();
    EXPECT_EQ(line.rfind(Path() + ": ", 0), 0u) << line;
    EXPECT_NE(line.find(c.text), std::string::npos) << line;
  }
  RidFile file(FilePool::Create(64));
  EXPECT_FALSE(file.Open(m_folder.Path() + "/missing", true));
  EXPECT_EQ(file.LastOpenError().Describe(), m_folder.Path() + "/missing.rid: cannot open: no such file");
  WriteFileBytes(Path(), good);
  EXPECT_TRUE(file.Open(Path(), true));
  EXPECT_FALSE(file.LastOpenError().IsSet());
}

TEST_F(RidFileTest, VersionTwoIdsUse4096PerPage) {
  Write(GridObjects(10));
  std::vector<uint8_t> bytes = ReadFileByteVector(Path());
  StoreU32(bytes.data() + rid::kVersionOffset, 2);
  WriteFileBytes(Path(), bytes);
  RidFile file(m_pool);
  ASSERT_TRUE(file.Open(Path(), true));
  EXPECT_EQ(file.Version(), 2);
  for (const auto& [word, id] : Candidates(file, kEverything)) EXPECT_EQ(id, 4096u + word);
}

TEST_F(RidFileTest, EmptyIndexGivesNoObjectsAndNoBounds) {
  Write({});
  RidFile file(m_pool);
  ASSERT_TRUE(file.Open(Path(), true));
  EXPECT_EQ(file.RootPage(), 0u);
  IntRect bounds;
  EXPECT_FALSE(file.GetBounds(bounds));
  EXPECT_FALSE(file.Query(kEverything).IsValid());
}

TEST_F(RidFileTest, AWritableIndexRewritesEntriesAndHeaderWordsInPlace) {
  Write(GridObjects(200));
  {
    RidFile file(FilePool::Create(64));
    ASSERT_TRUE(file.Open(Path(), false));
    for (IndexCursor walk = file.OpenWalk(); walk.IsValid(); walk.Next()) {
      uint8_t* entry = walk.MutableEntry();
      ASSERT_NE(entry, nullptr);
      rid::OldInfo info = rid::OldInfo::Read(entry);
      info.name_ref = info.object_word + 1000;
      info.Write(entry);
    }
    EXPECT_TRUE(file.SetIndexState(2));
    EXPECT_TRUE(file.SetIndexStage(15));
  }
  RidFile file(FilePool::Create(64));
  ASSERT_TRUE(file.Open(Path(), true));
  EXPECT_EQ(file.IndexState(), 2u);
  EXPECT_EQ(file.IndexStage(), 15u);
  uint32_t count = 0;
  for (IndexCursor walk = file.OpenWalk(); walk.IsValid(); walk.Next(), ++count) {
    EXPECT_EQ(walk.Info().name_ref, walk.Info().object_word + 1000);
    EXPECT_EQ(walk.MutableEntry(), nullptr);  // Read-only.
  }
  EXPECT_EQ(count, 200u);
  EXPECT_FALSE(file.SetIndexState(4));
}

TEST_F(RidFileTest, CloseWritesAChangedPageCountBackIntoTheHeader) {
  Write(GridObjects(200));
  const uint32_t pages = static_cast<uint32_t>(ReadFileByteVector(Path()).size() / rid::kPageSize);
  FilePoolPtr pool = FilePool::Create(64);
  {
    RidFile file(pool);
    ASSERT_TRUE(file.Open(Path(), false));
    ASSERT_EQ(file.PageCount(), pages);
    // Another writer of the same pooled file adds a page.
    PagedFilePtr same = pool->Find(Path());
    ASSERT_TRUE(same);
    ASSERT_TRUE(same->GetPage(pages));
  }
  std::vector<uint8_t> bytes = ReadFileByteVector(Path());
  EXPECT_EQ(rid::RidHeader::PageCount(bytes.data()), pages + 1);
  // Read-only indexes never write, even when their header is wrong; one that counts more pages than the file
  // holds is refused (its missing pages would read as an empty map).
  rid::RidHeader::SetPageCount(bytes.data(), pages + 7);
  WriteFileBytes(Path(), bytes);
  {
    RidFile file(FilePool::Create(64));
    EXPECT_FALSE(file.Open(Path(), true));
    EXPECT_EQ(file.LastOpenError().Code(), OpenErrorCode::kTruncated);
    EXPECT_EQ(file.PageCount(), 0u);
  }
  EXPECT_EQ(rid::RidHeader::PageCount(ReadFileByteVector(Path()).data()), pages + 7);
}

// Corrupt trees: two entry pages (1, 2) under the root (3).
class CorruptTreeTest : public RidFileTest {
 protected:
  void SetUp() override {
    Write(GridObjects(128));
    m_bytes = ReadFileByteVector(Path());
    ASSERT_EQ(m_bytes.size(), 4 * rid::kPageSize);
  }
  uint8_t* Page(uint32_t page) { return m_bytes.data() + page * rid::kPageSize; }
  uint8_t* RootRecord(uint32_t index) { return Page(3) + 8 + 20 * index; }
  size_t CandidateCount() {
    WriteFileBytes(Path(), m_bytes);
    RidFile file(FilePool::Create(64));
    EXPECT_TRUE(file.Open(Path(), true));
    IntRect bounds;
    (void)file.GetBounds(bounds);
    size_t count = 0;
    for (IndexCursor q = file.Query(kEverything); q.IsValid(); q.Next()) {
      EXPECT_LT(q.CurrentId() & 0x7F, rid::kMaxEntries);
      EXPECT_TRUE(file.OpenCursor(q.CurrentId()).IsValid());
      ++count;
    }
    size_t walked = 0;
    for (IndexCursor walk = file.OpenWalk(); walk.IsValid(); walk.Next()) ++walked;
    EXPECT_EQ(walked, count);
    return count;
  }
  std::vector<uint8_t> m_bytes;
};

TEST_F(CorruptTreeTest, CountsBeyondThePageAreClamped) {
  StoreU16(Page(1) + 4, 0xFFFF);
  EXPECT_EQ(CandidateCount(), 127u + 1u);
  StoreU16(Page(3) + 4, 0xFFFF);  // The records past the two real ones are zero: child page 0, skipped.
  EXPECT_EQ(CandidateCount(), 127u + 1u);
  StoreU16(Page(2) + 4, 0);  // An entry page without entries is skipped.
  EXPECT_EQ(CandidateCount(), 127u);
}

TEST_F(CorruptTreeTest, CyclesAndBadChildrenAreCut) {
  struct Case {
    uint32_t first_child;
    uint32_t second_child;
    size_t candidates;
  };
  const std::vector<Case> cases = {
      {3, 2, 1},          // The root names itself: entered once only.
      {2, 2, 1},          // Two records share a child: it is read once.
      {0, 1, 127},        // The header page is no child.
      {4, 0x10000, 0},    // Beyond the page count.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_child);
    StoreU32(RootRecord(0) + 16, c.first_child);
    StoreU32(RootRecord(1) + 16, c.second_child);
    EXPECT_EQ(CandidateCount(), c.candidates);
  }
  // An entry page turned into a branch page that points back at the root.
  StoreU32(RootRecord(0) + 16, 1);
  StoreU32(RootRecord(1) + 16, 2);
  Page(1)[0] = 'B';
  StoreU16(Page(1) + 4, 1);
  std::copy(RootRecord(0), RootRecord(0) + 16, Page(1) + 8);
  StoreU32(Page(1) + 8 + 16, 3);
  EXPECT_EQ(CandidateCount(), 1u);
  // A branch page below the held root (the open holds the root alone: its first child is an entry page) that names
  // a page entered before it: entered once only.
  StoreU32(RootRecord(0) + 16, 2);
  StoreU32(RootRecord(1) + 16, 1);
  StoreU32(Page(1) + 8 + 16, 2);
  EXPECT_EQ(CandidateCount(), 1u);
}

TEST_F(CorruptTreeTest, AnEntryPageAsRootIsReadButGivesNoBounds) {
  rid::RidHeader::SetRootPage(m_bytes.data(), 1);
  WriteFileBytes(Path(), m_bytes);
  RidFile file(m_pool);
  ASSERT_TRUE(file.Open(Path(), true));
  IntRect bounds;
  EXPECT_FALSE(file.GetBounds(bounds));
  EXPECT_EQ(Candidates(file, kEverything).size(), 127u);
}

}  // namespace
