// What FSR and FSX table readers share: the file pool and the pooled file, the field table, the exact and prefix
// key descriptors, the page index, opening (header through a raw file, pages through the pool) and closing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/file_pool.h"
#include "foundation/fsr_key.h"
#include "foundation/fsr_page_index.h"
#include "foundation/open_error.h"
#include "foundation/raw_file.h"

namespace fsr {

class PagedTableFile {
 public:
  PagedTableFile(const PagedTableFile&) = delete;
  PagedTableFile& operator=(const PagedTableFile&) = delete;

  // Closes any open table, then opens `name`: the header through a raw file, the pages through the pool. False,
  // with the table closed, when the file is missing, its header is refused, its page index is not all there, or
  // the pool cannot open it. LastOpenError then says which and where. Mapped as OpenMapped when the pool maps its
  // read-only files (FilePool::MapsReadOnlyFiles).
  bool Open(const char* name);
  // The same with the pages from one read-only view of the whole file (FilePool::OpenMapped), the table pages
  // addressed inside it. A table whose pages change as they are read (a scrambled one) opens paged instead: a
  // read-only view cannot be changed in place.
  bool OpenMapped(const char* name);
  // Reads and checks the header of an open file, loads field table, key descriptors and page index. Used by Open
  // and by openers of archive-backed files, who then call AttachPagedFile.
  virtual bool ReadHeader(RawFile& file) = 0;
  // Takes the paged file of a table whose header was read: sets its page count to the data pages + 1 and lets the
  // table install its page observer. False when the file is empty or its page size differs from the header's (a
  // file the pool held under this name with another page size would make every page too short). A one-view file
  // (mapped) must address units of the header's page size and hold every byte the header promises (the data
  // pages and the page index), or its records would be read past the end of the view.
  bool AttachPagedFile(PagedFilePtr file);
  // Releases the table and removes its file from the pool; harmless when closed. Pages held by cursors stay valid.
  void Close();

  bool IsOpen() const { return static_cast<bool>(m_file); }
  // Why the last open failed: cleared by each open, set when it fails (the file, what, where).
  const OpenError& LastOpenError() const { return m_open_error; }
  // Completes the error of a failed open of `name`: the file name, and a general reason when the step that
  // failed recorded none. Openers of archive-backed files call it on their failures.
  void NoteOpenFailure(const char* name, OpenErrorCode code, const char* text);
  void ClearOpenError() { m_open_error.Clear(); }
  const FilePoolPtr& Pool() const { return m_pool; }
  const std::shared_ptr<const FsrFieldTable>& Fields() const { return m_fields; }
  const std::shared_ptr<const FsrKey>& ExactKey() const { return m_exact_key; }
  const std::shared_ptr<const FsrKey>& PrefixKey() const { return m_prefix_key; }
  const FsrPageIndex& PageIndex() const { return m_page_index; }

 protected:
  explicit PagedTableFile(FilePoolPtr pool) : m_pool(std::move(pool)) {}
  // Closes without reaching the derived table (it is gone by then).
  virtual ~PagedTableFile();

  virtual uint32_t TablePageSize() const = 0;
  virtual uint32_t DataPageCount() const = 0;
  virtual void ResetHeader() = 0;
  virtual void InstallObserver(PagedFile& file) { (void)file; }
  // The bytes the header promises: the header page and the data pages unless the table knows more.
  virtual uint64_t ExpectedFileSize() const { return (uint64_t{DataPageCount()} + 1) * TablePageSize(); }
  // Whether the table's observer rewrites pages as they are read (then it cannot be mapped).
  virtual bool RewritesPagesOnRead() const { return false; }

  // Installs the field table and builds both key descriptors with the variant.
  void SetFields(std::shared_ptr<const FsrFieldTable> fields, uint32_t collation);
  // Records why ReadHeader refused the file (the opener adds the file name).
  bool Refuse(OpenErrorCode code, std::string text, uint64_t offset = OpenError::kNoOffset);
  // Refuses a file shorter than `expected` bytes or longer than it: what the header promises must be what is
  // there, or the pages past the end would read as zeros.
  bool CheckFileSize(RawFile& file, uint64_t expected);
  // Loads the page index and grows the pool's cache to one page.
  bool LoadPageIndex(RawFile& file, uint64_t offset, uint32_t entry_size, uint32_t count, bool scrambled);
  const PagedFilePtr& File() const { return m_file; }

 private:
  void Release();
  bool OpenWith(const char* name, bool mapped);

  std::shared_ptr<const FsrFieldTable> m_fields;
  std::shared_ptr<const FsrKey> m_exact_key;
  std::shared_ptr<const FsrKey> m_prefix_key;
  FsrPageIndex m_page_index;
  FilePoolPtr m_pool;
  PagedFilePtr m_file;
  OpenError m_open_error;
};

}  // namespace fsr
