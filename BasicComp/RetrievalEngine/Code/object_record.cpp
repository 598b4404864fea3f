// Geometry records of map objects: layout checks, decoding steps and the encoder.
#include "BasicComp/RetrievalEngine/Code/object_record.h"

#include <algorithm>

#include "foundation/byte_order.h"

namespace object_record {

// Turns geometry records of map objects into points and back. ReadLayout reads a record's letter
// and header into a Layout; the decoders after it do no bounds checks of their own, so it must
// have returned true for the same bytes first. PointCursor, PointAt and DecodePoints all start
// from FirstPoint and add delta pairs with the same wrapping Step, so they agree on every point.
// EncodeObjectRecord goes the other way: it finishes its checks before writing a byte and answers
// input that no record can hold with an empty vector.
Kind KindOfLetter(char letter) {
  switch (letter) {
    case 't':
      return Kind::kPoint;
    case 'l':
    case 'm':
    case 'n':
    case 'o':
      return Kind::kSegment;
    case 'p':
      return Kind::kPolyline;
    case 'y':
      return Kind::kArea;
    default:
      return Kind::kNone;
  }
}

bool ReadLayout(char letter, const uint8_t* geometry, size_t available, Layout& layout) {
  // A failed read leaves an empty layout of kind kNone, not the values of an earlier record.
  layout = Layout{};
  const Kind kind = KindOfLetter(letter);
  if (kind == Kind::kNone) return false;
  if (kind == Kind::kPoint) {
    if (available < kPointRecordSize) return false;
    layout = Layout{kind, 1, 0, kPointRecordSize};
    return true;
  }
  // Must come before LoadU16, which would otherwise read a header that may not be there.
  if (available < kHeaderSize) return false;
  const uint32_t header = LoadU16(geometry);
  // Header 14 gives width 2 and count 3, so the record takes 8 + 4 * 2 = 16 bytes.
  const uint32_t width = header & 3;
  // A segment is its first point and one delta pair, whatever the header's count says.
  const uint32_t count = kind == Kind::kSegment ? 2 : header >> 2;
  // With a count of 0 the unsigned 2 * count - 2 below would wrap to a huge number.
  if (count == 0) return false;
  // At most 16383 points of 6 delta bytes: no overflow in 32 bits.
  const uint32_t length = kHeaderSize + (2 * count - 2) * width;
  if (length > available) return false;
  layout = Layout{kind, count, width, length};
  return true;
}

int32_t ReadCoordinate(const uint8_t* p) {
  uint32_t value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
  // Copies the sign bit into the top byte: FF FF FF becomes 0xFFFFFFFF, which is -1.
  if ((value & 0x800000u) != 0) value |= 0xFF000000u;
  return static_cast<int32_t>(value);
}

namespace {

// The low bit is the sign and the rest the magnitude: 6 is 3, 7 is -3, and both 0 and 1 are 0. The
// shift leaves at most 31 bits, so the negation cannot overflow.
int32_t DeltaOfBits(uint32_t d) {
  const int32_t magnitude = static_cast<int32_t>(d >> 1);
  return (d & 1) != 0 ? -magnitude : magnitude;
}

uint32_t DeltaBits(const uint8_t* p, uint32_t width) {
  uint32_t d = 0;
  // Low byte first: 2C 01 gives 300. At width 0 no byte is read and the delta is 0.
  for (uint32_t i = 0; i < width; ++i) d |= static_cast<uint32_t>(p[i]) << (8 * i);
  return d;
}

// Corrupt deltas may carry a point far outside the coordinate range; the sum wraps instead of overflowing.
int32_t Step(int32_t coordinate, int32_t delta) {
  return static_cast<int32_t>(static_cast<uint32_t>(coordinate) + static_cast<uint32_t>(delta));
}

// DecodePoints at a width known when compiling: the byte loop of each delta unrolls.
template <uint32_t kWidth>
void DecodeAtWidth(IntPoint point, const uint8_t* delta, uint32_t count, IntPoint* out) {
  // Written without looking at count, which ReadLayout guarantees is at least 1.
  out[0] = point;
  for (uint32_t i = 1; i < count; ++i, delta += 2 * kWidth) {
    point.x = Step(point.x, DeltaOfBits(DeltaBits(delta, kWidth)));
    point.y = Step(point.y, DeltaOfBits(DeltaBits(delta + kWidth, kWidth)));
    out[i] = point;
  }
}

}  // namespace

int32_t ReadDelta(const uint8_t* p, uint32_t width) { return DeltaOfBits(DeltaBits(p, width)); }

IntPoint FirstPoint(Kind kind, const uint8_t* geometry) {
  // Point records have no header, so their x starts at byte 0 instead of byte 2.
  const uint8_t* at = kind == Kind::kPoint ? geometry : geometry + 2;
  return IntPoint{ReadCoordinate(at), ReadCoordinate(at + 3)};
}

PointCursor::PointCursor(const Layout& layout, const uint8_t* geometry)
    : m_point(FirstPoint(layout.kind, geometry)), m_delta(geometry + kHeaderSize), m_width(layout.width) {}

// Has no end check. The x delta comes before the y delta, and at width 0 the cursor stays on the
// first point.
void PointCursor::Advance() {
  m_point.x = Step(m_point.x, ReadDelta(m_delta, m_width));
  m_point.y = Step(m_point.y, ReadDelta(m_delta + m_width, m_width));
  m_delta += 2 * m_width;
}

IntPoint PointAt(const Layout& layout, const uint8_t* geometry, uint32_t index) {
  PointCursor cursor(layout, geometry);
  // Each call walks from the first point, so its cost grows with index; PointCursor or
  // DecodePoints suit reading a whole record.
  const uint32_t last = std::min(index, layout.count - 1);
  for (uint32_t i = 0; i < last; ++i) cursor.Advance();
  return cursor.Point();
}

void DecodePoints(const Layout& layout, const uint8_t* geometry, IntPoint* out) {
  const IntPoint first = FirstPoint(layout.kind, geometry);
  const uint8_t* delta = geometry + kHeaderSize;
  switch (layout.width) {
    case 0:
      DecodeAtWidth<0>(first, delta, layout.count, out);
      break;
    case 1:
      DecodeAtWidth<1>(first, delta, layout.count, out);
      break;
    case 2:
      DecodeAtWidth<2>(first, delta, layout.count, out);
      break;
    // Takes width 3, the one value left after ReadLayout masks the header to two bits.
    default:
      DecodeAtWidth<kMaxDeltaWidth>(first, delta, layout.count, out);
      break;
  }
}

void SegmentEndPoints(char letter, const IntRect& box, IntPoint& first, IntPoint& second) {
  // 'l' is 0x6C, so the four letters give 0, 1, 2 and 3 in order.
  switch (static_cast<uint8_t>(letter) & 3) {
    case 0:  // 'l'
      first = {box.x1, box.y1};
      second = {box.x2, box.y2};
      break;
    case 1:  // 'm'
      first = {box.x2, box.y1};
      second = {box.x1, box.y2};
      break;
    case 2:  // 'n'
      first = {box.x2, box.y2};
      second = {box.x1, box.y1};
      break;
    default:  // 'o'
      first = {box.x1, box.y2};
      second = {box.x2, box.y1};
      break;
  }
}

}  // namespace object_record

namespace {

using namespace object_record;

IntRect BoxOf(IntPoint a, IntPoint b) {
  return IntRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// For (5, 0) and (1, 4) the box is (1, 0, 5, 4), and only 'm' gives the two points back in that
// order.
bool ReproducesEnds(char letter, IntPoint first, IntPoint second) {
  IntPoint a, b;
  SegmentEndPoints(letter, BoxOf(first, second), a, b);
  return a == first && b == second;
}

bool InCoordinateRange(int64_t v) { return v >= kMinCoordinate && v <= kMaxCoordinate; }

// The stored form of a delta: 2v for v >= 0, 2|v| + 1 below.
uint32_t ZigZag(int64_t v) { return static_cast<uint32_t>(v >= 0 ? 2 * v : -2 * v + 1); }

// Bytes needed for a stored delta (0 for 0).
uint32_t BytesFor(uint32_t stored) {
  uint32_t bytes = 0;
  for (; stored != 0; stored >>= 8) ++bytes;
  return bytes;
}

void PutCoordinate(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

}  // namespace

char SegmentLetter(IntPoint first, IntPoint second) {
  // A horizontal, vertical or zero-length segment fits more than one letter; the first in this
  // order wins, so equal points give 'l'.
  for (char letter : {'l', 'm', 'n', 'o'}) {
    if (ReproducesEnds(letter, first, second)) return letter;
  }
  // Every pair of points is one of the four diagonals of its box.
  return 'l';
}

std::vector<uint8_t> EncodeObjectRecord(char letter, const std::vector<IntPoint>& points) {
  const Kind kind = KindOfLetter(letter);
  if (kind == Kind::kNone || points.empty()) return {};
  for (const IntPoint& p : points) {
    if (!InCoordinateRange(p.x) || !InCoordinateRange(p.y)) return {};
  }
  std::vector<uint8_t> out;
  if (kind == Kind::kPoint) {
    if (points.size() != 1) return {};
    PutCoordinate(out, points[0].x);
    PutCoordinate(out, points[0].y);
    return out;
  }
  // The ends can be derived from the box and letter alone, so a letter that would swap or move
  // them is refused.
  if (kind == Kind::kSegment && (points.size() != 2 || !ReproducesEnds(letter, points[0], points[1]))) return {};
  if (points.size() > kMaxPointCount) return {};

  std::vector<uint32_t> stored;
  stored.reserve(2 * (points.size() - 1));
  uint32_t width = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    for (int64_t d : {int64_t{points[i].x} - points[i - 1].x, int64_t{points[i].y} - points[i - 1].y}) {
      // -8388608 is a valid coordinate but not a valid delta: its stored form 16777217 needs a
      // fourth byte, and the header's two width bits stop at 3.
      if (!InCoordinateRange(d) || d == kMinCoordinate) return {};
      stored.push_back(ZigZag(d));
      // All deltas share one width: 5 and -200 are stored as 10 and 401, so both take two bytes.
      // If all points coincide, the width stays 0 and the record is 8 bytes long.
      width = std::max(width, BytesFor(stored.back()));
    }
  }
  const uint32_t header = static_cast<uint32_t>(points.size()) << 2 | width;
  out.reserve(kHeaderSize + stored.size() * width);
  AppendU16(out, static_cast<uint16_t>(header));
  PutCoordinate(out, points[0].x);
  PutCoordinate(out, points[0].y);
  for (uint32_t d : stored) {
    for (uint32_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(d >> (8 * i)));
  }
  return out;
}
