// The FSR table file format: header layout, field type codes and sizes, the page layout arithmetic and the page
// scrambler. The FSR writer, the FSR reader, the variable-record tables and fsrtool all take the format from here.
//
// File layout (little-endian; P page size, S record size, K key size, C record count):
//   page 0            the 550-byte header, the rest of the page zero
//   data page k       records (k - 1) * R .. min(k * R, C) - 1, S bytes each from byte 0, R = floor(P / S)
//   page index        at (N + 1) * P: N entries of K bytes, entry k - 1 the key of the first record of page k,
//                     N = ceil(C / R); the file ends after the last entry
//
// Page scrambling is obfuscation, not protection: anybody holding the three constants below (they are in every
// program that reads the tables) reads a scrambled table. Writer and readers must agree on them, so they live
// only here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "foundation/byte_order.h"

namespace fsr {

inline constexpr size_t kHeaderSize = 550;
inline constexpr uint16_t kReservedWord = 816;
inline constexpr uint32_t kMagic = 0x012BB329;
inline constexpr uint32_t kVersion = 9021997;        // Written; the first version with the scramble flag.
inline constexpr uint32_t kOldestVersion = 9021996;  // Still read; always plain.
inline constexpr uint32_t kPageSizeUnit = 1024;
// The header has 64 type slots and 64 offset slots. The widest tables in use (Cookie2AreaId.fsr and Cookie2Plz.fsr:
// a key and 64 slots) have 65 fields: the 65th type code takes the word of the first field offset, which readers
// never read, and its own offset the word that the collation variant overwrites.
inline constexpr size_t kFieldSlots = 64;
inline constexpr size_t kMaxFields = kFieldSlots + 1;
inline constexpr size_t kDescriptionSize = 256;  // 255 characters and a terminator.
inline constexpr uint16_t kMaxCollationVariant = 3;
inline constexpr uint8_t kMaxTypeCode = 15;
inline constexpr uint8_t kInvalidTypeCode = 16;  // Marks an invalid value in memory; never stored.
inline constexpr char kDefaultDescription[] = "No description available.";

// Byte offsets of the header fields.
namespace header_offset {
inline constexpr size_t kReserved = 0;
inline constexpr size_t kMagic = 2;
inline constexpr size_t kVersion = 6;
inline constexpr size_t kPageSize = 10;
inline constexpr size_t kRecordSize = 12;
inline constexpr size_t kKeySize = 14;
inline constexpr size_t kRecordCount = 16;
inline constexpr size_t kPageCount = 20;
inline constexpr size_t kRecordsPerPage = 24;
inline constexpr size_t kFieldCount = 26;
inline constexpr size_t kKeyFieldCount = 28;
inline constexpr size_t kFieldTypes = 30;
inline constexpr size_t kFieldOffsets = 158;
inline constexpr size_t kCollation = 286;
inline constexpr size_t kCreationTime = 288;
inline constexpr size_t kDescription = 292;
inline constexpr size_t kScrambleFlag = 548;
}  // namespace header_offset

// Bytes per field type code 0 to 15 (sizes of multi-field key buffers are summed from it).
inline constexpr uint32_t kFieldSizes[16] = {1, 1, 2, 2, 4, 4, 4, 8, 8, 16, 32, 64, 128, 256, 8, 8};
// The size of a type code; 0 for codes outside the format.
inline uint32_t FieldTypeSize(uint32_t type_code) { return type_code < 16 ? kFieldSizes[type_code] : 0; }
inline bool IsTextType(uint32_t type_code) { return type_code >= 8 && type_code <= 13; }

// The scrambler: a linear congruential generator whose output is XORed over each complete 32-bit word. The
// constants are the widely published 32-bit LCG pair; the index seed is "FSRI" read as a little-endian word.
// Changing any of them makes every scrambled table written before unreadable.
namespace scrambler {
inline constexpr uint32_t kMultiplier = 1664525u;
inline constexpr uint32_t kAddend = 1013904223u;
inline constexpr uint32_t kIndexSeed = 0x49525346u;
}  // namespace scrambler

// Scrambles or descrambles (the operation is its own inverse) one block in place. Bytes after the last complete
// word stay unchanged.
void ScramblePage(std::span<uint8_t> block, uint32_t seed);
// Seed of data page k (1-based file page).
inline uint32_t DataPageSeed(uint32_t file_page) { return file_page - 1; }

// The header as numbers. Field offsets are not stored here: readers compute them from the types.
struct FsrHeader {
  uint32_t version = kVersion;
  uint32_t page_size = 0;
  uint32_t record_size = 0;
  uint32_t key_size = 0;
  uint32_t record_count = 0;
  uint32_t stored_page_count = 0;        // As written; readers use PageCount().
  uint32_t stored_records_per_page = 0;  // As written; readers use RecordsPerPage().
  uint32_t field_count = 0;
  uint32_t key_field_count = 0;
  std::array<uint16_t, kMaxFields> field_types{};
  uint32_t collation = 0;
  uint32_t creation_time = 0;
  std::string description;
  bool scrambled = false;  // Already combined with the version: a 9021996 file is always plain.
  uint16_t scramble_word = 0;  // The stored flag word; writers store their flag byte, readers only test it.

  uint32_t RecordsPerPage() const { return record_size == 0 ? 0 : page_size / record_size; }
  uint32_t PageCount() const;
  // Byte offset of the page index: (N + 1) * P.
  uint64_t PageIndexOffset() const { return (uint64_t{PageCount()} + 1) * page_size; }
  uint64_t PageIndexSize() const { return uint64_t{PageCount()} * key_size; }
  // The file length a writer produces for this header.
  uint64_t FileSize() const { return PageIndexOffset() + PageIndexSize(); }
};

enum class HeaderError {
  kNone,
  kShort,
  kBadMagic,
  kBadVersion,
  kBadPageSize,
  kBadFieldCount,
  kBadKeyFieldCount,
  kBadFieldType,
  kBadRecordSize,
  kBadKeySize,
  kBadCollation,
  kCount
};
// Text of an error, such as "wrong magic".
const char* HeaderErrorText(HeaderError error);

// Parses and checks a header. Refuses, like a wrong magic, every header that is outside the format: a page size
// that is no positive multiple of 1024, 0 or more than 65 fields, more key fields than fields, a type code above
// 15, a record size that differs from the sum of its field sizes or does not fit a page, a key size that differs
// from the sum of the key fields' sizes, a collation variant above 3. Readers rely on these checks to index their
// comparator tables and to keep every comparison inside a record.
HeaderError ParseHeader(std::span<const uint8_t> bytes, FsrHeader& header);

// Writes the 550 header bytes (offsets from the types, the derived counts from the sizes).
void SerializeHeader(const FsrHeader& header, std::span<uint8_t, kHeaderSize> out);

}  // namespace fsr
