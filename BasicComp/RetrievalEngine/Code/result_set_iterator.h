// The engine's iterator over the single objects of a rectangle (QueryObjects): a ResultSetIterator over the plain
// rectangle search, or over the typed search when a range of type codes is given. The route access layer, the
// junction analysis and the tools walk map objects through it.
#pragma once

#include <cstdint>

#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "foundation/paged_file.h"

// The test of a TypedObjectQuery: the object's box meets the rectangle (closed) and its type code (unsigned) lies in
// [low, end).
struct TypeRangeTest {
  static constexpr bool kBoxByUnion = true;  // Box is an overlap with the rectangle
  IntRect rect;
  int32_t low = 0;
  int32_t end = 0;
  bool Branch(const IntRect& record) const { return record.IntersectsClosed(rect); }
  bool Candidate(const uint8_t* entry) const {
    const int64_t type = rid::EntryTypeCode(entry);
    return low <= type && type < end;
  }
  bool Box(const IntRect& box) const { return box.IntersectsClosed(rect); }
  bool Object(const MapObject& object, uint32_t) const {
    const int64_t type = object.TypeCode();
    return object.Bounds().IntersectsClosed(rect) && low <= type && type < end;
  }
};

using TypedObjectQuery = ObjectQuery<TypeRangeTest>;

// Positioned on the first object of `rect` (normalised) whose type lies in [low, end), or invalid.
TypedObjectQuery MakeTypedQuery(const RidFile& index, PagedFilePtr object_file, const IntRect& rect, int32_t low,
                                int32_t end);

// The iterator of QueryObjects: with low < end over the typed search of [low, end), otherwise over the plain
// rectangle search (every type). Standing on its first object, or invalid. Empty only when it cannot be allocated.
ResultSetIteratorPtr MakeResultSetIterator(const RidFile& index, PagedFilePtr object_file, const IntRect& rect,
                                           int32_t low, int32_t end);
