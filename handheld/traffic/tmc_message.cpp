// Decoding, keys and duration of a traffic message.

#include "handheld/traffic/tmc_message.h"

#include <algorithm>

namespace traffic {

namespace {

// Decodes a raw traffic record into events, update classes and an identifier, and works out how
// long the message stays valid. The constructor runs Decode, which looks the codes up in the
// tables and settles validity and cancellation; Prepare is a separate, later step that computes
// the duration. Multi-group records carry a bit stream of labelled fields, which FreeFormatFields
// walks anew for each question asked of it. The static comparisons at the end use the decoded
// classes to tell whether two messages concern the same thing.
constexpr uint32_t kFreeFormatBits = 112;
// Value width in bits, indexed by the 4-bit label. Labels this code does not interpret still need
// their right width, or the walk would lose its place.
constexpr uint32_t kLabelWidths[16] = {3, 3, 5, 5, 5, 8, 8, 8, 8, 11, 16, 16, 16, 16, 0, 0};
constexpr uint32_t kSecondsPerDay = 86400;

enum Label : uint32_t { kDuration = 0, kControl = 1, kStopTime = 8, kAdditionalEvent = 9 };

// Reads the highest bit first, counting from byte 8. Position 10 with width 3 takes bits 5, 4 and
// 3 of byte 9, so a byte of 0x28 gives 5. The caller keeps position + width within the 112 bits.
uint32_t ReadBits(const RdsTmcMessage& record, uint32_t position, uint32_t width) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t bit = position + i;
    const uint8_t byte = record.bytes[8 + bit / 8];
    value = (value << 1) | ((byte >> (7 - bit % 8)) & 1u);
  }
  return value;
}

}  // namespace

// The record is created on first use, here or in AddName, whichever comes first.
void TmcCategory::Set(int16_t a, int16_t b) {
  if (!m_record) m_record = std::make_shared<TmcCategoryRecord>();
  m_record->values[1] = a;
  m_record->values[2] = b;
}

void TmcCategory::AddName(const std::string& name) {
  if (!m_record) m_record = std::make_shared<TmcCategoryRecord>();
  m_record->update_class_names.insert(name);
}

// Label 9 at position 0 takes its value from bits 4 to 14 and sets next to 15. With fewer than
// four bits left next stays at position; when the value would overrun the data, next moves past
// the label alone. Both cases return a default field.
FreeFormatField ReadFreeFormatLabel(const RdsTmcMessage& record, uint32_t position, uint32_t* next) {
  FreeFormatField field;
  if (next != nullptr) *next = position;
  if (position + 4 > kFreeFormatBits) return field;
  const uint32_t label = ReadBits(record, position, 4);
  const uint32_t width = kLabelWidths[label];
  if (position + 4 + width > kFreeFormatBits) {
    if (next != nullptr) *next = position + 4;
    return field;
  }
  field.label = label;
  field.value = ReadBits(record, position + 4, width);
  if (next != nullptr) *next = position + 4 + width;
  return field;
}

std::vector<FreeFormatField> FreeFormatFields(const RdsTmcMessage& record) {
  std::vector<FreeFormatField> fields;
  if ((record.bytes[3] & 0x08) != 0) return fields;  // single group: no free format
  uint32_t position = 0;
  for (;;) {
    uint32_t next = position;
    const FreeFormatField field = ReadFreeFormatLabel(record, position, &next);
    // The end of the data and a duration of 0 look alike: the walk stops at either.
    if (field.label == 0 && field.value == 0) break;
    fields.push_back(field);
    // Each field moves the position on by at least the four label bits, so the walk ends.
    position = next;
  }
  return fields;
}

TmcMessage::TmcMessage(const RdsTmcMessage& record, TmcTableSetPtr tables, TmcMapAccessPtr map, int language)
    : m_record(record), m_tables(std::move(tables)), m_map(std::move(map)), m_language(language) {
  Decode();
}

// The high four bits of byte 0, with 0 and 13 mapped to 1: 0xD3 gives 1 and 0x83 gives 8.
uint32_t TmcMessage::PiCountry() const {
  const uint32_t country = m_record.bytes[0] >> 4;
  return (country == 0 || country == 13) ? 1 : country;
}

// The upper six bits of byte 2. A byte of 0x78 gives 30, which becomes 32; number 0 falls back to
// a table chosen by country.
uint32_t TmcMessage::LocationTableNumber() const {
  const uint32_t number = m_record.bytes[2] >> 2;
  if (number == 30) return 32;
  if (number != 0) return number;
  switch (PiCountry()) {
    case 4:
    case 9:
      return 9;
    case 8:
    case 14:
      return 17;
    case 12:
      return 10;
    case 15:
      return 32;
    default:
      return 1;
  }
}

uint32_t TmcMessage::FullLocationId() const {
  return MakeLocationId(PiCountry(), LocationTableNumber(), LocationCode());
}

// The base is 0 to 7, and control values 6 and 7 add to it: a base of 4 with control 7 gives 20.
uint32_t TmcMessage::MessageExtent() const {
  uint32_t extent = (m_record.bytes[4] >> 3) & 0x07;
  for (const FreeFormatField& field : FreeFormatFields(m_record)) {
    if (field.label != kControl) continue;
    if (field.value == 6) extent += 8;
    if (field.value == 7) extent += 16;
  }
  return extent;
}

bool TmcMessage::DirectionSwapped() const {
  for (const FreeFormatField& field : FreeFormatFields(m_record)) {
    if (field.label == kControl && field.value == 2) return true;
  }
  return false;
}

bool TmcMessage::NatureSwapped() const {
  for (const FreeFormatField& field : FreeFormatFields(m_record)) {
    if (field.label == kControl && field.value == 3) return true;
  }
  return false;
}

// The main event comes first, then the additional ones in stream order. Codes the tables do not
// know are dropped, so the first event kept may be an additional one.
void TmcMessage::Decode() {
  if (!m_tables) return;
  std::vector<uint32_t> codes = {EventCode()};
  for (const FreeFormatField& field : FreeFormatFields(m_record)) {
    if (field.label == kAdditionalEvent) codes.push_back(field.value);
  }
  for (uint32_t code : codes) {
    TmcEventPtr event = m_tables->GetEvent(code);
    if (event) m_events.push_back(event);
  }
  m_valid = !m_events.empty() && static_cast<bool>(m_tables->GetLocation(FullLocationId()));
  if (!m_valid) return;
  TmcEvent& first = *m_events.front();
  if (IsSingleGroup()) {
    // Only a single-group message can cancel.
    m_cancellation = first.Cancels();
    if (m_cancellation) {
      m_null_event = first.Code() == 2047;
      // A null event adds no class, so ShareUpdateClass finds no match for such a cancellation.
      if (!m_null_event) m_update_classes.insert(first.UpdateClass());
      m_all_locations = LocationCode() == 65535;
      return;
    }
    m_update_classes.insert(first.UpdateClass());
  } else {
    for (const TmcEventPtr& event : m_events) m_update_classes.insert(event->UpdateClass());
  }
  // Event code 101 at location 4660 gives 0x00651234. A cancellation has returned before this
  // point.
  m_identifier = (static_cast<uint32_t>(first.Code()) << 16) | LocationCode();
}

bool TmcMessage::IsDynamic(uint32_t event_code) const {
  if (!m_tables) return false;
  TmcEventPtr event = m_tables->GetEvent(event_code);
  return event && event->DurationType() == 1;
}

// Needs a decoded message, since it reads m_events. Here r is the number of seconds into the day
// of the record's time.
void TmcMessage::Prepare() {
  const uint32_t r = m_record.time % kSecondsPerDay;
  const bool swapped = NatureSwapped();
  // The duration field: its event and code, when there is one.
  bool has_duration = false;
  uint32_t duration_event = EventCode();
  uint32_t duration_code = 0;
  bool has_stop_time = false;
  if (IsSingleGroup()) {
    duration_code = m_record.bytes[3] & 0x07;
    has_duration = duration_code != 0;
  } else {
    uint32_t last_event = EventCode();
    for (const FreeFormatField& field : FreeFormatFields(m_record)) {
      // A duration field belongs to the event before it in the stream, so the latest event code is
      // remembered; the first duration found wins.
      if (field.label == kAdditionalEvent) last_event = field.value;
      if (field.label == kStopTime) has_stop_time = true;
      if (field.label == kDuration && field.value != 0 && !has_duration) {
        has_duration = true;
        duration_code = field.value;
        duration_event = last_event;
      }
    }
  }
  uint32_t duration = 0;
  if (has_duration) {
    // The inequality works as an exclusive or: the swap control turns a dynamic event into a
    // non-dynamic one and the other way round.
    const bool dynamic = IsDynamic(duration_event) != swapped;
    static constexpr uint32_t kDynamic[7] = {900, 900, 1800, 3600, 7200, 10800, 14400};
    if (dynamic) {
      // Code 3 gives 3600 s, while code 7 lasts to the end of the day: 7200 s when r is 79200.
      duration = duration_code < 7 ? kDynamic[duration_code] : kSecondsPerDay - r;
    } else if (duration_code == 0) {
      duration = 3600;
    } else if (duration_code == 1) {
      duration = 7200;
    } else if (duration_code == 2) {
      duration = kSecondsPerDay - r;
    } else {
      // Codes from 3 up last to the end of the next day, 93600 s when r is 79200.
      duration = 2 * kSecondsPerDay - r;
    }
  } else {
    const bool any_dynamic = std::any_of(m_events.begin(), m_events.end(),
                                         [](const TmcEventPtr& e) { return e->DurationType() == 1; });
    // Without a duration field, one dynamic event is enough for 900 s in place of 3600 s; the swap
    // control reverses the choice.
    duration = any_dynamic != swapped ? 900 : 3600;
  }
  // An explicit stop time caps the duration at the end of the next day.
  if (has_stop_time) duration = std::min(duration, 2 * kSecondsPerDay - r);
  m_duration = duration == 0 ? 900 : duration;
}

// One common class is enough, and an empty set on either side gives false.
bool TmcMessage::ShareUpdateClass(const TmcMessage& a, const TmcMessage& b) {
  for (int32_t update_class : b.m_update_classes) {
    if (a.m_update_classes.count(update_class) != 0) return true;
  }
  return false;
}

// Place, direction and extent must agree exactly, while the events may differ as long as they
// share an update class.
bool TmcMessage::SameSubject(const TmcMessage& a, const TmcMessage& b) {
  return a.FullLocationId() == b.FullLocationId() && a.DirectionBit() == b.DirectionBit() &&
         (a.MessageExtent() & 0xFF) == (b.MessageExtent() & 0xFF) && ShareUpdateClass(a, b);
}

}  // namespace traffic
