// Tests of PagedRecordCursor over pool files: positioning, seeking with and without growth, packed references and
// the position order of the generators' merges.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/file_pool.h"
#include "foundation/paged_record.h"
#include "platform/testing/temp_folder.h"

namespace {

class PagedRecordCursorTest : public ::testing::Test {
 protected:
  // A writable pool file of `pages` pages of 8192 bytes; byte 0 of page p holds p.
  PagedFilePtr MakeFile(uint32_t pages) {
    const std::string name = m_folder.Path() + "/pages.dat";
    PagedFilePtr file = m_pool->Open(name, 1, 2, 0, 8192);
    for (uint32_t p = 0; p < pages; ++p) {
      PagedRecordCursor cursor(file, 0);
      cursor.Seek(p, true);
      EXPECT_NE(cursor.Data(), nullptr);
      if (cursor.Data() != nullptr) {
        cursor.Data()[0] = static_cast<uint8_t>(p);
        cursor.Data()[5] = static_cast<uint8_t>(100 + p);
        cursor.Page()->MarkDirty();
      }
    }
    return file;
  }

  platform::testing::TempFolder m_folder{"paged_record_test"};
  FilePoolPtr m_pool = FilePool::Create(256);
};

TEST_F(PagedRecordCursorTest, SeeksWithinAndPastTheFile) {
  PagedFilePtr file = MakeFile(3);
  EXPECT_EQ(file->PageCount(), 3u);
  PagedRecordCursor cursor(file, 1);
  ASSERT_NE(cursor.Data(), nullptr);
  EXPECT_EQ(cursor.Data()[0], 1);
  const uint8_t* before = cursor.Data();
  cursor.Seek(1, false);  // The current unit: nothing changes.
  EXPECT_EQ(cursor.Data(), before);
  cursor.Seek(2, false);
  ASSERT_NE(cursor.Data(), nullptr);
  EXPECT_EQ(cursor.Data()[0], 2);
  cursor.Seek(3, false);  // Past the end without grow: the end.
  EXPECT_EQ(cursor.Data(), nullptr);
  EXPECT_EQ(cursor.Index(), 3u);
  EXPECT_EQ(file->PageCount(), 3u);
  cursor.Seek(3, true);  // With grow: the file gains the page.
  ASSERT_NE(cursor.Data(), nullptr);
  EXPECT_EQ(file->PageCount(), 4u);
  EXPECT_EQ(cursor.Data()[0], 0);

  PagedRecordCursor copy = cursor;
  EXPECT_EQ(copy.Data(), cursor.Data());
  cursor.ReleasePage();
  EXPECT_EQ(cursor.Data(), nullptr);
  EXPECT_EQ(cursor.Index(), 3u);
  EXPECT_NE(copy.Data(), nullptr);

  PagedRecordCursor unpositioned(file);
  EXPECT_EQ(unpositioned.Data(), nullptr);
  EXPECT_EQ(unpositioned.Index(), PagedRecordCursor::kUnpositioned);
}

TEST_F(PagedRecordCursorTest, PackedReferencePositionsPageAndOffset) {
  PagedFilePtr file = MakeFile(4);
  const PagedRecordCursor cursor = PagedRecordCursor::FromPackedReference(file, 24581);
  EXPECT_EQ(cursor.Index(), 3u);
  EXPECT_EQ(cursor.ByteOffset(), 5u);
  ASSERT_NE(cursor.BytePointer(), nullptr);
  EXPECT_EQ(*cursor.BytePointer(), 103);
  const PagedRecordCursor none = PagedRecordCursor::FromPackedReference(file, 0xFFFFFFFFu);
  EXPECT_EQ(none.Index(), 0u);
  EXPECT_EQ(none.ByteOffset(), 0u);
}

// A paged file whose pages hold eight units of 1024 bytes, in memory.
class UnitFile : public PagedFile {
 public:
  explicit UnitFile(uint32_t units) : m_units(units) {}
  uint32_t PageSize() const override { return 8192; }
  uint32_t UnitSize() const override { return 1024; }
  const std::string& Name() const override { return m_name; }
  uint8_t* ReadPage(uint32_t page) override {
    auto* data = new uint8_t[8193]();
    data[0] = static_cast<uint8_t>(page);
    return data;
  }
  void WritePage(uint8_t* data, uint32_t) override { delete[] data; }
  void Close() override {}
  bool IsOpen() const override { return true; }
  uint32_t PageCount() const override { return m_units; }
  void SetPageCount(uint32_t count) override { m_units = count; }
  CachedPagePtr GetPage(uint32_t unit) override {
    ++fetches;
    const uint32_t page = unit / 8;
    if (unit >= m_units) m_units = (page + 1) * 8;  // Growing adds a whole page of units.
    return CachedPagePtr(new CachedPage(ReadPage(page), this, page));
  }
  void SetObserver(const PageObserverPtr&) override {}
  uint32_t ChargedSize() const override { return 8192; }

  int fetches = 0;

 private:
  uint32_t m_units;
  std::string m_name = "units";
};

TEST(PagedRecordCursorUnits, GrowOnTheSamePageOnlyRaisesTheUnitCount) {
  auto* raw = new UnitFile(10);
  PagedFilePtr file(raw);
  PagedRecordCursor cursor(file, 9);
  ASSERT_NE(cursor.Data(), nullptr);
  EXPECT_EQ(cursor.UnitsPerPage(), 8u);
  EXPECT_EQ(cursor.Data() - cursor.Page()->Data(), 1024);
  EXPECT_EQ(raw->fetches, 1);
  cursor.Seek(10, true);  // One past the end, same page: no fetch, the count grows by one.
  EXPECT_EQ(raw->fetches, 1);
  EXPECT_EQ(raw->PageCount(), 11u);
  EXPECT_EQ(cursor.Data() - cursor.Page()->Data(), 2048);
  cursor.Seek(16, true);  // A new page: fetched, the file grows by that page.
  EXPECT_EQ(raw->fetches, 2);
  EXPECT_EQ(raw->PageCount(), 24u);
  EXPECT_EQ(cursor.Page()->Data()[0], 2);
  cursor.Seek(30, false);
  EXPECT_EQ(cursor.Data(), nullptr);
}

TEST(PagedPositionOrder, ComparesPageThenSignedIndex) {
  EXPECT_TRUE(PagedPositionNotAfter(1, 5, 2, 0));
  EXPECT_TRUE(PagedPositionNotAfter(2, -1, 2, 0));
  EXPECT_TRUE(PagedPositionNotAfter(2, 3, 2, 3));
  EXPECT_FALSE(PagedPositionNotAfter(2, 4, 2, 3));
  EXPECT_FALSE(PagedPositionNotAfter(0x80000000u, 0, 1, 0));
}

}  // namespace
