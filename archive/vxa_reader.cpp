// The archive tool's reader of one archive file.

#include "archive/vxa_reader.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/kernel/files.h"

namespace vxa {

// Opens one archive file, keeps its header, directory and block table in memory, and serves
// listing records and entry data from the unpacked stream. Open has to succeed first; ReadEntry
// and ReadData then turn stream offsets into block numbers and get each block through FetchBlock,
// which reads the stored bytes with ReadAt and decodes them. The last decoded block stays in
// m_block, so neighbouring reads share it.
ArchiveReader::~ArchiveReader() { Close(); }

void ArchiveReader::Close() {
  if (m_file != INVALID_HANDLE_VALUE) ::CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  m_directory.clear();
  m_table.clear();
  m_block_number = -1;
}

bool ArchiveReader::ReadAt(uint64_t offset, void* buffer, size_t length) {
  if (!SeekFile(m_file, offset)) return false;
  DWORD got = 0;
  // A read at the end of a file succeeds with fewer bytes, so the count is compared too and a
  // short read is a failure.
  return ::ReadFile(m_file, buffer, static_cast<DWORD>(length), &got, nullptr) && got == length;
}

ArchiveReader::Status ArchiveReader::Open(const std::string& path) {
  Close();
  m_file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                       nullptr);
  if (m_file == INVALID_HANDLE_VALUE) return Status::kNotFound;
  auto fail = [&](Status status) {
    Close();
    return status;
  };
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(m_file, &size)) return fail(Status::kReadError);
  Layout layout;
  const LayoutError loaded = LoadLayout(
      [&](uint64_t offset, size_t length, uint8_t* out) { return ReadAt(offset, out, length); },
      static_cast<uint64_t>(size.QuadPart), &layout);
  switch (loaded) {
    case LayoutError::kNone: break;
    case LayoutError::kNotArchive: return fail(Status::kBadHeader);
    case LayoutError::kBadVersion: return fail(Status::kBadVersion);
    case LayoutError::kBadSum: return fail(Status::kBadSum);
    case LayoutError::kReadError:
    case LayoutError::kOutsideFile:
    case LayoutError::kNoMemory:
    case LayoutError::kBadLayout: return fail(Status::kReadError);
  }
  try {
    m_block.resize(kBlockSize);
    m_stored.resize(kBlockSize);
  } catch (const std::bad_alloc&) {
    return fail(Status::kReadError);
  }
  // Taken over only once everything has succeeded; after a failed Open the table stays empty and
  // FetchBlock refuses every block.
  m_header = layout.header;
  m_directory = std::move(layout.directory);
  m_table = std::move(layout.block_table);
  return Status::kOk;
}

ArchiveReader::Status ArchiveReader::FetchBlock(uint32_t b) {
  if (m_block_number == b) return Status::kOk;
  if (b + 1 >= m_table.size()) return Status::kInvalidData;
  // Forgotten before the buffers are overwritten, so that a failed read or decode cannot leave a
  // half-filled block passing for the old one.
  m_block_number = -1;
  const uint32_t stored = m_table[b + 1] - m_table[b];
  if (!ReadAt(m_table[b], m_stored.data(), stored)) return Status::kReadError;
  const uint64_t start = static_cast<uint64_t>(b) * kBlockSize;
  // The last block may be partial: with 32 KB blocks and 70000 unpacked bytes, block 2 starts at
  // 65536 and has to yield 4464.
  const size_t expected = static_cast<size_t>(std::min<uint64_t>(kBlockSize, m_header.unpacked_size - start));
  if (!DecodeBlock(m_stored.data(), stored, m_block.data(), expected)) return Status::kInvalidData;
  m_block_number = b;
  return Status::kOk;
}

ArchiveReader::Status ArchiveReader::ReadEntry(uint32_t k, ListRecord* list, DirectoryRecord* record) {
  if (k >= m_header.entry_count) return Status::kReadError;
  const uint64_t offset = static_cast<uint64_t>(k) * kListRecordSize;
  // Only one block is fetched, so a listing record has to lie wholly within it.
  const Status status = FetchBlock(static_cast<uint32_t>(offset / kBlockSize));
  if (status != Status::kOk) return status;
  *list = ParseListRecord(m_block.data() + offset % kBlockSize);
  if (list->directory_index >= m_directory.size()) return Status::kReadError;
  *record = m_directory[list->directory_index];
  return Status::kOk;
}

ArchiveReader::Status ArchiveReader::ReadData(uint32_t offset, uint32_t size,
                                              const std::function<bool(const uint8_t*, size_t)>& sink) {
  uint64_t position = offset;
  const uint64_t end = static_cast<uint64_t>(offset) + size;
  if (end > m_header.unpacked_size) return Status::kReadError;
  while (position < end) {
    const Status status = FetchBlock(static_cast<uint32_t>(position / kBlockSize));
    if (status != Status::kOk) return status;
    const size_t within = static_cast<size_t>(position % kBlockSize);
    // A piece ends with the block or the range: offset 32000 and size 2000 give pieces of 768 and
    // 1232 bytes.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlockSize - within, end - position));
    if (!sink(m_block.data() + within, n)) return Status::kOk;
    position += n;
  }
  return Status::kOk;
}

}  // namespace vxa
