// What a route export writes beside its map: the route points as the handheld's destination strings in data.ini,
// section [MapSpecific], keys "0", "1", ... in route order.
#pragma once

#include <string>
#include <vector>

#include "desktop/shell/route_point.h"

// "2|lon|lat|town|street[ number]|town|district|town name|postal code|" and then "<UDD>|" for a point picked on
// the map, else "|". Coordinates with five decimals whatever the locale; "|", CR and LF in a text become blanks,
// so that no text shifts the handheld's fields.
std::string RouteDestinationString(const RoutePoint& point);

// One entry per point into `ini_path`; false, with the reason in `error`, when a write fails.
bool WriteRouteDataIni(const std::vector<RoutePoint>& points, const std::string& ini_path, std::string* error);
