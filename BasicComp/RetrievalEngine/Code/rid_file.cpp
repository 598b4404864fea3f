// The spatial index reader: header check and write-back, bounds, and the depth-first index cursor.
#include "BasicComp/RetrievalEngine/Code/rid_file.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>

namespace {

// Mode-table indexes of the pool's open (raw_file.h).
constexpr uint32_t kOpenExisting = 2;
constexpr uint32_t kAccessRead = 0;
constexpr uint32_t kAccessReadWrite = 2;
constexpr uint32_t kShareRead = 1;
// Goes with kAccessReadWrite in Open: a writable index is opened unshared, a read-only one with
// kShareRead.
constexpr uint32_t kShareNone = 0;

// The rectangle of cursors that follow every branch record. They never test against it; it is only
// what their Rect() returns.
constexpr IntRect kEverything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// The count comes from the page itself. Cutting it to the capacity keeps every record read inside
// the page even when a damaged page claims 65535 records.
uint32_t Count(const uint8_t* page, uint32_t capacity) {
  return std::min<uint32_t>(LoadU16(page + rid::kCountOffset), capacity);
}

const uint8_t* BranchAt(const uint8_t* page, uint32_t index) {
  return page + rid::kRecordsOffset + rid::kBranchRecordSize * index;
}

}  // namespace

// Fills the fields that cursors read only from a header that passed its check. m_file is set
// before the checks so that Refuse can hand the file back through Close, and m_writable stays
// false until they have passed, so that Close does not write into a refused file.
bool RidFile::Open(const std::string& name, bool read_only) {
  Close();
  m_open_error.Clear();
  const std::string path = rid::IndexPath(name);
  if (!m_pool) return Refuse(OpenError(path, OpenErrorCode::kUnreadable, "no file pool"));
  // A pool that maps its read-only files maps an index on disk; one in the archives is paged out of them.
  PagedFilePtr file = read_only && m_pool->MapsReadOnlyFile(path)
                          ? m_pool->OpenReadOnly(path, kShareRead, rid::kPageSize)
                          : PagedFilePtr();
  // Reached by a writable index, by one the pool does not map, and by one whose mapped open gave
  // nothing.
  if (!file) {
    file = m_pool->OpenArchived(path, kOpenExisting, read_only ? kAccessRead : kAccessReadWrite,
                                read_only ? kShareRead : kShareNone, rid::kPageSize);
  }
  if (!file) return Refuse(MissingFile(path));
  m_file = file;
  const CachedPagePtr header = file->GetUnit(0);
  if (!header && file->IsOneView()) {
    return Refuse(OpenError(path, OpenErrorCode::kUnreadable, "no memory to map the file", 0));
  }
  if (!header) return Refuse(OpenError(path, OpenErrorCode::kTruncated, "no header page", 0));
  if (!rid::RidHeader::IsValid(header->Data())) {
    return Refuse(OpenError(path, OpenErrorCode::kBadHeader, "not a spatial index header", 0));
  }
  m_root = rid::RidHeader::RootPage(header->Data());
  m_header_page_count = rid::RidHeader::PageCount(header->Data());
  if (read_only) {
    // A read-only index is what its writer closed: whole pages, as many as the header counts. A shorter file
    // loses its last pages, and with them objects, without a trace.
    const auto* pooled = dynamic_cast<const PooledFile*>(file.Get());
    // A pooled file knows its length in bytes, so a partial last page shows up; otherwise only
    // whole pages can be compared. The products are 64-bit because a 32-bit page count times the
    // page size can pass 32 bits.
    const uint64_t length = pooled != nullptr ? pooled->Length() : uint64_t{file->PageCount()} * rid::kPageSize;
    const uint64_t expected = uint64_t{m_header_page_count} * rid::kPageSize;
    if (length < expected) {
      return Refuse(OpenError(path, OpenErrorCode::kTruncated,
                              "truncated page table: the header counts " + std::to_string(m_header_page_count) +
                                  " pages of " + std::to_string(rid::kPageSize) + " bytes, the file has " +
                                  std::to_string(length) + " bytes",
                              length));
    }
    // Only a longer file can still differ here, so the error's offset is the first byte after the
    // counted pages.
    if (length != expected) {
      return Refuse(OpenError(path, OpenErrorCode::kSizeMismatch,
                              "the header counts " + std::to_string(m_header_page_count) + " pages, the file has " +
                                  std::to_string(length) + " bytes",
                              expected));
    }
    // Pages are numbered from 0, so a root equal to the count is already outside. Root 0 passes
    // and stands for an index without a tree: Start and GetBounds both stop on it.
    if (m_root >= m_header_page_count) {
      return Refuse(OpenError(path, OpenErrorCode::kBadHeader,
                              "root page " + std::to_string(m_root) + " beyond the " +
                                  std::to_string(m_header_page_count) + " pages",
                              rid::kRootLowOffset));
    }
  }
  m_writable = !read_only;
  // A header that claims more pages than the file has must not make a writable file grow when a cursor follows
  // a child number into the missing pages.
  m_page_count = std::min(m_header_page_count, file->PageCount());
  // Close later compares the file's count with the header's. A writable file of 10 pages whose
  // header says 12 is set to 10 here, and Close then corrects the header to 10.
  file->SetPageCount(m_page_count);
  m_version = rid::RidHeader::Version(header->Data());
  if (read_only) {
    // One slot for each possible position number: 300 pages of 128 numbers need 38400. The factors
    // match the 7 and 12 index bits that OpenCursor takes from an id.
    const uint64_t positions = uint64_t{m_page_count} * (m_version >= rid::kVersion ? 128u : 4096u);
    m_boxes = std::make_shared<ObjectBoxTable>(static_cast<uint32_t>(std::min<uint64_t>(positions, UINT32_MAX)));
    // Needs m_root and m_page_count in place, since both bound what it reads.
    PinBranchPages();
  }
  return true;
}

// Works in three passes: collect branch pages from the root down, build the run unions of each,
// then check whether the children form a tree. The table is published only when complete. Every
// early return leaves m_pinned empty, and cursors then read all pages through the cache.
void RidFile::PinBranchPages() {
  // An eighth: a pool serves several levels and their tables, and the pinned pages can never be evicted.
  constexpr uint32_t kBudgetShare = 8;
  // Counts whole pages, rounded down: a cache of 80 pages allows 10 pinned ones, a cache of 79
  // allows 9. Below 8 pages nothing is pinned.
  const uint32_t limit = m_pool->Cache().Capacity() / kBudgetShare / rid::kPageSize;
  if (limit == 0 || m_root == 0 || m_root >= m_page_count) return;
  std::vector<std::pair<uint32_t, CachedPagePtr>> held;
  std::vector<bool> seen(m_page_count, false);
  // Level by level from the root. The children of one branch page are all branch pages or all entry pages in a
  // file as the writer makes it: a branch page whose first child is an entry page has its other children left
  // unread, so the open reads the branch levels only. A file that mixes them loses nothing but speed.
  std::vector<uint32_t> level{m_root};
  while (!level.empty() && held.size() < limit) {
    std::vector<uint32_t> below;
    for (const uint32_t number : level) {
      // A damaged tree may name a page twice or point back to an ancestor. Skipping seen pages
      // keeps this loop finite.
      if (number == 0 || number >= m_page_count || seen[number]) continue;
      seen[number] = true;
      CachedPagePtr page = m_file->GetUnit(number);
      if (!page || page->Data()[0] == rid::kEntryTag) continue;
      // Taken before the handle is moved into `held`. The move passes on the handle, not the
      // page's bytes, so the pointer stays good.
      const uint8_t* bytes = page->Data();
      held.emplace_back(number, std::move(page));
      const uint32_t count = Count(bytes, rid::kMaxBranchRecords);
      for (uint32_t i = 0; i < count; ++i) below.push_back(rid::BranchRecord::Read(BranchAt(bytes, i)).child);
      if (held.size() == limit) break;
    }
    // Whether the level below holds branch pages at all: its first readable page tells.
    while (!below.empty()) {
      const uint32_t first = below.front();
      // Numbers that are 0, out of range or already seen say nothing about the level and are
      // dropped. The probed page is not marked as seen, so the next round can still hold it.
      if (first != 0 && first < m_page_count && !seen[first]) {
        const CachedPagePtr page = m_file->GetUnit(first);
        if (page && page->Data()[0] == rid::kEntryTag) below.clear();
        break;
      }
      below.erase(below.begin());
    }
    level = std::move(below);
  }
  if (held.empty()) return;
  auto pinned = std::make_shared<PinnedBranchPages>();
  uint32_t first = held.front().first;
  uint32_t last = first;
  for (const auto& [number, page] : held) {
    first = std::min(first, number);
    last = std::max(last, number);
  }
  constexpr uint32_t kGroupSize = PinnedBranchPages::kGroupSize;
  constexpr uint32_t kGroups = PinnedBranchPages::kGroupsPerPage;
  pinned->first = first;
  // The table spans the whole range of held numbers. Pages 5, 7 and 12 give 8 slots, and the five
  // without bytes make Find answer null.
  pinned->pages.assign(last - first + 1, PinnedBranchPages::Page{});
  // Sized once, before pointers into it are handed out; growing it later would leave the `groups`
  // pointers of the pages dangling.
  pinned->groups.assign(held.size() * kGroups, IntRect{});
  pinned->held.reserve(held.size());
  for (size_t h = 0; h < held.size(); ++h) {
    const uint8_t* bytes = held[h].second->Data();
    IntRect* groups = pinned->groups.data() + h * kGroups;
    const uint32_t count = Count(bytes, rid::kMaxBranchRecords);
    for (uint32_t i = 0; i < count; ++i) {
      const IntRect record = rid::Normalised(rid::BranchRecord::Read(BranchAt(bytes, i)).rect);
      // The first record of a run replaces the placeholder rectangle, which would otherwise be
      // drawn into the union. With runs of 8, 20 records fill three unions: records 0 to 7, 8 to
      // 15 and 16 to 19.
      if (i % kGroupSize == 0) {
        groups[i / kGroupSize] = record;
      } else {
        rid::Widen(groups[i / kGroupSize], record);
      }
    }
    pinned->pages[held[h].first - first] = PinnedBranchPages::Page{bytes, groups};
    pinned->held.push_back(std::move(held[h].second));
  }
  std::vector<uint32_t> children;
  for (const CachedPagePtr& page : pinned->held) {
    const uint32_t count = Count(page->Data(), rid::kMaxBranchRecords);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t child = rid::BranchRecord::Read(BranchAt(page->Data(), i)).child;
      if (child != 0) children.push_back(child);  // page 0 is never entered
    }
  }
  std::sort(children.begin(), children.end());
  // Equal neighbours in the sorted list mean a page with two parents, and the root among the
  // children means a loop. Children 4, 7, 7 therefore give false, and cursors look up every page
  // they enter.
  pinned->tree = std::adjacent_find(children.begin(), children.end()) == children.end() &&
                 !std::binary_search(children.begin(), children.end(), m_root);
  m_pinned = std::move(pinned);
}

// Close returns at once when no file was obtained yet, and it leaves m_open_error alone, so the
// reason outlives it.
bool RidFile::Refuse(OpenError error) {
  m_open_error = std::move(error);
  m_writable = false;  // Refused files are not touched.
  Close();
  return false;
}

// A second call finds no file and answers true. The header is updated before CloseFile so that the
// change goes out with the file's other pages, and WriteFailed is asked only afterwards, when the
// write-back is done.
bool RidFile::Close() {
  if (!m_file) return true;
  // The local reference keeps the file object alive for the WriteFailed call after the member is
  // cleared.
  PagedFilePtr file = std::move(m_file);
  m_file = nullptr;
  m_boxes.reset();
  m_pinned.reset();  // before the pool drops the file's pages, so that they are free to go
  if (m_writable && file->PageCount() != m_header_page_count) {
    if (const CachedPagePtr header = file->GetUnit(0)) {
      rid::RidHeader::SetPageCount(header->Data(), file->PageCount());
      header->MarkDirty();
    }
  }
  if (m_pool) m_pool->CloseFile(file);
  const bool written = !m_writable || !file->WriteFailed();
  m_root = 0;
  m_page_count = 0;
  m_header_page_count = 0;
  m_version = 0;
  m_writable = false;
  return written;
}

// Also answers 0 when the header page cannot be read, so 0 does not tell a stored zero from a
// failure.
uint32_t RidFile::IndexState() const {
  const CachedPagePtr header = m_file ? m_file->GetUnit(0) : CachedPagePtr();
  return header ? LoadU32(header->Data() + rid::kIndexStateOffset) : 0;
}

uint32_t RidFile::IndexStage() const {
  const CachedPagePtr header = m_file ? m_file->GetUnit(0) : CachedPagePtr();
  return header ? LoadU32(header->Data() + rid::kIndexStageOffset) : 0;
}

bool RidFile::SetIndexState(uint32_t state) { return SetHeaderWord(rid::kIndexStateOffset, state); }

bool RidFile::SetIndexStage(uint32_t stage) { return SetHeaderWord(rid::kIndexStageOffset, stage); }

// Changes the page in memory and marks it for write-back. True means the word was set there;
// whether it reached the disk shows only in the answer of Close.
bool RidFile::SetHeaderWord(uint32_t offset, uint32_t value) {
  if (!m_file || !m_writable) return false;
  const CachedPagePtr header = m_file->GetUnit(0);
  if (!header) return false;
  StoreU32(header->Data() + offset, value);
  header->MarkDirty();
  return true;
}

// Reads the root page alone and writes `bounds` only on success, so a caller's value survives a
// false answer.
bool RidFile::GetBounds(IntRect& bounds) const {
  if (!m_file || m_root == 0 || m_root >= m_page_count) return false;
  const CachedPagePtr page = m_file->GetUnit(m_root);
  if (!page || page->Data()[0] != rid::kBranchTag) return false;
  const uint32_t count = Count(page->Data(), rid::kMaxBranchRecords);
  if (count == 0) return false;
  // Starting from the first record avoids widening an initial rectangle that belongs to no record.
  IntRect result = rid::Normalised(rid::BranchRecord::Read(BranchAt(page->Data(), 0)).rect);
  for (uint32_t i = 1; i < count; ++i) {
    rid::Widen(result, rid::Normalised(rid::BranchRecord::Read(BranchAt(page->Data(), i)).rect));
  }
  bounds = result;
  return true;
}

IndexCursor RidFile::Query(const IntRect& rect) const {
  IndexCursor cursor(*this, rect, IndexCursor::Branches::kOverlapping);
  cursor.Start();
  return cursor;
}

// With kAll, FirstPassing accepts each record untested, so even branches with odd rectangles are
// visited.
IndexCursor RidFile::OpenWalk() const {
  IndexCursor cursor(*this, kEverything, IndexCursor::Branches::kAll);
  cursor.Start();
  return cursor;
}

IndexCursor RidFile::OpenCursor(uint32_t id) const {
  IndexCursor cursor(*this, kEverything, IndexCursor::Branches::kAll);
  if (!m_file) return cursor;
  // An id is the page number above the index bits. From version 3 on, id 1000 is page 7, entry
  // 104; before that, id 5000 is page 1, entry 904.
  const uint32_t page_number = m_version >= 3 ? id >> 7 : id >> 12;
  const uint32_t index = m_version >= 3 ? id & 0x7F : id & 0xFFF;
  CachedPagePtr page = cursor.Enter(page_number);
  if (!page || page->Data()[0] != rid::kEntryTag) return cursor;
  const uint32_t count = Count(page->Data(), rid::kMaxEntries);
  if (index >= count) return cursor;
  // No branch page is pending for this cursor, so Next runs to the end of this one page and then
  // exhausts it.
  cursor.StandOn(std::move(page), count, index);
  return cursor;
}

// Overwrites `cursor` even when the id names no entry; the old position is lost either way.
bool RidFile::CursorAt(IndexCursor& cursor, uint32_t id) const {
  cursor = OpenCursor(id);
  return cursor.IsValid();
}

// Copies the handles and counts instead of keeping a reference to the index, so the cursor does
// not depend on the RidFile afterwards. It does not position itself: Start calls the virtual
// FirstPassing, which would not reach a subclass's override from this constructor.
IndexCursor::IndexCursor(const RidFile& index, const IntRect& rect, Branches branches)
    : m_file(index.File()),
      m_pinned(index.PinnedBranches()),
      m_boxes(index.Boxes()),
      m_root(index.RootPage()),
      m_page_count(index.PageCount()),
      m_version(index.Version()),
      m_writable(index.IsWritable()),
      m_branches(branches),
      m_rect(rid::Normalised(rect)) {
  m_runs_by_rect = branches == Branches::kOverlapping;
  m_entered_unsorted = m_pinned && m_pinned->tree;
}

// Marks the page dirty before the caller has written anything, so ask for the pointer only when
// the entry will be changed.
uint8_t* IndexCursor::MutableEntry() {
  if (!m_page || !m_writable) return nullptr;
  m_page->MarkDirty();
  return m_page->Data() + rid::kRecordsOffset + rid::kEntrySize * m_index;
}

uint32_t IndexCursor::FirstPassing(const uint8_t* page, uint32_t from, uint32_t count) const {
  if (m_branches == Branches::kAll) return from;
  return ScanBranches(page, from, count, [this](const IntRect& record) { return record.IntersectsClosed(m_rect); });
}

void IndexCursor::Start() {
  if (!m_file || m_root == 0) return;
  if (Descend(m_root)) return;
  // A failed descent leaves the branch pages it passed on m_pending, so NextBranch resumes at the
  // deepest of them.
  for (uint32_t child = NextBranch(); child != 0; child = NextBranch()) {
    if (Descend(child)) return;
  }
  Exhaust();
}

bool IndexCursor::MarkEntered(uint32_t page) {
  if (!m_file || page == 0 || page >= m_page_count) return false;
  // Appending keeps the list sorted when the page is above the last one; in unsorted mode the
  // order does not matter yet. With 3, 8, 12 entered, 15 is appended, 5 is inserted before 8, and
  // 8 is refused.
  if (m_entered_unsorted || m_entered.empty() || m_entered.back() < page) {
    m_entered.push_back(page);
    return true;
  }
  // The last element is at least `page` here, so the search cannot return the end and the result
  // can be read.
  const auto at = std::lower_bound(m_entered.begin(), m_entered.end(), page);
  if (*at == page) return false;
  m_entered.insert(at, page);
  return true;
}

// Entry pages name no children and so cannot lead to a repeat; only a branch page ends the
// unsorted mode. Its own number is already in the list and is sorted with the rest.
void IndexCursor::NoteCachedPage(const uint8_t* bytes) {
  if (!m_entered_unsorted || bytes[0] == rid::kEntryTag) return;
  // Beyond the held pages the tree is not known: from here on every page is looked up among those entered.
  std::sort(m_entered.begin(), m_entered.end());
  m_entered_unsorted = false;
}

// The page is noted before it is read, so one that cannot be read is not tried again in sorted
// mode.
CachedPagePtr IndexCursor::Enter(uint32_t page) {
  CachedPagePtr entered = MarkEntered(page) ? m_file->GetUnit(page) : CachedPagePtr();
  if (entered) NoteCachedPage(entered->Data());
  return entered;
}

const uint8_t* IndexCursor::EnterBytes(uint32_t page, CachedPagePtr& held, const IntRect*& groups) {
  held = nullptr;
  groups = nullptr;
  if (!MarkEntered(page)) return nullptr;
  if (m_pinned) {
    if (const PinnedBranchPages::Page* pinned = m_pinned->Find(page)) {
      // The unions are handed out only when the branch test implies overlap with m_rect. For any
      // other test, skipping a run could lose records that pass.
      if (m_runs_by_rect) groups = pinned->groups;
      return pinned->bytes;
    }
  }
  // Asked for before the page is fetched, so that the boxes of its objects can load in the
  // meantime.
  if (m_boxes) m_boxes->Prefetch(rid::ObjectId(m_version, page, 0));
  held = m_file->GetUnit(page);
  if (!held) return nullptr;
  NoteCachedPage(held->Data());
  return held->Data();
}

bool IndexCursor::FirstChild(const uint8_t* bytes, const IntRect* groups, uint32_t index, uint32_t count,
                             uint32_t& passing, uint32_t& child) {
  if (index >= count) return false;
  if (groups == nullptr) {
    passing = FirstPassing(bytes, index, count);
  } else {
    passing = count;
    while (index < count) {
      // The search may begin inside a run. From index 11 of 20 it covers 11 to 15 under union 1,
      // then 16 to 19 under union 2.
      const uint32_t run = index / PinnedBranchPages::kGroupSize;
      const uint32_t end = std::min(count, (run + 1) * PinnedBranchPages::kGroupSize);
      if (groups[run].IntersectsClosed(m_rect)) {
        // Given `end` as the count, FirstPassing answers `end` when nothing in the run passes, and
        // the loop goes on to the next run.
        const uint32_t found = FirstPassing(bytes, index, end);
        if (found < end) {
          passing = found;
          break;
        }
      }
      index = end;
    }
  }
  if (passing >= count) return false;
  const rid::BranchRecord record = rid::BranchRecord::Read(BranchAt(bytes, passing));
  m_branch_rect = record.rect;
  child = record.child;
  return true;
}

uint32_t IndexCursor::NextBranch() {
  while (!m_pending.empty()) {
    Pending& top = m_pending.back();
    uint32_t passing = 0;
    uint32_t child = 0;
    // `index` is the record last followed, so the search resumes one after it. A page with no
    // passing record left is popped, which also releases its handle.
    if (!FirstChild(top.bytes, top.groups, top.index + 1, top.count, passing, child)) {
      m_pending.pop_back();
      continue;
    }
    top.index = passing;
    if (child != 0) return child;  // A record naming the header page leads nowhere: on to the next one.
  }
  return 0;
}

// Follows the first passing child at each level and stacks the branch pages on the way. False
// means that this path ended without entries, not that the walk is over: the caller goes on with
// NextBranch.
bool IndexCursor::Descend(uint32_t page_number) {
  CachedPagePtr page;
  const IntRect* groups = nullptr;
  const uint8_t* bytes = EnterBytes(page_number, page, groups);
  while (bytes != nullptr && bytes[0] != rid::kEntryTag) {
    const uint32_t count = Count(bytes, rid::kMaxBranchRecords);
    uint32_t passing = 0;
    uint32_t child = 0;
    if (!FirstChild(bytes, groups, 0, count, passing, child)) return false;
    // The handle moves onto the stack, which keeps `bytes` valid for the way back, and frees
    // `page` for the next level.
    m_pending.push_back(Pending{passing, count, bytes, groups, std::move(page)});
    bytes = EnterBytes(child, page, groups);
  }
  // Pinned pages are branch pages: an entry page always comes from the cache.
  if (bytes == nullptr || !page) return false;
  const uint32_t count = Count(bytes, rid::kMaxEntries);
  // An entry page without entries cannot be stood on, because a valid cursor must have a current
  // entry.
  if (count == 0) return false;
  StandOn(std::move(page), count, 0);
  return true;
}

// The parameter is empty after the move, so everything else is read through m_page. Setting
// m_visit_start to the index makes VisitedCount start at 1.
void IndexCursor::StandOn(CachedPagePtr page, uint32_t count, uint32_t index) {
  m_page = std::move(page);
  m_data = m_page->Data();
  m_first_id = rid::ObjectId(m_version, m_page->PageNumber(), 0);
  m_count = count;
  m_index = index;
  m_visit_start = index;
}

// Lets go of the finished page before searching on. StandOn refills the fields if a further entry
// page is found.
void IndexCursor::LeavePage() {
  m_page = nullptr;
  m_data = nullptr;
  for (uint32_t child = NextBranch(); child != 0; child = NextBranch()) {
    if (Descend(child)) return;
  }
  Exhaust();
}

// An empty m_page is what makes the cursor invalid. Clearing the stack releases the branch pages
// still held, and NextBranch answers 0 from then on.
void IndexCursor::Exhaust() {
  m_page = nullptr;
  m_data = nullptr;
  m_pending.clear();
  m_index = 0;
  m_count = 0;
  m_visit_start = 0;
}
