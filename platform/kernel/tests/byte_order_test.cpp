// The little-endian codec: loads and stores at every width against known bytes, appends to both buffer kinds and
// the bounds-checked reader at and past the end of its span.

#include "platform/kernel/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Bytes whose every position differs and whose top bits are set, so a dropped shift, a wrong order or a sign
// extension of one byte shows in the value.
constexpr uint8_t kBytes[] = {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x09};

TEST(ByteOrder, LoadsAreLittleEndianAtAnyAlignment) {
  // One byte in, so every multi-byte load is unaligned.
  const uint8_t* odd = kBytes + 1;
  EXPECT_EQ(LoadU16(kBytes), 0x9281u);
  EXPECT_EQ(LoadU16(odd), 0xA392u);
  EXPECT_EQ(LoadU32(kBytes), 0xB4A39281u);
  EXPECT_EQ(LoadU32(odd), 0xC5B4A392u);
  EXPECT_EQ(LoadU64(kBytes), 0xF8E7D6C5B4A39281ull);
  EXPECT_EQ(LoadU64(odd), 0x09F8E7D6C5B4A392ull);
  EXPECT_EQ(LoadI16(kBytes), static_cast<int16_t>(0x9281));
  EXPECT_LT(LoadI16(kBytes), 0);
  EXPECT_EQ(LoadI32(kBytes), static_cast<int32_t>(0xB4A39281u));
  EXPECT_LT(LoadI32(kBytes), 0);
  EXPECT_EQ(LoadI64(odd), static_cast<int64_t>(0x09F8E7D6C5B4A392ull));
  const uint8_t one[] = {0x00, 0x00, 0x80, 0x3F};  // 1.0f
  EXPECT_EQ(LoadF32(one), 1.0f);
  const uint8_t minus_two[] = {0, 0, 0, 0, 0, 0, 0x00, 0xC0};  // -2.0
  EXPECT_EQ(LoadF64(minus_two), -2.0);
}

TEST(ByteOrder, StoresWriteWhatLoadsRead) {
  struct Case {
    uint64_t value;
    int width;  // bytes
  } cases[] = {
      {0, 2}, {0x8001, 2}, {0xFFFF, 2}, {0, 4}, {0x80000001u, 4}, {0xFFFFFFFFu, 4}, {0x0123456789ABCDEFull, 8},
      {std::numeric_limits<uint64_t>::max(), 8},
  };
  for (const Case& c : cases) {
    uint8_t bytes[11] = {};
    uint8_t* at = bytes + 1;  // unaligned
    if (c.width == 2) StoreU16(at, static_cast<uint16_t>(c.value));
    if (c.width == 4) StoreU32(at, static_cast<uint32_t>(c.value));
    if (c.width == 8) StoreU64(at, c.value);
    for (int i = 0; i < c.width; ++i) {
      EXPECT_EQ(at[i], static_cast<uint8_t>(c.value >> (8 * i))) << "value " << c.value << " byte " << i;
    }
    EXPECT_EQ(bytes[0], 0) << "wrote before the field";
    EXPECT_EQ(bytes[1 + c.width], 0) << "wrote past the field";
    const uint64_t back = c.width == 2 ? LoadU16(at) : c.width == 4 ? LoadU32(at) : LoadU64(at);
    EXPECT_EQ(back, c.value);
  }
  uint8_t bytes[8] = {};
  StoreI16(bytes, -2);
  EXPECT_EQ(LoadI16(bytes), -2);
  StoreI32(bytes, -123456789);
  EXPECT_EQ(LoadI32(bytes), -123456789);
  StoreI64(bytes, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(LoadI64(bytes), std::numeric_limits<int64_t>::min());
  StoreF32(bytes, -0.375f);
  EXPECT_EQ(LoadF32(bytes), -0.375f);
  StoreF64(bytes, 1e300);
  EXPECT_EQ(LoadF64(bytes), 1e300);
}

TEST(ByteOrder, AppendsToByteAndTextBuffers) {
  std::vector<uint8_t> bytes = {0xEE};
  AppendU16(bytes, 0x1234);
  AppendU32(bytes, 0x89ABCDEFu);
  AppendI16(bytes, -1);
  AppendI32(bytes, -2);
  AppendF32(bytes, 1.0f);
  AppendU64(bytes, 0x0102030405060708ull);
  const std::vector<uint8_t> expected = {0xEE, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF,
                                         0x00, 0x00, 0x80, 0x3F, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(bytes, expected);

  std::string text = "x";
  AppendU32(text, 0x80FF0041u);
  EXPECT_EQ(text, std::string("x\x41\x00\xFF\x80", 5));
}

TEST(ByteReader, ReadsInOrderAndNeverPastTheEnd) {
  ByteReader reader{std::span<const uint8_t>(kBytes)};
  EXPECT_EQ(reader.Size(), sizeof kBytes);
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  ASSERT_TRUE(reader.ReadU8(u8));
  ASSERT_TRUE(reader.ReadU16(u16));
  ASSERT_TRUE(reader.ReadU32(u32));
  EXPECT_EQ(u8, 0x81);
  EXPECT_EQ(u16, 0xA392u);
  EXPECT_EQ(u32, 0xE7D6C5B4u);
  EXPECT_EQ(reader.Offset(), 7u);
  EXPECT_EQ(reader.Remaining(), 2u);

  // Two bytes are left: a wider read fails, keeps the value and the position, and a fitting read still works.
  u32 = 7;
  EXPECT_FALSE(reader.ReadU32(u32));
  EXPECT_EQ(u32, 7u);
  uint64_t u64 = 0;
  EXPECT_FALSE(reader.ReadU64(u64));
  float f = 0;
  EXPECT_FALSE(reader.ReadF32(f));
  EXPECT_EQ(reader.Offset(), 7u);
  EXPECT_FALSE(reader.Skip(3));
  std::span<const uint8_t> view;
  EXPECT_FALSE(reader.ReadBytes(3, view));
  EXPECT_EQ(reader.Offset(), 7u);
  int16_t i16 = 0;
  ASSERT_TRUE(reader.ReadI16(i16));
  EXPECT_EQ(i16, static_cast<int16_t>(0x09F8));
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_FALSE(reader.ReadU8(u8));
  EXPECT_TRUE(reader.Skip(0));

  // Seeking: the end is a position, one past it is not.
  EXPECT_TRUE(reader.Seek(sizeof kBytes));
  EXPECT_FALSE(reader.Seek(sizeof kBytes + 1));
  EXPECT_EQ(reader.Offset(), sizeof kBytes);
  ASSERT_TRUE(reader.Seek(2));
  ASSERT_TRUE(reader.ReadBytes(3, view));
  ASSERT_EQ(view.size(), 3u);
  EXPECT_EQ(view.data(), kBytes + 2);
  int32_t i32 = 0;
  ASSERT_TRUE(reader.ReadI32(i32));
  EXPECT_EQ(i32, static_cast<int32_t>(0x09F8E7D6u));
}

TEST(ByteReader, AnEmptySpanReadsNothing) {
  ByteReader reader(nullptr, 0);
  uint16_t value = 0;
  EXPECT_FALSE(reader.ReadU16(value));
  EXPECT_TRUE(reader.Skip(0));
  EXPECT_FALSE(reader.Skip(1));
  EXPECT_EQ(reader.Remaining(), 0u);
}

}  // namespace
