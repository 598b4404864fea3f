// Road attribute word and junction tests.
#include "BasicComp/RetrievalEngine/Code/road_attributes.h"

#include "BasicComp/RetrievalEngine/Code/map_object.h"
#include "BasicComp/RetrievalEngine/Code/opened_map.h"

namespace {

// Moves `count` bits starting at bit `first` down to bit 0: Bits(0x48000, 15, 4) is 9. `count`
// must stay below 32, because shifting 1u by 32 is undefined.
uint32_t Bits(uint32_t word, int first, int count) { return (word >> first) & ((1u << count) - 1); }

bool Has(uint32_t word, uint32_t bit) { return ((word >> bit) & 1u) != 0; }

// What a cookie of -1 becomes once cast to uint32_t.
constexpr uint32_t kNoKey = 0xFFFFFFFF;

class EngineJunctionLines : public JunctionLines {
 public:
  explicit EngineJunctionLines(OpenedMap& map) : m_map(map) {}

  bool LineOfKey(int32_t key, JunctionLine& line) override {
    const uint32_t id = static_cast<uint32_t>(m_map.IndexFiles().MapToCookie(key));
    if (id == 0 || id == kNoKey) return false;
    const MapObjectHandlePtr handle = m_map.MakeObject(id);
    if (!handle) return false;
    // Copies plain values out, so `line` stays usable after the handle is released on return.
    line = JunctionLineOf(*handle->Object());
    return true;
  }

  std::vector<JunctionLine> LinesAt(IntPoint point) override {
    std::vector<JunctionLine> lines;
    // The rectangle has no extent, so a hit only means that the object's box covers the point; the
    // caller must still compare end points.
    for (RectQuery query = m_map.QueryRect(IntRect{point.x, point.y, point.x, point.y}); query.IsValid();
         query.Next(), query.Advance()) {
      lines.push_back(JunctionLineOf(*query.Object()));
    }
    return lines;
  }

 private:
  OpenedMap& m_map;
};

}  // namespace

// A zero word does not map to zero: direction 0 recodes to 2, giving 0x400. With bit 15 also set
// the result is 0x1400.
uint32_t MakeRoadAttributes(uint32_t f) {
  static constexpr uint32_t kDirection[4] = {2, 1, 3, 0};
  uint32_t word = 0;
  word |= Bits(f, 30, 1) << 4;
  word |= kDirection[f & 3] << 9;
  word |= Bits(f, 19, 1) << 11;
  word |= Bits(f, 15, 4) << 12;
  word |= Bits(f, 26, 4) << 16;
  word |= Bits(f, 21, 4) << 20;
  word |= Bits(f, 25, 1) << 24;
  word |= Bits(f, 31, 1) << 25;
  word |= Bits(f, 20, 1) << 26;
  return word;
}

JunctionLine JunctionLineOf(const MapObject& object) {
  JunctionLine line;
  const uint32_t count = object.PointCount();
  line.first = object.Point(0);
  // With no points, count - 1 would wrap to 0xFFFFFFFF, so index 0 is used instead.
  line.last = object.Point(count > 0 ? count - 1 : 0);
  line.road_attributes = MakeRoadAttributes(object.SourceId());
  line.letter = object.TypeLetter();
  return line;
}

bool IsJunctionStart(int group, const JunctionLine& self, const int32_t* key, JunctionLines& lines) {
  if (group < 0 || group > 2) return false;
  const uint32_t b = JunctionGroupBit(group);
  const uint32_t own = self.road_attributes;
  if (!Has(own, b) && !Has(own, b + 1)) return false;
  // The null test must come first, since the other two read through the pointer.
  if (key == nullptr || *key == 0 || *key == -1) return false;
  JunctionLine other;
  if (!lines.LineOfKey(*key, other)) return false;
  if (!Has(other.road_attributes, b + 2) && !Has(other.road_attributes, b + 3)) return false;
  const IntPoint p = self.first;
  const bool at_other_first = p == other.first;
  if (!at_other_first && p != other.last) return false;
  if (!Has(own, b)) return false;
  if (!Has(own, at_other_first ? b + 2 : b + 3)) return false;
  int count = 0;
  // Neither `self` nor the other line is skipped here, so each adds to the count if the search
  // returns it flagged at p.
  for (const JunctionLine& line : lines.LinesAt(p)) {
    if (line.letter == 't' || line.letter == 'y' || line.letter == 'z') continue;
    const uint32_t attributes = line.road_attributes;
    // A closed line, with both ends at p, takes only this branch and so counts at most once. For
    // group 1 (b = 16) this tests bits 16 and 18, and the last end tests 17 and 19.
    if (p == line.first) {
      if (Has(attributes, b) || Has(attributes, b + 2)) ++count;
    } else if (p == line.last) {
      if (Has(attributes, b + 1) || Has(attributes, b + 3)) ++count;
    }
  }
  return count == (group == 2 ? 2 : 3);
}

bool IsJunctionStart(int group, const MapObject& self, const int32_t* key, OpenedMap& map) {
  EngineJunctionLines lines(map);
  return IsJunctionStart(group, JunctionLineOf(self), key, lines);
}
