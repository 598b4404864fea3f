// routecli's route tree commands: `tree` calculates a route tree on a map folder with the route calculator's
// CalculateRoute (the calculator from CreateRouteCalculator on the routing module's network, the profile from the
// module's options, the positions from the module's position queries) and may write it as a file; `tree-read`
// reads such a file into a fresh graph, paced or in chunks of a given size. Both print the same item listing, so
// a written and read tree can be compared line by line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "routing/calculation/route_graph.h"

namespace routecli {

class MapSession;
struct Options;

// One line per item in number order: number, level, link number, flag, the child slots (item numbers, "r" after
// a reference) and the number of points the stream gives the shape; then the expected and available items and the
// stream length. Only what the stream carries, so a calculated tree and the same tree read back list the same.
std::string TreeListing(RouteGraph& graph);
// A GeoJSON FeatureCollection with one LineString per item below the root (properties number, level, link).
std::string TreeGeoJson(RouteGraph& graph);

bool RunTree(MapSession& session, const Options& options, std::string& out, std::string* error);
bool RunTreeRead(const Options& options, std::string& out, std::string* error);

}  // namespace routecli
