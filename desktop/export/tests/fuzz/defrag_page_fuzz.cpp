// Fuzz target of the network page compaction: arbitrary page bytes through the pre-pass and the compaction. The
// page is either compacted or refused, without a read or write outside it; a compacted page expands (as the reader
// expands it) into a page of the same size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "desktop/export/defragmenter.h"
#include "foundation/byte_order.h"
#include "routing/network/network_record.h"
#include "routing/network/page_cache.h"

namespace {

constexpr uint32_t kPageSize = 512;

}  // namespace

// Two pages: three crossings linking within the page, and one record with a link far away.
size_t FuzzSeedCount() { return 2; }
std::vector<uint8_t> FuzzSeed(size_t index) {
  std::vector<uint8_t> page(kPageSize + 2, 0);
  page[0] = 1;  // the page number the input stands at
  uint8_t* p = page.data() + 2;
  uint32_t offset = 0;
  const uint32_t links = index == 0 ? 2 : 1;
  for (uint32_t record = 0; record < 3; ++record) {
    StoreU32(p + offset, RecordHeader::Make(40 + record, links, 0).word);
    for (uint32_t i = 0; i < links; ++i) {
      PackedNetworkRecord link;
      link.target = index == 0 ? ElementId{1, static_cast<uint16_t>(16 * i)} : ElementId{200, 0};
      link.length_word = 20;
      link.class_word = 0x0102;
      link.Store(p + offset + 4 + 8 * i);
      StoreU32(p + offset + 4 + 8 * links + 4 * i, 7000 + record);
    }
    offset += 4 + 12 * links;
  }
  StoreEndHeader(p + offset);
  return page;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 2) return 0;
  const uint16_t page_number = LoadU16(input);
  std::vector<uint8_t> page(kPageSize, 0);
  for (size_t i = 2; i < size && i - 2 < kPageSize; ++i) page[i - 2] = input[i];
  Storage storage(page.data(), kPageSize);
  std::string error;
  if (!fragmenter::CompactPage(storage, static_cast<uint64_t>(page_number) * kPageSize, &error)) return 0;
  std::vector<uint8_t> expanded(kPageSize, 0);
  ExpandCompactPage(storage.Data(), expanded.data(), kPageSize, page_number);
  return 0;
}
