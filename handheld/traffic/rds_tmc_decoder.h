// RDS-TMC decoding: the group text parser (HexGroupParser: 16 hexadecimal digits per group with any separator, or
// the 10-digit short form of an 8A group) and RdsTmcDecoder, which follows group 3A for the location table number
// and assembles single-group and multi-group ALERT-C user messages (group 8A) into RdsTmcMessage records.
//
// Every group is untrusted broadcast input: broken text drops the group at the next separator, a multi-group
// message with a gap, a wrong continuity index or a wrong sequence is dropped, and the assembly never stores past
// the fifth group (byte 21) whatever the sequence indicators say.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "foundation/counted_lock.h"
#include "platform/kernel/types.h"

namespace traffic {

// One received message: 22 bytes, then the reception time in local-time seconds.
//   0-1   PI code, high byte first (0 for the short text form)
//   2     bits 7-2 location table number (last group 3A), bits 1-0 programme type bits 4-3
//   3     block B bits 7-0 of the single or first group (bit 3 single-group flag, bits 2-0 duration, or the
//         continuity index of a multi-group message until it is finished, then 0)
//   4-5   block C of the single or first group (bit 15 diversion / first group, bit 14 direction, 13-11 extent,
//         10-0 event code)
//   6-7   block D: the location code
//   8-21  free-format bits of groups 2 to 5, 28 per group, most significant bit first
struct RdsTmcMessage {
  static constexpr size_t kSize = 22;
  uint8_t bytes[kSize] = {};
  uint32_t time = 0;
};

class RdsGroupParser {
 public:
  virtual ~RdsGroupParser() = default;
  // True when the byte completed a group.
  virtual bool Feed(uint8_t byte) = 0;
  // The last completed group: blocks A, B, C, D, each high byte first.
  virtual void GetGroup(uint8_t group[8]) const = 0;
  virtual void Reset() = 0;
};

class HexGroupParser : public RdsGroupParser {
 public:
  bool Feed(uint8_t byte) override;
  void GetGroup(uint8_t group[8]) const override;
  void Reset() override;

 private:
  static constexpr uint32_t kDigits = 16;
  uint8_t m_group[8] = {};
  uint32_t m_count = 0;
};

class RdsTmcDecoder {
 public:
  RdsTmcDecoder();
  ~RdsTmcDecoder();
  RdsTmcDecoder(const RdsTmcDecoder&) = delete;
  RdsTmcDecoder& operator=(const RdsTmcDecoder&) = delete;

  // Feeds bytes until a message is finished (returns the bytes consumed, that one included; IsReady is then true)
  // or all are used (returns n).
  size_t Decode(const uint8_t* bytes, size_t n);
  // Clears the assembly and the parser; the location table number stays.
  void Reset();
  bool IsReady() const;
  // Clears the ready flag and returns the finished record.
  RdsTmcMessage TakeMessage();
  uint32_t LocationTableNumber() const;

  // The raw log: everything read from the source, byte for byte. A failed open leaves the log closed.
  bool StartRawLog(const WCHAR* path);
  void StopRawLog();
  void LogRaw(const uint8_t* bytes, size_t n);

 private:
  // One group; true when it finished a message.
  bool TakeGroup(const uint8_t group[8]);
  void StartRecord(const uint8_t group[8]);
  void StoreFreeFormat(const uint8_t group[8]);

  std::unique_ptr<RdsGroupParser> m_parser;
  RdsTmcMessage m_record;
  uint32_t m_ltn = 0;
  uint32_t m_step = 0;
  int32_t m_expected = 0;
  bool m_ready = false;
  std::FILE* m_log = nullptr;
  mutable CountedLock m_lock;
  CountedLock m_log_lock;
};

// Feeds a whole stream of group text through `decoder` and hands each finished message to `on_message`, in order.
// The one loop over a group stream for callers that have all of it at once (the receiver reads and paces its own).
template <typename OnMessage>
void DecodeGroupText(RdsTmcDecoder& decoder, std::string_view text, OnMessage&& on_message) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    const size_t used = decoder.Decode(bytes, left);
    bytes += used;
    left -= used;
    if (decoder.IsReady()) on_message(decoder.TakeMessage());
  }
}

}  // namespace traffic
