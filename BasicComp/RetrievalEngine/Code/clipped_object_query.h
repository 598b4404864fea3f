// The clipped object query: the objects of a map level whose boxes meet an export selection's clip region, a
// branch of the spatial index entered only when its rectangle meets the region. The export tool's size estimate
// and the map compiler's corridor export run it on their own thread without the engine's lock.
#pragma once

#include <cstdint>

#include "BasicComp/RetrievalEngine/Code/clip_region.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"

class ClippedObjectQuery : public ObjectQuery<RegionTest> {
 public:
  ClippedObjectQuery() = default;
  // Positioned on the first entry whose object's box meets `region`, or invalid. The region is copied.
  ClippedObjectQuery(const RidFile& index, PagedFilePtr object_file, const ClipRegion& region);
  // A copy with its own counts of the pages, files and object, moved to its first acceptable entry (where a
  // positioned query already stands); its visited count starts at 0.
  ClippedObjectQuery(const ClippedObjectQuery& other);
  ClippedObjectQuery& operator=(const ClippedObjectQuery& other);

  const ClipRegion& Region() const { return GetTest().region; }
};
