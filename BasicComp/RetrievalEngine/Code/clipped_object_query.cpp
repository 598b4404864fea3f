// The clipped object query: the region query with the copy that moves to the first acceptable entry.
#include "BasicComp/RetrievalEngine/Code/clipped_object_query.h"

#include <climits>
#include <utility>

// The rectangle spans the whole int32 range, so it rules out no box and the region test alone
// selects.
ClippedObjectQuery::ClippedObjectQuery(const RidFile& index, PagedFilePtr object_file, const ClipRegion& region)
    : ObjectQuery<RegionTest>(index, std::move(object_file), RegionTest{region},
                              IntRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}) {}

ClippedObjectQuery::ClippedObjectQuery(const ClippedObjectQuery& other) : ObjectQuery<RegionTest>(other) {
  // Reset before Advance, so the copy doesn't carry over the count of `other`.
  ResetVisited();
  Advance();
}

ClippedObjectQuery& ClippedObjectQuery::operator=(const ClippedObjectQuery& other) {
  // Without this test, self-assignment would zero the query's own visited count and run Advance on
  // it.
  if (this != &other) {
    ObjectQuery<RegionTest>::operator=(other);
    ResetVisited();
    Advance();
  }
  return *this;
}

ClippedObjectQuery RidFile::QueryClipped(PagedFilePtr object_file, const ClipRegion& region) const {
  // Built directly in the caller's object, so the copy constructor and its Advance don't run here.
  return ClippedObjectQuery(*this, std::move(object_file), region);
}
