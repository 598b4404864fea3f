// The archive writer: layout planning, listing, directory, blocks.

#include "archive/vxa_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/files.h"

namespace vxa {

namespace {

// Collects entries in memory and writes them out as one archive. Add registers each entry under
// its path hash and gives it a place in the listing; Write first plans the unpacked stream, then
// sends the listing and the entries' data through BlockSink, which cuts them into blocks and
// records where each one ends. The planned offsets and the sink's padding have to agree, since the
// directory stores the planned ones. Header, directory and block table go in last, over zeros
// reserved at the front, and then the finished file replaces the target.
uint64_t RoundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

// Output side of the writer: fills blocks and writes them through the platform's file functions.
class BlockSink {
 public:
  BlockSink(platform::AtomicOutput& file, uint64_t data_offset) : m_file(file), m_end(data_offset) {
    // The table starts with the first block's offset, so block b lies between entries b and b + 1.
    m_table.push_back(static_cast<uint32_t>(data_offset));
  }

  bool Put(const uint8_t* bytes, size_t length, Method method) {
    while (length > 0) {
      if (m_fill == 0) m_method = method;
      // A block has a single method, so data sharing it settles on the lowest-valued one;
      // Method::kNone has to compare lowest for raw entries to win.
      m_method = std::min(m_method, method);
      const size_t n = std::min(length, static_cast<size_t>(kBlockSize) - m_fill);
      std::memcpy(m_block + m_fill, bytes, n);
      m_fill += n;
      bytes += n;
      length -= n;
      // A full block is written at once, so m_fill is below kBlockSize at the top of the loop and
      // each pass copies at least one byte.
      if (m_fill == kBlockSize && !Flush()) return false;
    }
    return true;
  }

  // Lowers the current block's method at once (an uncompressed entry makes its whole block raw).
  void LowerMethod(Method method) {
    if (m_fill > 0) m_method = std::min(m_method, method);
  }

  // Pads the current block with zeros and writes it, if it holds anything.
  bool Flush() {
    // An empty block adds no table entry, so flushing twice in a row does no harm.
    if (m_fill == 0) return true;
    std::memset(m_block + m_fill, 0, kBlockSize - m_fill);
    const size_t stored = EncodeBlock(m_block, m_method, m_coded);
    if (!m_file.Write(m_coded, stored)) return false;
    m_end += stored;
    m_table.push_back(static_cast<uint32_t>(m_end));
    m_fill = 0;
    return true;
  }

  size_t Fill() const { return m_fill; }
  const std::vector<uint32_t>& Table() const { return m_table; }
  uint64_t End() const { return m_end; }

 private:
  platform::AtomicOutput& m_file;
  uint64_t m_end;
  std::vector<uint32_t> m_table;
  uint8_t m_block[kBlockSize];
  uint8_t m_coded[kBlockSize];
  size_t m_fill = 0;
  Method m_method = Method::kDeflate;
};

bool WriteAt(platform::AtomicOutput& file, uint64_t offset, const void* bytes, size_t length) {
  return file.Seek(offset) && file.Write(bytes, length);
}

}  // namespace

// Refuses a path whose hash is already taken, telling a repeated path from two different paths
// that collide; a refusal leaves the writer unchanged. The new id is the entry's index in
// m_entries. `id` and `conflict` may be null.
ArchiveWriter::AddResult ArchiveWriter::Add(Entry entry, int parent, int* id, std::string* conflict) {
  if (entry.stored_path.size() > kMaxStoredPath) return AddResult::kPathTooLong;
  const PathHash hash = HashPath(entry.stored_path);
  if (auto found = m_by_hash.find(hash); found != m_by_hash.end()) {
    const Entry& earlier = m_entries[static_cast<size_t>(found->second)].entry;
    if (conflict) *conflict = earlier.stored_path;
    return earlier.stored_path == entry.stored_path ? AddResult::kSamePath : AddResult::kHashConflict;
  }
  if (entry.directory) {
    entry.attributes |= 0x10;
    // Write emits no data for a directory, so its size must be zero or the planned offsets after
    // it would be wrong.
    entry.size = 0;
    entry.data.clear();
    entry.source.clear();
  } else if (entry.source.empty()) {
    // In-memory data sets its own size; for a source file the caller's size stands, and Write
    // reads exactly that many bytes.
    entry.size = static_cast<uint32_t>(entry.data.size());
  }
  const int new_id = static_cast<int>(m_entries.size());
  std::list<int>::iterator position;
  if (parent >= 0 && static_cast<size_t>(parent) < m_entries.size()) {
    // Goes directly behind the parent, ahead of children added earlier: children 1 and 2 of entry
    // 0 are listed as 0, 2, 1.
    position = m_list_order.insert(std::next(m_entries[static_cast<size_t>(parent)].list_position), new_id);
  } else {
    position = m_list_order.insert(m_list_order.end(), new_id);
  }
  // List iterators survive other insertions and removals, so the stored position stays usable for
  // later children and for Truncate.
  m_entries.push_back(Item{std::move(entry), hash, position});
  m_by_hash.emplace(hash, new_id);
  if (id) *id = new_id;
  return AddResult::kAdded;
}

// Removes the newest entries until `count` remain, keeping list, hash map and entries in step;
// lower ids stay valid.
void ArchiveWriter::Truncate(size_t count) {
  while (m_entries.size() > count) {
    m_list_order.erase(m_entries.back().list_position);
    m_by_hash.erase(m_entries.back().hash);
    m_entries.pop_back();
  }
}

int ArchiveWriter::Find(const std::string& stored_path) const {
  // Compares hashes, not text; Add admits one entry per hash, so there is at most one match.
  const auto found = m_by_hash.find(HashPath(stored_path));
  return found == m_by_hash.end() ? -1 : found->second;
}

bool ArchiveWriter::Write(const std::string& path, std::string* error,
                          const std::function<void(const Entry&)>& progress,
                          const std::atomic<bool>* cancel) const {
  const size_t n = m_entries.size();
  // Plan the unpacked stream: listing, then each entry's data (aligned entries start on a block boundary).
  const uint64_t list_area = RoundUp(static_cast<uint64_t>(n) * kListRecordSize, kBlockSize);
  std::vector<uint32_t> offsets(n);
  uint64_t planned = list_area;
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = m_entries[i].entry;
    // With 32 KB blocks a planned offset of 40000 moves to 65536; the flush before the entry's
    // data fills the same gap with zeros.
    if (e.align && !e.directory) planned = RoundUp(planned, kBlockSize);
    offsets[i] = static_cast<uint32_t>(planned);
    planned += e.size;
  }
  // The sum is kept in 64 bits and never shrinks, so this one check also catches any offset cut
  // short by the casts above.
  if (planned > 0xFFFFFFFFull) {
    *error = "Archive too large";
    return false;
  }

  // Directory order: by the two hashes.
  std::vector<int> sorted(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = static_cast<int>(i);
  std::sort(sorted.begin(), sorted.end(), [&](int a, int b) { return m_entries[a].hash < m_entries[b].hash; });
  std::vector<uint32_t> directory_index(n);
  // Inverts the sort: if sorted is {2, 0, 1}, directory_index is {1, 2, 0}, the directory slot of
  // each id.
  for (size_t k = 0; k < n; ++k) directory_index[static_cast<size_t>(sorted[k])] = static_cast<uint32_t>(k);
  std::vector<uint32_t> list_index(n);
  uint32_t position = 0;
  for (int id : m_list_order) list_index[static_cast<size_t>(id)] = position++;

  Header header;
  header.entry_count = static_cast<uint32_t>(n);
  header.directory_offset = kHeaderSize;
  header.block_table_offset = static_cast<uint32_t>(kHeaderSize + kDirectoryRecordSize * n);
  header.unpacked_size = static_cast<uint32_t>(planned);
  // The table takes 4 bytes per entry for unpacked_size / kBlockSize + 2 entries, the same count
  // as table_entries below.
  header.data_offset = header.block_table_offset + 4 * (header.unpacked_size / kBlockSize) + 8;
  for (const Item& item : m_entries) {
    header.longest_path = std::max<uint16_t>(header.longest_path, static_cast<uint16_t>(item.entry.stored_path.size()));
  }
  header.comment = m_comment.substr(0, kCommentSize - 1);
  header.copyright = m_copyright.substr(0, kCopyrightSize - 1);

  // The temporary name is made exclusively, so no file found in the folder (or a link planted there) is reused.
  platform::AtomicOutput file;
  if (!file.OpenA(path, platform::TemporaryName::kUnique)) {
    *error = "Can't create lib file";
    return false;
  }
  auto fail = [&](const std::string& message) {
    file.Discard();
    *error = message;
    return false;
  };

  // Header and zeros up to the data; directory and table are filled in once the blocks are written.
  std::vector<uint8_t> prefix(header.data_offset, 0);
  // Leaves the file position at data_offset, where the sink writes its blocks one after another
  // without seeking.
  if (!WriteAt(file, 0, prefix.data(), prefix.size())) return fail("Write error lib file");

  BlockSink sink(file, header.data_offset);
  uint8_t record[kListRecordSize];
  for (int id : m_list_order) {
    const Entry& e = m_entries[static_cast<size_t>(id)].entry;
    ListRecord list;
    list.directory_index = directory_index[static_cast<size_t>(id)];
    list.path = e.stored_path;
    list.creation_time = e.creation_time;
    list.access_time = e.access_time;
    list.write_time = e.write_time;
    list.short_name = e.short_name;
    SerializeListRecord(list, record);
    if (!sink.Put(record, kListRecordSize, Method::kDeflate)) return fail("Write error lib file");
  }
  // Pads the listing to a whole block, matching list_area, so the first entry's data starts in a
  // new block.
  if (!sink.Flush()) return fail("Write error lib file");

  std::vector<DirectoryRecord> records(n);
  std::vector<uint8_t> buffer(64 * 1024);
  // Runs in id order, as the offsets were planned, not in listing order; each record lands in its
  // sorted slot.
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = m_entries[i].entry;
    if (cancel && cancel->load()) return fail("User break");
    if (progress) progress(e);
    DirectoryRecord& r = records[directory_index[i]];
    r.hash1 = m_entries[i].hash.h1;
    r.hash2 = m_entries[i].hash.h2;
    r.list_index = list_index[i];
    r.offset = offsets[i];
    r.size = e.size;
    r.method = e.directory ? 0 : static_cast<uint16_t>(e.method);
    r.alignment = e.align ? 1 : 0;
    r.attributes = e.attributes;
    if (e.directory) continue;
    // Must come before the flush: it turns the block already begun raw even if this entry is empty
    // or starts in the next block.
    if (e.method == Method::kNone) sink.LowerMethod(Method::kNone);
    if (e.align && !sink.Flush()) return fail("Write error lib file");
    uint32_t sum = 0;
    auto put = [&](const uint8_t* bytes, size_t length) {
      // The sum covers the unpacked bytes and wraps at 32 bits; bytes FF and 01 give 256.
      for (size_t k = 0; k < length; ++k) sum += bytes[k];
      return sink.Put(bytes, length, e.method);
    };
    if (e.source.empty()) {
      if (!put(e.data.data(), e.data.size())) return fail("Write error lib file");
    } else {
      HANDLE in = CreateFileA(e.source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (in == INVALID_HANDLE_VALUE) return fail("File " + e.source + " not found");
      // Only the planned size is read, so a file that has grown is cut there and later offsets
      // still hold.
      uint32_t left = e.size;
      bool ok = true;
      while (ok && left > 0) {
        if (cancel && cancel->load()) {
          ::CloseHandle(in);
          return fail("User break");
        }
        DWORD got = 0;
        const DWORD want = std::min<DWORD>(left, static_cast<DWORD>(buffer.size()));
        ok = ::ReadFile(in, buffer.data(), want, &got, nullptr) && got == want;
        if (!ok) break;
        if (!put(buffer.data(), got)) {
          ::CloseHandle(in);
          return fail("Write error lib file");
        }
        left -= got;
      }
      ::CloseHandle(in);
      // The file shrank since it was collected: the planned layout no longer holds.
      if (!ok) return fail("Read error file " + e.source);
    }
    r.data_sum = sum;
  }
  if (!sink.Flush()) return fail("Write error lib file");

  // Header, directory and block table, now that every offset is known.
  uint8_t header_bytes[kHeaderSize];
  SerializeHeader(header, header_bytes);
  std::vector<uint8_t> directory(n * kDirectoryRecordSize);
  for (size_t k = 0; k < n; ++k) SerializeDirectoryRecord(records[k], directory.data() + k * kDirectoryRecordSize);
  // The table has room for (unpacked size / 32 KB) + 2 entries; entries past the last block repeat its end.
  const size_t table_entries = header.unpacked_size / kBlockSize + 2;
  std::vector<uint8_t> table(table_entries * 4);
  for (size_t k = 0; k < table_entries; ++k) {
    const auto& written = sink.Table();
    // With 65536 unpacked bytes the sink holds 3 offsets for 2 blocks, and the fourth entry
    // repeats the last.
    StoreU32(table.data() + 4 * k, k < written.size() ? written[k] : written.back());
  }
  if (!WriteAt(file, 0, header_bytes, kHeaderSize) ||
      (n > 0 && !WriteAt(file, header.directory_offset, directory.data(), directory.size())) ||
      !WriteAt(file, header.block_table_offset, table.data(), table.size())) {
    return fail("Write error lib file");
  }
  // The target is replaced only now that the new archive is complete.
  if (!file.Commit()) return fail("Can't create lib file");
  return true;
}

}  // namespace vxa
