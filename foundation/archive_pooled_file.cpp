// The byte store of archive-backed pooled files: the archive library's file functions through the binding.

#include "foundation/archive_pooled_file.h"

#include <new>
#include <vector>

#include "foundation/archive_binding.h"
#include "foundation/fsr_reader.h"
#include "foundation/raw_file.h"
#include "platform/kernel/codepage.h"

namespace {
// Pooled files are opened with the random-access hint (flags index 2 of the mode tables).
constexpr uint32_t kRandomAccessFlags = 2;
constexpr uint64_t kMaxPosition = 0x7FFFFFFF;  // the library seeks with a signed 32-bit distance

// Read by the maker at the moment of each open and copied into the file's m_wide, so a file keeps
// its width after the flag changes.
thread_local bool t_wide_open = false;

using WideBinding = BasicArchiveDllBinding<WCHAR>;

// Calls `use` with the binding of the file's width; `absent` when that binding has not been made.
template <class Result, class Use>
Result WithBinding(bool wide, Result absent, Use use) {
  // Both branches instantiate `use`, so a callable passed here must compile against either binding
  // type.
  if (wide) {
    auto* binding = WideBinding::Get();
    return binding != nullptr ? use(*binding) : absent;
  }
  auto* binding = ArchiveDllBinding::Get();
  return binding != nullptr ? use(*binding) : absent;
}
}  // namespace

ArchivePooledFile::ArchivePooledFile(LRUCache* cache, const std::string& name, uint32_t page_size, bool wide)
    : PooledFile(cache, name, page_size), m_wide(wide) {}

// The store is closed here because virtual calls made from the base destructor no longer reach
// this class's overrides.
ArchivePooledFile::~ArchivePooledFile() { CloseStoreNow(); }

void ArchivePooledFile::InstallMaker() {
  FilePool::SetArchivedFileMaker([](LRUCache* cache, const std::string& name, uint32_t creation, uint32_t access,
                                    uint32_t share, uint32_t page_size) {
    if (page_size == 0) return PagedFilePtr();
    const bool wide = t_wide_open;
    PooledFile* pooled = nullptr;
    // Decided anew at each open. A wide open never falls back to a plain file: without its
    // binding, OpenStore answers INVALID_HANDLE_VALUE.
    const bool plain = !wide && ArchiveDllBinding::Get() == nullptr;
    if (plain) {
      // Only the UTF-16 binding exists: 8-bit opens read plain files, as they did before any maker was installed.
      pooled = new (std::nothrow) PooledFile(cache, name, page_size);
    } else {
      pooled = new (std::nothrow) ArchivePooledFile(cache, name, page_size, wide);
    }
    // The pointer takes the object before it is opened, so the early return also disposes of a
    // file that failed to open; the null test covers a failed allocation.
    PagedFilePtr file(pooled);
    if (!file || !pooled->OpenHandle(creation, access, share)) return PagedFilePtr();
    // An archive member shorter than a page still has its one page (read as its bytes, then zeros).
    if (!plain && pooled->PageCount() == 0) pooled->SetPageCount(1);
    return file;
  });
}

bool ArchivePooledFile::Install() {
  if (!ArchiveDllBinding::Load()) return false;
  InstallMaker();
  return true;
}

bool ArchivePooledFile::InstallWide() {
  if (!WideBinding::Load()) return false;
  InstallMaker();
  return true;
}

HANDLE ArchivePooledFile::OpenStore(uint32_t creation, uint32_t access, uint32_t share) {
  // The three values are indexes into the mode tables, so they are checked before any lookup.
  if (creation >= raw_mode::kCount || access >= raw_mode::kCount || share >= raw_mode::kCount) {
    return INVALID_HANDLE_VALUE;
  }
  // Converted outside the lambda so that the text outlives the pointer handed to VXA_CreateFile.
  const std::u16string wide_name = m_wide ? platform::Utf8ToUtf16(Name()) : std::u16string();
  return WithBinding(m_wide, INVALID_HANDLE_VALUE, [&](auto& binding) {
    using Binding = std::decay_t<decltype(binding)>;
    const auto* path = [&]() {
      // Each binding's VXA_CreateFile accepts only its own character type, so the other branch
      // must be discarded at compile time.
      if constexpr (std::is_same_v<Binding, WideBinding>) {
        return wide_name.c_str();
      } else {
        return Name().c_str();
      }
    }();
    return binding.VXA_CreateFile(path, raw_mode::Access(access), raw_mode::Share(share), nullptr,
                                  raw_mode::Creation(creation), raw_mode::Flags(kRandomAccessFlags), nullptr);
  });
}

bool ArchivePooledFile::StoreSeek(HANDLE handle, uint64_t position) {
  // A larger position would turn negative in the cast to LONG: 0x80000000 would become
  // -2147483648. The limit also keeps the failure value 0xFFFFFFFF from ever equal to a requested
  // position below.
  if (position > kMaxPosition) return false;
  return WithBinding(m_wide, false, [&](auto& binding) {
    return binding.VXA_SetFilePointer(handle, static_cast<LONG>(position), nullptr, FILE_BEGIN) == position;
  });
}

uint32_t ArchivePooledFile::StoreRead(HANDLE handle, uint8_t* buffer, uint32_t count) {
  return WithBinding(m_wide, uint32_t{0}, [&](auto& binding) -> uint32_t {
    DWORD got = 0;
    // A failed read gives 0, which the caller cannot tell from the end of the file.
    if (!binding.VXA_ReadFile(handle, buffer, count, &got, nullptr)) return 0;
    return got;
  });
}

bool ArchivePooledFile::StoreWrite(HANDLE handle, const uint8_t* buffer, uint32_t count) {
  return WithBinding(m_wide, false, [&](auto& binding) {
    DWORD written = 0;
    // A short write counts as a failure.
    return binding.VXA_WriteFile(handle, buffer, count, &written, nullptr) && written == count;
  });
}

uint32_t ArchivePooledFile::StoreLength(HANDLE handle) {
  return WithBinding(m_wide, uint32_t{0}, [&](auto& binding) -> uint32_t {
    // The length is found by moving the file pointer, so the position is remembered first and
    // restored before returning.
    const DWORD position = binding.VXA_SetFilePointer(handle, 0, nullptr, FILE_CURRENT);
    const DWORD size = binding.VXA_SetFilePointer(handle, 0, nullptr, FILE_END);
    binding.VXA_SetFilePointer(handle, static_cast<LONG>(position), nullptr, FILE_BEGIN);
    return size == INVALID_SET_FILE_POINTER ? 0 : size;
  });
}

bool ArchivePooledFile::StoreSetLength(HANDLE handle, uint32_t length) {
  const uint32_t current = StoreLength(handle);
  // Shrinking is refused. With 100 bytes stored, length 100 succeeds at once, 60 fails, and 150
  // appends 50 zeros from offset 100.
  if (length <= current) return length == current;
  if (!StoreSeek(handle, current)) return false;
  const std::vector<uint8_t> zeros(length - current, 0);
  return StoreWrite(handle, zeros.data(), static_cast<uint32_t>(zeros.size()));
}

bool ArchivePooledFile::StoreClose(HANDLE& handle) {
  if (handle == INVALID_HANDLE_VALUE) return true;
  const bool closed = WithBinding(m_wide, false, [&](auto& binding) { return binding.VXA_CloseHandle(handle) != 0; });
  // Cleared even when closing failed, so the same handle is never closed twice.
  handle = INVALID_HANDLE_VALUE;
  return closed;
}

// Saving the previous value lets scopes nest. The flag is per thread, so the object must be
// destroyed on the thread that made it.
ScopedWideArchivedOpen::ScopedWideArchivedOpen() : m_previous(t_wide_open) { t_wide_open = true; }

ScopedWideArchivedOpen::~ScopedWideArchivedOpen() { t_wide_open = m_previous; }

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
  // The header comes first because the table is asked for its page size only once the header is
  // accepted.
  const bool accepted = table.ReadHeader(header_file);
  header_file.Close();
  if (!accepted) {
    table.Close();
    table.NoteOpenFailure(name, OpenErrorCode::kBadHeader, nullptr);
    return false;
  }
  // The same modes as the header open, in another order: creation 2, access 0, share 1.
  if (!table.AttachPagedFile(table.Pool()->OpenArchived(name, 2, 0, 1, table.PageSize()))) {
    table.Close();
    table.NoteOpenFailure(name, OpenErrorCode::kUnreadable, "the file pool cannot open it");
    return false;
  }
  return true;
}
