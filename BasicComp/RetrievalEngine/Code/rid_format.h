// The ".rid" spatial index file layout: header page, branch and entry pages, the 16-byte object entry and the
// object-id arithmetic. The index reader (rid_file.h) and the map compiler's index writer share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/byte_order.h"
#include "foundation/int_geometry.h"

namespace rid {

constexpr uint32_t kPageSize = 2048;
constexpr int32_t kVersion = 3;
constexpr uint32_t kKind = 2;
constexpr char kMagic[4] = {'R', 'I', 'D', 'L'};

// Header page offsets.
constexpr uint32_t kVersionOffset = 4;
constexpr uint32_t kPageSizeOffset = 8;
constexpr uint32_t kRootLowOffset = 12;
constexpr uint32_t kPageCountLowOffset = 14;
constexpr uint32_t kKindOffset = 16;
constexpr uint32_t kIndexStateOffset = 20;
constexpr uint32_t kIndexStageOffset = 28;
constexpr uint32_t kRootHighOffset = 512;
constexpr uint32_t kPageCountHighOffset = 514;

// Branch and entry pages: tag byte, u16 count at 4, records from 8.
constexpr uint8_t kBranchTag = 'B';
constexpr uint8_t kEntryTag = 'E';
constexpr uint32_t kCountOffset = 4;
constexpr uint32_t kRecordsOffset = 8;
constexpr uint32_t kBranchRecordSize = 20;
constexpr uint32_t kEntrySize = 16;
// What fits on a page; counts read from a file are clamped to these.
constexpr uint32_t kMaxBranchRecords = 102;
constexpr uint32_t kMaxEntries = 127;

// The rectangle with x1 <= x2 and y1 <= y2: the index stores and compares rectangles only in this form.
inline IntRect Normalised(IntRect r) {
  if (r.x2 < r.x1) std::swap(r.x1, r.x2);
  if (r.y2 < r.y1) std::swap(r.y1, r.y2);
  return r;
}

// Grows `into` (normalised) to cover `r` (normalised).
inline void Widen(IntRect& into, const IntRect& r) {
  into.x1 = std::min(into.x1, r.x1);
  into.y1 = std::min(into.y1, r.y1);
  into.x2 = std::max(into.x2, r.x2);
  into.y2 = std::max(into.y2, r.y2);
}

// The object entry: object word, object-file reference, type code, type (layer) byte, type letter, name reference.
// The kind of object an entry's type letter (byte 11) names: 0 a point ('t'), 2 an area ('y', 'z'), 1 a line (any
// other letter).
inline int ObjectKindFromTypeLetter(uint8_t letter) {
  if (letter == 't') return 0;
  return letter == 'y' || letter == 'z' ? 2 : 1;
}

// Single fields of an entry, read in place where a walk tests entries before decoding them: the object word (the
// object's source id), the type code, the type (layer) byte and the name reference.
inline uint32_t EntryObjectWord(const uint8_t* entry) { return LoadU32(entry); }
inline uint16_t EntryTypeCode(const uint8_t* entry) { return LoadU16(entry + 8); }
inline uint8_t EntryTypeByte(const uint8_t* entry) { return entry[10]; }
inline uint32_t EntryNameRef(const uint8_t* entry) { return LoadU32(entry + 12); }

struct OldInfo {
  uint32_t object_word = 0;
  uint32_t object_ref = 0;
  uint16_t code = 0;
  uint8_t type_byte = 0;
  uint8_t type_letter = 0;
  uint32_t name_ref = 0;

  static OldInfo Read(const uint8_t* p) {
    return OldInfo{EntryObjectWord(p), LoadU32(p + 4), EntryTypeCode(p), EntryTypeByte(p), p[11], EntryNameRef(p)};
  }
  void Write(uint8_t* p) const {
    StoreU32(p, object_word);
    StoreU32(p + 4, object_ref);
    StoreU16(p + 8, code);
    p[10] = type_byte;
    p[11] = type_letter;
    StoreU32(p + 12, name_ref);
  }
  friend bool operator==(const OldInfo&, const OldInfo&) = default;
};

// A branch record: the rectangle covering everything below it and its child page.
struct BranchRecord {
  IntRect rect;
  uint32_t child = 0;

  static BranchRecord Read(const uint8_t* p) {
    return BranchRecord{IntRect{LoadI32(p), LoadI32(p + 4), LoadI32(p + 8), LoadI32(p + 12)}, LoadU32(p + 16)};
  }
  void Write(uint8_t* p) const {
    StoreU32(p, static_cast<uint32_t>(rect.x1));
    StoreU32(p + 4, static_cast<uint32_t>(rect.y1));
    StoreU32(p + 8, static_cast<uint32_t>(rect.x2));
    StoreU32(p + 12, static_cast<uint32_t>(rect.y2));
    StoreU32(p + 16, child);
  }
};

// The header page (page 0) seen through its fields.
struct RidHeader {
  // The 4-byte `magic`, a version (signed) not above `supported_version`, the page size `page_size` and kind 0 or 2.
  static bool IsValid(const uint8_t* page, const char (&magic)[4], int32_t supported_version, uint32_t page_size) {
    const uint32_t kind = LoadU32(page + kKindOffset);
    return std::memcmp(page, magic, sizeof(magic)) == 0 && Version(page) <= supported_version &&
           LoadU32(page + kPageSizeOffset) == page_size && (kind == 0 || kind == 2);
  }
  // "RIDL", a version not above ours, our page size and kind 0 or 2.
  static bool IsValid(const uint8_t* page) { return IsValid(page, kMagic, kVersion, kPageSize); }
  static int32_t Version(const uint8_t* page) { return LoadI32(page + kVersionOffset); }
  static uint32_t RootPage(const uint8_t* page) {
    return (static_cast<uint32_t>(LoadU16(page + kRootHighOffset)) << 16) | LoadU16(page + kRootLowOffset);
  }
  static uint32_t PageCount(const uint8_t* page) {
    return (static_cast<uint32_t>(LoadU16(page + kPageCountHighOffset)) << 16) | LoadU16(page + kPageCountLowOffset);
  }
  static void SetRootPage(uint8_t* page, uint32_t root) {
    StoreU16(page + kRootLowOffset, static_cast<uint16_t>(root));
    StoreU16(page + kRootHighOffset, static_cast<uint16_t>(root >> 16));
  }
  static void SetPageCount(uint8_t* page, uint32_t count) {
    StoreU16(page + kPageCountLowOffset, static_cast<uint16_t>(count));
    StoreU16(page + kPageCountHighOffset, static_cast<uint16_t>(count >> 16));
  }
  // A new file's header: magic, version 3, page size, root 0, page count 1, kind 2, everything else zero.
  static void InitNew(uint8_t* page) {
    std::memset(page, 0, kPageSize);
    std::memcpy(page, kMagic, sizeof(kMagic));
    StoreU32(page + kVersionOffset, static_cast<uint32_t>(kVersion));
    StoreU32(page + kPageSizeOffset, kPageSize);
    SetRootPage(page, 0);
    SetPageCount(page, 1);
    StoreU32(page + kKindOffset, kKind);
  }
};

// The object id ("cookie") of entry `index` on page `page`: 128 ids per page from version 3 on, 4096 before.
// The index file of a level: the level name itself when it already ends in "rid" or "RID", else the name with
// ".rid" appended. The index writer and the reader agree on it.
inline std::string IndexPath(const std::string& level_name) {
  const size_t dot = level_name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : level_name.substr(dot + 1);
  return extension == "rid" || extension == "RID" ? level_name : level_name + ".rid";
}

inline uint32_t ObjectId(int32_t version, uint32_t page, uint32_t index) {
  return version >= 3 ? page * 128u + index : page * 4096u + index;
}

}  // namespace rid
