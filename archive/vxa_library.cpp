// The archive library's engine: mount table, handles, decoded-block and raw-read caches, directory search.

#include "archive/vxa_library.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "archive/vxa_format.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/mapping.h"

namespace vxa {

namespace {

// Paths are compared upper-cased with "\" as the one separator (callers on this host may also write "/").
std::u16string Normalise(std::u16string_view path) {
  // Each character is replaced by exactly one, so the length never changes. Lookup relies on this
  // when it cuts the mount point off the front of a path, and MatchPattern relies on the pattern
  // already being upper-cased here.
  std::u16string out(path);
  for (char16_t& c : out) c = (c == u'/') ? u'\\' : platform::Utf16Upper(c);
  return out;
}

// Limits two things: InsertMount refuses a mount whose mount point plus longest stored path
// exceeds it, and Lookup hashes no more than this many characters of the part after the mount
// point.
constexpr size_t kMaxPath = 260;
// A search pattern is kept up to this many characters.
constexpr size_t kMaxPattern = 263;
// 32768 / 512 = 64 records, with no remainder, so a listing record never straddles two blocks and
// ReadListRecord needs just one block for each.
constexpr size_t kListRecordsPerBlock = kBlockSize / kListRecordSize;

// One mounted archive. The table in LibraryState, open file records and running searches share it
// by MountPtr, so it can outlive its place in the table. The vectors share_mode and open_count run
// parallel to directory and use the same index.
struct MountRecord {
  // Taken from a counter and never reused, so a cache entry of an unmounted archive cannot be
  // mistaken for a block of a later mount. Numbering starts at 1, while unused cache entries carry
  // 0.
  uint64_t id = 0;
  std::u16string mount_point;
  std::u16string archive;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::vector<DirectoryRecord> directory;
  std::vector<DWORD> share_mode;  // per directory record, while it has open handles
  std::vector<uint32_t> open_count;
  // Holds block_count + 1 file offsets: the stored length of block b is entry b + 1 minus entry b,
  // which is why the last block needs the extra entry.
  std::vector<uint32_t> block_table;
  uint32_t block_count = 0;
  uint32_t unpacked_size = 0;
  uint16_t longest_path = 0;
  DWORD access = 0;
  DWORD mode = kReadPlain;
  HANDLE mapping = nullptr;
  const uint8_t* memory = nullptr;  // mapped view or resource bytes
  uint64_t memory_size = 0;
  // Stays 0 except in the two unbuffered modes, where Mount fills it from the disk. ReadStored
  // takes 0 as a sign to read directly.
  DWORD sector_size = 0;
  // Blocks that hold the end of one file and the start of another: every file around the boundary decodes them
  // again once the shared LRU has let them go, so the coded ones are kept here, decoded once, while the mount lasts.
  std::vector<bool> boundary_block;
  // Pointers into these vectors are handed out by FetchBlock. They survive later insertions,
  // because an unordered_map does not move its elements when it rehashes.
  std::unordered_map<uint32_t, std::vector<uint8_t>> kept_blocks;
};
using MountPtr = std::shared_ptr<MountRecord>;

// At most this many decoded boundary blocks (1 MB) are kept per mount; beyond it they go through the shared cache.
constexpr size_t kMaxKeptBlocks = 32;

// An open file inside an archive. The position is relative to the file's start and stays within 0
// to its size: SetFilePointer refuses anything outside, and reads and writes are clamped to what
// is left. ReadFile and WriteFile subtract it from the size unsigned and depend on that.
struct ArchivedFile {
  MountPtr mount;
  uint32_t index = 0;
  uint32_t position = 0;
  DWORD access = 0;
  DWORD flags = 0;
};

struct PlainFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
};

// A running search, advanced by Step. State 0 is not started, 1 walks the archives, 2 is about to
// ask the system, 3 walks the system's results and 4 is finished. The listing range first to last
// belongs to the folder in the current mount, and index is the next record to look at.
struct SearchRecord {
  std::u16string pattern;
  int state = 0;
  HANDLE system_search = INVALID_HANDLE_VALUE;
  MountPtr mount;
  uint32_t index = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  // Bit 0x01: the folder's first record has had its turn. Bit 0x02: its last one has too. Bit
  // 0x10: the current range was closed by a "..." entry instead of "..". The low bits carry over
  // from mount to mount, so a folder found in several archives yields these entries once.
  unsigned flags = 0;
};

using Record = std::variant<ArchivedFile, PlainFile, SearchRecord>;

// One slot of either cache. A slot is identified by mount_id and key together, since block numbers
// and offsets repeat between archives. The key is set only once the data is complete, so a failed
// read leaves a free slot rather than a wrong one.
struct CacheEntry {
  uint64_t mount_id = 0;
  int64_t key = -1;  // block number or aligned file offset; -1 marks a free entry
  std::vector<uint8_t> data;
  size_t valid = 0;  // raw-read units cut short by the end of the file hold fewer bytes
};

// All state shared between threads. The helpers that take a LibraryState& expect the caller to
// hold the lock already. As std::mutex is not recursive, they must not call an exported function
// that takes it again.
struct LibraryState {
  std::mutex lock;
  std::vector<MountPtr> mounts;  // newest first
  uint64_t next_mount_id = 1;
  std::unordered_map<uintptr_t, Record> records;
  // Handles are not addresses: a stale or forged value is looked up and refused instead of being dereferenced.
  uintptr_t next_handle = 0x7A000000;
  // A list, because splice moves an entry to the front without moving its data or invalidating
  // iterators. The order is the eviction order: the last entry is reused first.
  std::list<CacheEntry> decoded;  // most recently used first
  // Empty until SetCacheSize gives it room. While it is empty, mode kReadRawCache reads sector by
  // sector like kReadUnbuffered.
  std::list<CacheEntry> raw;
  DWORD raw_block_size = 8192;
  // Scratch space for the stored form of a block before DecodeBlock unpacks it. It is shared by
  // all mounts and therefore usable only under the lock, as is the sector buffer below.
  std::vector<uint8_t> coded = std::vector<uint8_t>(kBlockSize);
  std::vector<uint8_t> sector;
  uint64_t decoded_hits = 0;  // lookups of the decoded-block cache (benchmarks report the hit rate)
  uint64_t decoded_misses = 0;

  // 262144 / 32768 gives 8 decoded blocks to start with.
  LibraryState() { ResizeDecoded(262144 / kBlockSize); }

  void ResizeDecoded(size_t entries) {
    // At least one entry must exist, because TakeDecodedEntry takes the last one when none is free
    // and would step before the start of an empty list.
    entries = std::max<size_t>(entries, 1);
    while (decoded.size() < entries) decoded.push_back(CacheEntry{0, -1, std::vector<uint8_t>(kBlockSize)});
    while (decoded.size() > entries) decoded.pop_back();
  }

  void ResizeRaw(size_t entries) {
    while (raw.size() < entries) raw.push_back(CacheEntry{0, -1, std::vector<uint8_t>(raw_block_size)});
    while (raw.size() > entries) raw.pop_back();
  }
};

// Declared ahead because the destructor below needs it, while its body stands near the end, after
// the helpers it uses.
void ReleaseEverything(LibraryState& s);

// Freed when the library is unloaded or the process ends, with every mount and handle it still holds.
struct LibraryInstance {
  LibraryState state;
  ~LibraryInstance() { ReleaseEverything(state); }
};

// The state is created at the first call. Initialisation of a function-local static is thread-safe
// in C++, so the first two callers may race here.
LibraryState& State() {
  static LibraryInstance instance;
  return instance.state;
}

// One error code per thread, so a failure in one thread does not overwrite what another is about
// to read with GetError. Successful calls do not clear it.
thread_local int32_t t_error = 0;

// Returns false so that a caller can set the code and leave in one statement. The same value
// serves as FALSE in functions that return BOOL.
bool Fail(int32_t code) {
  t_error = code;
  return false;
}

HANDLE AddRecord(LibraryState& s, Record record) {
  // Values rise by 16 and are not handed out again after a close, so an old handle finds nothing:
  // the first is 0x7A000000, the second 0x7A000010.
  const uintptr_t value = s.next_handle;
  s.next_handle += 16;
  s.records.emplace(value, std::move(record));
  return reinterpret_cast<HANDLE>(value);
}

Record* FindRecord(LibraryState& s, HANDLE handle) {
  auto it = s.records.find(reinterpret_cast<uintptr_t>(handle));
  return it == s.records.end() ? nullptr : &it->second;
}

bool IsNullHandle(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

// Where a path is served from: a mount and the index of its directory record.
struct Location {
  size_t mount = 0;
  uint32_t index = 0;
};

// Finds the first mount, from index `from` on, that holds the path, which must already be
// normalised. As the newest mount stands first, it hides the same path in older ones. A match
// rests on the two hashes alone; the stored name is not compared.
std::optional<Location> Lookup(const LibraryState& s, const std::u16string& path, size_t from = 0) {
  for (size_t m = from; m < s.mounts.size(); ++m) {
    const MountRecord& mount = *s.mounts[m];
    // A path equal to the mount point names nothing inside the archive, so at least one more
    // character is required.
    if (path.size() <= mount.mount_point.size()) continue;
    if (path.compare(0, mount.mount_point.size(), mount.mount_point) != 0) continue;
    std::u16string_view rest(path);
    rest.remove_prefix(mount.mount_point.size());
    if (rest.size() > kMaxPath) rest = rest.substr(0, kMaxPath);
    // The hashes are defined over the 8-bit form of the path without its mount point, so the rest
    // is converted first. The binary search needs the directory sorted by (hash 1, hash 2), which
    // CheckLayout has verified at loading.
    const PathHash hash = HashPath(platform::Utf16ToCp1252(rest));
    auto it = std::lower_bound(mount.directory.begin(), mount.directory.end(), hash,
                               [](const DirectoryRecord& r, const PathHash& h) { return PathHash{r.hash1, r.hash2} < h; });
    if (it != mount.directory.end() && it->hash1 == hash.h1 && it->hash2 == hash.h2) {
      return Location{m, static_cast<uint32_t>(it - mount.directory.begin())};
    }
  }
  return std::nullopt;
}

// One seek and one read; the number of bytes read, or -1.
long ReadAt(HANDLE file, uint64_t offset, size_t length, uint8_t* out) {
  DWORD got = 0;
  // Every call seeks first, because all files of a mount share the one archive handle and its file
  // pointer can be anywhere.
  if (!SeekFile(file, offset) || !::ReadFile(file, out, static_cast<DWORD>(length), &got, nullptr)) return -1;
  return static_cast<long>(got);
}

// Reads `length` stored bytes at file offset `offset` of a mount, by its read mode.
bool ReadStored(LibraryState& s, MountRecord& mount, uint64_t offset, size_t length, uint8_t* out) {
  if (mount.mode == kReadMapped || mount.mode == kReadResource) {
    // Memory has no end-of-file to report, so the range is checked here before the copy.
    // memory_size is the size of the archive file or of the resource.
    if (offset + length > mount.memory_size) return Fail(kErrArchiveData);
    std::memcpy(out, mount.memory + offset, length);
    return true;
  }
  if (mount.mode == kReadPlain || mount.sector_size == 0) {
    if (ReadAt(mount.file, offset, length, out) != static_cast<long>(length)) return Fail(kErrArchiveData);
    return true;
  }
  // Unbuffered modes read whole aligned units: sectors, or raw-cache blocks in mode 2.
  const bool cached = mount.mode == kReadRawCache && !s.raw.empty();
  const uint64_t unit = cached ? s.raw_block_size : mount.sector_size;
  while (length > 0) {
    // With a unit of 8192, a request for 8000 bytes at offset 10000 becomes the unit at 8192 with
    // 1808 bytes skipped. It yields 6384 bytes, and the second round takes the remaining 1616 from
    // the unit at 16384.
    const uint64_t aligned = offset - offset % unit;
    const size_t within = static_cast<size_t>(offset - aligned);
    const uint8_t* bytes = nullptr;
    size_t available = 0;
    if (cached) {
      auto it = std::find_if(s.raw.begin(), s.raw.end(), [&](const CacheEntry& e) {
        return e.key == static_cast<int64_t>(aligned) && e.mount_id == mount.id;
      });
      if (it == s.raw.end()) {
        // A free slot is preferred; failing that, the least recently used one at the end is
        // overwritten. The list is not empty here, since `cached` demands that.
        it = std::find_if(s.raw.begin(), s.raw.end(), [](const CacheEntry& e) { return e.key < 0; });
        if (it == s.raw.end()) it = std::prev(s.raw.end());
        // Marked free before the read overwrites its buffer. If the read fails, the slot would
        // otherwise still claim to hold its former unit.
        it->key = -1;
        const long got = ReadAt(mount.file, aligned, unit, it->data.data());
        // Covers both a failed read, reported as -1, and a unit that ends before the first wanted
        // byte. A short unit at the end of the file is accepted as long as it reaches past that
        // byte.
        if (got <= static_cast<long>(within)) return Fail(kErrArchiveData);
        it->valid = static_cast<size_t>(got);
        it->key = static_cast<int64_t>(aligned);
        it->mount_id = mount.id;
      }
      s.raw.splice(s.raw.begin(), s.raw, it);
      bytes = it->data.data();
      available = it->valid;
    } else {
      const long got = ReadAt(mount.file, aligned, unit, s.sector.data());
      if (got < 0) return Fail(kErrArchiveData);
      bytes = s.sector.data();
      available = static_cast<size_t>(got);
    }
    // Without this check, a read past the end of the file would give zero bytes in each round and
    // the loop would never finish, or the subtraction below would wrap.
    if (available <= within) return Fail(kErrArchiveData);
    const size_t n = std::min(length, available - within);
    std::memcpy(out, bytes + within, n);
    out += n;
    offset += n;
    length -= n;
  }
  return true;
}

// How many bytes block `b` of a mount unpacks to at least: a whole block, or the rest of the stream.
size_t ExpectedBlockLength(const MountRecord& mount, uint32_t b) {
  // For an unpacked size of 40000, block 0 must give 32768 bytes and block 1, starting at 32768,
  // the remaining 7232. The block number must be below block_count, or the unsigned subtraction
  // wraps.
  const uint64_t start = static_cast<uint64_t>(b) * kBlockSize;
  return static_cast<size_t>(std::min<uint64_t>(kBlockSize, mount.unpacked_size - start));
}

// Looks a block up in the shared cache and moves its entry to the front. On a miss it returns a
// free or evicted entry with key -1, and the caller must fill the data and then set key and
// mount_id. WriteFile relies on the entry being at the front of the list afterwards.
CacheEntry* TakeDecodedEntry(LibraryState& s, const MountRecord& mount, uint32_t b, bool* found) {
  auto it = std::find_if(s.decoded.begin(), s.decoded.end(),
                         [&](const CacheEntry& e) { return e.key == b && e.mount_id == mount.id; });
  *found = it != s.decoded.end();
  ++(*found ? s.decoded_hits : s.decoded_misses);
  if (!*found) {
    it = std::find_if(s.decoded.begin(), s.decoded.end(), [](const CacheEntry& e) { return e.key < 0; });
    if (it == s.decoded.end()) it = std::prev(s.decoded.end());
    it->key = -1;
  }
  s.decoded.splice(s.decoded.begin(), s.decoded, it);
  return &s.decoded.front();
}

// Returns the decoded block, or null with the error set. The order is: kept boundary blocks,
// shared cache, then the archive. The pointer is good only while the lock is held and no other
// block is fetched, since the next miss may reuse the entry's buffer.
const uint8_t* FetchBlock(LibraryState& s, MountRecord& mount, uint32_t b) {
  if (b >= mount.block_count) {
    Fail(kErrArchiveData);
    return nullptr;
  }
  const auto kept = mount.kept_blocks.find(b);
  if (kept != mount.kept_blocks.end()) {
    // Kept blocks count as hits too, so the reported rate covers both places a decoded block can
    // come from.
    ++s.decoded_hits;
    return kept->second.data();
  }
  bool found = false;
  CacheEntry* entry = TakeDecodedEntry(s, mount, b, &found);
  if (found) return entry->data.data();
  // CheckLayout allows no stored block longer than 32768 bytes, so reaching that length means the
  // block is raw and is read straight into the cache entry. Anything shorter is coded and goes
  // through the scratch buffer.
  const uint32_t stored = mount.block_table[b + 1] - mount.block_table[b];
  if (stored >= kBlockSize) {
    if (!ReadStored(s, mount, mount.block_table[b], kBlockSize, entry->data.data())) return nullptr;
  } else {
    if (!ReadStored(s, mount, mount.block_table[b], stored, s.coded.data())) return nullptr;
    if (!DecodeBlock(s.coded.data(), stored, entry->data.data(), ExpectedBlockLength(mount, b))) {
      Fail(kErrArchiveData);
      return nullptr;
    }
  }
  // Claimed only now, after reading and decoding have succeeded. The early returns above leave the
  // entry free.
  entry->key = b;
  entry->mount_id = mount.id;
  // Only coded blocks are kept: a block stored raw costs no decoding, and only such a block can be written in place,
  // which would leave a kept copy stale.
  if (stored < kBlockSize && b < mount.boundary_block.size() && mount.boundary_block[b] &&
      mount.kept_blocks.size() < kMaxKeptBlocks) {
    // The buffer moves into the mount's own map, so the cache entry is given up and gets a fresh
    // buffer of full size. Other code writes 32768 bytes into any entry without checking.
    entry->key = -1;
    const auto placed = mount.kept_blocks.emplace(b, std::move(entry->data));
    entry->data.assign(kBlockSize, 0);
    return placed.first->second.data();
  }
  return entry->data.data();
}

// Marks the blocks in which one file ends and another begins.
void FindBoundaryBlocks(MountRecord& mount) {
  // Counts per block how many files start or end in it, capped at 2. For files of 30000 bytes at
  // offsets 40000 and 70000, the first covers blocks 1 and 2 and the second blocks 2 and 3, so
  // block 2 reaches 2 and is marked.
  std::vector<uint8_t> files_in_block(mount.block_count, 0);
  for (const DirectoryRecord& r : mount.directory) {
    // An empty file occupies no bytes, and at offset 0 the "- 1" below would wrap around.
    if (r.size == 0) continue;
    const uint64_t first = r.offset / kBlockSize;
    const uint64_t last = (uint64_t{r.offset} + r.size - 1) / kBlockSize;
    for (const uint64_t b : {first, last}) {
      if (b < files_in_block.size() && files_in_block[b] < 2) ++files_in_block[b];
      // A file that lies inside one block must count once there, not as both its start and its
      // end.
      if (first == last) break;
    }
  }
  mount.boundary_block.assign(mount.block_count, false);
  for (size_t b = 0; b < files_in_block.size(); ++b) mount.boundary_block[b] = files_in_block[b] >= 2;
}

bool ReadListRecord(LibraryState& s, MountRecord& mount, uint32_t k, ListRecord* record) {
  // Listing record 130, for example, is in block 130 / 64 = 2 at slot 130 % 64 = 2. The listing
  // opens the unpacked stream, so its record numbers map directly to block numbers.
  const uint8_t* block = FetchBlock(s, mount, static_cast<uint32_t>(k / kListRecordsPerBlock));
  if (!block) return false;
  *record = ParseListRecord(block + (k % kListRecordsPerBlock) * kListRecordSize);
  return true;
}

// Loads header, directory and block table from `read(offset, length, out)` into `mount`; returns 0 or the error.
int32_t LoadStructures(MountRecord& mount, uint64_t file_size, const LayoutReader& read) {
  Layout layout;
  // The code is returned, not set, because the callers may have to release the mount before they
  // report it. A failed read, structures outside the file and a bad layout all become the same
  // archive-data error.
  switch (LoadLayout(read, file_size, &layout)) {
    case LayoutError::kNone: break;
    case LayoutError::kNotArchive: return kErrSignature;
    case LayoutError::kBadVersion: return kErrVersion;
    case LayoutError::kBadSum: return kErrHeaderSum;
    case LayoutError::kNoMemory: return kErrNoMemory;
    case LayoutError::kReadError:
    case LayoutError::kOutsideFile:
    case LayoutError::kBadLayout: return kErrArchiveData;
  }
  mount.unpacked_size = layout.header.unpacked_size;
  mount.longest_path = layout.header.longest_path;
  mount.block_count = BlockCount(layout.header);
  mount.directory = std::move(layout.directory);
  mount.block_table = std::move(layout.block_table);
  const size_t n = mount.directory.size();
  // Sized to the directory so that CreateFile can index both vectors with a record's position. No
  // file is open yet.
  mount.share_mode.assign(n, 0);
  mount.open_count.assign(n, 0);
  FindBoundaryBlocks(mount);
  // A non-zero packing word in the first record makes every file read-only (written archives are not updated).
  if (n > 0 && mount.directory[0].method != 0) {
    for (auto& r : mount.directory) r.attributes |= FILE_ATTRIBUTE_READONLY;
  }
  return 0;
}

std::u16string NormaliseMountPoint(std::u16string_view mount_point) {
  std::u16string mp = Normalise(mount_point);
  // "data" becomes "DATA\", so that it cannot match a path such as "DATABASE\X". "C:" stays as it
  // is, and an empty mount point stays empty and is a prefix of every path.
  if (!mp.empty() && mp.back() != u'\\' && mp.back() != u':') mp += u'\\';
  return mp;
}

void ReleaseMount(MountRecord& mount) {
  // Only a view made by MapViewOfFile is unmapped. Resource bytes belong to their module, and the
  // mode tells the two apart. Resetting the fields afterwards makes a second call harmless.
  if (mount.mode == kReadMapped && mount.memory) UnmapViewOfFile(mount.memory);
  if (mount.mapping) ::CloseHandle(mount.mapping);
  if (mount.file != INVALID_HANDLE_VALUE) ::CloseHandle(mount.file);
  mount.memory = nullptr;
  mount.mapping = nullptr;
  mount.file = INVALID_HANDLE_VALUE;
}

void ForgetCachedBlocks(LibraryState& s, uint64_t mount_id) {
  // Ids are not reused, so old entries could not be found anyway. Marking them free lets them be
  // taken before the blocks that other mounts still use.
  for (auto& e : s.decoded) {
    if (e.mount_id == mount_id) e.key = -1;
  }
  for (auto& e : s.raw) {
    if (e.mount_id == mount_id) e.key = -1;
  }
}

bool InsertMount(LibraryState& s, const MountPtr& mount, std::u16string_view mount_point) {
  mount->mount_point = NormaliseMountPoint(mount_point);
  // Guarantees that no full path in the archive is longer than 260 characters. The check comes
  // before the id and the table are touched, so a refused mount leaves no trace.
  if (mount->mount_point.size() + mount->longest_path > kMaxPath) return Fail(kErrPathTooLong);
  mount->id = s.next_mount_id++;
  // Inserting at the front is what gives the newest mount precedence in Lookup.
  s.mounts.insert(s.mounts.begin(), mount);
  return true;
}

// "?" matches one character, "*" any run; upper-cased on both sides, since stored names keep their case.
bool MatchPattern(std::u16string_view pattern, std::u16string_view name) {
  // Only the latest "*" is remembered: on a mismatch it swallows one more character and matching
  // resumes behind it. With "*.TXT" and "a.b.txt", the first "." matches, "B" fails against "T",
  // and the star grows until the second "." matches and the rest follows. Earlier stars never need
  // to be revisited.
  size_t p = 0, t = 0, star = std::u16string_view::npos, resume = 0;
  while (t < name.size()) {
    const char16_t c = platform::Utf16Upper(name[t]);
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == c)) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = t;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

std::u16string_view AfterLast(std::u16string_view text, std::u16string_view separators) {
  const size_t at = text.find_last_of(separators);
  return at == std::u16string_view::npos ? text : text.substr(at + 1);
}

std::u16string FolderPart(const std::u16string& pattern) {
  const size_t at = pattern.rfind(u'\\');
  return at == std::u16string::npos ? std::u16string() : pattern.substr(0, at + 1);
}

void CopyName(WCHAR* field, size_t capacity, std::u16string_view text) {
  // One place is reserved for the terminating zero; longer names are cut rather than refused.
  const size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, field);
  field[n] = 0;
}

void FillFindData(const MountRecord& mount, uint32_t dir_index, const ListRecord& list, WIN32_FIND_DATAW* data) {
  std::memset(data, 0, sizeof *data);
  const DirectoryRecord& r = mount.directory[dir_index];
  // Entries from an archive carry the offline attribute in addition to their stored ones. Results
  // from the system are passed on as they come.
  data->dwFileAttributes = r.attributes | FILE_ATTRIBUTE_OFFLINE;
  auto put = [](FILETIME& ft, uint64_t v) {
    ft.dwLowDateTime = static_cast<DWORD>(v);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  };
  put(data->ftCreationTime, list.creation_time);
  put(data->ftLastAccessTime, list.access_time);
  put(data->ftLastWriteTime, list.write_time);
  data->nFileSizeHigh = 0;
  data->nFileSizeLow = r.size;
  const std::u16string path = platform::Cp1252ToUtf16(list.path);
  CopyName(data->cFileName, std::size(data->cFileName), AfterLast(path, u"\\:"));
  CopyName(data->cAlternateFileName, std::size(data->cAlternateFileName), platform::Cp1252ToUtf16(list.short_name));
}

size_t MountIndex(const LibraryState& s, const MountPtr& mount) {
  auto it = std::find(s.mounts.begin(), s.mounts.end(), mount);
  // A search may hold a mount that UnMount has removed meanwhile. The result is then the table's
  // size, which StepArchives takes as the end of the archives.
  return it == s.mounts.end() ? s.mounts.size() : static_cast<size_t>(it - s.mounts.begin());
}

// Positions a search on the folder of its pattern in the first mount, from `from` on, that has the folder.
bool StartFolder(LibraryState& s, SearchRecord& search, size_t from) {
  const std::u16string folder = FolderPart(search.pattern);
  const auto dot = Lookup(s, folder + u".", from);
  if (!dot) return false;
  search.mount = s.mounts[dot->mount];
  search.index = search.first = search.mount->directory[dot->index].list_index;
  // Starts at the mount that had ".", and the result must be that same mount, because both ends of
  // the range have to come from one listing.
  const auto dotdot = Lookup(s, folder + u"..", dot->mount);
  if (dotdot && dotdot->mount == dot->mount) {
    search.last = search.mount->directory[dotdot->index].list_index;
    search.flags &= ~0x10u;
    return true;
  }
  // Without a "..", the range ends at a "..." entry. Bit 0x10 then makes StepArchives pass over
  // that closing entry, so it is never reported to the caller.
  const auto top = Lookup(s, folder + u"...", dot->mount);
  if (!top || top->mount != dot->mount) return false;
  search.last = search.mount->directory[top->index].list_index;
  search.flags |= 0x10u;
  return true;
}

// Delivers the next matching entry of the folder, going from mount to mount. Each record is
// consumed before it is examined, so every `continue` moves on. False means that the archives are
// exhausted or a listing record could not be read.
bool StepArchives(LibraryState& s, SearchRecord& search, WIN32_FIND_DATAW* data) {
  const std::u16string name_pattern(AfterLast(search.pattern, u"\\"));
  while (search.mount) {
    if (search.index > search.last) {
      const size_t next = MountIndex(s, search.mount) + 1;
      // StartFolder sets the mount only when it finds the folder's "." entry, so the old one is
      // dropped first.
      search.mount.reset();
      if (next >= s.mounts.size() || !StartFolder(s, search, next)) return false;
      continue;
    }
    MountRecord& mount = *search.mount;
    const uint32_t k = search.index++;
    ListRecord list;
    if (!ReadListRecord(s, mount, k, &list)) return false;
    // The listing lies in the packed data and is read only when needed, so its index is checked
    // here before it is used on the directory.
    if (list.directory_index >= mount.directory.size()) continue;
    const auto served = Lookup(s, mount.mount_point + Normalise(platform::Cp1252ToUtf16(list.path)));
    // A newer mount that holds the same path serves it and has already had its turn in this
    // search, so the hidden copy is skipped. This keeps names from appearing twice.
    if (served && s.mounts[served->mount] != search.mount) continue;
    if (k == search.first) {
      // In the first archive the flags go from 0 to 1 at "." and from 1 to 3 at "..". In a second
      // archive with the same folder, 3 fails both tests and neither entry is repeated. If the
      // first range ended with "...", the flags are 0x11, and a later archive's ".." can still be
      // reported.
      if (search.flags & 0x0F) continue;
      search.flags |= 0x01;
    } else if (k == search.last) {
      if (search.flags != 0x01) continue;
      search.flags |= 0x02;
    }
    const std::u16string path = platform::Cp1252ToUtf16(list.path);
    if (!MatchPattern(name_pattern, AfterLast(path, u"\\"))) continue;
    FillFindData(mount, list.directory_index, list, data);
    return true;
  }
  return false;
}

bool StepSystem(LibraryState& s, SearchRecord& search, WIN32_FIND_DATAW* data, bool first) {
  const std::u16string folder = FolderPart(search.pattern);
  // When `first` is set, `data` already holds the result of FindFirstFileW and must be examined
  // before another is fetched. Names that a mount serves are left out, since the archives have
  // reported them.
  for (bool have = first;; have = false) {
    if (!have && !FindNextFileW(search.system_search, data)) {
      search.state = 4;
      return false;
    }
    if (!Lookup(s, folder + Normalise(data->cFileName))) return true;
  }
}

// Moves the search forward and returns one entry. The states fall through in order, so a single
// call can finish the archives and deliver the first plain file. Archive entries therefore come
// before those of the system.
bool Step(LibraryState& s, SearchRecord& search, WIN32_FIND_DATAW* data) {
  if (search.state == 0) {
    search.state = StartFolder(s, search, 0) ? 1 : 2;
  }
  if (search.state == 1) {
    if (StepArchives(s, search, data)) return true;
    // Releases the search's share of the mount as soon as the archives are done, even if the rest
    // of the search stays open for long.
    search.mount.reset();
    search.state = 2;
  }
  if (search.state == 2) {
    search.system_search = FindFirstFileW(search.pattern.c_str(), data);
    if (search.system_search == INVALID_HANDLE_VALUE) {
      search.state = 4;
      return false;
    }
    search.state = 3;
    return StepSystem(s, search, data, true);
  }
  if (search.state == 3) return StepSystem(s, search, data, false);
  return false;
}

HANDLE OpenArchive(std::u16string_view path, DWORD access, DWORD share, DWORD flags) {
  // CreateFileW needs a terminated string, which a string_view does not promise, hence the copy.
  const std::u16string text(path);
  return CreateFileW(text.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

int32_t GetError() { return t_error; }

void SetError(int32_t code) { t_error = code; }

BOOL SupportVersion(DWORD version) {
  // The low word decides within the 0x0200 range: 0x02000003 is supported, 0x02000004 is not.
  return version >= 0x02000000 && version <= 0x0200FFFF && (version & 0xFFFF) <= 3;
}

void SetCacheBlockSize(DWORD kind, DWORD size) {
  if (kind != kRawReadCache || size == 0) return;
  auto& s = State();
  std::lock_guard lock(s.lock);
  if (size == s.raw_block_size) return;
  // Keeps the cache's size in bytes: 4 entries of 8192 bytes become 2 of 16384. All entries are
  // dropped first, because their buffers have the old size and their keys are aligned to it. A
  // block size above the total leaves no entries and turns the raw cache off.
  const size_t bytes = s.raw.size() * s.raw_block_size;
  s.ResizeRaw(0);
  s.raw_block_size = size;
  s.ResizeRaw(bytes / size);
}

void GetCacheBlockSize(DWORD kind, DWORD* size) {
  if (!size) return;
  *size = kind == kRawReadCache ? State().raw_block_size : kind == kDecodedCache ? kBlockSize : 0;
}

void SetCacheSize(DWORD kind, DWORD size) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  if (kind == kDecodedCache) {
    s.ResizeDecoded(std::max<DWORD>(size, kBlockSize) / kBlockSize);
  } else if (kind == kRawReadCache) {
    // The size is first rounded down to whole 32 KB and then divided into units: 100000 becomes
    // 98304, which gives 12 entries of 8192 bytes. Less than 32 KB empties the cache, while the
    // decoded cache above keeps at least one block.
    s.ResizeRaw((size - size % kBlockSize) / s.raw_block_size);
  }
}

DWORD GetCacheSize(DWORD kind, DWORD* size) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  DWORD value = 0;
  if (kind == kDecodedCache) {
    value = static_cast<DWORD>(s.decoded.size() * kBlockSize);
  } else if (kind == kRawReadCache) {
    value = static_cast<DWORD>(s.raw.size() * s.raw_block_size);
  } else {
    if (size) *size = 0;
    return kind;
  }
  if (size) *size = value;
  return value;
}

BOOL IsFile(std::u16string_view path) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  HANDLE file = OpenArchive(Normalise(path), GENERIC_READ, FILE_SHARE_READ, FILE_FLAG_RANDOM_ACCESS);
  if (file == INVALID_HANDLE_VALUE) return Fail(kErrCannotOpenArchive);
  // Zeroed so that a file shorter than the header is judged on defined bytes. Only the header is
  // examined; Mount also checks directory and block table and can still refuse a file accepted
  // here.
  uint8_t bytes[kHeaderSize] = {};
  DWORD got = 0;
  const bool read = ::ReadFile(file, bytes, kHeaderSize, &got, nullptr);
  ::CloseHandle(file);
  if (!read) return Fail(kErrArchiveData);
  Header header;
  switch (ParseHeader(bytes, &header)) {
    case HeaderCheck::kNotArchive: return Fail(kErrSignature);
    case HeaderCheck::kBadVersion: return Fail(kErrVersion);
    case HeaderCheck::kBadSum: return Fail(kErrHeaderSum);
    case HeaderCheck::kOk: return TRUE;
  }
  return FALSE;
}

BOOL Mount(std::u16string_view archive, std::u16string_view mount_point, DWORD access, DWORD share, DWORD mode) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  auto mount = std::make_shared<MountRecord>();
  mount->archive = platform::Utf16UpperString(archive);
  mount->access = access;
  // A writable mount is forced to plain reads, the one mode in which WriteFile agrees to write.
  mount->mode = (access & GENERIC_WRITE) ? kReadPlain : (mode & 3);
  const DWORD flags = (mount->mode == kReadUnbuffered || mount->mode == kReadRawCache) ? FILE_FLAG_NO_BUFFERING
                                                                                        : FILE_FLAG_RANDOM_ACCESS;
  mount->file = OpenArchive(std::u16string(archive), access ? access : GENERIC_READ, share, flags);
  if (mount->file == INVALID_HANDLE_VALUE) return Fail(kErrCannotOpenArchive);

  if (mount->mode == kReadUnbuffered || mount->mode == kReadRawCache) {
    const std::u16string text(archive);
    const size_t slash = text.find_last_of(u"\\/");
    const std::u16string folder = slash == std::u16string::npos ? u"." : text.substr(0, slash + 1);
    DWORD sectors = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
    if (GetDiskFreeSpaceW(folder.c_str(), &sectors, &bytes_per_sector, &free_clusters, &clusters) &&
        bytes_per_sector > 0) {
      mount->sector_size = bytes_per_sector;
      // The shared sector buffer only ever grows, so it fits the largest sector size among the
      // mounts.
      if (s.sector.size() < bytes_per_sector) s.sector.resize(bytes_per_sector);
    } else {
      mount->mode = kReadPlain;
    }
  }

  DWORD size_high = 0;
  const DWORD size_low = GetFileSize(mount->file, &size_high);
  const uint64_t file_size = (static_cast<uint64_t>(size_high) << 32) | size_low;
  // The structures are read through the file handle in every mode, because the mapping is created
  // only after the mount has been accepted.
  const int32_t loaded = LoadStructures(*mount, file_size, [&](uint64_t offset, size_t length, uint8_t* out) {
    return ReadAt(mount->file, offset, length, out) == static_cast<long>(length);
  });
  if (loaded != 0) {
    // Needed on each failure after the open: MountRecord has no destructor that closes its
    // handles.
    ReleaseMount(*mount);
    return Fail(loaded);
  }
  if (!InsertMount(s, mount, mount_point)) {
    ReleaseMount(*mount);
    return FALSE;
  }
  if (mount->mode == kReadMapped) {
    mount->mapping = CreateFileMappingW(mount->file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mount->mapping) mount->memory = static_cast<const uint8_t*>(MapViewOfFile(mount->mapping, FILE_MAP_READ, 0, 0, 0));
    if (mount->memory) {
      mount->memory_size = file_size;
    } else {
      if (mount->mapping) ::CloseHandle(mount->mapping);
      // A failed mapping is not an error. The file handle is still open, so the mount goes on with
      // plain reads.
      mount->mapping = nullptr;
      mount->mode = kReadPlain;
    }
  }
  return TRUE;
}

BOOL MountResource(HMODULE module, HRSRC resource, std::u16string_view mount_point) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  HGLOBAL loaded = LoadResource(module, resource);
  const auto* memory = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  if (!memory) return Fail(kErrCannotOpenArchive);
  auto mount = std::make_shared<MountRecord>();
  mount->access = GENERIC_READ;
  mount->mode = kReadResource;
  mount->memory = memory;
  mount->memory_size = SizeofResource(module, resource);
  const int32_t result = LoadStructures(*mount, mount->memory_size, [&](uint64_t offset, size_t length, uint8_t* out) {
    if (offset + length > mount->memory_size) return false;
    std::memcpy(out, memory + offset, length);
    return true;
  });
  // Nothing has to be released here, as the mount owns no file, mapping or view.
  if (result != 0) return Fail(result);
  for (auto& r : mount->directory) r.attributes |= FILE_ATTRIBUTE_READONLY;
  return InsertMount(s, mount, mount_point);
}

BOOL UnMount(std::u16string_view mount_point) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  const std::u16string mp = NormaliseMountPoint(mount_point);
  auto it = std::find_if(s.mounts.begin(), s.mounts.end(), [&](const MountPtr& m) { return m->mount_point == mp; });
  if (it == s.mounts.end()) return Fail(kErrNoSuchMount);
  // A copy of the pointer, not a reference, so that the record survives its removal from the table
  // until the end of this function.
  const MountPtr mount = *it;
  for (const auto& [handle, record] : s.records) {
    // Open files block unmounting, running searches do not. A search may therefore keep the record
    // alive, which is why its handles and kept blocks are released explicitly below.
    if (const auto* file = std::get_if<ArchivedFile>(&record); file && file->mount == mount) {
      return Fail(kErrFilesOpen);
    }
  }
  s.mounts.erase(it);
  ReleaseMount(*mount);
  ForgetCachedBlocks(s, mount->id);
  mount->kept_blocks.clear();
  return TRUE;
}

BOOL Mounted(DWORD index, std::u16string* archive, std::u16string* mount_point) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  // Index 0 is the newest mount. Indexes shift whenever an archive is mounted or unmounted, so
  // they are no lasting names.
  if (index >= s.mounts.size()) return Fail(kErrNoSuchMount);
  if (archive) *archive = s.mounts[index]->archive;
  if (mount_point) *mount_point = s.mounts[index]->mount_point;
  return TRUE;
}

HANDLE CreateFile(std::u16string_view path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                  DWORD creation, DWORD flags, HANDLE template_file) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  // Archives are asked first, so an archived file hides a plain one of the same path. Only when no
  // mount has the path does the call go to the system, with the caller's original spelling.
  const auto location = Lookup(s, Normalise(path));
  if (!location) {
    const std::u16string text(path);
    HANDLE handle = CreateFileW(text.c_str(), access, share, security, creation, flags, template_file);
    if (handle == INVALID_HANDLE_VALUE) {
      Fail(kErrOpenPlainFile);
      return INVALID_HANDLE_VALUE;
    }
    return AddRecord(s, PlainFile{handle});
  }
  const MountPtr& mount = s.mounts[location->mount];
  const DirectoryRecord& record = mount->directory[location->index];
  auto refuse = [](int32_t code) {
    Fail(code);
    return INVALID_HANDLE_VALUE;
  };
  if (creation != OPEN_EXISTING) return refuse(kErrNotOpenExisting);
  if (record.attributes & FILE_ATTRIBUTE_DIRECTORY) return refuse(kErrIsFolder);
  const bool reading = access & GENERIC_READ;
  const bool writing = access & GENERIC_WRITE;
  if ((flags & FILE_FLAG_OVERLAPPED) || (reading && !(mount->access & GENERIC_READ)) ||
      (writing && (!(mount->access & GENERIC_WRITE) || (record.attributes & FILE_ATTRIBUTE_READONLY)))) {
    return refuse(kErrAccessDenied);
  }
  uint32_t& open_count = mount->open_count[location->index];
  DWORD& share_mode = mount->share_mode[location->index];
  if (open_count > 0) {
    // The first opener sets the sharing mode, and each later one must fit it and ask for the same.
    // After an open with FILE_SHARE_READ, another reader with FILE_SHARE_READ gets in, while a
    // writer, or a reader that also offers FILE_SHARE_WRITE, is refused.
    const DWORD needed = (reading ? FILE_SHARE_READ : 0) | (writing ? FILE_SHARE_WRITE : 0);
    if ((share_mode & needed) != needed || share != share_mode) return refuse(kErrAccessDenied);
  } else {
    // Overwrites whatever the previous openers left, since the value means nothing once the count
    // has fallen to zero.
    share_mode = share;
  }
  ++open_count;
  return AddRecord(s, ArchivedFile{mount, location->index, 0, access, flags});
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, LPOVERLAPPED overlapped) {
  if (IsNullHandle(file)) return Fail(kErrBadHandle);
  auto& s = State();
  std::lock_guard lock(s.lock);
  Record* record = FindRecord(s, file);
  if (auto* plain = record ? std::get_if<PlainFile>(record) : nullptr) {
    if (!::ReadFile(plain->handle, buffer, count, read, overlapped)) return Fail(kErrRead);
    return TRUE;
  }
  auto* archived = record ? std::get_if<ArchivedFile>(record) : nullptr;
  if (!archived) return Fail(kErrBadHandle);
  if (read) *read = 0;
  if (!(archived->access & GENERIC_READ)) return Fail(kErrAccessDenied);
  MountRecord& mount = *archived->mount;
  const DirectoryRecord& r = mount.directory[archived->index];
  // At the end of the file this is 0, and the call succeeds with no bytes read.
  DWORD left = std::min<DWORD>(count, r.size - archived->position);
  auto* out = static_cast<uint8_t*>(buffer);
  while (left > 0) {
    const uint64_t stream = static_cast<uint64_t>(r.offset) + archived->position;
    const uint8_t* block = FetchBlock(s, mount, static_cast<uint32_t>(stream / kBlockSize));
    if (!block) return Fail(kErrRead);
    const size_t within = static_cast<size_t>(stream % kBlockSize);
    // A read stops at each block's end. For a file at stream offset 30000, a read of 5000 bytes
    // takes 2768 from block 0 and 2232 from the start of block 1.
    const DWORD n = std::min<DWORD>(left, static_cast<DWORD>(kBlockSize - within));
    std::memcpy(out, block + within, n);
    out += n;
    left -= n;
    // Position and count advance block by block, so if a later block fails, they still describe
    // the bytes already copied.
    archived->position += n;
    if (read) *read += n;
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, LPOVERLAPPED overlapped) {
  if (IsNullHandle(file)) return Fail(kErrBadHandle);
  auto& s = State();
  std::lock_guard lock(s.lock);
  Record* record = FindRecord(s, file);
  if (auto* plain = record ? std::get_if<PlainFile>(record) : nullptr) {
    if (!::WriteFile(plain->handle, buffer, count, written, overlapped)) return Fail(kErrWrite);
    return TRUE;
  }
  auto* archived = record ? std::get_if<ArchivedFile>(record) : nullptr;
  if (!archived) return Fail(kErrBadHandle);
  if (written) *written = 0;
  if (!(archived->access & GENERIC_WRITE)) return Fail(kErrAccessDenied);
  MountRecord& mount = *archived->mount;
  const DirectoryRecord& r = mount.directory[archived->index];
  // An archived file cannot grow: bytes beyond its end are not written, and `written` tells how
  // many were.
  DWORD left = std::min<DWORD>(count, r.size - archived->position);
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (left > 0) {
    const uint64_t stream = static_cast<uint64_t>(r.offset) + archived->position;
    const auto b = static_cast<uint32_t>(stream / kBlockSize);
    // Only blocks stored raw can be written back in place: a coded block would change length and damage the
    // archive, so writing into one is refused.
    if (b >= mount.block_count || mount.block_table[b + 1] - mount.block_table[b] != kBlockSize ||
        mount.mode != kReadPlain) {
      return Fail(kErrWrite);
    }
    const size_t within = static_cast<size_t>(stream % kBlockSize);
    const DWORD n = std::min<DWORD>(left, static_cast<DWORD>(kBlockSize - within));
    uint8_t* data = nullptr;
    // A block that is replaced completely need not be read first. Otherwise the block is fetched,
    // because the whole 32 KB are written back and the bytes around the change, perhaps of other
    // files, must be preserved.
    if (n == kBlockSize) {
      bool found = false;
      CacheEntry* entry = TakeDecodedEntry(s, mount, b, &found);
      entry->key = b;
      entry->mount_id = mount.id;
      data = entry->data.data();
    } else {
      if (!FetchBlock(s, mount, b)) return Fail(kErrWrite);
      // FetchBlock gives a read-only pointer, so the entry is reached through the list. It is at
      // the front because raw blocks always pass through the shared cache and are never kept by
      // the mount.
      data = s.decoded.front().data.data();
    }
    std::memcpy(data + within, in, n);
    DWORD put = 0;
    if (!SeekFile(mount.file, mount.block_table[b]) || !::WriteFile(mount.file, data, kBlockSize, &put, nullptr) ||
        put != kBlockSize) {
      // The cached copy already contains the new bytes but the file may not, so the entry is
      // discarded and the next access reads the archive again.
      s.decoded.front().key = -1;
      return Fail(kErrWrite);
    }
    in += n;
    left -= n;
    archived->position += n;
    if (written) *written += n;
  }
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
  if (IsNullHandle(file)) {
    Fail(kErrBadHandle);
    return 0;
  }
  auto& s = State();
  std::lock_guard lock(s.lock);
  Record* record = FindRecord(s, file);
  if (auto* plain = record ? std::get_if<PlainFile>(record) : nullptr) {
    const DWORD result = ::SetFilePointer(plain->handle, distance, distance_high, method);
    if (result == INVALID_SET_FILE_POINTER) Fail(kErrSeek);
    return result;
  }
  auto* archived = record ? std::get_if<ArchivedFile>(record) : nullptr;
  if (!archived) {
    Fail(kErrBadHandle);
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t size = archived->mount->directory[archived->index].size;
  int64_t target = 0;
  switch (method) {
    case FILE_BEGIN: target = distance; break;
    // Computed in signed 64 bits so that a negative distance works and nothing wraps. In a file of
    // 100 bytes, -10 from the end gives 90, while +1 gives 101 and is refused with the position
    // unchanged. The end itself is allowed.
    case FILE_CURRENT: target = static_cast<int64_t>(archived->position) + distance; break;
    case FILE_END: target = size + distance; break;
    default: Fail(kErrSeek); return INVALID_SET_FILE_POINTER;
  }
  if (target < 0 || target > size) {
    Fail(kErrSeek);
    return INVALID_SET_FILE_POINTER;
  }
  archived->position = static_cast<uint32_t>(target);
  return archived->position;
}

BOOL CloseHandle(HANDLE handle) {
  if (IsNullHandle(handle)) return Fail(kErrBadHandle);
  auto& s = State();
  std::lock_guard lock(s.lock);
  auto it = s.records.find(reinterpret_cast<uintptr_t>(handle));
  // Search handles live in the same table but must be closed with FindClose, so they are refused
  // here and stay valid.
  if (it == s.records.end() || std::holds_alternative<SearchRecord>(it->second)) return Fail(kErrBadHandle);
  if (auto* archived = std::get_if<ArchivedFile>(&it->second)) {
    uint32_t& open_count = archived->mount->open_count[archived->index];
    // At zero the next CreateFile may choose a new sharing mode, and once no record refers to the
    // mount any more, UnMount can succeed.
    if (open_count > 0) --open_count;
    s.records.erase(it);
    return TRUE;
  }
  // Copied out first, because erasing destroys the record. The library's handle is gone even if
  // the system then fails to close its own.
  const HANDLE plain = std::get<PlainFile>(it->second).handle;
  s.records.erase(it);
  const BOOL closed = ::CloseHandle(plain);
  if (!closed) Fail(kErrClosePlainFile);
  return closed;
}

HANDLE FindFirstFile(std::u16string_view pattern, WIN32_FIND_DATAW* data) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  SearchRecord search;
  search.pattern = Normalise(pattern.substr(0, std::min(pattern.size(), kMaxPattern)));
  if (!Step(s, search, data)) {
    // A search that finds nothing never becomes a record, so no one could close the system's
    // handle later.
    if (search.system_search != INVALID_HANDLE_VALUE) ::FindClose(search.system_search);
    return INVALID_HANDLE_VALUE;
  }
  return AddRecord(s, std::move(search));
}

BOOL FindNextFile(HANDLE handle, WIN32_FIND_DATAW* data) {
  if (IsNullHandle(handle)) return Fail(kErrBadHandle);
  auto& s = State();
  std::lock_guard lock(s.lock);
  Record* record = FindRecord(s, handle);
  auto* search = record ? std::get_if<SearchRecord>(record) : nullptr;
  if (!search) return Fail(kErrBadHandle);
  return Step(s, *search, data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE handle) {
  if (IsNullHandle(handle)) return Fail(kErrBadHandle);
  auto& s = State();
  std::lock_guard lock(s.lock);
  auto it = s.records.find(reinterpret_cast<uintptr_t>(handle));
  auto* search = it == s.records.end() ? nullptr : std::get_if<SearchRecord>(&it->second);
  if (!search) return Fail(kErrBadHandle);
  // Read before the erase, which destroys the record that `search` points to. The handle may
  // belong to a search that is already finished, since Step leaves it open.
  const HANDLE system = search->system_search;
  s.records.erase(it);
  if (system != INVALID_HANDLE_VALUE && !::FindClose(system)) return Fail(kErrBadHandle);
  return TRUE;
}

namespace {
// Closes the system handles first, then the archives. It takes no lock itself: ResetForTesting
// holds it, the destructor does not. It leaves the decoded cache empty, so ResizeDecoded must run
// before any block is fetched again.
void ReleaseEverything(LibraryState& s) {
  for (auto& [handle, record] : s.records) {
    if (auto* plain = std::get_if<PlainFile>(&record)) ::CloseHandle(plain->handle);
    if (auto* search = std::get_if<SearchRecord>(&record); search && search->system_search != INVALID_HANDLE_VALUE) {
      ::FindClose(search->system_search);
    }
  }
  s.records.clear();
  for (auto& mount : s.mounts) ReleaseMount(*mount);
  s.mounts.clear();
  s.decoded.clear();
  s.raw.clear();
}
}  // namespace

void DecodedCacheCounts(uint64_t* hits, uint64_t* misses, bool reset) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  if (hits) *hits = s.decoded_hits;
  if (misses) *misses = s.decoded_misses;
  // Reading and clearing happen under one lock, so no lookup falls between two measurements.
  if (reset) s.decoded_hits = s.decoded_misses = 0;
}

void ResetForTesting() {
  auto& s = State();
  std::lock_guard lock(s.lock);
  ReleaseEverything(s);
  s.raw_block_size = 8192;
  // Restores the minimum of entries that TakeDecodedEntry needs. Handle and mount numbers are not
  // set back, so handles from before the reset remain unknown.
  s.ResizeDecoded(262144 / kBlockSize);
}

size_t OpenRecordCount() {
  auto& s = State();
  std::lock_guard lock(s.lock);
  // Counts open files, archived and plain, together with unfinished or unclosed searches.
  return s.records.size();
}

}  // namespace vxa
