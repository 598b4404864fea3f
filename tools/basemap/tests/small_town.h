// The small grid town the end-to-end tests of the base map build: eight junctions across, seven up, so one district
// column per country and two district rows (four towns), with streets that cross the district borders. Small enough
// to stay quick under the sanitizers.
#pragma once

#include "tools/basemap/town_model.h"

namespace basemap {

inline TownParameters SmallTown() {
  TownParameters parameters;
  parameters.columns = 8;
  parameters.rows = 7;
  parameters.spacing = 0.002;
  parameters.origin_x = 11.5;
  parameters.origin_y = 50.0;
  parameters.seed = 5;
  return parameters;
}

// The town the routing-network tests build: twelve junctions each way, large enough for three network levels (a
// level is written from 128 crossings).
inline TownParameters NetworkTown() {
  TownParameters parameters;
  parameters.columns = 12;
  parameters.rows = 12;
  parameters.spacing = 0.002;
  parameters.origin_x = 8.4;
  parameters.origin_y = 49.0;
  parameters.levels = 3;
  return parameters;
}

}  // namespace basemap
