// Mapped pooled files: one view per file at cache key 0, the 12-byte charge, shared names, the failure reports,
// FSR tables read inside one view (plain, scrambled, and cut after their header was read), unit slices, the
// read-only open that maps or pages, and the retry of a view that cannot be mapped.
#include "foundation/mapped_pooled_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/raw_file.h"
#include "foundation/paged_record.h"
#include "foundation/tests/fsr_test_support.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/mapping.h"
#include "platform/testing/temp_folder.h"

namespace {

constexpr uint32_t kShareRead = 1;

class MappedPooledFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    platform::ClearRecordedMessageBoxes();
  }

  std::string PathOf(const std::string& name) const { return m_folder.Path() + "/" + name; }

  std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = PathOf(name);
    EXPECT_TRUE(fsr_test::WriteFileBytes(path, bytes));
    return path;
  }

  // A file whose byte i is i mod 251.
  std::string MakePatternFile(const std::string& name, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    return MakeFile(name, bytes);
  }

  platform::testing::TempFolder m_folder{"mapped_pooled_file_test"};
};

TEST_F(MappedPooledFileTest, WholeFileIsOnePageAtKeyZeroChargedTwelveBytes) {
  const std::string path = MakePatternFile("data.bin", 10000);
  const size_t views_before = platform::MappedViewCount();
  {
    auto pool = FilePool::Create(64, CacheFailurePolicy::kReport);
    PagedFilePtr file = pool->OpenMapped(path, kShareRead, 4096);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->IsOneView());
    EXPECT_EQ(file->PageSize(), 10000u);
    EXPECT_EQ(file->UnitSize(), 4096u);
    EXPECT_EQ(file->PageCount(), 2u);  // whole blocks only, until a reader sets its own count

    CachedPagePtr first = file->GetPage(0);
    CachedPagePtr fifth = file->GetPage(5);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), fifth.Get());
    EXPECT_EQ(first->Data()[9999], 9999 % 251);
    EXPECT_EQ(pool->Cache().PageCount(), 1u);
    EXPECT_EQ(pool->Cache().Size(), MappedPooledFile::kChargedBytes);
    EXPECT_EQ(platform::MappedViewCount(), views_before + 1);

    // Every unit is addressed inside the one view.
    PagedRecordCursor unit(file, 2);
    ASSERT_NE(unit.Data(), nullptr);
    EXPECT_EQ(unit.Data(), first->Data() + 2 * 4096);
    EXPECT_EQ(unit.Data()[0], (2 * 4096) % 251);
  }
  // Releasing the pool and the pages unmaps the view.
  EXPECT_EQ(platform::MappedViewCount(), views_before);
}

TEST_F(MappedPooledFileTest, TwoSpellingsShareOneFileAndPagedOpensGetTheMappedOne) {
  const std::string path = MakePatternFile("Table.fsr", 5000);
  auto pool = FilePool::Create(64, CacheFailurePolicy::kReport);
  PagedFilePtr first = pool->OpenMapped(path, kShareRead, 1024);
  PagedFilePtr second = pool->OpenMapped(PathOf("TABLE.FSR"), kShareRead, 2048);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->UnitSize(), 1024u);
  EXPECT_EQ(pool->Open(PathOf("table.FSR"), 2, 0, 1, 1024), first);
  EXPECT_EQ(pool->FileCount(), 1u);
}

TEST_F(MappedPooledFileTest, MissingFileIsSilentEmptyFileIsReportedOnce) {
  auto pool = FilePool::Create(64, CacheFailurePolicy::kReport);
  EXPECT_FALSE(pool->OpenMapped(PathOf("missing.bin"), kShareRead, 1024));
  EXPECT_TRUE(platform::RecordedMessageBoxes().empty());

  const std::string empty = MakeFile("empty.bin", {});
  EXPECT_FALSE(pool->OpenMapped(empty, kShareRead, 1024));
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("Error code ", 0), 0u) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("File name: " + empty + ", file size: 0 bytes"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(pool->FileCount(), 0u);
  EXPECT_FALSE(pool->OpenMapped(empty, kShareRead, 0));
}

TEST_F(MappedPooledFileTest, ClosedFileHasNoPage) {
  const std::string path = MakePatternFile("data.bin", 3000);
  auto pool = FilePool::Create(64, CacheFailurePolicy::kReport);
  PagedFilePtr file = pool->OpenMapped(path, kShareRead, 1000);
  ASSERT_TRUE(file);
  EXPECT_TRUE(pool->CloseFile(file));
  EXPECT_FALSE(file->IsOpen());
  EXPECT_FALSE(file->GetPage(0));
}

// An FSR table read through one view answers exactly what the paged open answers.
TEST_F(MappedPooledFileTest, FsrTablesReadInsideOneView) {
  struct Case {
    const char* what;
    uint32_t count;
    uint16_t page_size;
    uint8_t scramble;
  };
  const Case cases[] = {{"one page", 10, 1024, 0},
                        {"many pages", 3000, 1024, 0},
                        {"page edge", 128, 1024, 0},
                        {"empty", 0, 1024, 0},
                        {"scrambled opens paged", 3000, 1024, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<fsr_test::IdPair> records;
    for (uint32_t i = 1; i <= c.count; ++i) records.push_back({i * 10, i * 7});
    const std::string path = PathOf("ids.fsr");
    ASSERT_TRUE(fsr_test::WriteIdTable(path, records, c.page_size, c.scramble));

    auto pool = FilePool::Create(64, CacheFailurePolicy::kReport);
    FsrFile table(pool);
    ASSERT_TRUE(table.OpenMapped(path.c_str()));
    PagedFilePtr pooled = pool->Find(path);
    ASSERT_TRUE(pooled);
    EXPECT_EQ(pooled->IsOneView(), c.scramble == 0);

    FsrCursor walk = table.At(0);
    for (uint32_t i = 0; i < c.count; ++i) {
      ASSERT_TRUE(walk.IsValid()) << i;
      uint32_t key = 0;
      uint32_t value = 0;
      std::memcpy(&key, walk.Record(), 4);
      std::memcpy(&value, walk.Record() + 4, 4);
      ASSERT_EQ(key, (i + 1) * 10);
      ASSERT_EQ(value, (i + 1) * 7);
      walk.Next();
    }
    EXPECT_FALSE(walk.IsValid());
    for (uint32_t i = 1; i <= c.count; i += 97) {
      const uint32_t key = i * 10;
      FsrRecordSet found = table.LowerBound({&key, 4}, false);
      ASSERT_TRUE(found.IsValid()) << key;
      EXPECT_EQ(found.GetField(1).AsUInt64(), uint64_t{i} * 7);
      const uint32_t absent = key + 5;
      EXPECT_FALSE(table.LowerBound({&absent, 4}, false).IsValid());
    }
    if (c.scramble == 0 && c.count > 0) {
      EXPECT_EQ(pool->Cache().PageCount(), 1u);
    }
    table.Close();
  }
}

TEST_F(MappedPooledFileTest, MappedFileShorterThanItsHeaderIsRefused) {
  std::vector<fsr_test::IdPair> records;
  for (uint32_t i = 1; i <= 500; ++i) records.push_back({i, i});
  const std::string path = PathOf("cut.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, records, 1024));
  auto pool = FilePool::Create(64, CacheFailurePolicy::kReport);
  FsrFile table(pool);
  {
    Win32RawFile raw(path.c_str(), 0, 1, 2, 0);
    ASSERT_TRUE(table.ReadHeader(raw));
  }
  // The file is cut after its header was accepted: the view no longer holds what the header promises.
  std::vector<uint8_t> bytes = fsr_test::ReadFileByteVector(path);
  bytes.resize(bytes.size() / 2);
  ASSERT_TRUE(fsr_test::WriteFileBytes(path, bytes));
  EXPECT_FALSE(table.AttachPagedFile(pool->OpenMapped(path, kShareRead, 1024)));
  // The wrong unit size is refused as well.
  std::vector<uint8_t> whole(8192 * 4, 0);
  const std::string other = MakeFile("other.fsr", whole);
  EXPECT_FALSE(table.AttachPagedFile(pool->OpenMapped(other, kShareRead, 2048)));
}

TEST_F(MappedPooledFileTest, UnitsAreSlicesOfTheOneViewNeverPastItsEnd) {
  const std::string path = MakePatternFile("units.bin", 3 * 1024);
  const size_t views_before = platform::MappedViewCount();
  auto pool = FilePool::Create(64, CacheFailurePolicy::kReport);
  PagedFilePtr file = pool->OpenMapped(path, kShareRead, 1024);
  ASSERT_TRUE(file);
  CachedPagePtr slice;
  {
    const CachedPagePtr view = file->GetPage(0);
    ASSERT_TRUE(view);
    for (uint32_t unit = 0; unit < 3; ++unit) {
      const CachedPagePtr page = file->GetUnit(unit);
      ASSERT_TRUE(page) << unit;
      EXPECT_EQ(page->PageNumber(), unit);
      EXPECT_EQ(page->Data(), view->Data() + unit * 1024);
      EXPECT_EQ(page->Data()[1023], (unit * 1024 + 1023) % 251);
      page->MarkDirty();
      EXPECT_FALSE(page->IsDirty()) << "a slice of a read-only view is never dirty";
    }
    EXPECT_FALSE(file->GetUnit(3)) << "no unit past the file's end, whatever the page count says";
    file->SetPageCount(10);
    EXPECT_FALSE(file->GetUnit(3));
    slice = file->GetUnit(2);
  }
  EXPECT_EQ(pool->Cache().PageCount(), 1u) << "slices are not cache entries";
  // A held slice keeps the view mapped after the cache lets go of it.
  EXPECT_FALSE(pool->CloseFile(file));
  EXPECT_EQ(platform::MappedViewCount(), views_before + 1);
  EXPECT_EQ(slice->Data()[0], (2 * 1024) % 251);
  slice.Reset();
  file.Reset();
  EXPECT_EQ(platform::MappedViewCount(), views_before);
}

// OpenReadOnly maps a file of whole units on a mapping pool and pages every other one; either way every unit reads
// the file's bytes, a cut last unit reads zeros after them, and there is no unit past the end.
TEST_F(MappedPooledFileTest, ReadOnlyOpenMapsWholeUnitsAndPagesTheRest) {
  struct Case {
    const char* what;
    size_t size;
    bool maps;
    bool one_view;
  };
  const Case cases[] = {{"whole units, mapping pool", 3 * 1024, true, true},
                        {"cut last unit, mapping pool", 2 * 1024 + 100, true, false},
                        {"empty, mapping pool", 0, true, false},
                        {"whole units, paging pool", 3 * 1024, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = MakePatternFile("levels.dat", c.size);
    auto pool = FilePool::Create(64, CacheFailurePolicy::kReport);
    pool->SetMapsReadOnlyFiles(c.maps);
    PagedFilePtr file = pool->OpenReadOnly(path, kShareRead, 1024);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->IsOneView(), c.one_view);
    EXPECT_EQ(file->UnitSize(), 1024u);
    const uint32_t units = static_cast<uint32_t>((c.size + 1023) / 1024);
    for (uint32_t unit = 0; unit < units; ++unit) {
      const CachedPagePtr page = file->GetUnit(unit);
      ASSERT_TRUE(page) << unit;
      for (uint32_t i = 0; i < 1024; ++i) {
        const size_t at = size_t{unit} * 1024 + i;
        ASSERT_EQ(page->Data()[i], at < c.size ? at % 251 : 0) << at;
      }
    }
    EXPECT_FALSE(file->GetUnit(units));
    EXPECT_EQ(pool->OpenReadOnly(PathOf("LEVELS.DAT"), kShareRead, 1024), file) << "one file per name";
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty()) << "a file read paged instead is not reported";
  }
  auto pool = FilePool::Create(64, CacheFailurePolicy::kReport);
  pool->SetMapsReadOnlyFiles(true);
  EXPECT_FALSE(pool->OpenReadOnly(PathOf("missing.dat"), kShareRead, 1024));
  EXPECT_FALSE(pool->OpenReadOnly(PathOf("levels.dat"), kShareRead, 0));
  EXPECT_EQ(pool->FileCount(), 0u);
}

int CountNoMemoryLines() {
  int count = 0;
  for (const std::string& line : platform::DebugLog()) count += line.find("NO_MEMORY_IN_CACHE") != std::string::npos;
  return count;
}

// A view that cannot be mapped: the handheld's cache says so on the debug output, unmaps the idle views and tries
// once more; a passing shortage then reads correctly, a lasting one answers no page at once (no waiting, no loop).
// The desktop's cache does not retry. Every attempt of a walk over two files is made to fail in turn.
TEST_F(MappedPooledFileTest, ViewWithoutMemoryIsRetriedOnceAfterIdleViewsAreFreed) {
  const std::string first = MakePatternFile("first.dat", 4 * 1024);
  const std::string second = MakePatternFile("second.dat", 2 * 1024);
  struct Case {
    const char* what;
    CacheFailurePolicy policy;
    uint32_t failures;  // in a row, from the failing attempt on
    bool read;          // whether a page whose view failed is had in the end
    uint32_t attempts;  // for such a page
  };
  const Case cases[] = {{"passing shortage, handheld", CacheFailurePolicy::kReport, 1, true, 2},
                        {"lasting shortage, handheld", CacheFailurePolicy::kReport, 1000, false, 2},
                        {"desktop", CacheFailurePolicy::kThrow, 1, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The walk: units of the first file, then the second file (its first view needs a fresh mapping), then the
    // first again. Attempt n is the n-th view mapped during the walk.
    for (uint32_t failing = 1; failing <= 3; ++failing) {
      SCOPED_TRACE("failing attempt " + std::to_string(failing));
      platform::ClearDebugLog();
      platform::ClearRecordedMessageBoxes();
      const size_t views_before = platform::MappedViewCount();
      {
        auto pool = FilePool::Create(64, c.policy);
        PagedFilePtr a = pool->OpenMapped(first, kShareRead, 1024);
        PagedFilePtr b = pool->OpenMapped(second, kShareRead, 1024);
        ASSERT_TRUE(a && b);
        ScopedViewFaults faults(failing, c.failures);
        const std::vector<std::pair<PagedFile*, uint32_t>> walk = {{a.Get(), 3}, {b.Get(), 1}};
        uint32_t had = 0;
        int hits = 0;
        for (const auto& [file, unit] : walk) {
          const uint32_t attempts_before = faults.Attempts();
          const CachedPagePtr page = file->GetUnit(unit);
          const uint32_t attempts = faults.Attempts() - attempts_before;
          // Whether one of this page's attempts was planned to fail.
          const bool hit = failing <= attempts_before + attempts && attempts_before + 1 < failing + c.failures;
          hits += hit;
          if (!hit) {
            ASSERT_TRUE(page);
          } else {
            EXPECT_EQ(attempts, c.attempts);
            EXPECT_EQ(static_cast<bool>(page), c.read);
            // A retry had the idle view of the other file unmapped first.
            if (c.attempts > 1 && had > 0) {
              EXPECT_EQ(pool->Cache().PageCount(), c.read ? 1u : 0u);
            }
          }
          if (page) {
            ASSERT_EQ(page->Data()[5], (unit * 1024 + 5) % 251);
            ++had;
          }
        }
        EXPECT_EQ(hits, failing <= 2 ? 1 + (!c.read && c.failures > 1 && failing == 1) : 0);
        EXPECT_EQ(CountNoMemoryLines(), hits * static_cast<int>(c.attempts - 1)) << "one line per retry";
        EXPECT_EQ(platform::RecordedMessageBoxes().size(), static_cast<size_t>(hits)) << "one report per file";
      }
      // Whatever failed, nothing stays mapped.
      EXPECT_EQ(platform::MappedViewCount(), views_before);
    }
  }
}

}  // namespace
