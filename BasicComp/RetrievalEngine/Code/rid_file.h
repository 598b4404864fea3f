// The spatial index of one map level (".rid"), read through the map's file pool, and the rectangle search over it.
// The per-map engine keeps one RidFile open while a map is loaded; its object queries walk the tree.
//
// Files from disk are not trusted: entry and branch counts are clamped to what a page holds, pages at or beyond the
// page count (or the header page) count as empty, and a query enters every page at most once, so a page that
// points to itself or to an ancestor can neither overread nor loop.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "foundation/file_pool.h"
#include "foundation/int_geometry.h"

class ObjectQuery;

class RidFile {
 public:
  explicit RidFile(FilePoolPtr pool) : m_pool(std::move(pool)) {}
  ~RidFile() { Close(); }
  RidFile(const RidFile&) = delete;
  RidFile& operator=(const RidFile&) = delete;

  // Opens `name` (".rid" appended unless the name already ends in ".rid" or ".RID") and checks its header. False
  // when the file is missing or the header is refused; the file is then closed.
  bool Open(const std::string& name, bool read_only);
  // Drops the file's pages from the pool and releases it; queries made from it keep their own counts.
  void Close();
  bool IsOpen() const { return static_cast<bool>(m_file); }

  // The union of the root page's branch rectangles; false when closed, empty, or when the root is not a branch
  // page (entry pages carry no rectangles).
  bool GetBounds(IntRect& bounds) const;
  uint32_t RootPage() const { return m_root; }
  uint32_t PageCount() const { return m_page_count; }
  int32_t Version() const { return m_version; }
  uint32_t IndexState() const;
  uint32_t IndexStage() const;

  // A search positioned on its first entry whose branch rectangle overlaps `rect` (closed test), or exhausted.
  ObjectQuery Query(const IntRect& rect) const;

 private:
  FilePoolPtr m_pool;
  PagedFilePtr m_file;
  uint32_t m_root = 0;
  uint32_t m_page_count = 0;
  int32_t m_version = 0;
};

// Depth-first search over the branch records that overlap the query rectangle, entries in page order. Every entry
// of a reached entry page is a candidate: the caller tests the object's own geometry.
class ObjectQuery {
 public:
  ObjectQuery() = default;

  // True while the query stands on an entry.
  bool IsValid() const { return static_cast<bool>(m_page); }
  // The current entry (16 bytes inside the held page).
  const uint8_t* Entry() const;
  rid::OldInfo Info() const { return rid::OldInfo::Read(Entry()); }
  // The object id of the current entry.
  uint32_t Reference() const { return rid::ObjectId(m_version, m_page->PageNumber(), m_index); }
  // The rectangle of the branch record that led to the current entry page.
  const IntRect& BranchRect() const { return m_branch_rect; }
  // Moves to the next candidate; exhausted after the last one.
  void Next();

 private:
  friend class RidFile;
  struct Pending {
    uint32_t page;
    uint32_t index;
  };

  ObjectQuery(PagedFilePtr file, uint32_t page_count, int32_t version, const IntRect& rect);
  void Start(uint32_t root);
  // The page, or empty when it is out of range, already entered, or cannot be read.
  CachedPagePtr Enter(uint32_t page);
  // From the branch record after `index` on `page` on: the first that overlaps, pushed; its child or 0.
  uint32_t FollowFrom(const CachedPagePtr& page, uint32_t index);
  uint32_t NextBranch();
  // Reads `page` and descends to an entry page with entries; false when there is none below it.
  bool Descend(uint32_t page);
  void Exhaust();

  PagedFilePtr m_file;
  uint32_t m_page_count = 0;
  int32_t m_version = 0;
  IntRect m_rect;
  IntRect m_branch_rect;
  std::vector<Pending> m_pending;
  std::unordered_set<uint32_t> m_entered;
  CachedPagePtr m_page;
  uint32_t m_index = 0;
  uint32_t m_count = 0;
};
