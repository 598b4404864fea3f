// The link-pair writers of the build.
#include "desktop/optimiser/link_pairs.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"

namespace {

// This is the one bit of the length word outside the 15-bit length field (0x7FFF).
constexpr uint16_t kImportedLengthFlag = 0x8000;
// Bit 12 lies directly above the road class in bits 7 to 11 and below the attribute code in bits
// 13 to 15.
constexpr uint16_t kTollBit = 0x1000;
// Longer lengths do not fit the 15-bit length field anyway; the cap keeps the float-to-integer conversion defined.
constexpr float kLongestLength = 1.0e9f;

// One end of a street together with the link entry its record will hold. The entry's target stays
// unset until WritePair has placed both records.
struct PairEnd {
  GeoPoint position;
  int32_t value = 0;
  int32_t node = 0;
  PackedNetworkRecord entry;
};

// Direction goes into bits 0 and 1, class into bits 7 to 11; the masks keep an out-of-range value
// from spilling into neighbouring fields. Direction 3 with class 5 gives 3 | 640 = 643. The
// restriction flag, back link, toll bit and attribute code come out zero, so callers can add to
// the word.
uint16_t ClassWord(int32_t direction, int network_class) {
  return static_cast<uint16_t>((static_cast<uint32_t>(direction) & 0x3u) |
                               ((static_cast<uint32_t>(network_class) & 0x1Fu) << 7));
}

PackedNetworkRecord LengthEntry(float metres) {
  PackedNetworkRecord entry;
  entry.length_word = kImportedLengthFlag;
  entry.SetLengthTruncated(std::clamp(metres, 0.0f, kLongestLength));
  return entry;
}

// Nothing is copied unless the built record has exactly the size that Place reserved; a longer one
// would run into whatever follows it.
bool WriteRecord(LinkPairLevel& level, ElementId at, const PairEnd& end, int32_t street_id) {
  RecordParts parts;
  parts.node_number = static_cast<uint32_t>(end.node) & kMaxNodeNumber;
  parts.links = {end.entry};
  parts.link_ids = {street_id};
  const std::optional<std::vector<uint8_t>> bytes = BuildRecord(parts);
  uint8_t* target = level.WritableRecord(at);
  if (!bytes || bytes->size() != kLinkPairRecordBytes || target == nullptr) return false;
  std::memcpy(target, bytes->data(), bytes->size());
  return true;
}

// A level without a separated part counts as success. Otherwise the 12 bytes are x at 0, y at 4
// and the value at 8.
bool WriteSeparated(LinkPairLevel& level, uint32_t crossing_number, const PairEnd& end) {
  if (!level.HasSeparatedPart()) return true;
  uint8_t* record = level.SeparatedRecord(crossing_number);
  if (record == nullptr) return false;
  StoreF32(record, end.position.x);
  StoreF32(record + 4, end.position.y);
  StoreI32(record + 8, end.value);
  return true;
}

// Places the next record at the append address by the page rule; the old address gets an end header when the
// record moves on to the next page.
bool Place(LinkPairLevel& level, ElementId append, ElementId& at, OptimiserMessages& messages) {
  const RecordPlacement placement = PlaceRecord(append, kLinkPairRecordBytes, level.PageSize());
  // Wrapping to page 0 would overwrite the level's first records.
  if (placement.overflow) {
    messages.Show(OptimiserMessage::kAddressingOverflow);
    return false;
  }
  if (placement.end_header) {
    uint8_t* end = level.WritableRecord(append);
    if (end == nullptr) return false;
    StoreEndHeader(end);
  }
  // The level's append address is left alone here; WritePair moves it once both records are
  // complete.
  at = placement.at;
  return true;
}

// Both records are placed before either is written, because each link stores the other record's
// address. The append address and the crossing count move only at the end, so after a failure the
// level still counts its old records and the next pair starts at the old place.
bool WritePair(LinkPairLevel& level, int level_number, PairEnd& first, PairEnd& second, int32_t street_id,
               CoordinateFiles& coordinates, OptimiserMessages& messages) {
  ElementId first_at;
  ElementId second_at;
  // The second placement starts behind the first record, not at the append address, which has not
  // moved yet. The two records may therefore land on different pages.
  if (!Place(level, level.AppendAddress(), first_at, messages) ||
      !Place(level, Advance(first_at, kLinkPairRecordBytes), second_at, messages)) {
    return false;
  }
  first.entry.target = second_at;
  second.entry.target = first_at;
  if (!WriteRecord(level, first_at, first, street_id) || !WriteRecord(level, second_at, second, street_id)) {
    messages.Show(OptimiserMessage::kLevelFile);
    return false;
  }
  // The count before the pair is also the number of its first crossing: with 10 crossings the
  // separated records are 10 and 11, and the count becomes 12.
  const uint32_t count = level.CrossingCount();
  if (!coordinates.Append(level_number, first.position) || !coordinates.Append(level_number, second.position)) {
    messages.Show(OptimiserMessage::kCoordinateFile);
    return false;
  }
  if (!WriteSeparated(level, count, first) || !WriteSeparated(level, count + 1, second)) {
    messages.Show(OptimiserMessage::kLevelFile);
    return false;
  }
  level.SetAppendAddress(Advance(second_at, kLinkPairRecordBytes));
  level.SetCrossingCount(count + 2);
  return true;
}

}  // namespace

// The first match wins, so a word with both the roundabout and service road bits gives 2. The
// result is at most 5 and fits the three bits CopyLink shifts it into.
uint32_t CopiedAttributeCode(uint32_t attribute_word) {
  if ((attribute_word & (1u << 7)) != 0) return 2;   // roundabout
  if ((attribute_word & (1u << 6)) != 0) return 1;   // service road
  if ((attribute_word & (1u << 8)) != 0) return 3;   // parking
  if ((attribute_word & (1u << 9)) != 0) return 4;   // parallel road
  if ((attribute_word & (1u << 10)) != 0) return 5;  // slip road
  return 0;
}

bool AddLink(LinkPairLevel& level, int level_number, const LinkValues& link, CoordinateFiles& coordinates,
             OptimiserMessages& messages) {
  int32_t first_code = 0;
  int32_t second_code = 0;
  // Codes 1 and 3 mirror each other, because the second record sees the same street from its other
  // end; 2 reads the same from both.
  switch (link.direction) {
    case 0: break;
    case 1: first_code = 1, second_code = 3; break;
    case 2: first_code = 2, second_code = 2; break;
    case 3: first_code = 3, second_code = 1; break;
    default: messages.Show(OptimiserMessage::kDirectionError); break;
  }
  PairEnd first{link.a, link.value_a, link.node_a, LengthEntry(link.length)};
  // The copy is taken before the class word is set, so the ends share the length while each gets
  // its own direction.
  PairEnd second{link.b, link.value_b, link.node_b, first.entry};
  first.entry.class_word = ClassWord(first_code, link.network_class);
  first.entry.SetAttributes(link.attributes);
  second.entry.class_word = ClassWord(second_code, link.network_class);
  second.entry.SetAttributes(link.attributes);
  return WritePair(level, level_number, first, second, link.street_id, coordinates, messages);
}

bool CopyLink(LinkPairLevel& level, int level_number, const CopiedLink& link, CoordinateFiles& coordinates,
              OptimiserMessages& messages) {
  // Masking leaves only 0 to 3, so unlike AddLink there is no direction error to report.
  const int32_t first_code = link.direction & 3;
  const int32_t second_code = first_code == 1 ? 3 : first_code == 3 ? 1 : first_code;
  const int network_class = static_cast<int>(link.attribute_word & 0x1Fu);
  uint16_t attributes = kTollBit;
  if (level.HasAdditionalAttributes()) {
    // The source toll bit 5 moves to bit 12 and the code to bits 13 to 15. For the word 0xA3
    // (class 3, toll, roundabout) that is 0x1000 | 0x4000 = 0x5000, and with the class in place
    // 0x5180 plus the direction.
    attributes = static_cast<uint16_t>(((link.attribute_word & (1u << 5)) != 0 ? kTollBit : 0) |
                                       (CopiedAttributeCode(link.attribute_word) << 13));
  }
  PairEnd first{link.a, link.value_a, link.node_a, LengthEntry(link.length)};
  PairEnd second{link.b, link.value_b, link.node_b, first.entry};
  first.entry.class_word = static_cast<uint16_t>(ClassWord(first_code, network_class) | attributes);
  second.entry.class_word = static_cast<uint16_t>(ClassWord(second_code, network_class) | attributes);
  return WritePair(level, level_number, first, second, link.street_id, coordinates, messages);
}
