// Tests of the group text parser and the ALERT-C message assembly.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handheld/traffic/rds_tmc_decoder.h"

namespace {

using traffic::RdsTmcDecoder;
using traffic::RdsTmcMessage;

// Decodes the whole text; returns every finished record.
std::vector<RdsTmcMessage> DecodeAll(RdsTmcDecoder& decoder, const std::string& text) {
  std::vector<RdsTmcMessage> messages;
  traffic::DecodeGroupText(decoder, text, [&messages](const RdsTmcMessage& m) { messages.push_back(m); });
  return messages;
}

std::vector<RdsTmcMessage> DecodeAll(const std::string& text) {
  RdsTmcDecoder decoder;
  return DecodeAll(decoder, text);
}

std::vector<uint8_t> Bytes(const RdsTmcMessage& m, size_t from, size_t to) {
  return std::vector<uint8_t>(m.bytes + from, m.bytes + to);
}

TEST(HexGroupParser, TextFormsAsTable) {
  struct Case {
    const char* name;
    std::string text;
    size_t messages;
    uint16_t pi;  // of the first message
  };
  const Case cases[] = {
      {"full group", "D3018008C0650123\n", 1, 0xD301},
      {"lower case equals upper case", "d301800 8c0650123\n", 0, 0},  // a separator inside: dropped
      {"lower case digits", "d3018008c0650123\n", 1, 0xD301},
      {"short form gives PI 0", "08C0650123\n", 1, 0},
      {"15 digits give nothing, next line decodes", "D3018008C065012\nD3018008C0650123\n", 1, 0xD301},
      {"20 digits give the group of the first 16", "D3018008C065012399999\n", 1, 0xD301},
      {"32 digits give two groups", "D3018008C0650123D3018008C0650124\n", 2, 0xD301},
      {"garbage and NUL bytes", std::string("zz\0\0D3018008C0650123\r\n", 22), 1, 0xD301},
      {"separators of every kind", "D301,8008;C065\t0123|D3018008C0650123 ", 1, 0xD301},
      {"version B group", "D3018808C0650123\n", 0, 0},
      {"tuning flag", "D3018018C0650123\n", 0, 0},
      {"other group types", "D3010000C0650123\nD3012000C0650123\n", 0, 0},
  };
  for (const Case& c : cases) {
    const auto messages = DecodeAll(c.text);
    EXPECT_EQ(messages.size(), c.messages) << c.name;
    if (!messages.empty() && c.messages > 0) {
      EXPECT_EQ((messages[0].bytes[0] << 8) | messages[0].bytes[1], c.pi) << c.name;
      EXPECT_EQ(Bytes(messages[0], 4, 8), (std::vector<uint8_t>{0xC0, 0x65, 0x01, 0x23})) << c.name;
    }
  }
  // Lower case gives exactly the bytes of upper case.
  EXPECT_EQ(Bytes(DecodeAll("d3018008c0650123\n")[0], 0, 22), Bytes(DecodeAll("D3018008C0650123\n")[0], 0, 22));
}

TEST(RdsTmcDecoder, SingleGroupCarriesTheLocationTableNumberOfGroup3A) {
  RdsTmcDecoder decoder;
  // 3A with variant 0 sets table 5; variant 1 (0x4140) changes nothing.
  auto messages = DecodeAll(decoder, "D301300001400000\nD301300041400000\nD3018308C0650123\n");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(decoder.LocationTableNumber(), 5u);
  EXPECT_EQ(messages[0].bytes[2], 5 * 4 + 3);  // programme type bits 4-3 kept
  EXPECT_EQ(messages[0].bytes[3], 0x08);
  EXPECT_EQ(Bytes(messages[0], 8, 22), std::vector<uint8_t>(14, 0));
  // The table number survives a reset.
  decoder.Reset();
  EXPECT_EQ(decoder.LocationTableNumber(), 5u);
}

// A multi-group message: first group with continuity index `ci`, then groups with the given block C/D words.
std::string MultiGroup(uint32_t ci, const std::vector<std::pair<uint16_t, uint16_t>>& later,
                       uint16_t first_c = 0x8065, uint16_t first_d = 0x0123) {
  char line[64];
  std::string text;
  std::snprintf(line, sizeof line, "D301%04X%04X%04X\n", 0x8000 | ci, first_c, first_d);
  text += line;
  for (const auto& [c, d] : later) {
    std::snprintf(line, sizeof line, "D301%04X%04X%04X\n", 0x8000 | ci, c, d);
    text += line;
  }
  return text;
}

TEST(RdsTmcDecoder, MultiGroupAssemblyAsTable) {
  struct Case {
    const char* name;
    std::string text;
    size_t messages;
    std::vector<uint8_t> free_format;  // bytes 8-21 of the message, when one is expected
  };
  const Case cases[] = {
      {"GSI 0 finishes after two groups", MultiGroup(3, {{0x4ABC, 0xDEF0}}), 1,
       {0xAB, 0xCD, 0xEF, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"GSI 3 finishes after five groups",
       MultiGroup(3, {{0x7111, 0x1111}, {0x2222, 0x2222}, {0x1333, 0x3333}, {0x0444, 0x4444}}), 1,
       {0x11, 0x11, 0x11, 0x12, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x34, 0x44, 0x44, 0x44}},
      {"wrong continuity index", MultiGroup(3, {{0x4ABC, 0xDEF0}}).replace(21, 4, "8004"), 0, {}},
      {"third group with a wrong GSI", MultiGroup(3, {{0x6111, 0x1111}, {0x2222, 0x2222}}), 0, {}},
      {"a gap: third group missing", MultiGroup(3, {{0x6111, 0x1111}, {0x0333, 0x3333}}), 0, {}},
      {"second group without a first", "D30180034ABCDEF0\n", 0, {}},
      {"second group twice", MultiGroup(3, {{0x5111, 0x1111}, {0x5111, 0x1111}}), 0, {}},
  };
  for (const Case& c : cases) {
    const auto messages = DecodeAll(c.text);
    ASSERT_EQ(messages.size(), c.messages) << c.name;
    if (c.messages == 1) {
      EXPECT_EQ(Bytes(messages[0], 8, 22), c.free_format) << c.name;
      EXPECT_EQ(messages[0].bytes[3] & 0x07, 0) << c.name;  // continuity index cleared
      EXPECT_EQ(Bytes(messages[0], 4, 8), (std::vector<uint8_t>{0x80, 0x65, 0x01, 0x23})) << c.name;
    }
  }
}

TEST(RdsTmcDecoder, HostileSequenceNeverStoresPastTheFifthGroup) {
  // A second group claiming three more, then a long run of later groups that keep counting down and starting
  // over: one message comes of the first five groups, the rest are dropped without touching the record's end.
  std::vector<std::pair<uint16_t, uint16_t>> groups = {{0x7FFF, 0xFFFF}};
  for (int i = 0; i < 40; ++i) groups.push_back({static_cast<uint16_t>(((2 - (i % 3)) << 12) | 0x0FFF), 0xFFFF});
  RdsTmcDecoder decoder;
  const auto messages = DecodeAll(decoder, MultiGroup(5, groups));
  EXPECT_EQ(messages.size(), 1u);
  for (const auto& m : messages) EXPECT_EQ(m.bytes[3] & 0x07, 0);
  // The record is 22 bytes by construction; the sanitizers catch any store beyond it. A normal message after the
  // hostile run still decodes.
  EXPECT_EQ(DecodeAll(decoder, "D3018008C0650123\n").size(), 1u);
}

TEST(RdsTmcDecoder, RawLogIsTheTextRead) {
  const std::string path = ::testing::TempDir() + "/tmc_raw.log";
  std::u16string wide(path.begin(), path.end());
  RdsTmcDecoder decoder;
  ASSERT_TRUE(decoder.StartRawLog(wide.c_str()));
  const std::string text = "D3018008C0650123\nxx\n";
  decoder.LogRaw(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  decoder.StopRawLog();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char buffer[64] = {};
  const size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, got), text);
  EXPECT_FALSE(decoder.StartRawLog(u"/nonexistent-folder/x/raw.log"));
}

}  // namespace
