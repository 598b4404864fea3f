// The request of the calculator's route tree operation (RouteCalculator::CalculateRoute): the graph to fill, the
// start and destination, the options of the main route, and the bounds of the branching. Nothing in the delivered
// programs calculates a route tree; routecli's `tree` command and the tests do.
#pragma once

#include <cstdint>

#include "routing/calculation/route_calculator.h"
#include "routing/calculation/route_graph.h"

struct RouteTreeRequest {
  // The tree to fill; the operation holds its own count while it works. None: kNoRouteGraph.
  RouteGraphPtr graph;
  const RoutePosition* start = nullptr;
  const RoutePosition* destination = nullptr;
  // Options of the main route and of every leg.
  RouteRequestFlags request;
  // Branch depth up to which the side exits of every crossing are tried (branch levels stop at 7 whatever this says).
  int32_t maximum_depth = 1;
  // Metres of route distance from the start up to which side exits are tried down to depth 7; a negative or NaN
  // limit counts as 0.
  float length_limit = 0.0f;
  // Out: the leg calculations the operation ran (the tree's cost).
  int32_t legs_calculated = 0;
};

// The calculator's operations that the route tree brings and its interface does not list (tests reach them).
// RestartAt: kSamePosition when `position` is the stored destination, else kOpenListEmpty after making the element
// the current node and resetting the search estimate, top level and thresholds for a search from there.
RouteCode RouteCalculatorRestartAt(RouteCalculator& calculator, const RoutePosition& position,
                                   const ElementRef* element);
// The upward search of the forward phase without progress ticks: never kCancelled.
RouteCode RouteCalculatorTracedUpwardSearch(RouteCalculator& calculator, int from, int next);
