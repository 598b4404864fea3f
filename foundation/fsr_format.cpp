// The FSR table file format: header parsing and checking, header serialisation, field sizes and the scrambler.
#include "foundation/fsr_format.h"

#include <algorithm>
#include <cstring>

namespace fsr {

namespace {

// Indexed by the numeric value of HeaderError, so the order here must follow the enum. The
// assertion below compares only the counts; two swapped texts would still compile.
constexpr const char* kHeaderErrorTexts[] = {
    "no error",
    "short header",
    "wrong magic",
    "unsupported version",
    "page size is no positive multiple of 1024",
    "field count outside 1 to 65",
    "more key fields than fields",
    "field type code above 15",
    "record size does not match its fields or does not fit a page",
    "key size does not match the key fields",
    "collation variant above 3",
};
static_assert(std::size(kHeaderErrorTexts) == static_cast<size_t>(HeaderError::kCount));

}  // namespace

// XORs each 32-bit word with the next value of a generator that wraps modulo 2^32, so a second
// call with the same seed and block size restores the bytes. The generator steps before its first
// use, so the seed itself is not the first mask. Up to three trailing bytes stay unchanged: a
// 1026-byte block has 256 words changed and 2 bytes left.
void ScramblePage(std::span<uint8_t> block, uint32_t seed) {
  uint32_t x = seed;
  const size_t words = block.size() / 4;
  for (size_t i = 0; i < words; ++i) {
    x = x * scrambler::kMultiplier + scrambler::kAddend;
    uint8_t* word = block.data() + 4 * i;
    StoreU32(word, LoadU32(word) ^ x);
  }
}

uint32_t FsrHeader::PageCount() const {
  const uint32_t per_page = RecordsPerPage();
  if (per_page == 0) return 0;
  // Rounds up: 21 records at 10 per page give (21 + 9) / 10 = 3, and no records give 0. The sum is
  // 64-bit because a record count near the 32-bit limit would wrap.
  return static_cast<uint32_t>((uint64_t{record_count} + per_page - 1) / per_page);
}

const char* HeaderErrorText(HeaderError error) {
  const auto index = static_cast<size_t>(error);
  return index < std::size(kHeaderErrorTexts) ? kHeaderErrorTexts[index] : "unknown error";
}

// Fills a local header and moves it out only after the last check, so a failed parse leaves the
// caller's header untouched. The stored page count and records per page are taken over without
// being compared with the computed ones.
HeaderError ParseHeader(std::span<const uint8_t> bytes, FsrHeader& header) {
  using namespace header_offset;
  if (bytes.size() < kHeaderSize) return HeaderError::kShort;
  const uint8_t* h = bytes.data();
  // Both namespaces have a kMagic and a kVersion, one the offset and one the value, so these names
  // must stay qualified.
  if (LoadU32(h + header_offset::kMagic) != fsr::kMagic) return HeaderError::kBadMagic;
  FsrHeader out;
  out.version = LoadU32(h + header_offset::kVersion);
  if (out.version < kOldestVersion) return HeaderError::kBadVersion;
  out.page_size = LoadU16(h + kPageSize);
  out.record_size = LoadU16(h + kRecordSize);
  out.key_size = LoadU16(h + kKeySize);
  out.record_count = LoadU32(h + kRecordCount);
  out.stored_page_count = LoadU32(h + kPageCount);
  out.stored_records_per_page = LoadU16(h + kRecordsPerPage);
  out.field_count = LoadU16(h + kFieldCount);
  out.key_field_count = LoadU16(h + kKeyFieldCount);
  // Reads all the slots, because field_count has not been checked yet and must not bound a loop
  // here.
  for (size_t i = 0; i < kMaxFields; ++i) out.field_types[i] = LoadU16(h + kFieldTypes + 2 * i);
  out.collation = LoadU16(h + kCollation);
  out.creation_time = LoadU32(h + kCreationTime);
  const char* text = reinterpret_cast<const char*>(h + kDescription);
  out.description.assign(text, strnlen(text, kDescriptionSize - 1));
  out.scramble_word = LoadU16(h + kScrambleFlag);
  // In a version below kVersion a nonzero word is kept but does not mark the table as scrambled.
  out.scrambled = out.version >= fsr::kVersion && out.scramble_word != 0;

  if (out.page_size == 0 || out.page_size % kPageSizeUnit != 0) return HeaderError::kBadPageSize;
  if (out.field_count == 0 || out.field_count > kMaxFields) return HeaderError::kBadFieldCount;
  if (out.key_field_count > out.field_count) return HeaderError::kBadKeyFieldCount;
  uint32_t record_size = 0;
  uint32_t key_size = 0;
  // The key is the first key_field_count fields: sizes 4, 8 and 2 with two key fields give key
  // size 12 and record size 14. The type code is checked before its size is looked up.
  for (uint32_t i = 0; i < out.field_count; ++i) {
    if (out.field_types[i] > kMaxTypeCode) return HeaderError::kBadFieldType;
    if (i < out.key_field_count) key_size += FieldTypeSize(out.field_types[i]);
    record_size += FieldTypeSize(out.field_types[i]);
  }
  if (out.record_size != record_size || out.record_size > out.page_size) return HeaderError::kBadRecordSize;
  if (out.key_size != key_size) return HeaderError::kBadKeySize;
  if (out.collation > kMaxCollationVariant) return HeaderError::kBadCollation;
  header = std::move(out);
  return HeaderError::kNone;
}

// Does not validate: sizes and counts are cut to 16 bits, and the page figures are computed
// afresh, ignoring the stored_ members.
void SerializeHeader(const FsrHeader& header, std::span<uint8_t, kHeaderSize> out) {
  using namespace header_offset;
  std::fill(out.begin(), out.end(), uint8_t{0});
  uint8_t* h = out.data();
  StoreU16(h + kReserved, kReservedWord);
  StoreU32(h + header_offset::kMagic, fsr::kMagic);
  StoreU32(h + header_offset::kVersion, header.version);
  StoreU16(h + kPageSize, static_cast<uint16_t>(header.page_size));
  StoreU16(h + kRecordSize, static_cast<uint16_t>(header.record_size));
  StoreU16(h + kKeySize, static_cast<uint16_t>(header.key_size));
  StoreU32(h + kRecordCount, header.record_count);
  StoreU32(h + kPageCount, header.PageCount());
  StoreU16(h + kRecordsPerPage, static_cast<uint16_t>(header.RecordsPerPage()));
  StoreU16(h + kFieldCount, static_cast<uint16_t>(header.field_count));
  StoreU16(h + kKeyFieldCount, static_cast<uint16_t>(header.key_field_count));
  const uint32_t fields = std::min<uint32_t>(header.field_count, kMaxFields);
  uint32_t offset = 0;
  // Offsets are running sums: sizes 4, 8 and 2 give 0, 4 and 12.
  for (uint32_t i = 0; i < fields && i < kFieldSlots; ++i) {
    StoreU16(h + kFieldOffsets + 2 * i, static_cast<uint16_t>(offset));
    offset += FieldTypeSize(header.field_types[i]);
  }
  // Types last: a 65th type code goes over the first offset word.
  for (uint32_t i = 0; i < fields; ++i) StoreU16(h + kFieldTypes + 2 * i, header.field_types[i]);
  StoreU16(h + kCollation, static_cast<uint16_t>(header.collation));
  StoreU32(h + kCreationTime, header.creation_time);
  // Leaves at least one byte of the zero fill as terminator.
  const size_t length = std::min(header.description.size(), kDescriptionSize - 1);
  std::memcpy(h + kDescription, header.description.data(), length);
  // A nonzero word is written back as it was read; the flag decides only when the word is 0.
  StoreU16(h + kScrambleFlag, header.scramble_word != 0 ? header.scramble_word : (header.scrambled ? 1 : 0));
}

}  // namespace fsr
