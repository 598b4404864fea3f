// The ".vxa" archive format, shared by the archive library (reader) and the archive tool (writer): header,
// directory and listing records, the two path hashes, and the coding of 32 KB blocks.
//
// Layout: 256-byte header; n directory records of 32 bytes sorted by (hash 1, hash 2); block table of file
// offsets; the stored blocks. The unpacked stream starts with the listing (one 512-byte record per entry, padded
// to whole blocks) and continues with the files' data. All integers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/kernel/types.h"

namespace vxa {

constexpr uint32_t kVersion = 200;
constexpr size_t kHeaderSize = 256;
constexpr size_t kDirectoryRecordSize = 32;
constexpr size_t kListRecordSize = 512;
constexpr uint32_t kBlockSize = 32768;
// A coded block must be shorter than this; a block that does not code shorter is stored raw.
constexpr uint32_t kMaxCodedBlock = kBlockSize - 1;
constexpr size_t kMaxStoredPath = 256;
constexpr size_t kCopyrightSize = 128;
constexpr size_t kCommentSize = 94;
constexpr size_t kShortNameSize = 14;

enum class Method : uint16_t { kNone = 0, kLzss = 1, kDeflate = 2 };

// Coding byte and method words of a coded block.
constexpr uint8_t kCodingLzss = 1;
constexpr uint8_t kCodingMethodWord = 2;
constexpr uint16_t kMethodWordStored = 0;
constexpr uint16_t kMethodWordDeflate = 8;

struct Header {
  uint32_t version = kVersion;
  uint32_t header_sum = 0;
  uint32_t entry_count = 0;
  uint32_t directory_offset = kHeaderSize;
  uint32_t block_table_offset = kHeaderSize;
  uint32_t data_offset = 0;
  uint32_t unpacked_size = 0;
  uint16_t longest_path = 0;
  std::string copyright;  // at most 127 characters are stored
  std::string comment;    // at most 93 characters are stored
};

enum class HeaderCheck { kOk, kNotArchive, kBadVersion, kBadSum };

// Checks signature, version and header sum of 256 header bytes and fills `header`.
HeaderCheck ParseHeader(const uint8_t* bytes, Header* header);
// Writes the 256 header bytes, computing the header sum.
void SerializeHeader(const Header& header, uint8_t* bytes);
// The sum of the 256 bytes with the sum field taken as zero.
uint32_t HeaderSum(const uint8_t* bytes);

struct DirectoryRecord {
  uint32_t hash1 = 0;
  uint32_t hash2 = 0;
  uint32_t list_index = 0;
  uint32_t offset = 0;  // in the unpacked stream
  uint32_t size = 0;
  uint16_t method = 0;     // bytes 20-21 as the writer stores them; readers look at the two bytes separately too
  uint16_t alignment = 0;  // bytes 22-23
  uint32_t attributes = 0;
  uint32_t data_sum = 0;
};

DirectoryRecord ParseDirectoryRecord(const uint8_t* bytes);
void SerializeDirectoryRecord(const DirectoryRecord& record, uint8_t* bytes);

struct ListRecord {
  uint32_t directory_index = 0;
  std::string path;  // bounded to 255 characters: an unterminated field is cut
  uint64_t creation_time = 0;
  uint64_t access_time = 0;
  uint64_t write_time = 0;
  std::string short_name;  // bounded to 13 characters
};

ListRecord ParseListRecord(const uint8_t* bytes);
void SerializeListRecord(const ListRecord& record, uint8_t* bytes);

struct PathHash {
  uint32_t h1 = 0;
  uint32_t h2 = 0;
  friend bool operator==(const PathHash&, const PathHash&) = default;
  friend bool operator<(const PathHash& a, const PathHash& b) { return a.h1 != b.h1 ? a.h1 < b.h1 : a.h2 < b.h2; }
};

// The hashes of a stored path: the 8-bit (Windows-1252) path is upper-cased with the system's one case mapping
// (equal to ASCII upper-casing for ASCII names) and hashed byte by byte.
PathHash HashPath(std::string_view path);

// Decodes one stored block into `out` (kBlockSize bytes of room). `expected` is how many bytes the block must
// unpack to (kBlockSize, or less for an unpadded last block). Returns false for invalid data: an unknown coding,
// a decoder overrun, or output shorter than expected.
bool DecodeBlock(const uint8_t* stored, size_t stored_length, uint8_t* out, size_t expected);

// Codes one block of kBlockSize bytes with the requested method into `out` (kBlockSize bytes of room) and returns
// the stored length. A block that does not code into fewer than kBlockSize bytes is stored raw (kBlockSize bytes).
size_t EncodeBlock(const uint8_t* block, Method method, uint8_t* out);

// Number of blocks of the unpacked stream (the last may be partly filled); the block table holds one entry more.
inline uint32_t BlockCount(const Header& header) {
  return static_cast<uint32_t>((static_cast<uint64_t>(header.unpacked_size) + kBlockSize - 1) / kBlockSize);
}

// Checks everything a reader later trusts: directory and block table inside the file, a rising block table whose
// blocks lie inside the file and are no longer than a block, directory records inside the unpacked stream and the
// listing, and records sorted by their hashes. `block_table` holds BlockCount(header) + 1 entries.
bool CheckLayout(const Header& header, const std::vector<DirectoryRecord>& directory,
                 const std::vector<uint32_t>& block_table, uint64_t file_size);

// What a reader keeps of an archive: the header, the directory and the block table (BlockCount(header) + 1 file
// offsets), all checked by CheckLayout.
struct Layout {
  Header header;
  std::vector<DirectoryRecord> directory;
  std::vector<uint32_t> block_table;
};

enum class LayoutError {
  kNone,
  kReadError,   // a read asked for failed or came short
  kNotArchive,  // no signature
  kBadVersion,
  kBadSum,
  kOutsideFile,  // directory or block table reach past the end of the file
  kNoMemory,
  kBadLayout,  // refused by CheckLayout
};

// Reads `length` bytes at `offset` of the archive into `out`; false when they cannot all be read.
using LayoutReader = std::function<bool(uint64_t offset, size_t length, uint8_t* out)>;

// The one loader of an archive's structures, shared by the archive library and the archive tool's reader (each maps
// the error to its own codes): reads the header and checks it, checks that directory and block table lie inside the
// `file_size` bytes before anything is allocated from their counts, reads both and checks the layout. `layout` is
// filled only on kNone.
LayoutError LoadLayout(const LayoutReader& read, uint64_t file_size, Layout* layout);

// Moves a platform file handle to an absolute offset (64-bit); the reader, the writer and the library position
// their archive files through it.
bool SeekFile(HANDLE file, uint64_t offset);

}  // namespace vxa
