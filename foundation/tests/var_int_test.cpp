// Decoding the index files' variable-length numbers: what the encoder writes comes back, and the decoder stops at
// the first unmarked byte or at its limit, never after it.

#include "foundation/var_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(VarInt, DecodesWhatItEncodesAndEndsAtTheFirstUnmarkedByte) {
  const uint32_t values[] = {0, 1, 127, 128, 300, 16383, 16384, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  for (const uint32_t value : values) {
    std::vector<uint8_t> bytes = {'k', 'e', 'y'};
    AppendVarInt(bytes, value);
    const size_t number_end = bytes.size();
    bytes.push_back('@');  // the mark that follows a number in the index files
    bytes.push_back(0x85);
    size_t end = 0;
    EXPECT_EQ(ReadVarInt(bytes.data(), 3, bytes.size(), end), value);
    EXPECT_EQ(end, number_end) << value;
  }
}

TEST(VarInt, StopsAtTheLimitAndDropsGroupsPastThirtyTwoBits) {
  struct Case {
    std::vector<uint8_t> bytes;
    size_t limit;
    uint32_t value;
    size_t end;
  } cases[] = {
      {{0x81, 0x82, 0x83}, 2, 0x101, 2},  // the limit cuts the number: nothing at or after it is read
      {{0x81}, 0, 0, 0},                   // an empty range
      {{0x05}, 1, 0, 0},                   // no marked byte: no number
      // Seven groups: the sixth and seventh lie past bit 32 and are read over.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x8F, 0xFF, 0xFF, 0x00}, 8, 0xFFFFFFFFu, 7},
  };
  for (const Case& c : cases) {
    size_t end = 99;
    EXPECT_EQ(ReadVarInt(c.bytes.data(), 0, c.limit, end), c.value);
    EXPECT_EQ(end, c.end);
  }
}

}  // namespace
