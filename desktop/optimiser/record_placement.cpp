// The placement rule of the build's record writers.
#include "desktop/optimiser/record_placement.h"

RecordPlacement PlaceRecord(uint16_t page, uint32_t offset, uint32_t page_size, uint32_t record_bytes) {
  RecordPlacement placement;
  // A record that ends exactly at the page's end still fits.
  if (offset + record_bytes <= page_size) {
    placement.placed = true;
    placement.page = page;
    placement.offset = static_cast<uint16_t>(offset);
    return placement;
  }
  if (page >= kLastPageNumber) return placement;
  placement.placed = true;
  // In 8192-byte pages, offset 8188 leaves just enough room for the marker; a full page at offset
  // 8192 gets none.
  placement.end_marker = offset + kEndMarkerBytes <= page_size;
  placement.page = static_cast<uint16_t>(page + 1);
  placement.offset = 0;
  return placement;
}
