// LZSS coder: stream format details the archive reader depends on, and round trips on block-sized data.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "archive/lzss.h"

namespace {

constexpr size_t kBlock = 32768;

std::vector<uint8_t> Encode(const std::vector<uint8_t>& input, size_t capacity = kBlock - 1) {
  std::vector<uint8_t> coded(capacity);
  const long n = vxa::LzssEncode(input.data(), input.size(), coded.data(), coded.size());
  if (n < 0) return {};
  coded.resize(static_cast<size_t>(n));
  return coded;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& coded, size_t capacity = kBlock) {
  std::vector<uint8_t> out(capacity);
  const long n = vxa::LzssDecode(coded.data(), coded.size(), out.data(), out.size());
  EXPECT_GE(n, 0);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Map-like data: runs of small deltas, repeated records and text.
std::vector<uint8_t> MapLike(uint32_t seed, size_t size) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> data;
  const char* names[] = {"Hauptstrasse", "Bahnhofstrasse", "Am Markt", "Bayreuther Strasse"};
  while (data.size() < size) {
    switch (rng() % 3) {
      case 0:
        for (const char* c = names[rng() % 4]; *c; ++c) data.push_back(static_cast<uint8_t>(*c));
        data.push_back('|');
        break;
      case 1:
        for (int i = 0; i < 12; ++i) data.push_back(static_cast<uint8_t>(rng() % 8));
        break;
      default:
        data.push_back(static_cast<uint8_t>(rng()));
        break;
    }
  }
  data.resize(size);
  return data;
}

TEST(Lzss, ZeroBlockCodesShortBecauseTheRingStartsZeroed) {
  const std::vector<uint8_t> zeros(kBlock, 0);
  const auto coded = Encode(zeros);
  ASSERT_FALSE(coded.empty());
  EXPECT_LT(coded.size(), 4200u);
  // The first item is already a full-length match into the cleared ring.
  EXPECT_EQ(coded[0] & 1, 0);
  EXPECT_EQ(coded[2] & 0x0F, 15);
  EXPECT_EQ(Decode(coded), zeros);
}

TEST(Lzss, IncompressibleBlockDoesNotFitAndIsReported) {
  std::mt19937 rng(7);
  std::vector<uint8_t> noise(kBlock);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> coded(kBlock - 1);
  EXPECT_EQ(vxa::LzssEncode(noise.data(), noise.size(), coded.data(), coded.size()), -1);
  // With room enough the same block still round-trips.
  const auto wide = Encode(noise, kBlock * 2);
  ASSERT_FALSE(wide.empty());
  EXPECT_EQ(Decode(wide), noise);
}

TEST(Lzss, RoundTripsOnEdgeSizesAndData) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two bytes", {0x41, 0x42}},
      {"run needing overlapping copies", std::vector<uint8_t>(1000, 'x')},
      {"18-byte period", {}},
      {"map-like block", MapLike(1, kBlock)},
      {"map-like odd size", MapLike(2, 12345)},
  };
  for (int i = 0; i < 200; ++i) cases[4].data.push_back(static_cast<uint8_t>("abcdefghijklmnopqr"[i % 18]));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto coded = Encode(c.data, kBlock * 2);
    if (c.data.empty()) {
      EXPECT_TRUE(coded.empty());
      continue;
    }
    EXPECT_EQ(Decode(coded), c.data);
  }
}

TEST(Lzss, DecoderHandlesHandMadeStreams) {
  // Flag 0b101: literal 'a', match (ring position 4078 = where 'a' went, length 3), literal 'b'.
  // Position 4078 = 0xFEE: b0 = 0xEE, b1 = 0xF0 | (3 - 3).
  const std::vector<uint8_t> stream = {0x05, 'a', 0xEE, 0xF0, 'b'};
  EXPECT_EQ(Decode(stream), (std::vector<uint8_t>{'a', 'a', 'a', 'a', 'b'}));

  // A final match cut after its first byte ends decoding without output for it.
  const std::vector<uint8_t> truncated = {0x01, 'z', 0xEE};
  EXPECT_EQ(Decode(truncated), (std::vector<uint8_t>{'z'}));

  // Output beyond the caller's capacity is refused, never written.
  const std::vector<uint8_t> long_match = {0x00, 0x00, 0x0F};
  std::vector<uint8_t> small(10);
  EXPECT_EQ(vxa::LzssDecode(long_match.data(), long_match.size(), small.data(), small.size()), -1);
}

// The decoder as the format defines it: a 4 KB ring, all of it cleared, written at N - F onwards.
long RingDecode(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t capacity) {
  constexpr int N = vxa::kLzssRingSize;
  std::vector<uint8_t> ring(N, 0);
  int r = N - vxa::kLzssMaxMatch;
  size_t i = 0;
  out.clear();
  while (i < in.size()) {
    const unsigned flags = in[i++];
    for (int bit = 0; bit < 8; ++bit) {
      if (flags >> bit & 1) {
        if (i >= in.size()) return static_cast<long>(out.size());
        if (out.size() >= capacity) return -1;
        out.push_back(ring[r] = in[i++]);
        r = (r + 1) & (N - 1);
        continue;
      }
      if (i + 2 > in.size()) return static_cast<long>(out.size());
      const int position = in[i] | ((in[i + 1] & 0xF0) << 4);
      const int length = (in[i + 1] & 0x0F) + vxa::kLzssThreshold + 1;
      i += 2;
      if (out.size() + length > capacity) return -1;
      for (int k = 0; k < length; ++k) {
        out.push_back(ring[r] = ring[(position + k) & (N - 1)]);
        r = (r + 1) & (N - 1);
      }
    }
  }
  return static_cast<long>(out.size());
}

TEST(Lzss, DecoderAgreesWithTheRingOnAnyStream) {
  // Coded blocks, and random bytes: matches reaching anywhere into the ring, before the first byte written too,
  // and streams that end or overflow the capacity in every kind of item.
  std::mt19937 rng(11);
  std::vector<std::vector<uint8_t>> streams = {Encode(MapLike(4, kBlock), kBlock * 2),
                                               Encode(std::vector<uint8_t>(kBlock, 7), kBlock * 2)};
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> stream(1 + rng() % 3000);
    const bool mostly_matches = i % 2 == 0;
    for (size_t k = 0; k < stream.size(); ++k) stream[k] = static_cast<uint8_t>(rng());
    if (mostly_matches) {
      for (size_t k = 0; k < stream.size(); k += 17) stream[k] = static_cast<uint8_t>(rng() & rng());
    }
    streams.push_back(std::move(stream));
  }
  for (size_t s = 0; s < streams.size(); ++s) {
    for (size_t capacity : {size_t{kBlock}, size_t{5000}, size_t{100}, size_t{17}}) {
      std::vector<uint8_t> expected;
      const long expected_length = RingDecode(streams[s], expected, capacity);
      std::vector<uint8_t> got(capacity);
      const long length = vxa::LzssDecode(streams[s].data(), streams[s].size(), got.data(), capacity);
      ASSERT_EQ(length, expected_length) << "stream " << s << ", capacity " << capacity;
      if (length >= 0) {
        got.resize(static_cast<size_t>(length));
        ASSERT_EQ(got, expected) << "stream " << s << ", capacity " << capacity;
      }
    }
  }
}

TEST(Lzss, EncoderReportsOverflowAtEveryCapacity) {
  const auto data = MapLike(3, 4000);
  const auto full = Encode(data, kBlock);
  ASSERT_FALSE(full.empty());
  std::vector<uint8_t> out(full.size());
  for (size_t capacity : {size_t{0}, size_t{1}, full.size() / 2, full.size() - 1}) {
    EXPECT_EQ(vxa::LzssEncode(data.data(), data.size(), out.data(), capacity), -1) << capacity;
  }
  EXPECT_EQ(vxa::LzssEncode(data.data(), data.size(), out.data(), full.size()), static_cast<long>(full.size()));
}

}  // namespace
