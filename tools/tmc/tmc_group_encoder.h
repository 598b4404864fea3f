// Writes RDS group text as the receiver driver does ("%04X%04X%04X%04X" and a line feed) from a list of traffic
// messages: group 3A with the location table number first and every ten seconds, each message as an 8A single
// group or multi-group sequence (sent twice in a row, as stations do), and 0A and 2A groups between them at the
// RDS rate of about 11 groups per second. Deliberate errors make the bad-input files.
//
// Direction convention (the same as mktmc's tables): a message's location is the head of the problem and its extent
// runs from there against the traffic. With the direction bit set the extent follows the positive neighbours, so
// the affected traffic flows in the negative direction.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tmc_tools {

enum class GroupError {
  kNone,
  kWrongContinuity,  // later groups carry another continuity index
  kWrongGsi,         // the third group's sequence indicator is off by one
  kSkipGsi,          // the third group is left out
  kGap,              // the second group is missing
  kLowerCase,        // lower-case digits
  kShort15,          // each group of the message loses its last digit
  kShort10,          // single groups in the 10-digit short form
  kVersionB,         // the message's groups with the version B bit
  kTuning,           // the message's groups with the tuning flag
};

struct EncodedMessage {
  double time = 0;  // seconds from the start of the stream
  uint32_t location = 0;
  std::vector<uint32_t> events;  // the first is the message's event, the others label 9 fields
  uint32_t extent = 0;           // 0-7
  bool direction = false;
  uint32_t duration = 0;  // 0-7
  bool diversion = false;
  std::vector<std::pair<uint32_t, uint32_t>> labels;  // further free-format fields (label, value)
  uint32_t repetitions = 2;
  GroupError error = GroupError::kNone;
};

struct EncoderOptions {
  uint16_t pi = 0xD301;
  uint32_t ltn = 1;
  uint32_t seed = 1;
};

// Reads a message list: one message per line, '#' starts a comment:
//   TIME LOCATION EVENT[,EVENT...] EXTENT DIRECTION DURATION [diversion] [label=L:V[,L:V...]] [repeat=N]
//   [error=continuity|gsi|skip-gsi|gap|lower|short15|short10|version-b|tuning]
// False with a message naming the line on a malformed one.
bool ParseMessageList(const std::string& text, std::vector<EncodedMessage>& messages, std::string* error);

// The groups of one message (blocks A, B, C, D), without errors applied. Multi-group when it has several events,
// labels or a duration it cannot carry otherwise; at most five groups (112 free-format bits).
std::vector<std::array<uint16_t, 4>> EncodeMessageGroups(const EncodedMessage& message, uint16_t pi,
                                                         uint32_t continuity);

// The whole stream as text.
std::string EncodeStream(const std::vector<EncodedMessage>& messages, const EncoderOptions& options);

}  // namespace tmc_tools
