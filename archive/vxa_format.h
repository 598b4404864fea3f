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
#include <string>
#include <string_view>
#include <vector>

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

// Moves a platform file handle to an absolute offset (64-bit); the reader, the writer and the library position
// their archive files through it.
bool SeekFile(HANDLE file, uint64_t offset);

// Little-endian helpers shared by the reader and the writer.
inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace vxa
