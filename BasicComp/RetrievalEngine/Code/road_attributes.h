// The 32-bit road attribute word of a line object, made from the attribute word of its spatial-index entry, and
// the junction tests built on its three flag groups. The map-object handle and the engine's result-set iterator
// hand the word out; the handle answers its junction tests with IsJunctionStart.
//
// Word layout (bits not listed are 0):
//   4        attribute bit 30
//   9-10     direction: attribute bits 0-1 recoded 0 -> 2, 1 -> 1, 2 -> 3, 3 -> 0
//   11       attribute bit 19
//   12-15    flag group 0: attribute bits 15-18
//   16-19    flag group 1: attribute bits 26-29
//   20-23    flag group 2: attribute bits 21-24
//   24       attribute bit 25
//   25       attribute bit 31
//   26       attribute bit 20
// In a group starting at bit b: b marks the object's first point, b + 1 its last point, b + 2 the first point in
// the group's second sense, b + 3 the last point in that sense.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/int_geometry.h"

class MapObject;
class OpenedMap;

uint32_t MakeRoadAttributes(uint32_t attribute_word);

// The first bit of flag group `group` (0, 1 or 2) in the road attribute word.
constexpr uint32_t JunctionGroupBit(int group) { return 12 + 4 * static_cast<uint32_t>(group); }

// What a junction test reads of one line: its end points, its road attributes and its type letter.
struct JunctionLine {
  IntPoint first;
  IntPoint last;
  uint32_t road_attributes = 0;
  char letter = 0;
};

// Where a junction test finds the lines it looks at.
class JunctionLines {
 public:
  virtual ~JunctionLines() = default;
  // The line of object key `key` (not 0 or -1); false when the key names no object.
  virtual bool LineOfKey(int32_t key, JunctionLine& line) = 0;
  // Every object whose bounding box contains `point`, in index order.
  virtual std::vector<JunctionLine> LinesAt(IntPoint point) = 0;
};

// Whether `self` starts a junction of flag group `group` with the object of key `key`: both flagged for the group
// at the point they share (this object's first point, the other's first or last point), and exactly 3 lines (2 for
// group 2) at that point flagged at their end there. Lines at the point with type letter 't', 'y' or 'z' are not
// counted. False for a null key, key 0 or -1 (without asking `lines`), a key that names no object, and any failed
// condition.
bool IsJunctionStart(int group, const JunctionLine& self, const int32_t* key, JunctionLines& lines);

// The same over an engine's opened map: the other object through the map's key mapping and object factory, the
// lines at the point through its plain rectangle search. Takes no lock: the caller holds `self` and keeps the map
// open.
bool IsJunctionStart(int group, const MapObject& self, const int32_t* key, OpenedMap& map);

// The junction view of a map object.
JunctionLine JunctionLineOf(const MapObject& object);
