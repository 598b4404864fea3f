// The byte store of archive-backed pooled files: the archive library's file functions through the binding.

#include "foundation/archive_pooled_file.h"

#include <new>
#include <vector>

#include "foundation/archive_binding.h"
#include "foundation/fsr_reader.h"
#include "foundation/raw_file.h"

namespace {
// Pooled files are opened with the random-access hint (flags index 2 of the mode tables).
constexpr uint32_t kRandomAccessFlags = 2;
constexpr uint64_t kMaxPosition = 0x7FFFFFFF;  // the library seeks with a signed 32-bit distance
}  // namespace

ArchivePooledFile::~ArchivePooledFile() { CloseStoreNow(); }

bool ArchivePooledFile::Install() {
  if (!ArchiveDllBinding::Load()) return false;
  FilePool::SetArchivedFileMaker([](LRUCache* cache, const std::string& name, uint32_t creation, uint32_t access,
                                    uint32_t share, uint32_t page_size) {
    if (page_size == 0) return PagedFilePtr();
    auto* archived = new (std::nothrow) ArchivePooledFile(cache, name, page_size);
    PagedFilePtr file(archived);
    if (!file || !archived->OpenHandle(creation, access, share)) return PagedFilePtr();
    // An archive member shorter than a page still has its one page (read as its bytes, then zeros).
    if (archived->PageCount() == 0) archived->SetPageCount(1);
    return file;
  });
  return true;
}

HANDLE ArchivePooledFile::OpenStore(uint32_t creation, uint32_t access, uint32_t share) {
  auto* binding = ArchiveDllBinding::Get();
  if (binding == nullptr || creation >= raw_mode::kCount || access >= raw_mode::kCount || share >= raw_mode::kCount) {
    return INVALID_HANDLE_VALUE;
  }
  return binding->VXA_CreateFile(Name().c_str(), raw_mode::Access(access), raw_mode::Share(share), nullptr,
                                 raw_mode::Creation(creation), raw_mode::Flags(kRandomAccessFlags), nullptr);
}

bool ArchivePooledFile::StoreSeek(HANDLE handle, uint64_t position) {
  auto* binding = ArchiveDllBinding::Get();
  if (binding == nullptr || position > kMaxPosition) return false;
  return binding->VXA_SetFilePointer(handle, static_cast<LONG>(position), nullptr, FILE_BEGIN) == position;
}

uint32_t ArchivePooledFile::StoreRead(HANDLE handle, uint8_t* buffer, uint32_t count) {
  auto* binding = ArchiveDllBinding::Get();
  DWORD got = 0;
  if (binding == nullptr || !binding->VXA_ReadFile(handle, buffer, count, &got, nullptr)) return 0;
  return got;
}

bool ArchivePooledFile::StoreWrite(HANDLE handle, const uint8_t* buffer, uint32_t count) {
  auto* binding = ArchiveDllBinding::Get();
  DWORD written = 0;
  return binding != nullptr && binding->VXA_WriteFile(handle, buffer, count, &written, nullptr) && written == count;
}

uint32_t ArchivePooledFile::StoreLength(HANDLE handle) {
  const uint32_t length = ArchivedFileLength(handle);
  return length == INVALID_SET_FILE_POINTER ? 0 : length;
}

bool ArchivePooledFile::StoreSetLength(HANDLE handle, uint32_t length) {
  const uint32_t current = StoreLength(handle);
  if (length <= current) return length == current;
  if (!StoreSeek(handle, current)) return false;
  const std::vector<uint8_t> zeros(length - current, 0);
  return StoreWrite(handle, zeros.data(), static_cast<uint32_t>(zeros.size()));
}

bool ArchivePooledFile::StoreClose(HANDLE& handle) {
  if (handle == INVALID_HANDLE_VALUE) return true;
  auto* binding = ArchiveDllBinding::Get();
  const bool closed = binding != nullptr && binding->VXA_CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  return closed;
}

bool OpenArchivedFsrTable(FsrFile& table, const char* name) {
  table.Close();
  table.ClearOpenError();
  if (name == nullptr || name[0] == 0) {
    table.NoteOpenFailure(name, OpenErrorCode::kMissing, "no file name");
    return false;
  }
  ArchiveFile header_file;
  // Read access, read sharing, OPEN_EXISTING (mode-table indexes).
  if (!header_file.Open(name, 0, 1, 2, 0)) {
    table.NoteOpenFailure(name, OpenErrorCode::kMissing, nullptr);
    return false;
  }
  const bool accepted = table.ReadHeader(header_file);
  header_file.Close();
  if (!accepted) {
    table.Close();
    table.NoteOpenFailure(name, OpenErrorCode::kBadHeader, nullptr);
    return false;
  }
  if (!table.AttachPagedFile(table.Pool()->OpenArchived(name, 2, 0, 1, table.PageSize()))) {
    table.Close();
    table.NoteOpenFailure(name, OpenErrorCode::kUnreadable, "the file pool cannot open it");
    return false;
  }
  return true;
}
