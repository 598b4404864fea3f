// Tests of the spatial index writer: quadtree keys, the page layout at the fill edges, cancel and failed writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/compiler/batch_rect_index.h"
#include "desktop/compiler/quad_grid.h"
#include "platform/kernel/atomic_file.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::ReadFileByteVector;

const uint8_t* Page(const std::vector<uint8_t>& file, uint32_t page) { return file.data() + page * rid::kPageSize; }
uint32_t CountOf(const std::vector<uint8_t>& file, uint32_t page) {
  return LoadU16(Page(file, page) + rid::kCountOffset);
}

// Objects on a diagonal, each 10 units wide, added in order; object word i + 1000.
void AddDiagonal(BatchRectIndex& writer, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t at = static_cast<int32_t>(i) * 50;
    rid::OldInfo info{0xDEAD, i * 16, static_cast<uint16_t>(i), 3, 'p', i};
    writer.AddObject(IntRect{at + 10, at, at, at + 10}, info, i + 1000);
  }
}

class BatchRectIndexTest : public ::testing::Test {
 protected:
  std::string Level() const { return m_folder.Path() + "/level0"; }
  std::string Build(uint32_t count) {
    BatchRectIndex writer;
    writer.Init(Level(), 0.0f, 0.0f, 0.00001f * 50.0f * count + 1.0f, 0.00001f * 50.0f * count + 1.0f, 0);
    AddDiagonal(writer, count);
    EXPECT_TRUE(writer.BuildLevels());
    return Level() + ".rid";
  }
  platform::testing::TempFolder m_folder{"compiler_rid"};
};

TEST(QuadCellKeyTest, LastLevelOrderAndParityOfUpperLevels) {
  EXPECT_EQ(QuadCellKey(0, 0, 0), 0u);
  EXPECT_EQ(QuadCellKey(0, 1, 0), 1u);
  EXPECT_EQ(QuadCellKey(1, 1, 0), 2u);
  EXPECT_EQ(QuadCellKey(1, 0, 0), 3u);
  // n = 1 (odd): x < 2, y >= 2 gives digit 3 and (1 - x, 3 - y).
  EXPECT_EQ(QuadCellKey(0, 2, 1), 3u * 4 + QuadCellKey(1, 1, 0));
  // n = 1 (odd): x >= 2, y < 2 gives digit 1 and (y, x - 2).
  EXPECT_EQ(QuadCellKey(3, 0, 1), 1u * 4 + QuadCellKey(0, 1, 0));
  // n = 2 (even): x < 4, y >= 4 gives digit 1 and (y - 4, x); x >= 4, y < 4 digit 3 and (7 - x, 3 - y).
  EXPECT_EQ(QuadCellKey(1, 5, 2), 1u * 16 + QuadCellKey(1, 1, 1));
  EXPECT_EQ(QuadCellKey(6, 0, 2), 3u * 16 + QuadCellKey(1, 3, 1));
  // Both high: digit 2 and (y - f, x - f).
  EXPECT_EQ(QuadCellKey(5, 6, 2), 2u * 16 + QuadCellKey(2, 1, 1));
  EXPECT_EQ(QuadCellKey(0xFFFFFFFFu, 0xFFFFFFFFu, 31) >> 62, 2u);
}

TEST(QuadGridTest, CellsSpanTheBoundsAndAZeroExtentDoesNotDivide) {
  QuadGrid grid;
  grid.SetLevels(32);
  EXPECT_EQ(grid.CellMaximum(), 0xFFFFFFFFu);
  grid.SetBounds(0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(grid.KeyOf(0.0f, 0.0f), 0u);
  EXPECT_EQ(grid.KeyOf(1.0f, 1.0f), QuadCellKey(0xFFFFFFFFu, 0xFFFFFFFFu, 31));
  // A point far outside keeps the low 32 bits of its cell; nothing overflows.
  (void)grid.KeyOf(1.0e30f, -1.0e30f);
  grid.SetBounds(5.0f, 5.0f, 5.0f, 5.0f);
  EXPECT_EQ(grid.KeyOf(7.0f, 3.0f), 0u);
  grid.SetLevels(0);
  EXPECT_EQ(grid.CellMaximum(), 1u);
}

TEST_F(BatchRectIndexTest, LevelWithoutObjectsIsTheHeaderAlone) {
  const std::vector<uint8_t> file = ReadFileByteVector(Build(0));
  ASSERT_EQ(file.size(), rid::kPageSize);
  EXPECT_TRUE(rid::RidHeader::IsValid(file.data()));
  EXPECT_EQ(rid::RidHeader::RootPage(file.data()), 0u);
  EXPECT_EQ(rid::RidHeader::PageCount(file.data()), 1u);
  EXPECT_EQ(rid::RidHeader::Version(file.data()), 3);
  EXPECT_EQ(LoadU32(file.data() + rid::kKindOffset), 2u);
  EXPECT_EQ(LoadU32(file.data() + rid::kIndexStateOffset), 0u);
}

struct LayoutCase {
  uint32_t objects;
  uint32_t pages;           // Header included.
  std::vector<uint32_t> counts;  // Per page from page 1.
};

TEST_F(BatchRectIndexTest, PagesAtTheFillEdges) {
  const std::vector<LayoutCase> cases = {
      {1, 3, {1, 1}},
      {63, 3, {63, 1}},
      {64, 3, {64, 1}},
      {127, 3, {127, 1}},
      {128, 4, {127, 1, 2}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.objects);
    const std::vector<uint8_t> file = ReadFileByteVector(Build(c.objects));
    ASSERT_EQ(file.size(), c.pages * rid::kPageSize);
    EXPECT_EQ(rid::RidHeader::PageCount(file.data()), c.pages);
    EXPECT_EQ(rid::RidHeader::RootPage(file.data()), c.pages - 1);
    for (uint32_t p = 1; p < c.pages; ++p) {
      EXPECT_EQ(Page(file, p)[0], p == c.pages - 1 ? 'B' : 'E');
      EXPECT_EQ(CountOf(file, p), c.counts[p - 1]);
    }
  }
}

TEST_F(BatchRectIndexTest, UpToSixtyThreeEntriesKeepTheirOrderAndTheRootCoversThem) {
  const std::vector<uint8_t> file = ReadFileByteVector(Build(63));
  for (uint32_t i = 0; i < 63; ++i) {
    const rid::OldInfo info = rid::OldInfo::Read(Page(file, 1) + rid::kRecordsOffset + rid::kEntrySize * i);
    EXPECT_EQ(info, (rid::OldInfo{i + 1000, i * 16, static_cast<uint16_t>(i), 3, 'p', i}));
  }
  const rid::BranchRecord root = rid::BranchRecord::Read(Page(file, 2) + rid::kRecordsOffset);
  EXPECT_EQ(root.child, 1u);
  EXPECT_EQ(root.rect, (IntRect{0, 0, 62 * 50 + 10, 62 * 50 + 10}));
}

TEST_F(BatchRectIndexTest, SixtyFourEntriesAreSortedByKey) {
  BatchRectIndex writer;
  writer.Init(Level(), 0.0f, 0.0f, 1.0f, 1.0f, 1);
  // Added in reverse along x so that the key order differs from the order of adding.
  for (uint32_t i = 0; i < 64; ++i) {
    const int32_t x = static_cast<int32_t>(63 - i) * 1000;
    writer.AddObject(IntRect{x, 0, x, 0}, rid::OldInfo{}, i);
  }
  ASSERT_TRUE(writer.BuildLevels());
  EXPECT_EQ(writer.EntryCount(), 64u);
  EXPECT_EQ(writer.Flag(), 1);
  const std::vector<uint8_t> file = ReadFileByteVector(Level() + ".rid");
  QuadGrid grid;
  grid.SetBounds(0.0f, 0.0f, 1.0f, 1.0f);
  uint64_t previous = 0;
  for (uint32_t i = 0; i < 64; ++i) {
    const uint32_t id = rid::OldInfo::Read(Page(file, 1) + rid::kRecordsOffset + rid::kEntrySize * i).object_word;
    const uint64_t key = grid.KeyOf(static_cast<float>((63 - id) * 1000) * 0.00001f, 0.0f);
    EXPECT_LE(previous, key);
    previous = key;
  }
}

// Entries added at the end and ordered apart leave every earlier entry on its page and place, whether the earlier
// ones are kept as added (up to 63) or sorted, and whether the later ones are.
TEST_F(BatchRectIndexTest, EntriesOrderedApartLeaveTheEarlierOnesWhereTheyWere) {
  // The object words of the entry pages in page order.
  const auto entry_words = [](const std::vector<uint8_t>& file, uint32_t entries) {
    std::vector<uint32_t> words;
    for (uint32_t page = 1; words.size() < entries; ++page) {
      for (uint32_t i = 0; i < CountOf(file, page); ++i) {
        words.push_back(rid::OldInfo::Read(Page(file, page) + rid::kRecordsOffset + rid::kEntrySize * i).object_word);
      }
    }
    return words;
  };
  // Scattered points, so that the key order is not the order of adding.
  const auto add = [](BatchRectIndex& writer, uint32_t first, uint32_t count) {
    for (uint32_t i = first; i < first + count; ++i) {
      const int32_t x = static_cast<int32_t>((i * 7919u) % 50000u);
      const int32_t y = static_cast<int32_t>((i * 104729u) % 50000u);
      writer.AddObject(IntRect{x, y, x, y}, rid::OldInfo{}, i);
    }
  };
  for (const auto& [earlier, later] : {std::pair<uint32_t, uint32_t>{40, 10}, {40, 100}, {200, 10}, {200, 300}}) {
    SCOPED_TRACE(std::to_string(earlier) + " + " + std::to_string(later));
    BatchRectIndex alone;
    alone.Init(Level(), 0.0f, 0.0f, 0.5f, 0.5f, 0);
    add(alone, 0, earlier);
    ASSERT_TRUE(alone.BuildLevels());
    const std::vector<uint32_t> before = entry_words(ReadFileByteVector(Level() + ".rid"), earlier);

    BatchRectIndex grown;
    grown.Init(Level(), 0.0f, 0.0f, 0.5f, 0.5f, 0);
    grown.OrderApartFrom(earlier);
    add(grown, 0, earlier + later);
    ASSERT_TRUE(grown.BuildLevels());
    const std::vector<uint32_t> after = entry_words(ReadFileByteVector(Level() + ".rid"), earlier + later);
    ASSERT_EQ(after.size(), earlier + later);
    EXPECT_EQ(std::vector<uint32_t>(after.begin(), after.begin() + earlier), before);
    for (uint32_t i = earlier; i < earlier + later; ++i) EXPECT_GE(after[i], earlier) << i;
  }
}

TEST_F(BatchRectIndexTest, OneHundredAndThreeEntryPagesAddABranchLevel) {
  struct Case {
    uint32_t entry_pages;
    std::vector<uint32_t> branch_counts;
  };
  for (const Case& c : std::vector<Case>{{102, {102}}, {103, {102, 1, 2}}}) {
    SCOPED_TRACE(c.entry_pages);
    const std::vector<uint8_t> file = ReadFileByteVector(Build(c.entry_pages * 127));
    const uint32_t pages = 1 + c.entry_pages + static_cast<uint32_t>(c.branch_counts.size());
    ASSERT_EQ(file.size(), pages * rid::kPageSize);
    EXPECT_EQ(rid::RidHeader::RootPage(file.data()), pages - 1);
    for (size_t b = 0; b < c.branch_counts.size(); ++b) {
      const uint32_t page = 1 + c.entry_pages + static_cast<uint32_t>(b);
      EXPECT_EQ(Page(file, page)[0], 'B');
      EXPECT_EQ(CountOf(file, page), c.branch_counts[b]);
    }
  }
}

// Cancels at the first question after the named pass has begun.
class CancelAt : public BatchRectIndex::ProgressObserver {
 public:
  explicit CancelAt(std::string pass) : m_cancel_pass(std::move(pass)) {}
  void SetPassName(const std::string& name) override { m_passes.push_back(name); }
  bool ShouldCancel() override { return !m_passes.empty() && m_passes.back() == m_cancel_pass; }
  std::vector<std::string> m_passes;

 private:
  std::string m_cancel_pass;
};

TEST_F(BatchRectIndexTest, ObserverSeesThePassesAndCanCancel) {
  {
    CancelAt never("");
    BatchRectIndex writer;
    writer.Init(Level(), 0.0f, 0.0f, 1.0f, 1.0f, 0);
    writer.SetObserver(&never);
    AddDiagonal(writer, 103 * 127);
    ASSERT_TRUE(writer.BuildLevels());
    EXPECT_EQ(never.m_passes, (std::vector<std::string>{"Sorting entries", "Transferring entries",
                                                         "Sorting branches (level 1)",
                                                         "Transferring branches (level 1)",
                                                         "Transferring final branches (level 2)"}));
  }
  const std::vector<uint8_t> before = ReadFileByteVector(Level() + ".rid");
  // Cancelled after the entries were sorted: no new index replaces the previous one, no temporary stays.
  CancelAt after_sort("Sorting entries");
  BatchRectIndex writer;
  writer.Init(Level(), 0.0f, 0.0f, 1.0f, 1.0f, 0);
  writer.SetObserver(&after_sort);
  AddDiagonal(writer, 64);
  EXPECT_FALSE(writer.BuildLevels());
  EXPECT_EQ(ReadFileByteVector(Level() + ".rid"), before);
  EXPECT_TRUE(platform::testing::TemporaryFilesOf(Level() + ".rid").empty());
}

TEST_F(BatchRectIndexTest, ALevelWithoutExtentStillBuildsItsSortedIndex) {
  // One point, or objects on one line: min and max of an axis are equal.
  for (const auto& [x2, y2] : std::vector<std::pair<float, float>>{{0.5f, 0.5f}, {0.5f, 0.9f}}) {
    SCOPED_TRACE(y2);
    BatchRectIndex writer;
    writer.Init(Level(), 0.5f, 0.5f, x2, y2, 0);
    AddDiagonal(writer, 200);
    ASSERT_TRUE(writer.BuildLevels());
    const std::vector<uint8_t> file = ReadFileByteVector(Level() + ".rid");
    ASSERT_EQ(file.size(), 4 * rid::kPageSize);
    EXPECT_EQ(CountOf(file, 1) + CountOf(file, 2), 200u);
  }
}

TEST_F(BatchRectIndexTest, FailedWriteOrMissingInitGivesFalse) {
  BatchRectIndex uninitialised;
  EXPECT_FALSE(uninitialised.BuildLevels());

  BatchRectIndex writer;
  writer.Init(Level(), 0.0f, 0.0f, 1.0f, 1.0f, 0);
  AddDiagonal(writer, 200);
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite, 2);
  const bool built = writer.BuildLevels();
  platform::SetReplaceFaultForTesting(std::nullopt);
  EXPECT_FALSE(built);
  EXPECT_TRUE(ReadFileByteVector(Level() + ".rid").empty());
}

}  // namespace
