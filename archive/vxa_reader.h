// Sequential reader of one archive file for the archive tool's list, test and extract commands: checks the header
// and the layout, reads listing and directory records and decodes entry data block by block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/vxa_format.h"
#include "platform/kernel/types.h"

namespace vxa {

class ArchiveReader {
 public:
  enum class Status {
    kOk,
    kNotFound,     // the file cannot be opened
    kReadError,    // a short read, or a layout that does not fit the file
    kBadHeader,    // no signature
    kBadVersion,
    kBadSum,
    kInvalidData,  // a block that does not decode
  };

  ArchiveReader() = default;
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  Status Open(const std::string& path);
  void Close();

  const Header& Info() const { return m_header; }
  uint32_t EntryCount() const { return m_header.entry_count; }
  // Listing record `k` (in list order) and the directory record it names.
  Status ReadEntry(uint32_t k, ListRecord* list, DirectoryRecord* record);
  // Hands the `size` bytes at `offset` of the unpacked stream to `sink` piece by piece; a false from the sink stops
  // the read (the result is then kOk).
  Status ReadData(uint32_t offset, uint32_t size, const std::function<bool(const uint8_t*, size_t)>& sink);

 private:
  bool ReadAt(uint64_t offset, void* buffer, size_t length);
  Status FetchBlock(uint32_t b);

  HANDLE m_file = INVALID_HANDLE_VALUE;
  Header m_header;
  std::vector<DirectoryRecord> m_directory;
  std::vector<uint32_t> m_table;
  std::vector<uint8_t> m_block;  // the last decoded block
  std::vector<uint8_t> m_stored;
  int64_t m_block_number = -1;
};

}  // namespace vxa
