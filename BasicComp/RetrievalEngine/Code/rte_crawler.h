// The object crawler: from one object and one of its '/'-separated names, gathers the ids of every object of the
// same named thing (a point or an area is itself; a line is every line object of the same layer byte that carries
// the name and is reachable through boxes at most 94 map units apart). The geometry objects fill their member
// lists with it and the geometry result sets use it, with a shared visit-mark table, to hand out each street once.
//
// The crawler works on one per-map engine's opened map (opened_map.h) without taking the engine's lock: its caller
// holds the reader lock or owns the engine alone. One crawler serves one thread at a time.
#pragma once

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_object.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "foundation/int_geometry.h"

class OpenedMap;

// (x1 - dx, y1 - dy, x2 + dx, y2 + dy), saturating at the 32-bit range so that a box at the edge of the
// coordinate space does not wrap around to the other side.
IntRect Inflated(const IntRect& rect, int32_t dx, int32_t dy);

// The rectangle search that keeps only objects of one layer byte (entry byte 10): the crawler's neighbour query,
// also used where drawing code walks one layer of a rectangle.
struct TypeByteTest {
  static constexpr bool kBoxByUnion = true;  // Box is an overlap with the rectangle
  IntRect rect;
  uint8_t type_byte = 0;

  bool MatchesType(const uint8_t* entry) const { return entry[10] == type_byte; }
  bool Branch(const IntRect& record) const { return record.IntersectsClosed(rect); }
  bool Candidate(const uint8_t* entry) const { return MatchesType(entry); }
  bool Box(const IntRect& box) const { return box.IntersectsClosed(rect); }
  bool Object(const MapObject& object, uint32_t) const {
    return object.Bounds().IntersectsClosed(rect) && MatchesType(object.Entry());
  }
};
using TypeByteQuery = ObjectQuery<TypeByteTest>;

// Every object of `map` whose box meets `rect` (boundaries included) and whose layer byte is `type_byte`;
// invalid while no map is open.
TypeByteQuery MakeTypeByteQuery(OpenedMap& map, const IntRect& rect, uint8_t type_byte);

// Which objects have been gathered under which name component, for one pass of a geometry result set: per cookie
// from a base cookie, the name components it was gathered under; cookies outside [base, base + size) are not
// tracked. The desktop keeps one 16-bit mask per cookie (bit i: component i), so only components 0 to 15 can be
// marked, and refuses to mark a bit twice: the crawl that meets such a mark stops. The handheld keeps a sorted set
// of (cookie, component) pairs and marks without testing: a component of 16 or more shows an assertion box and is
// marked all the same, and a second mark is no conflict.
class VisitMarks {
 public:
  static constexpr int32_t kComponents = 16;

  // What Mark found.
  enum class MarkResult {
    kMarked,      // the mark is now set
    kUntracked,   // the cookie lies outside the table, or the component is negative (an object without name data)
    kConflict,    // desktop: already marked under that component, or a component of 16 or more
  };

  VisitMarks() = default;
  VisitMarks(int32_t base, size_t count) { Reset(base, count); }

  // `count` cookies without marks, the first being cookie `base`.
  void Reset(int32_t base, size_t count);
  int32_t Base() const { return m_base; }
  size_t Size() const { return m_count; }
  bool Covers(uint32_t cookie) const;
  // Whether the cookie is marked under `component`; false when it is not tracked.
  bool IsMarked(uint32_t cookie, int32_t component) const;
  MarkResult Mark(uint32_t cookie, int32_t component);

 private:
  size_t Slot(uint32_t cookie) const { return static_cast<size_t>(static_cast<int64_t>(cookie) - m_base); }

  int32_t m_base = 0;
  size_t m_count = 0;
  std::vector<uint16_t> m_masks;                     // desktop
  std::set<std::pair<uint32_t, int32_t>> m_pairs;  // handheld
};

// A crawl that could not be completed, with the cookie concerned: a visit-mark conflict inside the walk (caught by
// Collect itself), or, for the result sets, a candidate whose crawl failed (its object cannot be built or no
// longer carries the name). Never a bare integer: callers catch this type.
class CrawlError : public std::runtime_error {
 public:
  enum class Reason { kVisitMarkConflict, kCandidateNotCrawled };

  CrawlError(Reason reason, uint32_t cookie);
  Reason GetReason() const { return m_reason; }
  uint32_t Cookie() const { return m_cookie; }

 private:
  Reason m_reason;
  uint32_t m_cookie;
};

class RTECrawler {
 public:
  // Map units (1e-5 degree) by which each box is widened to find its neighbours.
  static constexpr int32_t kMargin = 94;
  static constexpr int32_t kNoAreaFilter = -1;
  // FindNameComponent results besides a component index.
  static constexpr int32_t kNameNotFound = -1;
  static constexpr int32_t kNoNameData = -2;

  // `map` and `marks` (null for none) are not owned and must outlive the crawler.
  RTECrawler(OpenedMap* map, VisitMarks* marks);
  RTECrawler(const RTECrawler&) = delete;
  RTECrawler& operator=(const RTECrawler&) = delete;

  // Gathers the objects of the named thing of `cookie` (cookie bits only) that carries `name`, restricted to
  // level-2 area `area_filter` unless it is kNoAreaFilter, into `out` in ascending order. False, with `out`
  // untouched, when `name` is empty; false with `out` cleared when the start object does not exist or carries no
  // component equal to `name`. A visit-mark conflict stops the walk: the debug output gets
  // "Exception caught in RTECrawler::Collect cookie=<cookie>" and the objects gathered so far are the result.
  bool Collect(uint32_t cookie, const std::string& name, std::vector<uint32_t>& out, int32_t area_filter);

  // The index of the component of `object`'s name text that equals `name` (whole "/"-separated component,
  // case-sensitive); kNameNotFound when none does; kNoNameData when the map has no name file or no text for the
  // object.
  int32_t FindNameComponent(const MapObject& object, const std::string& name) const;

  // The set of the last Collect of a line (kept until the next Collect).
  const std::set<uint32_t>& Visited() const { return m_visited; }

 private:
  struct Item {
    uint32_t cookie;
    int32_t component;
    IntRect box;
  };

  void Walk(std::vector<Item>& stack, int32_t area_filter);
  int32_t LevelTwoArea(uint32_t cookie);

  OpenedMap* m_map;
  VisitMarks* m_marks;
  std::set<uint32_t> m_visited;
  uint8_t m_type_byte = 0;
  std::string m_name;
};

// The component index of `name` in `text`: the first occurrence of `name` as a plain substring that is a whole
// "/"-separated component; the result counts the '/' in front of it. -1 when there is none.
int32_t FindNameComponent(const std::string& text, const std::string& name);
