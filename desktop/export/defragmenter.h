// Compaction of network page files: a link whose target lies within +-32 KB of its own record is stored in 6 bytes
// instead of 8 (header bit 28 marks such a record), and every record but the first of a page keeps only the top
// byte of its header word; the reader rebuilds the crossing numbers as previous + 1. A page that cannot be
// compacted exactly is refused, never written half-way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One page of a page file.
class Storage {
 public:
  Storage(const uint8_t* bytes, uint32_t page_size) : m_bytes(bytes, bytes + page_size), m_page_size(page_size) {}

  uint8_t* Data() { return m_bytes.data(); }
  const uint8_t* Data() const { return m_bytes.data(); }
  uint32_t PageSize() const { return m_page_size; }

  // The offset of the record after the one at `offset`, or 0 when the page has no further record: fewer than five
  // bytes left, an invalid crossing number (0xCDCDCD), a following word with no link (the end-of-page marker), or
  // fewer than four bytes after the record. Also 0 when the record at `offset` cannot be laid out inside the page;
  // Broken() then tells.
  uint32_t read(uint32_t offset);
  bool Broken() const { return m_broken; }

 private:
  std::vector<uint8_t> m_bytes;
  uint32_t m_page_size;
  bool m_broken = false;
};

namespace fragmenter {

// Sets bit 28 of every record of the page whose links all lie within +-32 KB (and of records without links) and
// clears it on the others. `page_base` is the page's byte position in its file. False with the reason in `error`
// when a record runs past the page end or the crossing numbers of the page are not consecutive.
bool prepass(Storage& storage, uint64_t page_base, std::string* error);

// Compacts the page in place after the pre-pass. 0 on success; -1 when `start` is not at a page start or a record
// marked short has a link out of reach (the page is then left as it was).
int defrag(Storage& storage, uint32_t start, uint32_t page_size, uint64_t page_base);

// The pre-pass and the compaction of one page; false with the reason when the page is refused.
bool CompactPage(Storage& storage, uint64_t page_base, std::string* error);

}  // namespace fragmenter

// Compacts every page file a map-set description names, all or nothing: each into "<file>.new" (created
// exclusively), then, only when all succeeded, each renamed over its file and "DeFrag" = 1 written. False with the
// reason in `error` (the set then as it was) on a description outside the format ("Maps" outside 0 to 3, "Page
// size" 0 or above 65535, a "Name" that is not a plain file name), a file whose size is not a whole number of
// pages, a refused page, or a failed read or write.
bool DefragmentMapSet(const std::string& description, std::string* error);
