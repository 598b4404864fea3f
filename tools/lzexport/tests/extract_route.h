// Routes on a base map or an extract through routecli's opening rule, for the tests that compare the two.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "tools/routecli/route_cli.h"

namespace lzexport_test {

// The street names of a route, each run of one name once.
inline std::vector<std::string> Streets(const routecli::RouteLeg& leg) {
  std::vector<std::string> names;
  for (const routecli::GeoJsonItem& item : leg.items) {
    if (names.empty() || names.back() != item.name) names.push_back(item.name);
  }
  return names;
}

// The one leg from `from` to `to` on the map folder; an empty leg (and a test failure) when there is none.
inline routecli::RouteLeg Route(const std::string& folder, GeoPoint from, GeoPoint to) {
  routecli::MapFolder files;
  std::string error;
  routecli::MapSession session;
  if (!routecli::FindMapFolder(folder, "", files, &error) || !session.Open(files, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  routecli::Options options;
  options.folder = folder;
  options.from = {from.x, from.y};
  options.to = {to.x, to.y};
  std::vector<routecli::RouteLeg> legs = routecli::CalculateRoutes(session, options);
  if (legs.size() != 1) {
    ADD_FAILURE() << legs.size() << " legs";
    return {};
  }
  return legs.front();
}

}  // namespace lzexport_test
