// The clip region of a corridor (corridor_region.h).
#include "desktop/shell/corridor_region.h"

ClipRegion MakeCorridorRegion(const CorridorDescription& description) {
  ClipRegion region(description.shape, description.half_width_km);
  for (const CorridorPoint& point : description.points) region.AddCircle(point.x, point.y, point.radius_km);
  return region;
}
