// The group encoder against the decoder: what tmcenc writes decodes to the messages it was given, and each
// deliberate error makes the decoder drop what it should.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/traffic/rds_tmc_decoder.h"
#include "handheld/traffic/tmc_message.h"
#include "tools/tmc/tmc_group_encoder.h"

namespace {

// Feeds hand-written message lists through ParseMessageList and EncodeStream and hands the
// resulting hex text to this helper, which collects what a fresh decoder reports, so no decoder
// state passes from one stream to the next. The location table number is read only after the whole
// text has been decoded, because the decoder learns it from the stream itself. The table-driven
// tests cover deliberate stream errors and refused list values, where the count of decoded
// messages or the error text is what matters.
std::vector<traffic::RdsTmcMessage> Decode(const std::string& text, uint32_t* ltn = nullptr) {
  traffic::RdsTmcDecoder decoder;
  std::vector<traffic::RdsTmcMessage> out;
  traffic::DecodeGroupText(decoder, text, [&out](const traffic::RdsTmcMessage& m) { out.push_back(m); });
  if (ltn != nullptr) *ltn = decoder.LocationTableNumber();
  return out;
}

TEST(TmcGroupEncoder, MessagesComeBackFromTheDecoder) {
  std::vector<tmc_tools::EncodedMessage> messages;
  std::string error;
  ASSERT_TRUE(tmc_tools::ParseMessageList(
      "# a comment\n"
      "5 1001 101 1 1 0\n"
      "12 1022 701,2 2 0 3 label=1:6 repeat=1\n"
      "20 7 2047 0 0 0 diversion\n",
      messages, &error))
      << error;
  ASSERT_EQ(messages.size(), 3u);
  tmc_tools::EncoderOptions options;
  options.ltn = 7;
  const std::string text = tmc_tools::EncodeStream(messages, options);
  uint32_t ltn = 0;
  const auto records = Decode(text, &ltn);
  EXPECT_EQ(ltn, 7u);
  // Records 0 and 1 are the first message and its repeat, 2 is the second message, limited by
  // repeat=1, and 3 and 4 are the third.
  ASSERT_EQ(records.size(), 5u);  // twice, once, twice
  EXPECT_EQ(std::vector<uint8_t>(records[0].bytes, records[0].bytes + 22),
            std::vector<uint8_t>(records[1].bytes, records[1].bytes + 22));
  const auto first = traffic::TmcMessage(records[0], traffic::TmcTableSetPtr(), nullptr, 2);
  EXPECT_TRUE(first.IsSingleGroup());
  EXPECT_EQ(first.LocationCode(), 1001);
  EXPECT_EQ(first.EventCode(), 101);
  EXPECT_TRUE(first.DirectionBit());
  EXPECT_EQ(first.MessageExtent(), 1u);
  EXPECT_EQ(first.LocationTableNumber(), 7u);
  const auto multi = traffic::TmcMessage(records[2], traffic::TmcTableSetPtr(), nullptr, 2);
  EXPECT_FALSE(multi.IsSingleGroup());
  EXPECT_EQ(multi.EventCode(), 701);
  EXPECT_EQ(multi.MessageExtent(), 2u + 8u);  // control code 6
  // The encoder packs 7 bits for duration 3, 15 for event 2 and 7 for label 1:6, 29 in all, so
  // this message needs two later groups. The duration comes back as label 0 and the additional
  // event as label 9.
  const auto fields = traffic::FreeFormatFields(records[2]);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].label, 0u);
  EXPECT_EQ(fields[0].value, 3u);
  EXPECT_EQ(fields[1].label, 9u);
  EXPECT_EQ(fields[1].value, 2u);
  EXPECT_EQ(records[4].bytes[4] & 0x80, 0x80);  // diversion bit
}

TEST(TmcGroupEncoder, DeliberateErrorsAsTable) {
  struct Case {
    const char* error;
    const char* events;
    size_t decoded;
  };
  // The number of events decides whether an error can take effect: 101 alone gives one group,
  // 101,2 gives two, and the five events give four, which the gsi errors need because they alter
  // or remove the third group. A result of 2 means that both default repetitions got through.
  const Case cases[] = {
      {"none", "101,2", 2},     {"continuity", "101,2", 0}, {"lower", "101", 2},
      {"short15", "101", 0},    {"short10", "101", 2},      {"version-b", "101", 0},
      {"tuning", "101", 0},     {"gap", "101,2", 0},        {"gsi", "101,2,108,24,30", 0},
      {"skip-gsi", "101,2,108,24,30", 0},
  };
  for (const Case& c : cases) {
    std::vector<tmc_tools::EncodedMessage> messages;
    std::string error;
    ASSERT_TRUE(tmc_tools::ParseMessageList(std::string("1 20 ") + c.events + " 0 0 0 error=" + c.error + "\n",
                                            messages, &error))
        << error;
    EXPECT_EQ(Decode(tmc_tools::EncodeStream(messages, {})).size(), c.decoded) << c.error;
  }
  std::vector<tmc_tools::EncodedMessage> messages;
  std::string error;
  // An extent of 9 does not fit the field's three bits, whose largest value is 7.
  EXPECT_FALSE(tmc_tools::ParseMessageList("1 20 101 9 0 0\n", messages, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
  EXPECT_FALSE(tmc_tools::ParseMessageList("1 20 101 0 0 0 error=sometimes\n", messages, &error));
}

// A message list bounds the stream it asks for: times beyond a day or not finite, and repetitions beyond 100, once
// made the encoder run for ever (or convert out of range); each is refused naming its line and field.
TEST(TmcGroupEncoder, MessageListValuesOutsideTheirRangesAreRefused) {
  const struct {
    const char* line;
    const char* named;
  } cases[] = {
      {"inf 20 101 0 0 0", "TIME"},         {"1e20 20 101 0 0 0", "TIME"},
      {"nan 20 101 0 0 0", "TIME"},         {"-1 20 101 0 0 0", "TIME"},
      {"86400.5 20 101 0 0 0", "TIME"},     {"1x 20 101 0 0 0", "TIME"},
      {"1 20 101 0 0 0 repeat=2147483647", "repeat="},
      {"1 20 101 0 0 0 repeat=0", "repeat="},
      {"1 20 101 0 0 0 repeat=", "repeat="},
      {"1 20 101 0 0 0 repeat=2x", "repeat="},
      {"1 99999999999 101 0 0 0", "malformed"},
      {"1 20 101,99999999999 0 0 0", "malformed"},
      {"1 20 101 0 0 0 label=99999999999:1", "label"},
      {"1 20 101 0 0 0 label=1:99999999999", "label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<tmc_tools::EncodedMessage> messages;
    std::string error;
    EXPECT_FALSE(tmc_tools::ParseMessageList(std::string("0 20 101 0 0 0\n") + c.line + "\n", messages, &error));
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  std::vector<tmc_tools::EncodedMessage> messages;
  std::string error;
  // Both limits are inclusive, so the largest time and the largest repetition count still parse.
  ASSERT_TRUE(tmc_tools::ParseMessageList("86400 20 101 0 0 0 repeat=100\n", messages, &error)) << error;
  EXPECT_EQ(messages.front().repetitions, 100u);
}

}  // namespace
