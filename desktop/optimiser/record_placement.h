// Where the writers of a network build put the next crossing record: records never cross a page boundary; when a
// record does not fit into the rest of a page, an end marker (a zero header word) closes the page when at least 4
// bytes are left, and the record starts the next page. A build that needs a page past 65535 fails: page numbers
// are 16 bits, and wrapping to page 0 would overwrite the level's first records.
#pragma once

#include <cstdint>

struct RecordPlacement {
  bool placed = false;        // false: the record would need a page past 65535
  uint16_t page = 0;          // where the record starts
  uint16_t offset = 0;
  bool end_marker = false;    // a zero header word goes at the old append address first
};

constexpr uint32_t kLastPageNumber = 0xFFFF;
// The end marker is one header word.
constexpr uint32_t kEndMarkerBytes = 4;

// The place of a record of `record_bytes` bytes for the append address (page, offset) in pages of `page_size`.
RecordPlacement PlaceRecord(uint16_t page, uint32_t offset, uint32_t page_size, uint32_t record_bytes);
