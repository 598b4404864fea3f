// The spatial index of one map level (".rid"), read through the map's file pool, and the index cursor that walks
// its tree. The per-map engine keeps one RidFile open while a map is loaded; the object queries (object_query.h),
// the clipped queries, the map compiler and the level finalisation walk the tree with IndexCursor.
//
// Files from disk are not trusted: entry and branch counts are clamped to what a page holds, pages at or beyond the
// page count (or the header page) count as empty, and a cursor enters every page at most once, so a page that
// points to itself or to an ancestor can neither overread nor loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/object_box_table.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "foundation/file_pool.h"
#include "foundation/inline_vector.h"
#include "foundation/int_geometry.h"
#include "foundation/open_error.h"

class ClipRegion;
class ClippedObjectQuery;
class IndexCursor;

// The branch pages of a read-only index held for as long as the index is open (and by every cursor made from it),
// from the root down, level by level, while they fit in an eighth of the pool's cache budget: a view query passes
// through them every time, and reading them here costs no cache lookup, no count and no relink. The table is
// indexed by page number from `first`; a page not held has no bytes and is read through the cache as before.
//
// Beside each held page, the union of each run of kGroupSize records (normalised): the writer puts neighbours on
// the map next to each other, so a view meets few runs, and a cursor whose branch test is the overlap with its
// rectangle passes over a run whose union misses without testing its records. A record that passes that test meets
// the union of its run, so no record that would pass is passed over and the order stays the same.
struct PinnedBranchPages {
  static constexpr uint32_t kGroupSize = 8;
  static constexpr uint32_t kGroupsPerPage = (rid::kMaxBranchRecords + kGroupSize - 1) / kGroupSize;
  struct Page {
    const uint8_t* bytes = nullptr;
    const IntRect* groups = nullptr;  // kGroupsPerPage unions; those past the page's records are unused
  };
  uint32_t first = 0;
  std::vector<Page> pages;
  std::vector<IntRect> groups;
  std::vector<CachedPagePtr> held;
  // Whether the held pages' records name every child page at most once and the root never: a cursor that reaches
  // pages only through held pages then reaches none twice, and need not look its pages up among those it entered
  // (IndexCursor::MarkEntered).
  bool tree = false;

  const Page* Find(uint32_t page) const {
    const uint32_t offset = page - first;
    return offset < pages.size() && pages[offset].bytes != nullptr ? &pages[offset] : nullptr;
  }
};
using PinnedBranchPagesPtr = std::shared_ptr<const PinnedBranchPages>;

class RidFile {
 public:
  explicit RidFile(FilePoolPtr pool) : m_pool(std::move(pool)) {}
  ~RidFile() { Close(); }
  RidFile(const RidFile&) = delete;
  RidFile& operator=(const RidFile&) = delete;

  // Opens `name` (".rid" appended unless the name already ends in ".rid" or ".RID") and checks its header. False
  // when the file is missing or the header is refused, and for a read-only index also when the header's page
  // count and the file's length disagree (a cut index would read as an empty map); the file is then closed and
  // LastOpenError says why. A writable index lets walk cursors rewrite entries in place and the header words be
  // set.
  bool Open(const std::string& name, bool read_only);
  // Why the last Open failed; cleared by each Open.
  const OpenError& LastOpenError() const { return m_open_error; }
  // Writes the file's page count into the header when it changed (writable files only), drops the file's pages
  // from the pool and releases it; cursors made from it keep their own counts. False when a page of a writable
  // index could not be written back (the file on disk is then not what its writer made).
  bool Close();
  bool IsOpen() const { return static_cast<bool>(m_file); }
  bool IsWritable() const { return m_writable; }

  // The union of the root page's branch rectangles; false when closed, empty, or when the root is not a branch
  // page (entry pages carry no rectangles).
  bool GetBounds(IntRect& bounds) const;
  uint32_t RootPage() const { return m_root; }
  // The pages a cursor may enter: the header's count, never more than the file holds.
  uint32_t PageCount() const { return m_page_count; }
  int32_t Version() const { return m_version; }
  const PagedFilePtr& File() const { return m_file; }
  // The boxes of the objects decoded so far (object_box_table.h); empty for a writable index, whose entries may be
  // rewritten, and while closed.
  const ObjectBoxTablePtr& Boxes() const { return m_boxes; }
  // The branch pages held while the file is open; empty for a writable index and while closed.
  const PinnedBranchPagesPtr& PinnedBranches() const { return m_pinned; }
  // Header words: 0 when closed. The setters write through the header page; false when closed or read-only.
  uint32_t IndexState() const;
  uint32_t IndexStage() const;
  bool SetIndexState(uint32_t state);
  bool SetIndexStage(uint32_t stage);

  // A cursor on the first entry whose branch rectangles overlap `rect` (closed test), or exhausted.
  IndexCursor Query(const IntRect& rect) const;
  // A cursor on the entry with this position number, invalid when the number names no entry of an entry page
  // (page 0 or beyond the page count, index at or beyond the page's entry count).
  IndexCursor OpenCursor(uint32_t id) const;
  // Writes the cursor of OpenCursor(id) to `cursor`; false when it is invalid.
  bool CursorAt(IndexCursor& cursor, uint32_t id) const;
  // A cursor over every entry page from left to right; on a writable index its entries can be rewritten.
  IndexCursor OpenWalk() const;
  // The objects whose boxes meet `region` (clipped_object_query.h).
  ClippedObjectQuery QueryClipped(PagedFilePtr object_file, const ClipRegion& region) const;

 private:
  bool SetHeaderWord(uint32_t offset, uint32_t value);
  // Records the error, closes the refused file untouched and answers false.
  bool Refuse(OpenError error);
  // Holds the branch pages from the root down while they fit in the share of the cache budget.
  void PinBranchPages();

  FilePoolPtr m_pool;
  OpenError m_open_error;
  PagedFilePtr m_file;
  ObjectBoxTablePtr m_boxes;
  PinnedBranchPagesPtr m_pinned;
  uint32_t m_root = 0;
  uint32_t m_page_count = 0;
  uint32_t m_header_page_count = 0;
  int32_t m_version = 0;
  bool m_writable = false;
};

// Depth-first walk over the branch records that pass the cursor's branch test, entries in page order. Every entry of
// a reached entry page is a candidate: the object queries test the object's own geometry. The branch test of a
// plain cursor is the closed overlap with its rectangle (or every record, for a walk); the object queries override
// FirstPassing with their own test.
class IndexCursor {
 public:
  IndexCursor() = default;
  virtual ~IndexCursor() = default;
  IndexCursor(const IndexCursor&) = default;
  IndexCursor& operator=(const IndexCursor&) = default;

  // True while the cursor stands on an entry.
  bool IsValid() const { return static_cast<bool>(m_page); }
  // The current entry (16 bytes inside the held page); only while valid.
  const uint8_t* Entry() const { return m_data + rid::kRecordsOffset + rid::kEntrySize * m_index; }
  rid::OldInfo Info() const { return rid::OldInfo::Read(Entry()); }
  // The current entry for rewriting in place, its page marked for write-back; null when the index was opened
  // read-only or the cursor is not valid.
  uint8_t* MutableEntry();
  // The position number (object id) of the current entry; 0 when the cursor is not valid.
  uint32_t CurrentId() const { return m_page ? m_first_id + m_index : 0; }
  // The index page the current entry lies in (keeps it alive for whoever holds it).
  const CachedPagePtr& EntryPage() const { return m_page; }
  // The rectangle of the branch record that led to the current entry page.
  const IntRect& BranchRect() const { return m_branch_rect; }
  // The query rectangle, normalised (everything for a walk or a single entry).
  const IntRect& Rect() const { return m_rect; }
  // Entries stepped over on the current page, the step onto the page included; 0 in a fresh copy of a query that
  // resets it.
  uint32_t VisitedCount() const { return m_page ? m_index + 1 - m_visit_start : 0; }
  // The entries of the current page from the current one on, the current one included: they lie side by side from
  // Entry() on, with the position numbers from CurrentId() on. 0 when the cursor is not valid.
  uint32_t EntriesLeftOnPage() const { return m_page ? m_count - m_index : 0; }

  // Moves to the next entry whatever its object; exhausted after the last one.
  void Next() {
    if (!m_page) return;
    if (++m_index < m_count) return;
    LeavePage();
  }
  // Moves `count` entries on within the current page (count < EntriesLeftOnPage()).
  void Skip(uint32_t count) { m_index += count; }
  // Moves past the rest of the current page: onto the first entry of the next page, or exhausted. A caller that
  // tests the entries of a page side by side takes the pages so.
  void NextPage() {
    if (m_page) LeavePage();
  }
  // The child page of the next branch record to visit, 0 when none is left.
  uint32_t NextBranch();
  // Reads `page` and descends to an entry page with entries; false when there is none below it.
  bool Descend(uint32_t page);

 protected:
  enum class Branches { kOverlapping, kAll };

  IndexCursor(const RidFile& index, const IntRect& rect, Branches branches);
  // Positions on the first entry reached from the root, or exhausts the cursor. Called by whoever made the cursor,
  // once its branch test is ready.
  void Start();
  // The first of the branch records [from, count) of a branch page whose child the walk enters; `count` when none
  // is. One call per page visit, so the record loop is compiled with its test inline (ScanBranches).
  virtual uint32_t FirstPassing(const uint8_t* page, uint32_t from, uint32_t count) const;
  template <class Test>
  static uint32_t ScanBranches(const uint8_t* page, uint32_t from, uint32_t count, const Test& passes) {
    for (uint32_t i = from; i < count; ++i) {
      if (passes(rid::BranchRecord::Read(page + rid::kRecordsOffset + rid::kBranchRecordSize * i).rect)) return i;
    }
    return count;
  }
  void Exhaust();
  void ResetVisited() { m_visit_start = m_index + 1; }

  // Whether the branch test passes only records that meet Rect() (closed): then a run of records whose union misses
  // it is passed over untested. True for the plain overlapping cursor; a subclass with its own test sets it before
  // Start.
  bool m_runs_by_rect = false;

 private:
  friend class RidFile;
  // A branch page on the way down and the record last followed on it; the page stays held so that the walk back
  // up does not look it up in the cache again. The stack keeps its one count of the page from the descent until
  // the page's last record is passed: no count changes hands on the way.
  struct Pending {
    uint32_t index = 0;
    uint32_t count = 0;
    const uint8_t* bytes = nullptr;
    const IntRect* groups = nullptr;  // of a pinned page, when the cursor may pass over runs
    CachedPagePtr data;  // empty for a pinned page
  };

  // The page, or empty when it is out of range, already entered, or cannot be read.
  CachedPagePtr Enter(uint32_t page);
  // The bytes of the page, or null as Enter: a pinned page from the index's table (`held` stays empty; `groups` its
  // run unions when this cursor may use them), any other through the cache (held in `held`, `groups` null).
  const uint8_t* EnterBytes(uint32_t page, CachedPagePtr& held, const IntRect*& groups);
  // Whether `page` may be entered now, noting it as entered.
  bool MarkEntered(uint32_t page);
  // Called with the bytes of each page entered from the cache: a branch page there ends the unsorted entered list.
  void NoteCachedPage(const uint8_t* bytes);
  // Makes `page` (an entry page with `count` entries) the current page, on entry `index`.
  void StandOn(CachedPagePtr page, uint32_t count, uint32_t index);
  // After the last entry of the current page: on to the next entry page, or exhausted.
  void LeavePage();
  // From the branch record `index` of the branch page `bytes` (`count` records) on: the first that passes, in
  // `passing`, and its child; false when none does.
  // `groups`, when given, are the page's run unions (PinnedBranchPages).
  bool FirstChild(const uint8_t* bytes, const IntRect* groups, uint32_t index, uint32_t count, uint32_t& passing,
                  uint32_t& child);

  PagedFilePtr m_file;
  PinnedBranchPagesPtr m_pinned;
  ObjectBoxTablePtr m_boxes;  // of a read-only index: the unions of a chosen entry page are fetched ahead
  uint32_t m_root = 0;
  uint32_t m_page_count = 0;
  int32_t m_version = 0;
  bool m_writable = false;
  Branches m_branches = Branches::kOverlapping;
  IntRect m_rect;
  IntRect m_branch_rect;
  InlineVector<Pending, 8> m_pending;
  // Pages entered so far, sorted: a cursor enters each page once, so a corrupt tree can neither loop nor hand out
  // an entry twice. A view query enters a handful of pages; a walk appends in mostly rising order. While the cursor
  // has reached pages only through the held pages of a tree (PinnedBranchPages::tree), none can come twice: they
  // are appended unsorted, and sorted when the first branch page from the cache is entered.
  InlineVector<uint32_t, 32> m_entered;
  bool m_entered_unsorted = false;
  CachedPagePtr m_page;
  // Of the current page, kept beside it for the per-entry steps.
  const uint8_t* m_data = nullptr;
  uint32_t m_first_id = 0;  // the position number of the page's first entry
  uint32_t m_index = 0;
  uint32_t m_count = 0;
  uint32_t m_visit_start = 0;  // the index the visited count starts from
};
