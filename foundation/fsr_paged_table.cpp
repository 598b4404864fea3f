// PagedTableFile: opening and closing of FSR and FSX tables through the file pool.
#include "foundation/fsr_paged_table.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "foundation/file_pool.h"
#include "foundation/raw_file.h"
#include "foundation/xlru_cache.h"
#include "platform/kernel/files.h"

namespace fsr {

namespace {

// The header reads of a table from a file already open for reading, each read naming its place: the pool's file of
// another map of the same folder (so the table is not opened a second time), or the handle just opened, whose length
// is the one the open found (so reading the header and the page index asks the host for nothing but the bytes; the
// handle's own file pointer stays where it was, as the pool that takes it places every read itself).
class PositionedHeaderFile : public RawFile {
 public:
  using ReadAt = std::function<uint32_t(uint64_t position, void* buffer, uint32_t count)>;
  PositionedHeaderFile(uint64_t length, ReadAt read_at) : m_length(length), m_read_at(std::move(read_at)) {}
  bool Open(const char*, uint32_t, uint32_t, uint32_t, uint32_t) override { return false; }
  bool IsOpen() const override { return true; }
  bool Close() override { return true; }
  uint32_t Seek(int32_t offset, uint32_t origin) override {
    const int64_t base = origin == 1 ? m_position : origin == 2 ? static_cast<int64_t>(m_length) : 0;
    const int64_t position = base + offset;
    if (position < 0 || position > int64_t{0xFFFFFFFE}) return 0xFFFFFFFF;
    m_position = position;
    return static_cast<uint32_t>(position);
  }
  uint32_t Read(void* buffer, uint32_t count) override {
    const uint32_t got = m_read_at(static_cast<uint64_t>(m_position), buffer, count);
    m_position += got;
    return got;
  }
  uint32_t Write(const void*, uint32_t) override { return 0; }
  uint32_t Size() override { return m_length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(m_length); }
  bool Truncate(uint32_t) override { return false; }

 private:
  uint64_t m_length;
  ReadAt m_read_at;
  int64_t m_position = 0;
};

}  // namespace

PagedTableFile::~PagedTableFile() {
  try {
    Release();
  } catch (const six::XLRUCache&) {
    // A handle that cannot be closed cannot be reported from a destructor; the pool forgot the file already.
  }
}

bool PagedTableFile::Open(const char* name) {
  return OpenWith(name, m_pool && name != nullptr && m_pool->MapsReadOnlyFile(name));
}

bool PagedTableFile::OpenMapped(const char* name) { return OpenWith(name, true); }

bool PagedTableFile::OpenWith(const char* name, bool mapped) {
  Close();
  m_open_error.Clear();
  if (name == nullptr || !m_pool) {
    NoteOpenFailure(name, OpenErrorCode::kMissing, "no file name or no file pool");
    return false;
  }
  // The pool would hand over the file it has open under this name whatever this open finds on disk: its own bytes
  // give the header then. Otherwise read access, shared reading, an existing file, the random-access hint: the
  // modes of the pool's own opens, so that a paged table's pool keeps this handle instead of opening the file again.
  PagedFilePtr shared = m_pool->Find(name);
  PooledFile* pooled = SharedReadOnlyFile(shared);
  Win32RawFile raw;
  if (pooled == nullptr && !raw.Open(name, 0, 1, 2, 2)) {
    m_open_error = MissingFile(name);
    return false;
  }
  std::optional<PositionedHeaderFile> positioned;
  uint64_t length_at_open = 0;
  if (pooled != nullptr) {
    positioned.emplace(pooled->Length(), [pooled](uint64_t position, void* buffer, uint32_t count) {
      return pooled->ReadBytes(position, static_cast<uint8_t*>(buffer), count);
    });
  } else if (platform::GetFileSizeAtOpen(raw.Handle(), &length_at_open) != FALSE) {
    positioned.emplace(length_at_open, [handle = raw.Handle()](uint64_t position, void* buffer, uint32_t count) {
      DWORD got = 0;
      return platform::ReadFileAt(handle, position, buffer, count, &got) != FALSE ? static_cast<uint32_t>(got) : 0u;
    });
  }
  if (!ReadHeader(positioned ? static_cast<RawFile&>(*positioned) : raw)) {
    Close();
    NoteOpenFailure(name, OpenErrorCode::kBadHeader, nullptr);
    return false;
  }
  PagedFilePtr file = pooled != nullptr                    ? std::move(shared)
                      : mapped && !RewritesPagesOnRead() ? m_pool->OpenMapped(name, 1, TablePageSize())
                                                         : m_pool->OpenReadOnlyFrom(name, raw, TablePageSize());
  raw.Close();
  if (!AttachPagedFile(std::move(file))) {
    Close();
    NoteOpenFailure(name, OpenErrorCode::kUnreadable, "the file pool cannot open it");
    return false;
  }
  return true;
}

void PagedTableFile::NoteOpenFailure(const char* name, OpenErrorCode code, const char* text) {
  m_open_error.file = name != nullptr ? name : "";
  if (!m_open_error.IsSet()) {
    m_open_error.code = static_cast<int>(code);
    m_open_error.text = text != nullptr ? text : OpenErrorCodeText(code);
  }
}

bool PagedTableFile::Refuse(OpenErrorCode code, std::string text, uint64_t offset) {
  m_open_error = OpenError(m_open_error.file, code, std::move(text), offset);
  return false;
}

bool PagedTableFile::CheckFileSize(RawFile& file, uint64_t expected) {
  const uint64_t size = file.Size();
  if (size < expected) {
    return Refuse(OpenErrorCode::kTruncated,
                  "truncated: the header promises " + std::to_string(expected) + " bytes, the file has " +
                      std::to_string(size),
                  size);
  }
  if (size > expected) {
    return Refuse(OpenErrorCode::kSizeMismatch,
                  "the header promises " + std::to_string(expected) + " bytes, the file has " +
                      std::to_string(size),
                  expected);
  }
  return true;
}

bool PagedTableFile::AttachPagedFile(PagedFilePtr file) {
  if (!file) return false;
  if (file->IsOneView()) {
    if (file->UnitSize() != TablePageSize() || file->PageSize() < ExpectedFileSize()) return false;
  } else if (file->PageSize() != TablePageSize()) {
    return false;
  }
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
  if (!m_page_index.Load(file, offset, entry_size, count, scrambled)) {
    return Refuse(OpenErrorCode::kTruncated, "truncated page index", offset);
  }
  if (m_pool) GrowCacheToOnePage(*m_pool, TablePageSize());
  return true;
}

}  // namespace fsr
