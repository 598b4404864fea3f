// The corridor of a route export as the engine's clip region: one circle per route point, in route order, and the
// band of the route's shape with the corridor's half width. The corridor estimate and the route export both query
// with the region this makes, so the two never disagree on what the corridor holds.
#pragma once

#include <vector>

#include "BasicComp/RetrievalEngine/Code/clip_region.h"
#include "BasicComp/RetrievalEngine/Code/geo_point.h"

// A route point of the corridor: its position in degrees and the radius of its circle in km.
struct CorridorPoint {
  float x = 0.0f;
  float y = 0.0f;
  float radius_km = 0.0f;
};

// What the route corridor hands to the estimate and the export: the route points, the route's shape (every shape
// point of every leg, in route order) and the half width of the band in km. It shares nothing with the corridor
// that made it, so it may cross to the export's worker.
struct CorridorDescription {
  std::vector<CorridorPoint> points;
  std::vector<GeoPoint> shape;
  float half_width_km = 0.0f;
};

ClipRegion MakeCorridorRegion(const CorridorDescription& description);
