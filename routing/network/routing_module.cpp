/*
 * Accepts codes 5, 6 and 30 as carrying a route; both factories return an empty module pointer.
 */
#include "routing/network/routing_module.h"

int32_t RouteKindFromCode(int32_t) { return kRouteFailed; }
bool CodeCarriesRoute(int32_t code) { return code == 5 || code == 6 || code == 30; }
RoutingModulePtr CreateRoutingModule(RouteEnginePtr) { return {}; }
RoutingModulePtr CreateRoutingModule(RouteEnginePtr, RouteCalculatorFactory) { return {}; }
