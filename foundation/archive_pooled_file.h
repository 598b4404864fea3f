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
  using PooledFile::PooledFile;
  ~ArchivePooledFile() override;

  // Makes FilePool::OpenArchived open ArchivePooledFile objects (loads the binding when needed). False when the
  // archive library is missing: OpenArchived then keeps opening plain files.
  static bool Install();

 protected:
  HANDLE OpenStore(uint32_t creation, uint32_t access, uint32_t share) override;
  bool StoreSeek(HANDLE handle, uint64_t position) override;
  uint32_t StoreRead(HANDLE handle, uint8_t* buffer, uint32_t count) override;
  bool StoreWrite(HANDLE handle, const uint8_t* buffer, uint32_t count) override;
  uint32_t StoreLength(HANDLE handle) override;
  // Grows a plain file with zeros (the library has no set-length call and refuses writes into archives).
  bool StoreSetLength(HANDLE handle, uint32_t length) override;
  bool StoreClose(HANDLE& handle) override;
};

// Opens an FSR table through the archive pool: the header is read and checked through the archive library's file
// functions, then the pages come from the table's pool as an archive-backed pooled file (a scrambled table gets its
// descrambling observer). False for an empty name, a missing binding, a refused header or a file that cannot be
// opened. Needs ArchivePooledFile::Install.
bool OpenArchivedFsrTable(FsrFile& table, const char* name);
