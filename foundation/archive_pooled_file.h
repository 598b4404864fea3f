// Pooled files read through the archive library: a name inside a mounted archive is paged out of the archive, any
// other name from disk (the library passes plain files through). Paging, growth, zero fill and write-back are the
// pooled file's; only the byte store differs. FilePool::OpenArchived makes them once ArchivePooledFile::Install
// has given the pools their maker; the FSR tables, the RID spatial index and the ".dat" and ".nam" files of an
// archived map are read through them.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/file_pool.h"

class FsrFile;

class ArchivePooledFile : public PooledFile {
 public:
  // `wide`: read through the UTF-16 binding (ceVxa, the handheld's library) rather than the 8-bit one; the name is
  // then UTF-8 and converted for the library.
  ArchivePooledFile(LRUCache* cache, const std::string& name, uint32_t page_size, bool wide = false);
  ~ArchivePooledFile() override;

  // Makes FilePool::OpenArchived open ArchivePooledFile objects (loads the binding when needed). False when the
  // archive library is missing: OpenArchived then keeps opening plain files.
  static bool Install();
  // The same for the UTF-16 binding: loads it and installs the maker. Files of 8-bit opens still go through the
  // 8-bit binding, or are plain pooled files while that binding is absent, as before.
  static bool InstallWide();

 protected:
  HANDLE OpenStore(uint32_t creation, uint32_t access, uint32_t share) override;
  bool StoreSeek(HANDLE handle, uint64_t position) override;
  uint32_t StoreRead(HANDLE handle, uint8_t* buffer, uint32_t count) override;
  uint32_t StoreReadAt(HANDLE handle, uint64_t position, uint8_t* buffer, uint32_t count) override {
    return SeekAndRead(handle, position, buffer, count);
  }
  bool StoreWrite(HANDLE handle, const uint8_t* buffer, uint32_t count) override;
  uint32_t StoreLength(HANDLE handle) override;
  uint32_t StoreLengthAtOpen(HANDLE handle) override { return StoreLength(handle); }
  // Grows a plain file with zeros (the library has no set-length call and refuses writes into archives).
  bool StoreSetLength(HANDLE handle, uint32_t length) override;
  bool StoreClose(HANDLE& handle) override;

 private:
  static void InstallMaker();
  bool m_wide;
};

// While one lives, FilePool::OpenArchived on this thread makes files that read through the UTF-16 binding: the
// width is chosen per open, so the handheld's traffic and address tables (mounted with ceVxa) and the map engine's
// files (mounted with the 8-bit binding) share one pool.
class ScopedWideArchivedOpen {
 public:
  ScopedWideArchivedOpen();
  ~ScopedWideArchivedOpen();
  ScopedWideArchivedOpen(const ScopedWideArchivedOpen&) = delete;
  ScopedWideArchivedOpen& operator=(const ScopedWideArchivedOpen&) = delete;

 private:
  bool m_previous;
};

// Opens an FSR table through the archive pool: the header is read and checked through the archive library's file
// functions, then the pages come from the table's pool as an archive-backed pooled file (a scrambled table gets its
// descrambling observer). False for an empty name, a missing binding, a refused header or a file that cannot be
// opened. Needs ArchivePooledFile::Install.
bool OpenArchivedFsrTable(FsrFile& table, const char* name);
