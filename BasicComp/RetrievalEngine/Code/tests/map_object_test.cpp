// Map objects over hand-built and encoded geometry records: decoding, kinds, rectangle tests, the per-thread slot
// pool, the encoder's round trip and refusals, records cut short, and the ends read without an object.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_object.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "BasicComp/RetrievalEngine/Code/segment_rect.h"
#include "platform/testing/test_seed.h"

namespace {

using Entry = std::array<uint8_t, rid::kEntrySize>;

// An object made from this entry keeps the pointer it was given (Entry() answers entry.data()
// below), so the returned array has to sit in a local that outlives the object.
Entry MakeEntry(char letter, uint32_t source_id = 0x2000001, uint16_t code = 0x1234) {
  Entry entry{};
  rid::OldInfo{source_id, 0x4000, code, 7, static_cast<uint8_t>(letter), 99}.Write(entry.data());
  return entry;
}

// A record with header count << 2 | width, first point bytes and raw delta bytes.
std::vector<uint8_t> RawRecord(uint32_t count, uint32_t width, std::array<uint8_t, 6> first,
                               const std::vector<uint8_t>& deltas) {
  // The sixteen header bits go low byte first: count 3 with width 1 gives 13, 0. The deltas are
  // not compared with the count here, so a test can build a record whose parts disagree.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(count << 2 | width), static_cast<uint8_t>(count >> 6)};
  bytes.insert(bytes.end(), first.begin(), first.end());
  bytes.insert(bytes.end(), deltas.begin(), deltas.end());
  return bytes;
}

// Passes the vector's exact size as the number of readable bytes. The object points into the
// record (Geometry() answers record.data()), so a temporary vector will do only where no object is
// expected.
MapObjectPtr Make(const Entry& entry, const std::vector<uint8_t>& record) {
  return CreateMapObject(entry.data(), record.data(), record.size());
}

// The ends read without an object are those of the object, and are refused exactly where the object is.
void ExpectEndsOfTheObject(const Entry& entry, const uint8_t* record, size_t available, const MapObjectPtr& object) {
  ShapeEnds ends;
  ASSERT_EQ(ReadShapeEnds(entry.data(), record, available, ends), static_cast<bool>(object));
  if (!object) return;
  EXPECT_EQ(ends.count, object->PointCount());
  EXPECT_EQ(ends.first, object->Point(0));
  EXPECT_EQ(ends.last, object->Point(object->PointCount() - 1));
}

TEST(MapObject, KindFollowsTheTypeLetterAndOtherLettersTakeNoSlot) {
  // One record serves the whole table because the letter is not stored in it. As a line or an area
  // it is two points with one-byte deltas, 10 bytes; as 't' only the first six bytes count. The
  // coordinates do not matter here.
  const std::vector<uint8_t> record = RawRecord(2, 1, {1, 0, 0, 2, 0, 0}, {2, 2});
  struct Case {
    char letter;
    bool made;
  };
  for (const Case& c : {Case{'t', true}, Case{'l', true}, Case{'m', true}, Case{'n', true}, Case{'o', true},
                        Case{'p', true}, Case{'y', true}, Case{'z', false}, Case{'k', false}, Case{'q', false},
                        Case{'T', false}, Case{'\0', false}}) {
    const Entry entry = MakeEntry(c.letter);
    const uint32_t before = MapObjectPool::SlotsInUse();
    MapObjectPtr object = Make(entry, record);
    EXPECT_EQ(static_cast<bool>(object), c.made) << c.letter;
    EXPECT_EQ(MapObjectPool::SlotsInUse(), before + (c.made ? 1 : 0)) << c.letter;
    ExpectEndsOfTheObject(entry, record.data(), record.size(), object);
    EXPECT_EQ(MapObjectPool::SlotsInUse(), before + (c.made ? 1 : 0)) << c.letter;
    if (!object) continue;
    EXPECT_EQ(object->TypeLetter(), c.letter);
    // The class is asked for in four separate casts, so the expectations also fix that none of the
    // four derives from another: were MapArea a MapPolyline, is_polyline would come out true for
    // 'y'.
    const bool is_point = dynamic_cast<MapPoint*>(object.Get()) != nullptr;
    const bool is_segment = dynamic_cast<MapSegment*>(object.Get()) != nullptr;
    const bool is_polyline = dynamic_cast<MapPolyline*>(object.Get()) != nullptr;
    const bool is_area = dynamic_cast<MapArea*>(object.Get()) != nullptr;
    EXPECT_EQ(is_point, c.letter == 't');
    EXPECT_EQ(is_segment, c.letter >= 'l' && c.letter <= 'o');
    EXPECT_EQ(is_polyline, c.letter == 'p');
    EXPECT_EQ(is_area, c.letter == 'y');
  }
  EXPECT_EQ(MapObjectPool::SlotsInUse(), 0u);
}

TEST(MapObject, EntryFieldsComeFromTheIndexEntry) {
  const Entry entry = MakeEntry('t', 0xA1B2C3D4, 0xFFEE);
  // A point record has no header: three bytes of x and three of y, here (1, 2).
  const std::vector<uint8_t> record{1, 0, 0, 2, 0, 0};
  MapObjectPtr object = Make(entry, record);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->SourceId(), 0xA1B2C3D4u);
  EXPECT_EQ(object->TypeCode(), 0xFFEEu);  // zero-extended, without layer or letter
  EXPECT_EQ(object->Entry(), entry.data());
  EXPECT_EQ(object->Geometry(), record.data());
}

// The three bytes are low byte first and bit 23 is the sign: 01 02 03 is 0x030201, while 00 00 80
// is 0x800000, from which 2^24 is taken to give -8388608.
TEST(MapObject, CoordinatesDecodeAsSigned24Bit) {
  struct Case {
    std::array<uint8_t, 3> bytes;
    int32_t value;
  };
  for (const Case& c : {Case{{0xFF, 0xFF, 0xFF}, -1}, Case{{0x00, 0x00, 0x80}, -8388608},
                        Case{{0xFF, 0xFF, 0x7F}, 8388607}, Case{{0x01, 0x02, 0x03}, 0x030201},
                        Case{{0x00, 0x00, 0x00}, 0}}) {
    const std::vector<uint8_t> record{c.bytes[0], c.bytes[1], c.bytes[2], 5, 0, 0};
    const Entry entry = MakeEntry('t');
    MapObjectPtr object = Make(entry, record);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Point(0), (IntPoint{c.value, 5}));
    EXPECT_EQ(object->Bounds(), (IntRect{c.value, 5, c.value, 5}));
  }
}

// The lowest bit of a code is the sign and the rest the magnitude: 5 is 101 in binary, magnitude 2
// and negative, so -2. In the usual zig-zag code 1 stands for -1; here it is a negative zero and
// decodes to 0. Three bytes therefore reach 8388607 on both sides.
TEST(MapObject, DeltasAreZigZagCodedAtTheirWidth) {
  struct Case {
    uint32_t width;
    std::vector<uint8_t> dx;  // one delta of `width` bytes
    int32_t value;
  };
  const std::vector<Case> cases{
      {1, {1}, 0},          {1, {2}, 1},          {1, {5}, -2},          {1, {0xFF}, -127},
      {1, {0xFE}, 127},     {2, {0x01, 0x01}, -128}, {2, {0xFE, 0xFF}, 32767}, {3, {0xFF, 0xFF, 0xFF}, -8388607},
      {3, {0x00, 0x00, 0x01}, 32768},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> deltas = c.dx;
    deltas.resize(2 * c.width, 0);  // dy 0
    const std::vector<uint8_t> record = RawRecord(2, c.width, {100, 0, 0, 200, 0, 0}, deltas);
    const Entry entry = MakeEntry('p');
    MapObjectPtr object = Make(entry, record);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Point(1), (IntPoint{100 + c.value, 200})) << "width " << c.width << " value " << c.value;
    EXPECT_EQ(object->RecordLength(), 8 + 2 * c.width);
  }
}

// With width 0 the deltas take no bytes, so the point count alone says nothing about the record's
// size: four points still fit in 8 bytes. A length check has to use count and width together.
TEST(MapObject, WidthZeroRepeatsTheFirstPoint) {
  const std::vector<uint8_t> record = RawRecord(4, 0, {10, 0, 0, 20, 0, 0}, {});
  for (char letter : {'p', 'y'}) {
    const Entry entry = MakeEntry(letter);
    MapObjectPtr object = Make(entry, record);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->PointCount(), 4u);
    EXPECT_EQ(object->RecordLength(), 8u);
    EXPECT_EQ(object->Shape(), std::vector<IntPoint>(4, IntPoint{10, 20}));
    EXPECT_EQ(object->Bounds(), (IntRect{10, 20, 10, 20}));
  }
}

TEST(MapObject, PolylinePointsAccumulateAndTheBoxCoversThem) {
  // (0,0) -> (3,-1) -> (1,4): deltas (+3,-1) and (-2,+5).
  const std::vector<uint8_t> record = RawRecord(3, 1, {0, 0, 0, 0, 0, 0}, {6, 3, 5, 10});
  const Entry entry = MakeEntry('p');
  MapObjectPtr object = Make(entry, record);
  ASSERT_TRUE(object);
  // The bytes 6, 3, 5, 10 decode to +3, -1, -2, +5, dx before dy. A delta is added to the point
  // before it, not to the first one, which is why the last point is (1, 4) and not (-2, 5).
  const std::vector<IntPoint> expected{{0, 0}, {3, -1}, {1, 4}};
  EXPECT_EQ(object->Shape(), expected);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(object->Point(i), expected[i]);
  EXPECT_EQ(object->Point(1000), expected.back());  // past the end: the last point, nothing read beyond
  EXPECT_EQ(object->Bounds(), (IntRect{0, -1, 3, 4}));
  // Filled with 0xAA so that a byte CopyGeometry failed to write would differ from the record. The
  // caller supplies room for RecordLength() bytes, 12 here.
  std::vector<uint8_t> copy(object->RecordLength(), 0xAA);
  EXPECT_EQ(object->CopyGeometry(copy.data()), record.size());
  EXPECT_EQ(copy, record);
}

TEST(MapObject, SegmentEndsFollowTheLetter) {
  // The stored points are (5,1) and (2,8); the box is (2,1)-(5,8) and the letter alone picks the ends.
  const std::vector<uint8_t> record = RawRecord(2, 1, {5, 0, 0, 1, 0, 0}, {7, 14});
  struct Case {
    char letter;
    IntPoint first;
    IntPoint second;
  };
  // With box corners (x1, y1) and (x2, y2), 'l' runs from the minimum corner to the maximum one,
  // 'm' from (x2, y1) to (x1, y2), and 'n' and 'o' are those two reversed. The stored order is not
  // used, so 'o' starts at (2, 8) although (5, 1) is stored first.
  for (const Case& c : {Case{'l', {2, 1}, {5, 8}}, Case{'m', {5, 1}, {2, 8}}, Case{'n', {5, 8}, {2, 1}},
                        Case{'o', {2, 8}, {5, 1}}}) {
    const Entry entry = MakeEntry(c.letter);
    MapObjectPtr object = Make(entry, record);
    ASSERT_TRUE(object);
    auto* segment = dynamic_cast<MapSegment*>(object.Get());
    ASSERT_NE(segment, nullptr);
    IntPoint first, second;
    segment->EndPoints(first, second);
    EXPECT_EQ(first, c.first) << c.letter;
    EXPECT_EQ(second, c.second) << c.letter;
    EXPECT_EQ(object->PointCount(), 2u);
    EXPECT_EQ(object->Point(0), c.first);
    EXPECT_EQ(object->Point(7), c.second);
    EXPECT_EQ(object->Shape(), (std::vector<IntPoint>{c.first, c.second}));
    EXPECT_EQ(object->Bounds(), (IntRect{2, 1, 5, 8}));
    EXPECT_EQ(object->RecordLength(), 10u);
  }
}

// Flat, upright and zero-length segments fit more than one letter, and the table fixes the choice:
// an equal x or y counts as rising for 'l' and 'm', while (3, 9) to (3, 1) becomes 'n' rather than
// 'o'.
TEST(MapObject, SegmentLetterReproducesBothEnds) {
  struct Case {
    IntPoint first;
    IntPoint second;
    char letter;
  };
  for (const Case& c : {Case{{0, 0}, {4, 4}, 'l'}, Case{{4, 0}, {0, 4}, 'm'}, Case{{4, 4}, {0, 0}, 'n'},
                        Case{{0, 4}, {4, 0}, 'o'}, Case{{0, 5}, {9, 5}, 'l'}, Case{{9, 5}, {0, 5}, 'm'},
                        Case{{3, 9}, {3, 1}, 'n'}, Case{{3, 3}, {3, 3}, 'l'}}) {
    EXPECT_EQ(SegmentLetter(c.first, c.second), c.letter);
    const std::vector<uint8_t> record = EncodeObjectRecord(c.letter, {c.first, c.second});
    ASSERT_FALSE(record.empty());
    const Entry entry = MakeEntry(c.letter);
    MapObjectPtr object = Make(entry, record);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Shape(), (std::vector<IntPoint>{c.first, c.second}));
  }
  // A letter whose corners are not the points is refused.
  EXPECT_TRUE(EncodeObjectRecord('m', {{0, 0}, {4, 4}}).empty());
}

// A point is hit when x1 <= x < x2 and y1 <= y < y2, so of two rectangles sharing an edge only one
// claims a point on it: (10, 20) belongs to the one starting at x 10, not to the one ending there.
// An inverted rectangle matches nothing, as its corners are not sorted first.
TEST(MapObject, PointIntersectsWithMinimumInclusiveAndMaximumExclusive) {
  const std::vector<uint8_t> record{10, 0, 0, 20, 0, 0};  // (10, 20)
  const Entry entry = MakeEntry('t');
  MapObjectPtr point = Make(entry, record);
  ASSERT_TRUE(point);
  struct Case {
    IntRect rect;
    bool hit;
  };
  for (const Case& c : {Case{{10, 20, 30, 30}, true}, Case{{0, 0, 10, 30}, false}, Case{{0, 0, 30, 20}, false},
                        Case{{0, 0, 11, 21}, true}, Case{{11, 0, 30, 30}, false}, Case{{30, 30, 0, 0}, false}}) {
    EXPECT_EQ(point->Intersects(c.rect), c.hit) << c.rect.x1 << "," << c.rect.y1 << "," << c.rect.x2 << ","
                                                << c.rect.y2;
  }
}

TEST(MapObject, AreaNeverIntersectsWhereTheSamePolylineDoes) {
  const std::vector<IntPoint> ring{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
  const Entry area_entry = MakeEntry('y');
  const Entry line_entry = MakeEntry('p');
  // Encoded once under 'y' and read under both letters: the bytes carry no letter, so the index
  // entry alone decides between area and polyline. The two objects share one ring, and a
  // difference in their answers comes from the class.
  const std::vector<uint8_t> record = EncodeObjectRecord('y', ring);
  MapObjectPtr area = Make(area_entry, record);
  MapObjectPtr line = Make(line_entry, record);
  ASSERT_TRUE(area && line);
  for (const IntRect& rect : {IntRect{40, 40, 60, 60}, IntRect{-10, -10, 110, 110}, IntRect{90, 40, 120, 60}}) {
    EXPECT_FALSE(area->Intersects(rect));
  }
  EXPECT_FALSE(line->Intersects(IntRect{40, 40, 60, 60}));  // inside, touching no piece
  EXPECT_TRUE(line->Intersects(IntRect{90, 40, 120, 60}));
}

TEST(SegmentRectangle, CrossingCases) {
  struct Case {
    IntPoint p1;
    IntPoint p2;
    IntRect rect;
    bool crosses;
    const char* what;
  };
  const IntRect r{10, 0, 30, 10};
  // Two conditions explain the answers: the boxes must overlap, with the maxima left out, and the
  // segment must meet the border, so one wholly inside does not cross. The diagonal enters the
  // left edge at (10, 1) and leaves the top at (28, 10). The one by the corner enters at (10, 5)
  // and leaves the bottom near x 13.
  for (const Case& c : {
           Case{{0, 5}, {20, 5}, r, true, "crosses the left edge"},
           Case{{12, 2}, {28, 8}, r, false, "wholly inside"},
           Case{{40, 0}, {50, 10}, r, false, "boxes apart"},
           Case{{0, -4}, {40, 16}, r, true, "diagonal through"},
           Case{{5, 5}, {10, 5}, r, false, "ends on the left edge: the box test leaves out the segment's maximum"},
           Case{{20, 0}, {25, 0}, r, true, "along the bottom edge"},
           Case{{20, 10}, {25, 10}, r, false, "along the top edge: maximum excluded from the box test"},
           Case{{0, 20}, {20, -10}, r, true, "across a corner region"},
           Case{{0, 12}, {8, 12}, r, false, "beside"},
       }) {
    EXPECT_EQ(SegmentCrossesRectangle(c.p1, c.p2, c.rect), c.crosses) << c.what;
  }
}

TEST(SegmentRectangle, SidesStayRightWhenTheCrossProductExceeds32Bits) {
  // Half a degree by half a degree: the 32-bit orientation wraps to the wrong sign.
  const IntPoint p{0, 0}, q{60000, 0}, r{0, 50000};
  // The cross product is 60000 * 50000 = 3,000,000,000, above the 32-bit limit of 2,147,483,647,
  // and turns into -1,294,967,296.
  ASSERT_LT(Orientation(p, q, r), 0);
  EXPECT_EQ(OrientationSign(p, q, r), 1);
  EXPECT_EQ(OrientationSign(p, r, q), -1);
  EXPECT_EQ(OrientationSign(p, q, IntPoint{120000, 0}), 0);
  // A long road through a large query rectangle.
  EXPECT_TRUE(SegmentCrossesRectangle({-500000, 1000}, {500000, 1200}, IntRect{-100000, -100000, 100000, 100000}));
  // Boxes overlap, but the road passes above the top-left corner.
  EXPECT_FALSE(SegmentCrossesRectangle({-500000, 90000}, {-50000, 500000}, IntRect{-100000, -100000, 100000, 100000}));
}

TEST(MapObject, PolylineIntersectsThroughItsSecondPiece) {
  const std::vector<IntPoint> shape{{0, 0}, {5, 0}, {20, 5}};
  const Entry entry = MakeEntry('p');
  const std::vector<uint8_t> record = EncodeObjectRecord('p', shape);
  MapObjectPtr line = Make(entry, record);
  ASSERT_TRUE(line);
  const IntRect rect{10, 1, 30, 10};
  // The first piece ends at x 5, left of the rectangle, so the hit below has to come from the
  // second, which enters at x 10 with y about 1.7. If the first piece crossed as well, the test
  // would prove nothing about later pieces.
  EXPECT_FALSE(SegmentCrossesRectangle(shape[0], shape[1], rect));
  EXPECT_TRUE(line->Intersects(rect));
  EXPECT_FALSE(line->Intersects(IntRect{100, 100, 200, 200}));
}

TEST(MapObjectPool, HundredObjectsThenFailureThenExactlyTheReleasedSlot) {
  const Entry entry = MakeEntry('t');
  const std::vector<uint8_t> record{1, 0, 0, 2, 0, 0};
  std::vector<MapObjectPtr> held;
  for (uint32_t i = 0; i < MapObjectPool::kSlotCount; ++i) {
    held.push_back(Make(entry, record));
    ASSERT_TRUE(held.back()) << i;
  }
  EXPECT_EQ(MapObjectPool::SlotsInUse(), 100u);
  EXPECT_FALSE(Make(entry, record));

  // A copy keeps the slot taken after the first holder lets go.
  MapObjectPtr copy = held[37];
  EXPECT_EQ(copy.UseCount(), 2);
  const MapObject* released = held[37].Get();
  held[37].Reset();
  EXPECT_FALSE(Make(entry, record));
  copy.Reset();
  EXPECT_EQ(MapObjectPool::SlotsInUse(), 99u);

  MapObjectPtr again = Make(entry, record);
  ASSERT_TRUE(again);
  // Ninety-nine slots are still held, so the new object can only land in the one just released.
  EXPECT_EQ(again.Get(), released);
  EXPECT_FALSE(Make(entry, record));
  held.clear();
  again.Reset();
  EXPECT_EQ(MapObjectPool::SlotsInUse(), 0u);
}

TEST(MapObjectPool, ARecycledSoleHolderKeepsItsSlotEmptyAndASharedOneIsReleased) {
  const Entry entry = MakeEntry('t');
  const std::vector<uint8_t> record{1, 0, 0, 2, 0, 0};
  MapObjectPtr object = Make(entry, record);
  ASSERT_TRUE(object);
  const IntRect box = object->Bounds();
  MapObjectPool::Rep* slot = object.GetRep();
  // A sole holder stays attached to its slot: the pointer tests false, yet GetRep() still names
  // the slot and the pool counts it as in use. A pointer that tests false may thus still occupy a
  // slot.
  EXPECT_TRUE(RecycleMapObject(object));
  EXPECT_FALSE(object);
  EXPECT_EQ(object.GetRep(), slot);
  EXPECT_EQ(MapObjectPool::SlotsInUse(), 1u);
  ASSERT_TRUE(BuildReservedMapObject(object, entry.data(), record.data(), record.size(), nullptr));
  EXPECT_EQ(object->Bounds(), box);

  // Another holder keeps the object: recycling only lets this pointer go.
  MapObjectPtr other = object;
  EXPECT_FALSE(RecycleMapObject(object));
  EXPECT_TRUE(object.IsEmpty());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Bounds(), box);
  other.Reset();
  // An empty pointer has nothing to recycle and also gives false, so false does not tell whether
  // an object was let go.
  EXPECT_FALSE(RecycleMapObject(other));
  EXPECT_EQ(MapObjectPool::SlotsInUse(), 0u);
}

TEST(MapObjectPool, EveryThreadHasItsOwnHundredSlots) {
  const Entry entry = MakeEntry('t');
  const std::vector<uint8_t> record{1, 0, 0, 2, 0, 0};
  std::vector<MapObjectPtr> main_held;
  // The main thread keeps its 100 objects until the end, so a pool shared between threads would
  // leave the others nothing to take.
  for (uint32_t i = 0; i < MapObjectPool::kSlotCount; ++i) main_held.push_back(Make(entry, record));
  ASSERT_TRUE(main_held.back());

  // Results go out through references and are checked on the main thread after the joins. The
  // local vector dies on return, which gives the slots back on the thread that took them.
  auto fill = [&](uint32_t& made, bool& next_refused, uint32_t& in_use_before) {
    in_use_before = MapObjectPool::SlotsInUse();
    std::vector<MapObjectPtr> held;
    for (uint32_t i = 0; i < MapObjectPool::kSlotCount; ++i) {
      held.push_back(Make(entry, record));
      if (held.back()) ++made;
    }
    next_refused = !Make(entry, record);
  };
  // Started at 1 so that the expected 0 must have been written by the thread.
  uint32_t made[2] = {0, 0}, before[2] = {1, 1};
  bool refused[2] = {false, false};
  std::thread a(fill, std::ref(made[0]), std::ref(refused[0]), std::ref(before[0]));
  std::thread b(fill, std::ref(made[1]), std::ref(refused[1]), std::ref(before[1]));
  a.join();
  b.join();
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(before[t], 0u);
    EXPECT_EQ(made[t], 100u);
    EXPECT_TRUE(refused[t]);
  }
  EXPECT_EQ(MapObjectPool::SlotsInUse(), 100u);
}

TEST(MapObject, RecordsCutShortOrMalformedMakeNoObject) {
  std::vector<std::pair<char, std::vector<uint8_t>>> records{
      {'t', EncodeObjectRecord('t', {{5, 6}})},
      {'l', EncodeObjectRecord('l', {{0, 0}, {300, 70000}})},
      {'p', EncodeObjectRecord('p', {{0, 0}, {1, 1}, {-200, 5}, {40000, -40000}})},
      {'y', EncodeObjectRecord('y', {{0, 0}, {10, 0}, {10, 10}})},
  };
  // The records differ in layout: 't' is 6 bare bytes, 'l' needs 3-byte deltas for 70000 (code
  // 140000) and has 14 bytes, 'p' needs them for the step of 40200 and has 26, 'y' gets by with
  // 1-byte deltas and has 12.
  for (const auto& [letter, record] : records) {
    ASSERT_FALSE(record.empty());
    const Entry entry = MakeEntry(letter);
    // At length 0 the copy is empty and its data() may be null, so the length has to be tested
    // before the first read.
    for (size_t available = 0; available < record.size(); ++available) {
      // An exactly sized copy: reading one byte further is caught by the address checker.
      std::vector<uint8_t> cut(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(available));
      EXPECT_FALSE(CreateMapObject(entry.data(), cut.data(), available)) << letter << " " << available;
      ShapeEnds ends;
      EXPECT_FALSE(ReadShapeEnds(entry.data(), cut.data(), available, ends)) << letter << " " << available;
    }
    EXPECT_TRUE(CreateMapObject(entry.data(), record.data(), record.size())) << letter;
  }
  // Count 0, and the largest count with the widest deltas in a page-sized buffer.
  const Entry polyline = MakeEntry('p');
  EXPECT_FALSE(Make(polyline, RawRecord(0, 1, {0, 0, 0, 0, 0, 0}, {})));
  std::vector<uint8_t> page(8192, 0);
  page[0] = 0xFF;
  page[1] = 0xFF;  // count 16383, width 3: 98,300 bytes
  // The need is 8 + 16382 * 6 bytes. It has to be worked out from the header and compared with the
  // 8192 available before the deltas are read.
  EXPECT_FALSE(CreateMapObject(polyline.data(), page.data(), page.size()));
  ShapeEnds ends;
  EXPECT_FALSE(ReadShapeEnds(polyline.data(), page.data(), page.size(), ends));
  EXPECT_EQ(MapObjectPool::SlotsInUse(), 0u);
}

TEST(ObjectRecord, EncoderRefusesWhatTheFormatCannotHold) {
  const std::vector<IntPoint> too_many(object_record::kMaxPointCount + 1, IntPoint{1, 1});
  struct Case {
    char letter;
    std::vector<IntPoint> points;
    const char* what;
  };
  const std::vector<Case> cases{
      {'z', {{0, 0}}, "unknown letter"},
      {'p', {}, "no points"},
      {'t', {{0, 0}, {1, 1}}, "point with two points"},
      {'l', {{0, 0}}, "segment with one point"},
      {'l', {{0, 0}, {1, 1}, {2, 2}}, "segment with three points"},
      {'p', {{8388608, 0}}, "x above the 24-bit range"},
      {'y', {{0, -8388609}}, "y below the 24-bit range"},
      {'p', {{-4194304, 0}, {4194304, 0}}, "delta of 2^23"},
      {'p', too_many, "16384 points"},
  };
  for (const Case& c : cases) EXPECT_TRUE(EncodeObjectRecord(c.letter, c.points).empty()) << c.what;
  // The edges that still fit.
  EXPECT_FALSE(EncodeObjectRecord('p', {{-8388608, 8388607}}).empty());
  // The step is 8388607, whose code 16777214 just fits three bytes; one more gives 2^24, as in the
  // refused case above.
  EXPECT_FALSE(EncodeObjectRecord('p', {{-4194304, 0}, {4194303, 0}}).empty());
  EXPECT_FALSE(EncodeObjectRecord('y', std::vector<IntPoint>(object_record::kMaxPointCount, IntPoint{1, 1})).empty());
}

// The width the largest delta needs, computed apart from the encoder.
uint32_t ExpectedWidth(const std::vector<IntPoint>& points) {
  int64_t largest = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    for (int64_t d : {int64_t{points[i].x} - points[i - 1].x, int64_t{points[i].y} - points[i - 1].y}) {
      // Doubling makes room for the sign bit: 127 becomes 254 and fits one byte, -127 becomes 255
      // and still fits, 128 becomes 256 and needs two.
      largest = std::max(largest, d >= 0 ? 2 * d : -2 * d + 1);
    }
  }
  return largest == 0 ? 0 : largest < (1 << 8) ? 1 : largest < (1 << 16) ? 2 : 3;
}

TEST(ObjectRecord, RandomShapesRoundTripThroughTheDecoder) {
  std::mt19937 rng(platform::testing::TestSeed("object record shapes"));
  const char letters[] = {'t', 'l', 'm', 'n', 'o', 'p', 'y'};
  // These reach the four widths: steps of 0 need no bytes, steps up to 60 give codes up to 121, up
  // to 30000 codes up to 60001, and up to 4000000 codes up to 8000001, which takes three bytes.
  const int32_t spreads[] = {0, 60, 30000, 4000000};
  for (int round = 0; round < 500; ++round) {
    const char kind = letters[rng() % 7];
    const int32_t spread = spreads[rng() % 4];
    const size_t count = kind == 't' ? 1 : (kind == 'p' || kind == 'y') ? 1 + rng() % 40 : 2;
    std::uniform_int_distribution<int32_t> start(object_record::kMinCoordinate / 2, object_record::kMaxCoordinate / 2);
    std::uniform_int_distribution<int32_t> step(-spread, spread);
    std::vector<IntPoint> points{{start(rng), start(rng)}};
    // Up to 39 large steps can walk out of the 24-bit range, which the encoder refuses. Clamping
    // only shortens a step, since the previous point is inside the range, so the deltas stay
    // encodable too.
    const auto clamp = [](int32_t v) {
      return std::clamp(v, object_record::kMinCoordinate, object_record::kMaxCoordinate);
    };
    while (points.size() < count) {
      points.push_back({clamp(points.back().x + step(rng)), clamp(points.back().y + step(rng))});
    }
    // For a segment the drawn letter only says that it is one; the letter that fits the random
    // ends has to be computed, or the encoder would refuse them.
    const char letter = kind >= 'l' && kind <= 'o' ? SegmentLetter(points[0], points[1]) : kind;

    const std::vector<uint8_t> record = EncodeObjectRecord(letter, points);
    ASSERT_FALSE(record.empty()) << "round " << round;
    const Entry entry = MakeEntry(letter);
    MapObjectPtr object = CreateMapObject(entry.data(), record.data(), record.size());
    ASSERT_TRUE(object) << "round " << round;
    EXPECT_EQ(object->Shape(), points) << "round " << round;
    ExpectEndsOfTheObject(entry, record.data(), record.size(), object);
    EXPECT_EQ(object->PointCount(), points.size());
    EXPECT_EQ(object->RecordLength(), record.size());
    // A point record has no header, so its first byte belongs to x and says nothing about a width.
    if (letter != 't') {
      EXPECT_EQ(record[0] & 3u, ExpectedWidth(points)) << "round " << round;
    }
    IntRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const IntPoint& p : points) {
      box = IntRect{std::min(box.x1, p.x), std::min(box.y1, p.y), std::max(box.x2, p.x), std::max(box.y2, p.y)};
    }
    EXPECT_EQ(object->Bounds(), box) << "round " << round;
  }
}

}  // namespace
