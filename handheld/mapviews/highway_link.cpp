/*
 * Compares the street type of a route item, or of a map object looked up by key, with one motorway
 * code.
 */
#include "handheld/mapviews/highway_link.h"

#include "handheld/guidance/street_item.h"

bool IsHighwayLink(const RouteItem& item) { return item.type_code == guidance::kHighwayType; }

bool IsHighwayLink(RetrievalEngine::IRetrievalEngine* engine, int32_t link_id) {
  if (engine == nullptr || link_id < 0) return false;
  MapObjectHandlePtr object = engine->GetObjectByKey(link_id);
  // An empty handle counts as not a motorway.
  return object && object->TypeCode() == guidance::kHighwayType;
}
