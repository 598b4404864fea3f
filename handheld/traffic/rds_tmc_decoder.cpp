// Group text parsing and ALERT-C message assembly.

#include "handheld/traffic/rds_tmc_decoder.h"

#include <cstring>

#include "handheld/frame/platform_wrappers.h"
#include "platform/kernel/files.h"

namespace traffic {

namespace {
// Turns a byte stream of hexadecimal group text into finished traffic message records. Decode
// feeds the parser byte by byte, and each completed group goes to TakeGroup, which either finishes
// a record, extends the one being assembled or drops it. Decoder state is guarded by m_lock, which
// the private helpers expect Decode to hold already; the raw log has its own lock, so writing to
// it does not wait for decoding.
int DigitValue(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

constexpr uint32_t kFreeFormatBits = 28;
constexpr uint32_t kLastStep = 5;  // groups 2 to 5 fill bytes 8-21
}  // namespace

bool HexGroupParser::Feed(uint8_t byte) {
  const int digit = DigitValue(byte);
  if (digit >= 0) {
    // The high digit overwrites the whole byte, so nothing of the previous group remains: "D3"
    // stores 0xD0, then 0xD3. The count is below 16 here, which keeps the index within 0 to 7.
    uint8_t& target = m_group[m_count / 2];
    target = (m_count % 2 == 0) ? static_cast<uint8_t>(digit * 16) : static_cast<uint8_t>(target + digit);
    ++m_count;
  } else if (m_count == 10) {
    // The short form: the last five bytes of an 8A group, without PI and the group type.
    uint8_t shortened[5];
    // Goes through a copy because source bytes 0-4 and target bytes 3-7 overlap.
    std::memcpy(shortened, m_group, sizeof shortened);
    m_group[0] = 0;
    m_group[1] = 0;
    m_group[2] = 0x80;
    std::memcpy(m_group + 3, shortened, sizeof shortened);
    m_count = kDigits;
  } else {
    // Any other partial count is dropped here. After a full group the count is already 0, so its
    // line end changes nothing.
    m_count = 0;
  }
  if (m_count == kDigits) {
    // Only the count is cleared. The bytes stay for GetGroup, which must be called before the next
    // digit is fed.
    m_count = 0;
    return true;
  }
  return false;
}

void HexGroupParser::GetGroup(uint8_t group[8]) const { std::memcpy(group, m_group, sizeof m_group); }

void HexGroupParser::Reset() {
  m_count = 0;
  std::memset(m_group, 0, sizeof m_group);
}

RdsTmcDecoder::RdsTmcDecoder() : m_parser(std::make_unique<HexGroupParser>()) {}

RdsTmcDecoder::~RdsTmcDecoder() { StopRawLog(); }

size_t RdsTmcDecoder::Decode(const uint8_t* bytes, size_t n) {
  CountedLockGuard guard(m_lock);
  // Reporting all bytes as used lets a caller that loops until nothing is left come to an end.
  if (bytes == nullptr) return n;
  for (size_t i = 0; i < n; ++i) {
    if (!m_parser->Feed(bytes[i])) continue;
    uint8_t group[8];
    m_parser->GetGroup(group);
    if (TakeGroup(group)) {
      m_ready = true;
      // Stops at the finished message, so the caller can take the record before a later group
      // overwrites it.
      return i + 1;
    }
  }
  return n;
}

void RdsTmcDecoder::StartRecord(const uint8_t group[8]) {
  m_record = RdsTmcMessage{};
  std::memcpy(m_record.bytes, group, 8);
  // The table number replaces the upper six bits of block B's high byte: table 5 with 0x83 gives
  // 0x17.
  m_record.bytes[2] = static_cast<uint8_t>(((m_ltn & 0x3F) << 2) | (group[2] & 0x03));
  uint32_t now = 0;
  CurrentTimeSeconds(&now);
  m_record.time = now;
}

void RdsTmcDecoder::StoreFreeFormat(const uint8_t group[8]) {
  // Block C bits 11-0, then block D: 28 bits, most significant first.
  const uint32_t bits = (static_cast<uint32_t>(group[4] & 0x0F) << 24) | (static_cast<uint32_t>(group[5]) << 16) |
                        (static_cast<uint32_t>(group[6]) << 8) | group[7];
  // Step 2 starts at bit 0 and step 5 at bit 84, so four groups fill 112 bits, exactly 14 bytes.
  // Step 3 starts at bit 28, the low half of byte 11.
  const uint32_t start = (m_step - 2) * kFreeFormatBits;  // bit offset in bytes 8-21
  for (uint32_t i = 0; i < kFreeFormatBits; ++i) {
    const uint32_t position = start + i;
    const uint32_t index = 8 + position / 8;
    if (index >= RdsTmcMessage::kSize) break;  // cannot happen with the step guard; kept as the last line
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (position % 8));
    if ((bits >> (kFreeFormatBits - 1 - i)) & 1) {
      m_record.bytes[index] |= mask;
    } else {
      m_record.bytes[index] &= static_cast<uint8_t>(~mask);
    }
  }
}

bool RdsTmcDecoder::TakeGroup(const uint8_t group[8]) {
  const uint16_t block_b = static_cast<uint16_t>((group[2] << 8) | group[3]);
  const uint16_t block_c = static_cast<uint16_t>((group[4] << 8) | group[5]);
  const uint32_t type = block_b >> 12;
  const bool version_b = (block_b & 0x0800) != 0;
  if (version_b) return false;
  if (type == 3) {
    // Only variant 0 (top two bits clear) carries the table number: 0x0140 gives 5.
    if ((block_c & 0xC000) == 0) m_ltn = (block_c >> 6) & 0x3F;
    return false;
  }
  if (type != 8 || (block_b & 0x0010) != 0) return false;

  if ((block_b & 0x0008) != 0) {  // single group
    StartRecord(group);
    return true;
  }
  if ((block_c & 0x8000) != 0) {  // first group of a multi-group message
    StartRecord(group);
    m_step = 1;
    return false;
  }
  const uint32_t continuity = block_b & 0x07;
  // StartRecord left the first group's continuity index in byte 3, and later groups must repeat
  // it.
  if (m_step == 0 || continuity != (m_record.bytes[3] & 0x07u)) {
    m_step = 0;
    return false;
  }
  const int32_t indicator = (block_c >> 12) & 0x03;
  if ((block_c & 0x4000) != 0) {  // second group
    if (m_step != 1) {
      m_step = 0;
      return false;
    }
    // The second group's indicator tells how many groups are still to come.
    m_expected = indicator;
    m_step = 2;
  } else {
    // Each later group must announce one fewer than the group before: after 3 come 2, 1 and 0.
    --m_expected;
    if (m_expected != indicator || m_step >= kLastStep) {
      // The step guard: a sixth store would lie past byte 21, whatever the indicators claim.
      m_step = 0;
      return false;
    }
    ++m_step;
  }
  StoreFreeFormat(group);
  if (m_expected == 0) {
    m_record.bytes[3] &= static_cast<uint8_t>(~0x07);
    m_step = 0;
    return true;
  }
  return false;
}

void RdsTmcDecoder::Reset() {
  CountedLockGuard guard(m_lock);
  m_step = 0;
  m_expected = 0;
  m_ready = false;
  m_parser->Reset();
}

bool RdsTmcDecoder::IsReady() const {
  CountedLockGuard guard(m_lock);
  return m_ready;
}

RdsTmcMessage RdsTmcDecoder::TakeMessage() {
  CountedLockGuard guard(m_lock);
  m_ready = false;
  return m_record;
}

uint32_t RdsTmcDecoder::LocationTableNumber() const {
  CountedLockGuard guard(m_lock);
  return m_ltn;
}

bool RdsTmcDecoder::StartRawLog(const WCHAR* path) {
  CountedLockGuard guard(m_log_lock);
  // A second start closes the earlier log first, so its handle is not leaked.
  if (m_log != nullptr) std::fclose(m_log);
  m_log = path != nullptr ? _wfopen(path, u"w+b") : nullptr;
  return m_log != nullptr;
}

void RdsTmcDecoder::StopRawLog() {
  CountedLockGuard guard(m_log_lock);
  if (m_log == nullptr) return;
  std::fflush(m_log);
  std::fclose(m_log);
  m_log = nullptr;
}

void RdsTmcDecoder::LogRaw(const uint8_t* bytes, size_t n) {
  CountedLockGuard guard(m_log_lock);
  if (m_log != nullptr && bytes != nullptr && n > 0) std::fwrite(bytes, 1, n, m_log);
}

}  // namespace traffic
