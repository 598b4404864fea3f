/*
 * Keeps the advice records of a route, finds those ahead of a position, and converts them to and
 * from bytes. Positions are matched by a pair of link ids, the junction's and the next one's, or
 * by the index of the junction cursor. Sentence names travel as one-byte codes, so the code table
 * must be filled by LoadCodes or AddCode before Encode or Decode can map them. Decoded records
 * carry link ids but no cursor, which decides the look-up that works for them.
 */
#include "handheld/guidance/advice_list.h"

#include <atomic>

#include "foundation/byte_order.h"
#include "foundation/raw_file.h"
#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/guidance_files.h"
#include "platform/kernel/codepage.h"

namespace guidance {

namespace {

// Numbers the decoded records across the process.
std::atomic<int32_t> g_decoded_records{0};

// The cut keeps the length within its 16-bit count. Windows-1252 uses one byte a character, so no
// character is split.
void PutText(std::vector<uint8_t>& out, std::u16string_view text) {
  std::string bytes = platform::Utf16ToCp1252(text);
  if (bytes.size() > 0xFFFF) bytes.resize(0xFFFF);
  AppendU16(out, static_cast<uint16_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A text field: a 16-bit byte count, then that many Windows-1252 bytes.
bool ReadText(ByteReader& reader, std::u16string& text) {
  uint16_t count = 0;
  std::span<const uint8_t> bytes;
  if (!reader.ReadU16(count) || !reader.ReadBytes(count, bytes)) return false;
  text = platform::Cp1252ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

}  // namespace

bool AdviceList::GetAt(int32_t index, AdviceRecord& record) const {
  if (index < 0 || index >= Count()) return false;
  record = m_records[static_cast<size_t>(index)];
  return true;
}

void AdviceList::SetAt(int32_t index, const AdviceRecord& record) {
  if (index < 0 || index >= Count()) return;
  m_records[static_cast<size_t>(index)] = record;
}

bool AdviceList::FindAtCursor(RouteCursor& cursor, AdviceRecord& record) const {
  while (cursor.IsValid()) {
    int32_t a = cursor.Current().link_id;
    cursor.Next();
    // Past the route's end the next id is -1, which matches a record whose next_element is -1.
    // With links 10, 20, 30 and a record (20, 30), the pair (10, 20) fails, (20, 30) matches, and
    // the cursor is left on 30.
    int32_t b = cursor.IsValid() ? cursor.Current().link_id : -1;
    for (const AdviceRecord& candidate : m_records) {
      if (candidate.junction_element == a && candidate.next_element == b) {
        record = candidate;
        return true;
      }
    }
  }
  return false;
}

bool AdviceList::FindTwoAtCursor(RouteCursor& cursor, AdviceRecord& first, AdviceRecord& second) const {
  // The second search goes on from where the first left the cursor, so the order matters. `first`
  // may be filled even when the result is false.
  return FindAtCursor(cursor, first) && FindAtCursor(cursor, second);
}

bool AdviceList::FindTwoFromItem(int32_t item, int32_t& first, int32_t& second) const {
  first = -1;
  second = -1;
  // All cursors are checked before any index is read, so the loop below can use them without a
  // test.
  for (const AdviceRecord& candidate : m_records) {
    if (!candidate.junction_cursor) return false;
  }
  // Records are appended in walk order, so their junction items grow along the list.
  int32_t first_item = -1;
  for (size_t i = 0; i < m_records.size(); ++i) {
    const int32_t at = m_records[i].junction_cursor->Index();
    if (first < 0) {
      if (at < item) continue;
      first = static_cast<int32_t>(i);
      first_item = at;
    } else if (at > first_item) {
      second = static_cast<int32_t>(i);
      break;
    }
  }
  return true;
}

// A hit is remembered for LastFoundIndex(); a miss leaves the earlier index in place.
bool AdviceList::FindByElements(int32_t junction_element, int32_t next_element, AdviceRecord& record) {
  for (size_t i = 0; i < m_records.size(); ++i) {
    if (m_records[i].junction_element == junction_element && m_records[i].next_element == next_element) {
      record = m_records[i];
      m_last_index = static_cast<int32_t>(i);
      m_last_junction = junction_element;
      m_last_next = next_element;
      return true;
    }
  }
  return false;
}

bool AdviceList::DropPassed(int32_t advice_number, bool& cleared) {
  if (m_records.empty()) return false;
  // Held in 64 bits so that first + 1 cannot overflow.
  int64_t first = m_records.front().advice_number;
  if (advice_number <= first) return false;
  // With records 5, 6, 7, number 5 changes nothing, 6 drops record 5, and 7 empties the whole
  // list. `cleared` is set just when the result is true.
  if (advice_number == first + 1) {
    m_records.erase(m_records.begin());
    cleared = false;
    return true;
  }
  m_records.clear();
  cleared = true;
  return true;
}

bool AdviceList::LoadCodes(const std::u16string& path) {
  if (m_codes_loaded) return true;
  File file;
  if (!file.Open(path.c_str(), 0, 1, 2, 2)) return false;
  std::vector<uint8_t> bytes = ReadConfigurationBytes(file);
  std::u16string text = platform::Cp1252ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find(u'\n', position);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view whole(text.data() + position, end - position);
    // For the last line this lands beyond the text, which ends the loop.
    position = end + 1;
    // Lines are read 511 characters at a time; a longer line goes on as a further line.
    for (size_t piece = 0; piece < whole.size(); piece += 511) {
      std::u16string_view line = whole.substr(piece, 511);
      size_t cr = line.find(u'\r');
      if (cr != std::u16string_view::npos) line = line.substr(0, cr);
      // A '#' anywhere in the piece drops it, not just one at the start.
      if (line.empty() || line.find(u'#') != std::u16string_view::npos) continue;
      size_t equals = line.find(u'=');
      if (equals == std::u16string_view::npos) continue;
      // emplace keeps an existing entry, so codes added earlier win over the file.
      m_codes.emplace(std::u16string(line.substr(0, equals)), ParseInteger(line.substr(equals + 1)));
    }
  }
  m_codes_loaded = true;
  return true;
}

uint8_t AdviceList::CodeOf(const std::u16string& name) const {
  auto found = m_codes.find(name);
  // Just the low byte is given: a number of 300 would yield 44.
  return found == m_codes.end() ? kNoCode : static_cast<uint8_t>(found->second & 0xFF);
}

std::u16string AdviceList::NameOf(uint8_t code) const {
  // The map runs in name order, so of several names with the same number the first in that order
  // is given.
  for (const auto& [name, number] : m_codes) {
    if (number == code) return name;
  }
  return {};
}

// The order and width of the fields must match the reads in Decode, since the format has no tags
// to recover by.
std::vector<uint8_t> AdviceList::EncodeRecord(const AdviceRecord& record) const {
  std::vector<uint8_t> out;
  out.push_back(CodeOf(record.text));
  PutText(out, record.from_street.View());
  PutText(out, record.to_street.View());
  AppendI32(out, record.icon);
  PutText(out, record.route_number.View());
  PutText(out, record.route_number_ahead.View());
  PutText(out, record.next_direction.View());
  PutText(out, record.street_type.View());
  out.push_back(record.flags & AdviceRecord::kTakenIsDestination ? 1 : 0);
  out.push_back(record.flags & AdviceRecord::kConnectingHighway ? 1 : 0);
  int32_t junction = -1, next = -1;
  // Next() moves a cursor, so a clone is walked and the record's own cursor stays where it is.
  // Without a valid cursor both ids are written as -1.
  RouteCursorPtr clone = record.junction_cursor ? record.junction_cursor->Clone() : RouteCursorPtr();
  if (clone && clone->IsValid()) {
    junction = clone->Current().link_id;
    clone->Next();
    if (clone->IsValid()) next = clone->Current().link_id;
  }
  AppendI32(out, junction);
  AppendI32(out, next);
  return out;
}

size_t AdviceList::EncodedSize(int32_t index) const {
  if (index < 0 || index >= Count()) return 0;
  // Encodes the record in full just to measure it, so the size always agrees with what Encode
  // writes.
  return EncodeRecord(m_records[static_cast<size_t>(index)]).size();
}

size_t AdviceList::Encode(int32_t index, uint8_t* buffer, size_t capacity) const {
  if (index < 0 || index >= Count()) return 0;
  if (buffer == nullptr) return 1;
  std::vector<uint8_t> bytes = EncodeRecord(m_records[static_cast<size_t>(index)]);
  // Checked before copying, so the buffer gets a whole record or nothing.
  if (bytes.size() > capacity) return 0;
  std::copy(bytes.begin(), bytes.end(), buffer);
  return bytes.size();
}

bool AdviceList::Decode(const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return true;
  ByteReader reader(buffer, length);
  // Records are added behind those already in the list. Each complete one takes at least 27 bytes,
  // its six texts being empty, so the loop always moves on.
  while (reader.Offset() < length) {
    AdviceRecord record;
    uint8_t code = 0, taken = 0, connecting = 0;
    std::u16string from, to, number, ahead, direction, type;
    int32_t icon = 0, junction = 0, next = 0;
    bool complete = reader.ReadU8(code) && ReadText(reader, from) && ReadText(reader, to) && reader.ReadI32(icon) &&
                    ReadText(reader, number) && ReadText(reader, ahead) && ReadText(reader, direction) &&
                    ReadText(reader, type) && reader.ReadU8(taken) && reader.ReadU8(connecting) &&
                    reader.ReadI32(junction) && reader.ReadI32(next);
    if (!complete) break;  // a cut last record
    // An unknown code gives an empty sentence, but the record is still kept.
    record.text = NameOf(code);
    record.from_street.Set(from);
    record.to_street.Set(to);
    record.icon = icon;
    record.route_number.Set(number);
    record.route_number_ahead.Set(ahead);
    record.next_direction.Set(direction);
    record.street_type.Set(type);
    // Just the lowest bit of each byte counts: taken 1 and connecting 1 give flags 3.
    record.flags = static_cast<uint8_t>((taken & 1) | ((connecting & 1) << 1));
    record.junction_element = junction;
    record.next_element = next;
    // The counter is shared by all lists, so numbers do not restart with each call. It is atomic,
    // so decoding on several threads yields no duplicates.
    record.advice_number = g_decoded_records.fetch_add(1);
    if (!record.text.empty()) {
      size_t first_dot = record.text.find(u'.');
      if (first_dot == std::u16string::npos) {
        record.junction_kind.Set(record.text);
      } else {
        // The kind is the part between the first two dots, or all after a lone dot: "a.bc.d" has
        // dots at 1 and 4, so 4 - 1 - 1 = 2 characters, "bc". A name without dots is used whole.
        size_t second_dot = record.text.find(u'.', first_dot + 1);
        record.junction_kind.Set(std::u16string_view(record.text).substr(
            first_dot + 1, second_dot == std::u16string::npos ? std::u16string::npos : second_dot - first_dot - 1));
      }
    }
    m_records.push_back(record);
  }
  return true;
}

}  // namespace guidance
