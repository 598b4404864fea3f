// The geometry record of one map object in a map's object file: its layout, the decoding steps the map objects use
// and the encoder the map compiler and the base-map builder write records with.
//
// Layout (little-endian). A coordinate is 24 bits, low byte first, sign bit 0x800000.
//   point 't':                    x (3 bytes), y (3 bytes)                      6 bytes
//   segment 'l' 'm' 'n' 'o',
//   polyline 'p', area 'y':       u16 header = count << 2 | w, first x at 2, first y at 5, then from byte 8 one
//                                 (dx, dy) pair of w bytes each per further point: 8 + (2 * count - 2) * w bytes.
// A delta d of w bytes means +(d >> 1) when d is even and -(d >> 1) when d is odd. A segment always has two
// points whatever its header count says; which corners of its box are its ends follows from the letter
// (SegmentEndPoints).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/int_geometry.h"

namespace object_record {

constexpr uint32_t kPointRecordSize = 6;
constexpr uint32_t kHeaderSize = 8;
// The header keeps the count in its upper 14 bits.
constexpr uint32_t kMaxPointCount = 16383;
constexpr uint32_t kMaxDeltaWidth = 3;
constexpr int32_t kMinCoordinate = -(1 << 23);
constexpr int32_t kMaxCoordinate = (1 << 23) - 1;

enum class Kind { kNone, kPoint, kSegment, kPolyline, kArea };

// The kind a type letter stands for; kNone for any other letter.
Kind KindOfLetter(char letter);

// Where a record's points are and how long it is, read from its first bytes.
struct Layout {
  Kind kind = Kind::kNone;
  uint32_t count = 0;  // points: 1 for a point, 2 for a segment
  uint32_t width = 0;  // bytes per delta (0 to 3)
  uint32_t length = 0;  // bytes of the whole record
};

// Reads the layout of the record at `geometry` for type letter `letter`. False when the letter names no kind, when a
// polyline or area has a count of 0, or when the record would run past `available` bytes.
bool ReadLayout(char letter, const uint8_t* geometry, size_t available, Layout& layout);

// Decoding steps shared by the map objects. The caller has checked the bytes with ReadLayout.
int32_t ReadCoordinate(const uint8_t* p);
int32_t ReadDelta(const uint8_t* p, uint32_t width);
// The first point of a record of any kind (a point record's only point).
IntPoint FirstPoint(Kind kind, const uint8_t* geometry);
// Walks the points of a segment, polyline or area record in stored order: starts on the first point; Advance adds
// the next delta pair and must be called at most count - 1 times.
class PointCursor {
 public:
  PointCursor(const Layout& layout, const uint8_t* geometry);
  const IntPoint& Point() const { return m_point; }
  void Advance();

 private:
  IntPoint m_point;
  const uint8_t* m_delta;
  uint32_t m_width;
};

// Point `index` of a segment, polyline or area record, accumulated from the first point (index clamped to the
// layout's last point).
IntPoint PointAt(const Layout& layout, const uint8_t* geometry, uint32_t index);

// Every point of a segment, polyline or area record in stored order into `out` (room for layout.count points): what
// PointCursor walks, with the deltas read at the record's width without a call per coordinate.
void DecodePoints(const Layout& layout, const uint8_t* geometry, IntPoint* out);

// The end points of a segment with box `box` and type letter `letter`: the letter's low two bits choose the corners.
void SegmentEndPoints(char letter, const IntRect& box, IntPoint& first, IntPoint& second);

}  // namespace object_record

// The segment letter whose end-point rule gives back `first` and `second` from their box.
char SegmentLetter(IntPoint first, IntPoint second);

// The record of an object of type letter `letter` with `points`: 't' takes one point, 'l' to 'o' two (the letter
// must reproduce them, SegmentLetter gives one that does), 'p' and 'y' 1 to 16383. The delta width is the smallest
// that holds every delta. Empty when the letter or the number of points does not fit, or a coordinate or a delta
// lies outside the 24-bit range.
std::vector<uint8_t> EncodeObjectRecord(char letter, const std::vector<IntPoint>& points);
