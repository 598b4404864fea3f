// Fuzz target of one network page: a page size, a page number, the convert flag and the page's bytes. The page is
// read as stored and expanded from the compact form; every record either side finds is checked to lie inside its
// page and walked through the record layout. Never a crash, an overread or a walk that leaves the page.
//
// Input: u16 page size (mapped onto a valid one), u16 page number, u8 flags (bit 0: the cache's convert flag, which
// says which form is the one a reader would see), then the page (cut or zero-padded to the page size).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/byte_order.h"
#include "routing/network/network_record.h"
#include "routing/network/page_cache.h"

namespace {

[[noreturn]] void Fail() { __builtin_trap(); }

uint32_t g_sink = 0;  // keeps the reads from being optimised away

void WalkRuleList(ElementRecordView view) {
  ManoeuvreItem item;
  uint32_t items = 0;
  while (view.Next(item)) {
    if (++items > view.Count()) Fail();
    for (uint32_t e = 0; e < item.ElementCount(); ++e) g_sink += static_cast<uint32_t>(item.Element(e));
  }
}

void WalkRuleList(LinkRuleListView view) {
  LinkRuleVisit visit;
  uint32_t visits = 0;
  while (view.Next(visit)) {
    if (++visits > 2 * view.EntryCount()) Fail();
    g_sink += visit.link_index + visit.code + visit.vehicle_type;
  }
}

// One record, through every part of the layout.
void WalkRecord(const uint8_t* page, uint32_t page_size, ElementId id, const RecordLayout& layout) {
  if (layout.size > page_size - id.offset || layout.link_count == 0) Fail();
  const NetworkRecord record(page + id.offset, layout);
  for (uint32_t i = 0; i < layout.link_count; ++i) {
    const PackedNetworkRecord link = record.LinkAt(i);
    g_sink += link.target.page + link.LengthMetres() + link.ReverseLinkIndex() + link.RoadClass();
    g_sink += static_cast<uint32_t>(record.ItemAt(i));
  }
  for (uint32_t t = 0; t < record.TurnCount(); ++t) g_sink += record.TurnAt(t);
  g_sink += record.UpperElement().page;
  WalkRuleList(record.ListA());
  WalkRuleList(record.ListB());
  WalkRuleList(record.ListC());
  WalkRuleList(record.ListD());
  // The store's elements, cursors and rule iterators are walked here over the same record once they attach to a
  // page: element at `id`, forward and backward cursors for several vehicle types, the rule iterators.
}

// Every record of the page in file order, as the network file's walk visits them.
void WalkPage(const uint8_t* page, uint32_t page_size, uint16_t page_number) {
  uint32_t offset = 0;
  uint32_t records = 0;
  for (;;) {
    const auto layout = RecordInPage(page, page_size, offset);
    if (!layout) return;
    WalkRecord(page, page_size, ElementId{page_number, static_cast<uint16_t>(offset)}, *layout);
    const auto next = FollowingRecordOffset(page, page_size, offset, layout->size);
    if (!next) return;
    if (*next <= offset || ++records > page_size / 16) Fail();
    offset = *next;
  }
}

uint32_t PageSizeFrom(uint16_t raw) {
  const uint32_t size = (static_cast<uint32_t>(raw) % 1024) * 4 + kMinNetworkPageSize;
  return IsValidNetworkPageSize(size) ? size : kMinNetworkPageSize;
}

std::vector<uint8_t> Input(uint16_t page_size_raw, uint16_t page, uint8_t flags, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> input;
  AppendU16(input, page_size_raw);
  AppendU16(input, page);
  input.push_back(flags);
  input.insert(input.end(), body.begin(), body.end());
  return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint32_t page_size = PageSizeFrom(LoadU16(data));
  const uint16_t page_number = LoadU16(data + 2);
  const bool convert = (data[4] & 1) != 0;
  std::vector<uint8_t> stored(page_size, 0);
  const size_t body = size - 5 < page_size ? size - 5 : page_size;
  for (size_t i = 0; i < body; ++i) stored[i] = data[5 + i];

  std::vector<uint8_t> expanded(page_size, 0xAB);
  const bool fitted = ExpandCompactPage(stored.data(), expanded.data(), page_size, page_number);
  if (!fitted) {
    for (const uint8_t byte : expanded) {
      if (byte != 0) Fail();
    }
  }
  // The form a reader sees first, then the other.
  WalkPage(convert ? expanded.data() : stored.data(), page_size, page_number);
  WalkPage(convert ? stored.data() : expanded.data(), page_size, page_number);
  return 0;
}

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  switch (index) {
    case 0: {
      // Two expanded records in a 64-byte page, the second with every optional part.
      RecordParts first;
      first.node_number = 5;
      first.links.resize(1);
      first.link_ids = {40};
      RecordParts second;
      second.node_number = 6;
      second.links.resize(2);
      second.link_ids = {41, 42};
      second.turns = {MakeTurnByte(0, 1)};
      second.list_b = {ManoeuvreParts{1, {1, 0, 1, 0, 1, 0}}};
      second.list_c = {LinkRuleEntry::Make(1, 2, 3, 4)};
      second.upper = ElementId{1, 0};
      std::vector<uint8_t> page = *BuildRecord(first);
      const std::vector<uint8_t> rich = *BuildRecord(second);
      page.insert(page.end(), rich.begin(), rich.end());
      const uint16_t raw = static_cast<uint16_t>((96 - kMinNetworkPageSize) / 4);
      return Input(raw, 0, 0, page);
    }
    case 1: {
      // A compact page: one whole header, one top byte, 6-byte entries, the final top byte 0.
      std::vector<uint8_t> page;
      AppendU32(page, 0x11000064u);  // node 100, one link, short entries
      AppendU16(page, static_cast<uint16_t>(16));
      AppendU16(page, 3);
      AppendU16(page, 0x0102);
      AppendU32(page, 7);
      page.push_back(0x11);
      AppendU16(page, static_cast<uint16_t>(-16));
      AppendU16(page, 3);
      AppendU16(page, 0x0102);
      AppendU32(page, 8);
      page.push_back(0);
      return Input(0, 3, 1, page);
    }
    default:
      return Input(0xFFFF, 0xFFFF, 1, std::vector<uint8_t>(40, 0xFF));
  }
}
