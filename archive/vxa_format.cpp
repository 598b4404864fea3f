// Header, records, path hashes and block coding of the ".vxa" format.

#include "archive/vxa_format.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <utility>

#include "archive/lzss.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"

namespace vxa {

namespace {

// One value per bit of a byte, bit 0 first; MakeTable builds the full tables from them. These
// values are part of the format: with any other, HashPath would no longer match the hashes stored
// in the directories of existing archives.
constexpr uint32_t kHash1Basis[8] = {0x23788D5E, 0x46F11ABC, 0x0DE23578, 0x38BCE7AE,
                                     0x7179CF5C, 0x62F39EB8, 0x669FB02E, 0x6E47ED02};
constexpr uint32_t kHash2Basis[8] = {0x1434182E, 0x3C5C2872, 0x6C8C48CA, 0x4D2C89BA,
                                     0x1A591374, 0x20863EC6, 0x553865A2, 0x3E44D36A};

// Each table is linear over XOR: the entry of a byte is the XOR of the basis values of its set bits.
constexpr std::array<uint32_t, 256> MakeTable(const uint32_t (&basis)[8]) {
  std::array<uint32_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint32_t v = 0;
    for (int bit = 0; bit < 8; ++bit) {
      // Byte 5 has bits 0 and 2 set, so its entry is basis[0] ^ basis[2]. Byte 0 has none and its
      // entry is 0.
      if (i & (1 << bit)) v ^= basis[bit];
    }
    table[static_cast<size_t>(i)] = v;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kHash1Table = MakeTable(kHash1Basis);
constexpr std::array<uint32_t, 256> kHash2Table = MakeTable(kHash2Basis);
// Checks the construction at compile time: byte 3 has bits 0 and 1 set, and 0x23788D5E ^
// 0x46F11ABC = 0x658997E2.
static_assert(kHash1Table[3] == 0x658997E2);

// A zero-terminated text from a fixed field of `size` bytes; an unterminated field is cut at size - 1 characters.
std::string FixedText(const uint8_t* field, size_t size) {
  size_t length = 0;
  while (length + 1 < size && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

// Clears the field first, so that the bytes behind the text are zero and the same header always
// gives the same sum. At most size - 1 characters are kept, which leaves a terminator: a 16-byte
// field takes 15.
void PutFixedText(uint8_t* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// One inflate stream per thread, set up once and reset per block: setting a stream up (and its 32 KB window) costs
// about as much as inflating a small block.
class InflateStream {
 public:
  // Negative window bits select raw DEFLATE with a 32 KB window. The setting must agree with the
  // one in Deflate.
  InflateStream() { m_ready = inflateInit2(&m_stream, -15) == Z_OK; }
  ~InflateStream() {
    if (m_ready) inflateEnd(&m_stream);
  }
  // A copied z_stream would share the state zlib allocated for it, and both copies would then free
  // it.
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // The stream ready for a new block; null when it could not be set up.
  z_stream* Fresh() {
    // A set-up that failed earlier, for lack of memory for example, is tried again for the next
    // block, so one failure does not spoil the thread for good.
    if (!m_ready) m_ready = inflateInit2(&m_stream, -15) == Z_OK;
    if (!m_ready || inflateReset(&m_stream) != Z_OK) return nullptr;
    return &m_stream;
  }

 private:
  // Zeroed because inflateInit2 reads the allocator and input fields before it sets anything; null
  // there selects zlib's default allocator.
  z_stream m_stream{};
  bool m_ready = false;
};

// Raw DEFLATE (no zlib or gzip wrapper) into one block; returns the bytes produced, or -1 for invalid data or a
// stream that would write past the block.
long Inflate(const uint8_t* in, size_t in_length, uint8_t* out) {
  // Each thread has its own stream, so blocks can be inflated in parallel without a lock. It is
  // freed when the thread ends.
  thread_local InflateStream t_inflate;
  z_stream* stream = t_inflate.Fresh();
  if (stream == nullptr) return -1;
  // zlib declares its input pointer without const but does not write through it.
  stream->next_in = const_cast<Bytef*>(in);
  stream->avail_in = static_cast<uInt>(in_length);
  stream->next_out = out;
  stream->avail_out = static_cast<uInt>(kBlockSize);
  // The whole input and room for a whole block are given at once, so a single call with Z_FINISH
  // has to reach the end of the stream; no loop is needed.
  const int result = inflate(stream, Z_FINISH);
  const size_t produced = kBlockSize - stream->avail_out;
  // Anything but a finished stream (a full buffer with more to come included) is invalid data.
  return result == Z_STREAM_END ? static_cast<long>(produced) : -1;
}

// Returns the coded length, or 0 when the stream cannot be set up or the result does not fit into
// `capacity`. 0 is free to mean failure, since a finished stream is never empty.
size_t Deflate(const uint8_t* block, uint8_t* out, size_t capacity) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  stream.next_in = const_cast<Bytef*>(block);
  stream.avail_in = kBlockSize;
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(capacity);
  // When the output runs out of room, deflate returns Z_OK and not Z_STREAM_END, so a cut result
  // is reported as 0 and never stored.
  const int result = deflate(&stream, Z_FINISH);
  const size_t produced = capacity - stream.avail_out;
  deflateEnd(&stream);
  return result == Z_STREAM_END ? produced : 0;
}

}  // namespace

// Adds up the header's bytes without bytes 8 to 11, which hold the sum itself. The result is
// therefore the same before and after the sum is stored, and writer and reader can both use this
// function.
uint32_t HeaderSum(const uint8_t* bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i < kHeaderSize; ++i) {
    if (i >= 8 && i < 12) continue;
    sum += bytes[i];
  }
  return sum;
}

// The checks run from signature to version to sum, and the first that fails decides the result, so
// another version is reported as such whatever its sum. `bytes` must hold kHeaderSize bytes;
// unless the result is kOk, `header` is just partly filled.
HeaderCheck ParseHeader(const uint8_t* bytes, Header* header) {
  if (bytes[0] != 'V' || bytes[1] != 'X' || bytes[2] != 'A' || bytes[3] != 0) return HeaderCheck::kNotArchive;
  header->version = LoadU32(bytes + 4);
  if (header->version != kVersion) return HeaderCheck::kBadVersion;
  header->header_sum = LoadU32(bytes + 8);
  if (header->header_sum != HeaderSum(bytes)) return HeaderCheck::kBadSum;
  header->entry_count = LoadU32(bytes + 12);
  header->directory_offset = LoadU32(bytes + 16);
  header->block_table_offset = LoadU32(bytes + 20);
  header->data_offset = LoadU32(bytes + 24);
  header->unpacked_size = LoadU32(bytes + 28);
  header->longest_path = LoadU16(bytes + 32);
  header->copyright = FixedText(bytes + 34, kCopyrightSize);
  header->comment = FixedText(bytes + 162, kCommentSize);
  return HeaderCheck::kOk;
}

void SerializeHeader(const Header& header, uint8_t* bytes) {
  std::memset(bytes, 0, kHeaderSize);
  // Copies the text with its terminator, which is the fourth byte that ParseHeader compares with
  // 0.
  std::memcpy(bytes, "VXA", 4);
  StoreU32(bytes + 4, header.version);
  StoreU32(bytes + 12, header.entry_count);
  StoreU32(bytes + 16, header.directory_offset);
  StoreU32(bytes + 20, header.block_table_offset);
  StoreU32(bytes + 24, header.data_offset);
  StoreU32(bytes + 28, header.unpacked_size);
  StoreU16(bytes + 32, header.longest_path);
  PutFixedText(bytes + 34, kCopyrightSize, header.copyright);
  PutFixedText(bytes + 162, kCommentSize, header.comment);
  // Has to come last, because the sum covers all the fields above. The header_sum in `header` is
  // not used.
  StoreU32(bytes + 8, HeaderSum(bytes));
}

DirectoryRecord ParseDirectoryRecord(const uint8_t* bytes) {
  DirectoryRecord r;
  r.hash1 = LoadU32(bytes);
  r.hash2 = LoadU32(bytes + 4);
  r.list_index = LoadU32(bytes + 8);
  r.offset = LoadU32(bytes + 12);
  r.size = LoadU32(bytes + 16);
  r.method = LoadU16(bytes + 20);
  r.alignment = LoadU16(bytes + 22);
  r.attributes = LoadU32(bytes + 24);
  r.data_sum = LoadU32(bytes + 28);
  return r;
}

// Mirrors ParseDirectoryRecord offset by offset, so the two must change together. The fields fill
// bytes 0 to 31 without a gap, so nothing needs clearing first.
void SerializeDirectoryRecord(const DirectoryRecord& r, uint8_t* bytes) {
  StoreU32(bytes, r.hash1);
  StoreU32(bytes + 4, r.hash2);
  StoreU32(bytes + 8, r.list_index);
  StoreU32(bytes + 12, r.offset);
  StoreU32(bytes + 16, r.size);
  StoreU16(bytes + 20, r.method);
  StoreU16(bytes + 22, r.alignment);
  StoreU32(bytes + 24, r.attributes);
  StoreU32(bytes + 28, r.data_sum);
}

ListRecord ParseListRecord(const uint8_t* bytes) {
  ListRecord r;
  r.directory_index = LoadU32(bytes);
  r.path = FixedText(bytes + 4, kMaxStoredPath);
  r.creation_time = LoadU64(bytes + 260);
  r.access_time = LoadU64(bytes + 268);
  r.write_time = LoadU64(bytes + 276);
  r.short_name = FixedText(bytes + 284, kShortNameSize);
  return r;
}

void SerializeListRecord(const ListRecord& r, uint8_t* bytes) {
  // The path and the short name rarely fill their fields; clearing the record first makes the rest
  // zero and ends a shorter path.
  std::memset(bytes, 0, kListRecordSize);
  StoreU32(bytes, r.directory_index);
  // A path of exactly 256 characters fills its field without a terminator, as the format allows.
  std::memcpy(bytes + 4, r.path.data(), std::min(r.path.size(), kMaxStoredPath));
  StoreU64(bytes + 260, r.creation_time);
  StoreU64(bytes + 268, r.access_time);
  StoreU64(bytes + 276, r.write_time);
  PutFixedText(bytes + 284, kShortNameSize, r.short_name);
}

// Each step shifts the hash left by one byte, puts the upper-case character in the low byte and
// XORs the table entry of the byte pushed out at the top. With h1 = 0x03000041 and 'b', the shift
// gives 0x00004142 and entry 3 turns it into 0x6589D6A0. Case makes no difference, but separators
// are hashed as they are, so "/" and "\" give different hashes.
PathHash HashPath(std::string_view path) {
  PathHash hash;
  for (char c : path) {
    const uint32_t b = platform::Cp1252Upper(static_cast<unsigned char>(c));
    hash.h1 = ((hash.h1 << 8) | b) ^ kHash1Table[hash.h1 >> 24];
    hash.h2 = ((hash.h2 << 8) | b) ^ kHash2Table[hash.h2 >> 24];
  }
  return hash;
}

// Undoes EncodeBlock. The stored length is looked at first and just then the leading byte, since a
// block of full length has no marker. `out` must have room for kBlockSize bytes even when fewer
// are expected, because a padded last block unpacks in full.
bool DecodeBlock(const uint8_t* stored, size_t stored_length, uint8_t* out, size_t expected) {
  if (expected > kBlockSize) return false;
  // Full length means that the bytes were stored as they are. Their first byte is data and must
  // not be read as a coding marker.
  if (stored_length >= kBlockSize) {
    std::memcpy(out, stored, kBlockSize);
    return true;
  }
  // Shorter blocks are always coded. A last block may unpack to just the rest of the stream (unpadded) or to a
  // whole block (padded): either way at least `expected` bytes must come out.
  if (stored_length == 0) return false;
  if (stored[0] == kCodingLzss) {
    const long n = LzssDecode(stored + 1, stored_length - 1, out, kBlockSize);
    return n >= 0 && static_cast<size_t>(n) >= expected;
  }
  // The marker is followed by a 16-bit method word, so at least 3 bytes must be there before the
  // word is read.
  if (stored[0] != kCodingMethodWord || stored_length < 3) return false;
  const uint16_t word = LoadU16(stored + 1);
  if (word == kMethodWordDeflate) {
    const long n = Inflate(stored + 3, stored_length - 3, out);
    return n >= 0 && static_cast<size_t>(n) >= expected;
  }
  if (word == kMethodWordStored) {
    // stored_length is below kBlockSize at this point, so the payload fits into `out`.
    const size_t payload = stored_length - 3;
    if (payload < expected) return false;
    std::memcpy(out, stored + 3, payload);
    return true;
  }
  return false;
}

// Always takes a whole block and returns the stored length; kBlockSize means stored uncoded. `out`
// needs room for kBlockSize bytes. DecodeBlock tells the two forms apart by length alone, so
// kMaxCodedBlock has to stay below kBlockSize.
size_t EncodeBlock(const uint8_t* block, Method method, uint8_t* out) {
  if (method == Method::kLzss) {
    // Coding starts at out + 1 to leave room for the marker, and the limit is lowered by the same
    // byte. The DEFLATE branch does so with 3 bytes, for the marker and the method word.
    const long n = LzssEncode(block, kBlockSize, out + 1, kMaxCodedBlock - 1);
    if (n >= 0) {
      out[0] = kCodingLzss;
      return static_cast<size_t>(n) + 1;
    }
  } else if (method == Method::kDeflate) {
    const size_t n = Deflate(block, out + 3, kMaxCodedBlock - 3);
    if (n > 0) {
      out[0] = kCodingMethodWord;
      StoreU16(out + 1, kMethodWordDeflate);
      return n + 3;
    }
  }
  // Reached with kNone and also when a coder fails or its result would be too long, so encoding a
  // block has no failure case.
  std::memcpy(out, block, kBlockSize);
  return kBlockSize;
}

// Holds the rules that later reads rely on: the tables lie inside the file, each block has a
// usable length, each entry lies inside the unpacked stream, and the directory is in hash order.
// The sums are done in 64 bits, so large 32-bit values from the file cannot wrap round to small
// ones.
bool CheckLayout(const Header& header, const std::vector<DirectoryRecord>& directory,
                 const std::vector<uint32_t>& block_table, uint64_t file_size) {
  const uint64_t n = header.entry_count;
  // The table has one entry more than there are blocks, as entries i and i + 1 bound block i: four
  // blocks need five entries.
  if (directory.size() != n || block_table.size() != static_cast<size_t>(BlockCount(header)) + 1) return false;
  if (header.directory_offset < kHeaderSize || header.directory_offset + n * kDirectoryRecordSize > file_size) {
    return false;
  }
  const uint64_t table_bytes = static_cast<uint64_t>(block_table.size()) * 4;
  if (header.block_table_offset < kHeaderSize || header.block_table_offset + table_bytes > file_size) return false;
  // The listing is part of the unpacked stream, which must therefore be long enough for one list
  // record per entry.
  if (n * kListRecordSize > header.unpacked_size) return false;
  for (size_t i = 0; i + 1 < block_table.size(); ++i) {
    const uint32_t begin = block_table[i];
    const uint32_t end = block_table[i + 1];
    // Refuses falling offsets, ends past the file, blocks longer than kBlockSize and empty blocks,
    // for which DecodeBlock has no coding.
    if (end < begin || end > file_size || end - begin > kBlockSize || end == begin) return false;
  }
  for (const DirectoryRecord& r : directory) {
    if (static_cast<uint64_t>(r.offset) + r.size > header.unpacked_size) return false;
    if (r.list_index >= n) return false;
  }
  for (size_t i = 1; i < directory.size(); ++i) {
    const auto& a = directory[i - 1];
    const auto& b = directory[i];
    // Strictly rising order allows a search by halves and also refuses two records with the same
    // pair of hashes, which a lookup by path could not tell apart.
    if (!(PathHash{a.hash1, a.hash2} < PathHash{b.hash1, b.hash2})) return false;
  }
  return true;
}

// Reads the header, then the directory and the block table through `read`, and checks them as a
// whole at the end. Everything is gathered in `loaded` and moved out as the last step, so `layout`
// is unchanged after any error.
LayoutError LoadLayout(const LayoutReader& read, uint64_t file_size, Layout* layout) {
  uint8_t header_bytes[kHeaderSize] = {};
  if (!read(0, kHeaderSize, header_bytes)) return LayoutError::kReadError;
  Layout loaded;
  switch (ParseHeader(header_bytes, &loaded.header)) {
    case HeaderCheck::kNotArchive: return LayoutError::kNotArchive;
    case HeaderCheck::kBadVersion: return LayoutError::kBadVersion;
    case HeaderCheck::kBadSum: return LayoutError::kBadSum;
    case HeaderCheck::kOk: break;
  }
  const Header& header = loaded.header;
  const uint64_t n = header.entry_count;
  // Widened before adding 1 and before the multiplication by 4 below, so the size compared with
  // the file is the true one.
  const uint64_t table_entries = static_cast<uint64_t>(BlockCount(header)) + 1;
  // Counts are checked against the file before anything is allocated from them.
  if (header.directory_offset + n * kDirectoryRecordSize > file_size ||
      header.block_table_offset + table_entries * 4 > file_size) {
    return LayoutError::kOutsideFile;
  }
  try {
    std::vector<uint8_t> bytes(static_cast<size_t>(n * kDirectoryRecordSize));
    // An archive without entries skips this read, as there is nothing to fetch. The block table
    // has at least one entry and is always read.
    if (n > 0 && !read(header.directory_offset, bytes.size(), bytes.data())) return LayoutError::kReadError;
    loaded.directory.reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
      loaded.directory.push_back(ParseDirectoryRecord(bytes.data() + i * kDirectoryRecordSize));
    }
    std::vector<uint8_t> table(static_cast<size_t>(table_entries * 4));
    if (!read(header.block_table_offset, table.size(), table.data())) return LayoutError::kReadError;
    loaded.block_table.resize(static_cast<size_t>(table_entries));
    for (size_t i = 0; i < loaded.block_table.size(); ++i) loaded.block_table[i] = LoadU32(table.data() + 4 * i);
  } catch (const std::bad_alloc&) {
    // Even counts that fit the file can ask for more memory than there is; the caller gets a code
    // for that and no exception.
    return LayoutError::kNoMemory;
  }
  if (!CheckLayout(header, loaded.directory, loaded.block_table, file_size)) return LayoutError::kBadLayout;
  *layout = std::move(loaded);
  return LayoutError::kNone;
}

// Moves the platform's file position to a 64-bit offset, passed as two 32-bit halves.
bool SeekFile(HANDLE file, uint64_t offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  // INVALID_SET_FILE_POINTER is also a valid low half: a seek to 0x1FFFFFFFF succeeds and returns
  // 0xFFFFFFFF. Just the error code tells the two apart, so an old one has to be cleared before
  // the call.
  SetLastError(NO_ERROR);
  return !(::SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN) ==
               INVALID_SET_FILE_POINTER &&
           GetLastError() != NO_ERROR);
}

}  // namespace vxa
