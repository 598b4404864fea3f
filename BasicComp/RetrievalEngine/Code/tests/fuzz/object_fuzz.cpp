// Fuzz target of the map-object decoder: any index entry and geometry bytes give an object or none, an object never
// reads past the bytes it was given, and what it decodes encodes back to a record that decodes the same.
//
// Input: one selector byte (0 to 6 force the letters t l m n o p y into the entry, anything else keeps the entry's
// own letter byte), the 16-byte index entry, then the geometry bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_object.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"

namespace {

constexpr char kLetters[] = {'t', 'l', 'm', 'n', 'o', 'p', 'y'};
constexpr size_t kPrefix = 1 + rid::kEntrySize;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPrefix) return 0;
  uint8_t entry[rid::kEntrySize];
  std::memcpy(entry, data + 1, sizeof(entry));
  if (data[0] < sizeof(kLetters)) entry[11] = static_cast<uint8_t>(kLetters[data[0]]);
  // An exactly sized copy, so that reading one byte too many is caught by the address checker.
  const std::vector<uint8_t> geometry(data + kPrefix, data + size);
  MapObjectPtr object = CreateMapObject(entry, geometry.data(), geometry.size());
  if (!object) {
    Check(MapObjectPool::SlotsInUse() == 0);
    return 0;
  }
  Check(object->RecordLength() <= geometry.size());
  std::vector<uint8_t> copy(object->RecordLength());
  Check(object->CopyGeometry(copy.data()) == copy.size());

  const std::vector<IntPoint> shape = object->Shape();
  Check(shape.size() == object->PointCount());
  for (uint32_t i = 0; i < shape.size() && i < 64; ++i) Check(object->Point(i) == shape[i]);
  (void)object->Point(object->PointCount() + 3);
  const IntRect& box = object->Bounds();
  Check(box.x1 <= box.x2 && box.y1 <= box.y2);
  for (const IntRect& rect : {IntRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, box,
                              IntRect{box.x2, box.y2, box.x1, box.y1}, IntRect{-1000, -1000, 1000, 1000}}) {
    (void)object->Intersects(rect);
  }
  (void)object->SourceId();
  (void)object->TypeCode();

  // What was decoded encodes again (when it lies in the coordinate range) to a record with the same points.
  const char letter = object->TypeLetter();
  const std::vector<uint8_t> again = EncodeObjectRecord(letter, shape);
  if (!again.empty()) {
    MapObjectPtr twin = CreateMapObject(entry, again.data(), again.size());
    Check(twin && twin->Shape() == shape && twin->Bounds() == box);
  }
  return 0;
}

size_t FuzzSeedCount() { return sizeof(kLetters); }

// One well-formed record of each letter, behind the selector that forces that letter.
std::vector<uint8_t> FuzzSeed(size_t index) {
  const char letter = kLetters[index % sizeof(kLetters)];
  std::vector<IntPoint> points;
  switch (object_record::KindOfLetter(letter)) {
    case object_record::Kind::kPoint:
      points = {{812345, 5234567}};
      break;
    case object_record::Kind::kSegment: {
      IntPoint first, second;
      object_record::SegmentEndPoints(letter, IntRect{1000, -68000, 1300, 2000}, first, second);
      points = {first, second};
      break;
    }
    default:
      points = {{0, 0}, {5, -3}, {400, 20}, {-90000, 12}, {-90000, 12}};
      break;
  }
  std::vector<uint8_t> seed(kPrefix, 0);
  seed[0] = static_cast<uint8_t>(index);
  rid::OldInfo{0x2000000, 0x12345, 300, 4, static_cast<uint8_t>(letter), 77}.Write(seed.data() + 1);
  const std::vector<uint8_t> record = EncodeObjectRecord(letter, points);
  seed.insert(seed.end(), record.begin(), record.end());
  return seed;
}
