// Writes rule lists for the cursor and rule-block tests: manoeuvre items, link-rule entries and whole rule blocks,
// laid out as the optimiser lays them out (little-endian words, unused nibbles and filler slots zero).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/byte_order.h"

namespace cursor_test {

using Bytes = std::vector<uint8_t>;

// One manoeuvre item: head {count (first item only), selector, m = elements.size(), element 0}, then elements 1 to 4
// in bytes 2-3 and later ones in bytes 2-3 of further words. Elements 1 and up are stored as nibbles (negative values
// as their two's complement).
inline Bytes ManoeuvreItem(int selector, std::initializer_list<int> elements, int count_in_head = 0) {
  const std::vector<int> seq(elements);
  const int m = static_cast<int>(seq.size());
  const size_t words = m <= 5 ? 1 : 1 + static_cast<size_t>((m - 6) / 4) + 1;
  Bytes item(words * 4, 0);
  const int element0 = m > 0 ? seq[0] : 0;
  StoreU16(item.data(), static_cast<uint16_t>((count_in_head & 0xF) | ((selector & 0xF) << 4) | ((m & 0xF) << 8) |
                                              ((element0 & 0xF) << 12)));
  for (int e = 1; e < m; ++e) {
    const size_t byte = e <= 4 ? 2 + static_cast<size_t>(e - 1) / 2
                               : 6 + static_cast<size_t>((e - 5) / 4) * 4 + static_cast<size_t>(((e - 1) / 2) % 2);
    const auto nibble = static_cast<uint8_t>(seq[static_cast<size_t>(e)] & 0xF);
    item[byte] = static_cast<uint8_t>(item[byte] | (e % 2 == 1 ? nibble : nibble << 4));
  }
  return item;
}

// A manoeuvre list from its items; the first item's head carries the item count.
inline Bytes ManoeuvreList(std::initializer_list<Bytes> items) {
  Bytes list;
  for (const Bytes& item : items) list.insert(list.end(), item.begin(), item.end());
  if (!list.empty()) list[0] = static_cast<uint8_t>((list[0] & 0xF0) | (items.size() & 0xF));
  return list;
}

// One link-rule entry, in use.
inline uint16_t LinkRule(int link, int value, int first_type, int second_type = 0) {
  return static_cast<uint16_t>((link & 0xF) | ((value & 0x3) << 4) | ((first_type & 0xF) << 6) |
                               ((second_type & 0xF) << 10) | (1u << 14));
}

// A link-rule list from its entries; an odd count leaves the last slot as zero filler.
inline Bytes LinkRuleList(std::initializer_list<uint16_t> entries) {
  Bytes list((entries.size() + 1) / 2 * 4, 0);
  size_t slot = 0;
  for (uint16_t entry : entries) StoreU16(list.data() + 2 * slot++, entry);
  return list;
}

struct RuleLists {
  Bytes a = {}, b = {}, c = {}, d = {};
};

// A rule block: header (k = the lists' words unless given), lists A, B, C, D.
inline Bytes RuleBlockBytes(const RuleLists& lists, int k = -1) {
  const uint32_t la = static_cast<uint32_t>(lists.a.size() / 4), lb = static_cast<uint32_t>(lists.b.size() / 4);
  const uint32_t lc = static_cast<uint32_t>(lists.c.size() / 4), ld = static_cast<uint32_t>(lists.d.size() / 4);
  const uint32_t words = la + lb + lc + ld;
  const uint32_t kk = k < 0 ? words : static_cast<uint32_t>(k);
  const uint32_t header = (kk & 0xFF) | ((ld & 0xF) << 8) | ((la & 0xF) << 12) | ((lb & 0xF) << 16) |
                          ((lc & 0xF) << 20) | (((lb >> 4) & 0x3) << 28);
  Bytes block(4, 0);
  StoreU32(block.data(), header);
  for (const Bytes* list : {&lists.a, &lists.b, &lists.c, &lists.d}) block.insert(block.end(), list->begin(), list->end());
  if (block.size() < (kk + 1) * 4) block.resize((kk + 1) * 4, 0);
  return block;
}

}  // namespace cursor_test
