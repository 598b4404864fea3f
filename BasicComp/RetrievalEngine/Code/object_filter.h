// The type filter of the name-grouped queries (ObjectFilter::Accepts over the query options) and the spatial query
// that applies it to the objects of a QuerySpec's rectangle (FilteredObjectQuery). The spatial result set walks a
// FilteredObjectQuery; the name-list result set orders its candidates with the same type test.
#pragma once

#include <cstdint>

#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "BasicComp/RetrievalEngine/Code/query_spec.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "foundation/paged_file.h"

struct ObjectFilter {
  // With an empty type set: every type when the low bound is -1, else low <= type < high. With a type set: exactly
  // its members (the range is not used). The type is signed: codes of 0x8000 and above are negative here.
  static bool Accepts(const QueryOptions& options, int16_t type);
  // The same for a spatial-index entry: its type code (the u16 at byte 8) read as signed 16-bit.
  static bool Accepts(const QueryOptions& options, const uint8_t* entry);
};

// The test of a FilteredObjectQuery: the object's box meets the request's rectangle (closed) and its entry passes
// ObjectFilter::Accepts with the request's options.
struct FilteredTest {
  static constexpr bool kBoxByUnion = true;  // Box is an overlap with the rectangle
  QuerySpec request;
  bool Branch(const IntRect& record) const { return record.IntersectsClosed(request.rect); }
  bool Candidate(const uint8_t* entry) const { return ObjectFilter::Accepts(request.options, entry); }
  bool Box(const IntRect& box) const { return box.IntersectsClosed(request.rect); }
  bool Object(const MapObject& object, uint32_t) const {
    return object.Bounds().IntersectsClosed(request.rect) && ObjectFilter::Accepts(request.options, object.Entry());
  }
};

using FilteredObjectQuery = ObjectQuery<FilteredTest>;

// Positioned on the first accepted object of the request's rectangle (normalised), or invalid.
FilteredObjectQuery MakeFilteredQuery(const RidFile& index, PagedFilePtr object_file, const QuerySpec& request);
