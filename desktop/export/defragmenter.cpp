// The compaction of the extract's network page files.
#include "desktop/export/defragmenter.h"

#include <cstring>
#include <memory>

#include "desktop/export/export_files.h"
#include "desktop/export/export_job.h"
#include "foundation/byte_order.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "routing/network/network_record.h"

namespace {

// The node number that ends the walk through a page when it stands where a record would begin.
constexpr uint32_t kInvalidCrossing = 0xCDCDCD;
// The range of the signed 16-bit distance that a compact link entry stores.
constexpr int64_t kShortMin = -32768;
constexpr int64_t kShortMax = 32767;

void Debug(const std::string& text) { OutputDebugStringA(text.c_str()); }

// Returns false so that a caller can set the reason and fail in one statement; a null error drops
// the text.
bool Refuse(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// Measures in file bytes from the start of the record that holds the link to the link's target.
// With 8192-byte pages, a target at page 2, offset 100, seen from position 16000 gives 16484 -
// 16000 = 484. Links to earlier records come out negative, hence the signed 64-bit arithmetic.
int64_t Distance(const PackedNetworkRecord& link, uint32_t page_size, uint64_t record_position) {
  const int64_t target = static_cast<int64_t>(link.target.page) * page_size + link.target.offset;
  return target - static_cast<int64_t>(record_position);
}

// The layout of the record at `offset` in the input form; false when it does not fit the page.
bool Layout(const Storage& storage, uint32_t offset, RecordLayout& layout) {
  // The first test keeps the unsigned subtraction in the second from wrapping round.
  if (offset > storage.PageSize() || storage.PageSize() - offset < kRecordHeaderBytes) return false;
  if (!LayOutRecord(storage.Data() + offset, storage.PageSize() - offset, layout, kLinkEntryBytes)) return false;
  return layout.size <= storage.PageSize() - offset;
}

}  // namespace

// Returns the offset of the record after the one at offset, or 0 at the end of the page. 0 is free
// for this because a following record lies behind at least one other. A damaged record also gives
// 0, so callers must ask Broken() before they take 0 for the end. The offset must not lie beyond
// the page.
uint32_t Storage::read(uint32_t offset) {
  if (m_page_size - offset <= 4) {
    Debug("\nSimle EOF\n");
    return 0;
  }
  const RecordHeader header{LoadU32(m_bytes.data() + offset)};
  if (header.NodeNumber() == kInvalidCrossing) {
    Debug("\nInval ID found (This may be the inofficial end of file).\n");
    return 0;
  }
  RecordLayout layout;
  if (!Layout(*this, offset, layout)) {
    m_broken = true;
    return 0;
  }
  const uint32_t end = offset + layout.size;
  // Fewer than four bytes cannot hold another header, so the page ends here without a marker.
  if (m_page_size - end < 4) return 0;
  const RecordHeader next{LoadU32(m_bytes.data() + end)};
  if (next.NodeNumber() == kInvalidCrossing) {
    Debug("\nInval ID found (This may be the inofficial end of file).\n");
    return 0;
  }
  // A header without links is the end marker and not a record; defrag carries its top byte over.
  if (next.LinkCount() == 0) {
    Debug("\nEOF\n");
    return 0;
  }
  return end;
}

namespace fragmenter {

// Walks the page's records, checks that their numbers run on without a gap and sets or clears the
// compact bit in each header. The headers change in place, so a page that is refused halfway may
// already have altered ones.
bool prepass(Storage& storage, uint64_t page_base, std::string* error) {
  const uint32_t page_size = storage.PageSize();
  uint32_t offset = 0;
  uint32_t first_crossing = 0;
  for (uint32_t index = 0;; ++index) {
    RecordLayout layout;
    if (!Layout(storage, offset, layout)) {
      return Refuse(error, "a record at offset " + std::to_string(offset) + " runs past the page end");
    }
    uint8_t* record = storage.Data() + offset;
    const RecordHeader header{LoadU32(record)};
    if (index == 0) first_crossing = header.NodeNumber();
    // If the first crossing is 100, the third record (index 2) must be 102. defrag drops the later
    // numbers, so they have to follow from the position.
    if (header.NodeNumber() != ((first_crossing + index) & kMaxNodeNumber)) {
      return Refuse(error, "crossing " + std::to_string(header.NodeNumber()) + " at offset " +
                               std::to_string(offset) + " does not follow the page's numbering");
    }
    bool short_links = true;
    for (uint32_t i = 0; i < layout.link_count; ++i) {
      const PackedNetworkRecord link = PackedNetworkRecord::Load(record + layout.LinkEntryOffset(i));
      const int64_t distance = Distance(link, page_size, page_base + offset);
      // The bit covers the whole record, so one distant link keeps all of its links in the long
      // form. A record without links counts as short.
      if (distance < kShortMin || distance > kShortMax) short_links = false;
    }
    StoreU32(record, short_links ? (header.word | kHeaderCompactBit) : (header.word & ~kHeaderCompactBit));
    const uint32_t next = storage.read(offset);
    if (storage.Broken()) return Refuse(error, "a record after offset " + std::to_string(offset) + " is damaged");
    if (next == 0) return true;
    offset = next;
  }
}

// Builds the packed page in a separate buffer and copies it back at the end, so a return of -1
// leaves the storage as it was. Offsets into the storage stay in the input form throughout; out
// alone counts packed bytes.
int defrag(Storage& storage, uint32_t start, uint32_t page_size, uint64_t page_base) {
  if (page_size == 0 || start % page_size != 0 || page_size != storage.PageSize()) {
    Debug("\nDefrag not at Pagestart!!!\n");
    return -1;
  }
  std::vector<uint8_t> output(page_size, 0);
  uint32_t out = 0;
  uint32_t offset = start;
  uint32_t last_end = 0;
  for (;;) {
    RecordLayout layout;
    if (!Layout(storage, offset, layout)) return -1;
    const uint8_t* record = storage.Data() + offset;
    const RecordHeader header{LoadU32(record)};
    // The first record keeps its full header and with it the starting number. Later ones keep the
    // top byte alone, which saves three bytes each.
    if (offset == start) {
      std::memcpy(output.data() + out, record, 4);
      out += 4;
    } else {
      output[out++] = header.TopByte();
    }
    const uint32_t links_end = kRecordHeaderBytes + kLinkEntryBytes * layout.link_count;
    if (header.HasCompactEntries()) {
      for (uint32_t i = 0; i < layout.link_count; ++i) {
        const uint8_t* entry = record + layout.LinkEntryOffset(i);
        const int64_t distance = Distance(PackedNetworkRecord::Load(entry), page_size, page_base + offset);
        // The compact bit is read from the page, so the range is checked again before the cast to
        // 16 bits could cut a distance off.
        if (distance < kShortMin || distance > kShortMax) {
          Debug("\nThere are unshortable pointers! Node " + std::to_string(header.NodeNumber()) + " Branch " +
                std::to_string(i) + " (" + std::to_string(distance) + ")\n");
          return -1;
        }
        // A distance of -300 is stored as 0xFED4. The four bytes from byte 4 of the input entry
        // follow it unchanged.
        StoreU16(output.data() + out, static_cast<uint16_t>(static_cast<int16_t>(distance)));
        std::memcpy(output.data() + out + 2, entry + 4, 4);
        out += kCompactLinkEntryBytes;
      }
      std::memcpy(output.data() + out, record + links_end, layout.link_ids - links_end);
      out += layout.link_ids - links_end;
    } else {
      // The header (whole or its top byte) is out already; the link entries and blocks follow unchanged.
      std::memcpy(output.data() + out, record + kRecordHeaderBytes, layout.link_ids - kRecordHeaderBytes);
      out += layout.link_ids - kRecordHeaderBytes;
    }
    std::memcpy(output.data() + out, record + layout.link_ids, kLinkIdBytes * layout.link_count);
    out += kLinkIdBytes * layout.link_count;
    last_end = offset + layout.size;
    const uint32_t next = storage.read(offset);
    if (storage.Broken()) return -1;
    if (next == 0) break;
    offset = next;
  }
  // The marker is read just behind the last input record if a whole header fits there. In an
  // 8192-byte page a last_end of 8188 still fits, 8190 does not. Without a marker the zeros of the
  // buffer stand behind the records.
  if (last_end + 4 > page_size) {
    Debug("Skipping Page end vertex at 0\n");
  } else {
    const RecordHeader marker{LoadU32(storage.Data() + last_end)};
    if (marker.LinkCount() == 0) {
      if (out < page_size) output[out] = marker.TopByte();
    } else {
      Debug("Warning: Page-end-vertex has no branch==0.Setting all vertex data to 0.\n");
    }
  }
  // The page keeps its size, with zeros after the packed data, so the pages behind it keep their
  // file positions.
  std::memcpy(storage.Data(), output.data(), page_size);
  return 0;
}

bool CompactPage(Storage& storage, uint64_t page_base, std::string* error) {
  // prepass has to come first, because defrag chooses the form of each record by the compact bit
  // set there.
  if (!prepass(storage, page_base, error)) return false;
  if (defrag(storage, 0, storage.PageSize(), page_base) != 0) return Refuse(error, "the page cannot be compacted");
  return true;
}

}  // namespace fragmenter

namespace {

// Reads a whole file through the platform; false when it cannot.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  // A size that needs the high word is refused. An empty file succeeds without a read, and a short
  // read counts as a failure.
  bool ok = low != INVALID_FILE_SIZE && high == 0;
  if (ok) {
    bytes.resize(low);
    DWORD read = 0;
    ok = low == 0 || (ReadFile(file, bytes.data(), low, &read, nullptr) && read == low);
  }
  CloseHandle(file);
  return ok;
}

// Writes a new file that must not exist yet.
bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // CREATE_NEW fails on an existing file instead of overwriting it.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = (bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                               nullptr) &&
                                     written == bytes.size())) &&
                  FlushFileBuffers(file);
  // The handle is closed even after a failed write, and a failed close makes the result false too.
  const bool closed = CloseHandle(file);
  return ok && closed;
}

}  // namespace

// Works in two passes: first each map is compacted in memory and written beside its old file as
// ".new", then the new files replace the old ones. A map that cannot be read, compacted or written
// thus stops the run before any old file is replaced.
bool DefragmentMapSet(const std::string& description, std::string* error) {
  const char* rd = description.c_str();
  const int maps = static_cast<int>(GetPrivateProfileIntA("General", "Maps", 0, rd));
  if (maps < 0 || maps > 3) return Refuse(error, description + ": \"Maps\" = " + std::to_string(maps));
  const size_t cut = description.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string(".") : description.substr(0, cut);
  std::vector<std::pair<std::string, std::string>> written;  // new file, old file
  const auto discard = [&written]() {
    for (const auto& [fresh, old] : written) DeleteFileA(fresh.c_str());
    return false;
  };
  for (int map = 0; map < maps; ++map) {
    const std::string section = "Map " + std::to_string(map);
    const int page_size = static_cast<int>(GetPrivateProfileIntA(section.c_str(), "Page size", 8192, rd));
    // The range is tested on the signed value, before the cast could turn a negative size into a
    // large positive one.
    if (page_size <= 0 || page_size > 65535 || !IsValidNetworkPageSize(static_cast<uint32_t>(page_size))) {
      discard();
      return Refuse(error, description + ": [" + section + "] \"Page size\" = " + std::to_string(page_size));
    }
    char name_buffer[256] = {};
    GetPrivateProfileStringA(section.c_str(), "Name", "0.map", name_buffer, sizeof name_buffer, rd);
    const std::string name = name_buffer;
    if (!IsPlainFileName(name)) {
      discard();
      return Refuse(error, description + ": [" + section + "] \"Name\" is not a file name: " + name);
    }
    const std::string path = folder + "/" + name;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) {
      discard();
      return Refuse(error, "cannot read " + path);
    }
    const uint32_t size = static_cast<uint32_t>(page_size);
    // Each Storage below takes a full page from base. An empty file passes and gives an empty new
    // file.
    if (bytes.size() % size != 0) {
      discard();
      return Refuse(error, path + " ends in a partial page");
    }
    for (size_t base = 0; base < bytes.size(); base += size) {
      Storage storage(bytes.data() + base, size);
      std::string reason;
      // base is the page's position in the file, 16384 for the third page of 8192 bytes, which
      // lets distances to other pages come out right.
      if (!fragmenter::CompactPage(storage, base, &reason)) {
        discard();
        return Refuse(error, path + ", page " + std::to_string(base / size) + ": " + reason);
      }
      std::memcpy(bytes.data() + base, storage.Data(), size);
    }
    const std::string fresh = path + ".new";
    if (!WriteNewFile(fresh, bytes)) {
      // This file is not in the written list yet, so discard would miss it.
      DeleteFileA(fresh.c_str());
      discard();
      return Refuse(error, "cannot write " + fresh);
    }
    written.emplace_back(fresh, path);
  }
  for (const auto& [fresh, old] : written) {
    if (!MoveFileExA(fresh.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      discard();
      return Refuse(error, "cannot replace " + old);
    }
  }
  // The mark is set last, after the replacements have succeeded. With "Maps" at 0 it is the one
  // thing written.
  if (!WritePrivateProfileStringA("General", "DeFrag", "1", rd)) return Refuse(error, "cannot write " + description);
  return true;
}

bool ExportJob::DefragmentMaps() {
  std::string error;
  const bool done = DefragmentMapSet(KwaFolder() + "/" + kMapName + ".rd", &error);
  // The reason goes to the debug output alone; the caller learns just success or failure.
  if (!done) OutputDebugStringA(("DefragmentMaps: " + error + "\n").c_str());
  return done;
}
