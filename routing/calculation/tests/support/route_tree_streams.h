// Hand-made route tree streams for the tests and the fuzz target's seeds: a writer of headers and records, and a few
// trees whose bytes are known.
#pragma once

#include <cstdint>
#include <vector>

namespace route_tree_test {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void Header(Bytes& out, int32_t x, int32_t y, uint16_t expected) {
  PutU32(out, static_cast<uint32_t>(x));
  PutU32(out, static_cast<uint32_t>(y));
  out.push_back(static_cast<uint8_t>(expected));
  out.push_back(static_cast<uint8_t>(expected >> 8));
}

inline uint32_t Word(uint32_t link, uint32_t level, bool flag) { return (link << 5) | (level & 7) | (flag ? 0x10 : 0); }

struct Pair {
  int8_t dx;
  int8_t dy;
};

inline void Full(Bytes& out, uint32_t word, uint8_t children, const std::vector<Pair>& pairs) {
  PutU32(out, word);
  out.push_back(children);
  out.push_back(static_cast<uint8_t>(pairs.size()));
  for (const Pair& p : pairs) {
    out.push_back(static_cast<uint8_t>(p.dx));
    out.push_back(static_cast<uint8_t>(p.dy));
  }
}

inline void Reference(Bytes& out, uint32_t number, uint32_t level, bool flag) {
  PutU32(out, (number << 5) | 8 | (level & 7) | (flag ? 0x10 : 0));
}

// Root 1 (two children); 2 (main route, two children: 4 and a forward reference to 5); 3 (level 1, one child: 5);
// 4 and 5 leaves. 52 bytes, expected count 4 (three level-0 items and one more).
inline Bytes SmallTree() {
  Bytes out;
  Header(out, 1000, 2000, 4);
  Full(out, Word(0, 0, false), 2, {});
  Full(out, Word(5, 0, true), 2, {{3, 4}, {-2, 1}});
  Full(out, Word(7, 1, true), 1, {{1, 1}});
  Full(out, Word(9, 0, false), 0, {{-128, 127}});
  Reference(out, 5, 1, false);
  Full(out, Word(11, 1, false), 0, {});
  return out;
}

// Exactly 5000 bytes: a root with two pairs and 255 children, of which the first 65 have three leaf children and
// the others two (830 leaves of 6 bytes).
inline Bytes FiveThousandByteTree() {
  Bytes out;
  Header(out, -5000, 7000, 300);
  Full(out, Word(1, 0, false), 255, {{1, 0}, {0, 1}});
  for (uint32_t i = 0; i < 255; ++i) Full(out, Word(100 + i, 0, true), i < 65 ? 3 : 2, {});
  for (uint32_t i = 0; i < 575; ++i) Full(out, Word(1000 + i, 1, false), 0, {});
  return out;
}

}  // namespace route_tree_test
