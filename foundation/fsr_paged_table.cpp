// PagedTableFile: opening and closing of FSR and FSX tables through the file pool.
#include "foundation/fsr_paged_table.h"

#include "foundation/xlru_cache.h"

namespace fsr {

PagedTableFile::~PagedTableFile() {
  try {
    Release();
  } catch (const six::XLRUCache&) {
    // A handle that cannot be closed cannot be reported from a destructor; the pool forgot the file already.
  }
}

bool PagedTableFile::Open(const char* name) {
  Close();
  if (name == nullptr || !m_pool) return false;
  Win32RawFile raw;
  if (!raw.Open(name, 0, 1, 2, 0)) return false;
  const bool accepted = ReadHeader(raw);
  raw.Close();
  if (!accepted || !AttachPagedFile(m_pool->Open(name, 2, 0, 1, TablePageSize()))) {
    Close();
    return false;
  }
  return true;
}

bool PagedTableFile::AttachPagedFile(PagedFilePtr file) {
  if (!file || file->PageSize() != TablePageSize()) return false;
  file->SetPageCount(DataPageCount() + 1);
  InstallObserver(*file);
  m_file = std::move(file);
  return true;
}

void PagedTableFile::Close() {
  Release();
  ResetHeader();
}

void PagedTableFile::Release() {
  m_fields.reset();
  m_exact_key.reset();
  m_prefix_key.reset();
  m_page_index.Clear();
  if (m_file) {
    PagedFilePtr file = std::move(m_file);
    if (m_pool) m_pool->CloseFile(file);
  }
}

void PagedTableFile::SetFields(std::shared_ptr<const FsrFieldTable> fields, uint32_t collation) {
  m_fields = std::move(fields);
  m_exact_key = std::make_shared<const FsrKey>(collation, *m_fields, false);
  m_prefix_key = std::make_shared<const FsrKey>(collation, *m_fields, true);
  m_page_index.Clear();
}

bool PagedTableFile::LoadPageIndex(RawFile& file, uint64_t offset, uint32_t entry_size, uint32_t count,
                                   bool scrambled) {
  if (!m_page_index.Load(file, offset, entry_size, count, scrambled)) return false;
  if (m_pool) GrowCacheToOnePage(*m_pool, TablePageSize());
  return true;
}

}  // namespace fsr
