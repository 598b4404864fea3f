// What guidecli and the guidance benchmark share: a base map or extract opened in the handheld builds with its
// route calculated, and the simulated drive along that route that asks the advisor for advice once per second.
//
// Opening a map folder B follows the rule of the routing tools: B/maps/basemap.lvl of a base map, else
// B/maps/mapa.lvl of an extract, with the routing network of B/kwa/mapa.rd.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "display/level_engine.h"
#include "handheld/guidance/advisor.h"
#include "routing/access/routing_module.h"

namespace guidecli {

struct Session {
  LevelEnginePtr engine;
  RouteEnginePtr interface;
  RoutingModulePtr module;
  RouteResult route;

  ~Session();
};

// Opens B and calculates the route from `from` to `to`: two point queries, or with `heading` (degrees, 0 north,
// clockwise) a vehicle position at `from` heading that way, as after a recalculation. With `to_street` the
// destination is the street nearest to `to` (an address without a house number) rather than a point. An error text
// on failure.
std::string OpenAndRoute(const std::string& folder, GeoPoint from, GeoPoint to, std::optional<double> heading,
                         Session& session, bool to_street = false);

// Moves a vehicle along the route's item shapes, one position per second at each item's speed (length / travel
// time), and asks `advisor` for advice at each with a cursor clone on the current item. `on_advice` gets the second
// and each advice that has content.
void DriveRoute(const Session& session, guidance::Advisor& advisor,
                const std::function<void(int second, const guidance::AdvicePtr&)>& on_advice);

}  // namespace guidecli
