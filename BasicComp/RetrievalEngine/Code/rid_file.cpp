// The spatial index reader: header check, bounds and the depth-first rectangle search.
#include "BasicComp/RetrievalEngine/Code/rid_file.h"

#include <algorithm>
#include <utility>


namespace {

// Mode-table indexes of the pool's open (raw_file.h).
constexpr uint32_t kOpenExisting = 2;
constexpr uint32_t kAccessRead = 0;
constexpr uint32_t kAccessReadWrite = 2;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kShareNone = 0;

uint32_t Count(const uint8_t* page, uint32_t capacity) {
  return std::min<uint32_t>(rid::ReadU16(page + rid::kCountOffset), capacity);
}

const uint8_t* BranchAt(const uint8_t* page, uint32_t index) {
  return page + rid::kRecordsOffset + rid::kBranchRecordSize * index;
}

}  // namespace

bool RidFile::Open(const std::string& name, bool read_only) {
  Close();
  if (!m_pool) return false;
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  const std::string path = extension == "rid" || extension == "RID" ? name : name + ".rid";
  PagedFilePtr file = m_pool->OpenArchived(path, kOpenExisting, read_only ? kAccessRead : kAccessReadWrite,
                                           read_only ? kShareRead : kShareNone, rid::kPageSize);
  if (!file) return false;
  m_file = file;
  const CachedPagePtr header = file->GetPage(0);
  if (!header || !rid::RidHeader::IsValid(header->Data())) {
    Close();
    return false;
  }
  m_root = rid::RidHeader::RootPage(header->Data());
  m_page_count = rid::RidHeader::PageCount(header->Data());
  m_version = rid::RidHeader::Version(header->Data());
  return true;
}

void RidFile::Close() {
  if (!m_file) return;
  PagedFilePtr file = std::move(m_file);
  m_file = nullptr;
  if (m_pool) m_pool->CloseFile(file);
  m_root = 0;
  m_page_count = 0;
  m_version = 0;
}

uint32_t RidFile::IndexState() const {
  const CachedPagePtr header = m_file ? m_file->GetPage(0) : CachedPagePtr();
  return header ? rid::ReadU32(header->Data() + rid::kIndexStateOffset) : 0;
}

uint32_t RidFile::IndexStage() const {
  const CachedPagePtr header = m_file ? m_file->GetPage(0) : CachedPagePtr();
  return header ? rid::ReadU32(header->Data() + rid::kIndexStageOffset) : 0;
}

bool RidFile::GetBounds(IntRect& bounds) const {
  if (!m_file || m_root == 0 || m_root >= m_page_count) return false;
  const CachedPagePtr page = m_file->GetPage(m_root);
  if (!page || page->Data()[0] != rid::kBranchTag) return false;
  const uint32_t count = Count(page->Data(), rid::kMaxBranchRecords);
  if (count == 0) return false;
  IntRect result = rid::Normalised(rid::BranchRecord::Read(BranchAt(page->Data(), 0)).rect);
  for (uint32_t i = 1; i < count; ++i) {
    rid::Widen(result, rid::Normalised(rid::BranchRecord::Read(BranchAt(page->Data(), i)).rect));
  }
  bounds = result;
  return true;
}

ObjectQuery RidFile::Query(const IntRect& rect) const {
  ObjectQuery query(m_file, m_page_count, m_version, rect);
  if (m_file) query.Start(m_root);
  return query;
}

ObjectQuery::ObjectQuery(PagedFilePtr file, uint32_t page_count, int32_t version, const IntRect& rect)
    : m_file(std::move(file)), m_page_count(page_count), m_version(version), m_rect(rid::Normalised(rect)) {}

const uint8_t* ObjectQuery::Entry() const {
  return m_page->Data() + rid::kRecordsOffset + rid::kEntrySize * m_index;
}

void ObjectQuery::Start(uint32_t root) {
  if (root == 0 || Descend(root)) return;
  for (uint32_t child = NextBranch(); child != 0; child = NextBranch()) {
    if (Descend(child)) return;
  }
  Exhaust();
}

CachedPagePtr ObjectQuery::Enter(uint32_t page) {
  if (page == 0 || page >= m_page_count || !m_entered.insert(page).second) return CachedPagePtr();
  return m_file->GetPage(page);
}

uint32_t ObjectQuery::FollowFrom(const CachedPagePtr& page, uint32_t index) {
  const uint32_t count = Count(page->Data(), rid::kMaxBranchRecords);
  for (uint32_t i = index; i < count; ++i) {
    const rid::BranchRecord record = rid::BranchRecord::Read(BranchAt(page->Data(), i));
    if (record.rect.IntersectsClosed(m_rect)) {
      m_branch_rect = record.rect;
      m_pending.push_back({page->PageNumber(), i});
      return record.child;
    }
  }
  return 0;
}

uint32_t ObjectQuery::NextBranch() {
  while (!m_pending.empty()) {
    const Pending top = m_pending.back();
    m_pending.pop_back();
    // Already entered, so read directly rather than through Enter.
    const CachedPagePtr page = m_file->GetPage(top.page);
    if (!page) continue;
    if (const uint32_t child = FollowFrom(page, top.index + 1); child != 0) return child;
  }
  return 0;
}

bool ObjectQuery::Descend(uint32_t page_number) {
  CachedPagePtr page = Enter(page_number);
  while (page && page->Data()[0] != rid::kEntryTag) {
    const uint32_t child = FollowFrom(page, 0);
    if (child == 0) return false;
    page = Enter(child);
  }
  if (!page) return false;
  const uint32_t count = Count(page->Data(), rid::kMaxEntries);
  if (count == 0) return false;
  m_page = std::move(page);
  m_count = count;
  m_index = 0;
  return true;
}

void ObjectQuery::Next() {
  if (!m_page) return;
  if (++m_index < m_count) return;
  m_page = nullptr;
  for (uint32_t child = NextBranch(); child != 0; child = NextBranch()) {
    if (Descend(child)) return;
  }
  Exhaust();
}

void ObjectQuery::Exhaust() {
  m_page = nullptr;
  m_pending.clear();
  m_index = 0;
  m_count = 0;
}
