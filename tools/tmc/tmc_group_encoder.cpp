// The RDS-TMC group encoder.

#include "tools/tmc/tmc_group_encoder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>

namespace tmc_tools {

namespace {

// Turns a text list of traffic messages into a stream of RDS groups, one line of hex digits per
// group. ParseMessageList checks the lines and sorts the messages by time; EncodeStream then runs
// a simulated clock, fills the wait before a message with system and random groups, and calls
// EncodeMessageGroups for the message itself. Deliberate errors are applied to the finished groups
// or text lines, so the bit packing knows nothing of them. EncodeStream does not sort: a message
// whose time has passed is sent at once.
constexpr uint32_t kLabelWidths[16] = {3, 3, 5, 5, 5, 8, 8, 8, 8, 11, 16, 16, 16, 16, 0, 0};
constexpr double kGroupsPerSecond = 11.4;
constexpr double kSystemInterval = 10.0;
constexpr uint16_t kTmcApplicationId = 0xCD46;
// A day of stream: about a million groups, 17 MB of text. Later times would only make the file grow.
constexpr double kMaxMessageTime = 86400;
// More repetitions than any receiver test needs, and few enough that one message stays a short burst.
constexpr uint32_t kMaxRepetitions = 100;

// A whole decimal number from 0 to `high`: digits only.
bool ParseWhole(const std::string& text, uint32_t high, uint32_t& value) {
  uint32_t parsed = 0;
  // For an unsigned value from_chars takes no sign or leading space and reports overflow. The stop
  // check refuses trailing text: 2x parses as 2 but stops before the x.
  const auto [stop, code] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
  if (text.empty() || code != std::errc() || stop != text.data() + text.size() || parsed > high) return false;
  value = parsed;
  return true;
}

// A message time: a finite number of seconds from 0 to kMaxMessageTime.
bool ParseTime(const std::string& text, double& value) {
  double parsed = 0;
  const auto [stop, code] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars accepts inf and nan. A nan would pass both range comparisons, which are false for
  // it, so the finite check is needed.
  if (text.empty() || code != std::errc() || stop != text.data() + text.size() || !std::isfinite(parsed) ||
      parsed < 0 || parsed > kMaxMessageTime) {
    return false;
  }
  value = parsed;
  return true;
}

class BitWriter {
 public:
  // Appends the low `width` bits, highest first; higher bits are dropped, and a width of 0 adds
  // nothing.
  void Put(uint32_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) m_bits.push_back(((value >> (width - 1 - i)) & 1u) != 0);
  }
  size_t Size() const { return m_bits.size(); }
  // Returns one 28-bit slice, first bit highest. Positions past the end read as 0, which pads the
  // last group.
  uint32_t Take28(size_t group) const {
    uint32_t value = 0;
    for (size_t i = 0; i < 28; ++i) {
      const size_t at = group * 28 + i;
      value = (value << 1) | (at < m_bits.size() && m_bits[at] ? 1u : 0u);
    }
    return value;
  }

 private:
  std::vector<bool> m_bits;
};

std::string Line(const std::array<uint16_t, 4>& group, bool lower) {
  char text[24];
  std::snprintf(text, sizeof text, lower ? "%04x%04x%04x%04x\n" : "%04X%04X%04X%04X\n", group[0], group[1], group[2],
                group[3]);
  return text;
}

bool ParseError(const std::string& name, GroupError& error) {
  static const std::pair<const char*, GroupError> kNames[] = {
      {"continuity", GroupError::kWrongContinuity}, {"gsi", GroupError::kWrongGsi},
      {"skip-gsi", GroupError::kSkipGsi},           {"gap", GroupError::kGap},
      {"lower", GroupError::kLowerCase},            {"short15", GroupError::kShort15},
      {"short10", GroupError::kShort10},            {"version-b", GroupError::kVersionB},
      {"tuning", GroupError::kTuning},              {"none", GroupError::kNone}};
  for (const auto& [text, value] : kNames) {
    if (name == text) {
      error = value;
      return true;
    }
  }
  return false;
}

}  // namespace

// Appends to `messages` without clearing it. On failure the messages of earlier lines stay there,
// unsorted.
bool ParseMessageList(const std::string& text, std::vector<EncodedMessage>& messages, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number in an error matches the
    // text.
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string time, location, events;
    if (!(fields >> time)) continue;
    EncodedMessage m;
    uint32_t direction = 0;
    if (!(fields >> location >> events >> m.extent >> direction >> m.duration)) {
      return fail("expected TIME LOCATION EVENTS EXTENT DIRECTION DURATION");
    }
    if (!ParseTime(time, m.time)) return fail("TIME takes 0 to 86400 seconds, not '" + time + "'");
    if (!ParseWhole(location, UINT32_MAX, m.location)) return fail("a number is malformed");
    std::istringstream list(events);
    for (std::string event; std::getline(list, event, ',');) {
      uint32_t code = 0;
      if (!ParseWhole(event, UINT32_MAX, code)) return fail("a number is malformed");
      m.events.push_back(code);
    }
    if (m.events.empty() || m.location > 65535 || m.extent > 7 || m.duration > 7 || direction > 1) {
      return fail("a value is out of range");
    }
    for (uint32_t event : m.events) {
      if (event > 2047) return fail("an event code is above 2047");
    }
    m.direction = direction == 1;
    std::string option;
    while (fields >> option) {
      if (option == "diversion") {
        m.diversion = true;
      } else if (option.rfind("repeat=", 0) == 0) {
        if (!ParseWhole(option.substr(7), kMaxRepetitions, m.repetitions) || m.repetitions == 0) {
          return fail("repeat= takes 1 to 100, not '" + option.substr(7) + "'");
        }
      } else if (option.rfind("error=", 0) == 0) {
        if (!ParseError(option.substr(6), m.error)) return fail("unknown error " + option.substr(6));
      } else if (option.rfind("label=", 0) == 0) {
        std::istringstream list(option.substr(6));
        std::string pair;
        while (std::getline(list, pair, ',')) {
          const size_t colon = pair.find(':');
          if (colon == std::string::npos) return fail("a label is not L:V");
          uint32_t label = 0;
          uint32_t value = 0;
          // The limit of 15 also keeps the label a valid index into kLabelWidths.
          if (!ParseWhole(pair.substr(0, colon), 15, label)) return fail("a label takes 0 to 15");
          if (!ParseWhole(pair.substr(colon + 1), 0xFFFF, value)) return fail("a label value takes 0 to 65535");
          m.labels.push_back({label, value});
        }
      } else {
        return fail("unknown option " + option);
      }
    }
    messages.push_back(m);
  }
  // The sort is stable, so messages with equal times keep their order in the list.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const EncodedMessage& a, const EncodedMessage& b) { return a.time < b.time; });
  return true;
}

std::vector<std::array<uint16_t, 4>> EncodeMessageGroups(const EncodedMessage& message, uint16_t pi,
                                                         uint32_t continuity) {
  std::vector<std::array<uint16_t, 4>> groups;
  const uint16_t event = static_cast<uint16_t>(message.events.empty() ? 0 : message.events.front() & 0x7FF);
  // Direction is bit 14, extent bits 11 to 13 and the event the low 11 bits: direction 1, extent 1
  // and event 101 give 0x4000 + 0x0800 + 0x65 = 0x4865.
  const uint16_t base_c = static_cast<uint16_t>((message.direction ? 0x4000 : 0) | ((message.extent & 7) << 11) |
                                                event);
  const uint16_t location = static_cast<uint16_t>(message.location);
  const bool single = message.events.size() <= 1 && message.labels.empty();
  if (single) {
    // Bit 3 marks a single-group message, whose low three bits hold the duration; a longer message
    // keeps its continuity index there.
    const uint16_t b = static_cast<uint16_t>(0x8000 | 0x0008 | (message.duration & 7));
    groups.push_back({pi, b, static_cast<uint16_t>((message.diversion ? 0x8000 : 0) | base_c), location});
    return groups;
  }
  BitWriter bits;
  // The continuity index takes the duration's place in a longer message, so a nonzero duration
  // travels as label 0 in the bit stream.
  if (message.duration != 0) {
    bits.Put(0, 4);
    bits.Put(message.duration, 3);
  }
  for (size_t i = 1; i < message.events.size(); ++i) {
    bits.Put(9, 4);
    bits.Put(message.events[i] & 0x7FF, 11);
  }
  for (const auto& [label, value] : message.labels) {
    bits.Put(label, 4);
    // Value bits above the label's width are lost: label 1 has 3 bits, so 9 goes out as 1. Callers
    // that bypass ParseMessageList must keep labels below 16.
    bits.Put(value, kLabelWidths[label]);
  }
  // Rounds up to whole slices: 60 bits give (60 + 27) / 28 = 3 groups. The cap of 4 fits the
  // two-bit gsi, and bits past 112 are not sent.
  const size_t later = std::min<size_t>(4, std::max<size_t>(1, (bits.Size() + 27) / 28));
  const uint16_t b = static_cast<uint16_t>(0x8000 | (continuity & 7));
  groups.push_back({pi, b, static_cast<uint16_t>(0x8000 | base_c), location});
  for (size_t g = 0; g < later; ++g) {
    const uint32_t free = bits.Take28(g);
    // Counts the groups still to come, so three later groups carry 2, 1 and 0.
    const uint32_t gsi = static_cast<uint32_t>(later - 1 - g);
    // Bit 14 marks the first later group; the low 12 bits take the top of the slice and the last
    // word its other 16.
    const uint16_t c = static_cast<uint16_t>((g == 0 ? 0x4000 : 0) | (gsi << 12) | (free >> 16));
    groups.push_back({pi, b, c, static_cast<uint16_t>(free & 0xFFFF)});
  }
  return groups;
}

std::string EncodeStream(const std::vector<EncodedMessage>& messages, const EncoderOptions& options) {
  std::mt19937 random(options.seed);
  std::string out;
  double now = 0;
  double last_system = -kSystemInterval;
  uint32_t continuity = 1;
  // The location table number sits in bits 6 to 11 of the third word, so 7 gives 0x01C0.
  const std::array<uint16_t, 4> system = {options.pi, static_cast<uint16_t>(0x3000 | 0x0010),
                                          static_cast<uint16_t>((options.ltn & 0x3F) << 6), kTmcApplicationId};
  auto emit = [&](const std::array<uint16_t, 4>& group) {
    out += Line(group, false);
    now += 1.0 / kGroupsPerSecond;
  };
  auto filler = [&]() {
    const bool basic = random() % 2 == 0;
    emit({options.pi, static_cast<uint16_t>((basic ? 0x0000 : 0x2000) | (random() % 4)),
          static_cast<uint16_t>(random() & 0xFFFF), static_cast<uint16_t>(0x4141 + random() % 0x1919)});
  };
  // Sends whole groups until the clock reaches the time: a wait for second 1 ends after 12 groups,
  // at 12 / 11.4 = 1.05. System groups recur only during such waits.
  auto keep_time = [&](double until) {
    while (now < until) {
      if (now - last_system >= kSystemInterval) {
        emit(system);
        last_system = now;
      } else {
        filler();
      }
    }
  };
  emit(system);
  last_system = 0;
  for (const EncodedMessage& message : messages) {
    keep_time(message.time);
    auto groups = EncodeMessageGroups(message, options.pi, continuity);
    // Runs from 1 to 6 and back to 1, once per message and not per repetition, so repeats stay
    // identical.
    continuity = continuity % 6 + 1;
    for (auto& group : groups) {
      if (message.error == GroupError::kVersionB) group[1] |= 0x0800;
      if (message.error == GroupError::kTuning) group[1] |= 0x0010;
    }
    if (groups.size() > 1) {
      if (message.error == GroupError::kWrongContinuity) {
        for (size_t i = 1; i < groups.size(); ++i) {
          const uint32_t ci = groups[i][1] & 7u;
          // Moves the later groups to the next index, 1 to 2 or 6 to 1, so they no longer match
          // the first group.
          groups[i][1] = static_cast<uint16_t>((groups[i][1] & ~7u) | (ci % 6 + 1));
        }
      }
      if (message.error == GroupError::kWrongGsi && groups.size() > 2) {
        // Flips the lowest gsi bit of the second later group: in a run of 2, 1, 0 the 1 becomes 0.
        groups[2][2] = static_cast<uint16_t>(groups[2][2] ^ 0x1000);
      }
      if (message.error == GroupError::kSkipGsi && groups.size() > 2) groups.erase(groups.begin() + 2);
      if (message.error == GroupError::kGap) groups.erase(groups.begin() + 1);
    }
    // A repetition count of 0 still sends the message once; repeats follow one another without
    // filler.
    for (uint32_t r = 0; r < std::max<uint32_t>(1, message.repetitions); ++r) {
      for (size_t i = 0; i < groups.size(); ++i) {
        std::string line = Line(groups[i], message.error == GroupError::kLowerCase);
        // Index 15 is the last hex digit, so 15 digits and the newline remain.
        if (message.error == GroupError::kShort15) line.erase(15, 1);
        // Drops the pi word and the high byte of the second word, leaving ten digits and the
        // newline.
        if (message.error == GroupError::kShort10 && groups.size() == 1) line = line.substr(6);
        out += line;
        now += 1.0 / kGroupsPerSecond;
      }
    }
  }
  return out;
}

}  // namespace tmc_tools
