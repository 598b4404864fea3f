// The ".rid" spatial index file layout: header page, branch and entry pages, the 16-byte object entry and the
// object-id arithmetic. The index reader (rid_file.h) and the map compiler's index writer share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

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

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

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

struct OldInfo {
  uint32_t object_word = 0;
  uint32_t object_ref = 0;
  uint16_t code = 0;
  uint8_t type_byte = 0;
  uint8_t type_letter = 0;
  uint32_t name_ref = 0;

  static OldInfo Read(const uint8_t* p) {
    return OldInfo{ReadU32(p), ReadU32(p + 4), ReadU16(p + 8), p[10], p[11], ReadU32(p + 12)};
  }
  void Write(uint8_t* p) const {
    WriteU32(p, object_word);
    WriteU32(p + 4, object_ref);
    WriteU16(p + 8, code);
    p[10] = type_byte;
    p[11] = type_letter;
    WriteU32(p + 12, name_ref);
  }
  friend bool operator==(const OldInfo&, const OldInfo&) = default;
};

// A branch record: the rectangle covering everything below it and its child page.
struct BranchRecord {
  IntRect rect;
  uint32_t child = 0;

  static BranchRecord Read(const uint8_t* p) {
    return BranchRecord{IntRect{static_cast<int32_t>(ReadU32(p)), static_cast<int32_t>(ReadU32(p + 4)),
                                static_cast<int32_t>(ReadU32(p + 8)), static_cast<int32_t>(ReadU32(p + 12))},
                        ReadU32(p + 16)};
  }
  void Write(uint8_t* p) const {
    WriteU32(p, static_cast<uint32_t>(rect.x1));
    WriteU32(p + 4, static_cast<uint32_t>(rect.y1));
    WriteU32(p + 8, static_cast<uint32_t>(rect.x2));
    WriteU32(p + 12, static_cast<uint32_t>(rect.y2));
    WriteU32(p + 16, child);
  }
};

// The header page (page 0) seen through its fields.
struct RidHeader {
  // The 4-byte `magic`, a version (signed) not above `supported_version`, the page size `page_size` and kind 0 or 2.
  static bool IsValid(const uint8_t* page, const char (&magic)[4], int32_t supported_version, uint32_t page_size) {
    const uint32_t kind = ReadU32(page + kKindOffset);
    return std::memcmp(page, magic, sizeof(magic)) == 0 && Version(page) <= supported_version &&
           ReadU32(page + kPageSizeOffset) == page_size && (kind == 0 || kind == 2);
  }
  // "RIDL", a version not above ours, our page size and kind 0 or 2.
  static bool IsValid(const uint8_t* page) { return IsValid(page, kMagic, kVersion, kPageSize); }
  static int32_t Version(const uint8_t* page) { return static_cast<int32_t>(ReadU32(page + kVersionOffset)); }
  static uint32_t RootPage(const uint8_t* page) {
    return (static_cast<uint32_t>(ReadU16(page + kRootHighOffset)) << 16) | ReadU16(page + kRootLowOffset);
  }
  static uint32_t PageCount(const uint8_t* page) {
    return (static_cast<uint32_t>(ReadU16(page + kPageCountHighOffset)) << 16) | ReadU16(page + kPageCountLowOffset);
  }
  static void SetRootPage(uint8_t* page, uint32_t root) {
    WriteU16(page + kRootLowOffset, static_cast<uint16_t>(root));
    WriteU16(page + kRootHighOffset, static_cast<uint16_t>(root >> 16));
  }
  static void SetPageCount(uint8_t* page, uint32_t count) {
    WriteU16(page + kPageCountLowOffset, static_cast<uint16_t>(count));
    WriteU16(page + kPageCountHighOffset, static_cast<uint16_t>(count >> 16));
  }
  // A new file's header: magic, version 3, page size, root 0, page count 1, kind 2, everything else zero.
  static void InitNew(uint8_t* page) {
    std::memset(page, 0, kPageSize);
    std::memcpy(page, kMagic, sizeof(kMagic));
    WriteU32(page + kVersionOffset, static_cast<uint32_t>(kVersion));
    WriteU32(page + kPageSizeOffset, kPageSize);
    SetRootPage(page, 0);
    SetPageCount(page, 1);
    WriteU32(page + kKindOffset, kKind);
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
