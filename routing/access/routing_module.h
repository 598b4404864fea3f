// The routing module: the one object through which an application calculates routes. It keeps the retrieval
// engine it was made with, the road network of the map set it opened, one kept route calculator for the vehicle's
// recalculations, the application's route options, the element marks and a lock. Requests name their ends as
// position queries; each answer is a RouteResult whose route is a RouteCursor.
//
// Threads: a route request runs on the calling thread; the module lock covers the calculation and the building of
// its result, and the mark operations. Handles count atomically: results travel between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "foundation/open_error.h"
#include "foundation/refcnt.h"
#include "routing/access/position_query.h"
#include "routing/access/route_cursor.h"
#include "routing/network/network_flavour.h"
#include "routing/network/road_network_store.h"

class IPercentConsumer;
class RouteCalculator;
struct RouteOptions;
enum class RouteCode : int32_t;

// The module's kinds of outcome. The numbers are those the application and the tools see (8: a route was found);
// RouteKindNumber is the one conversion to them.
enum class RouteResultKind : int32_t {
  kCancelled = 0,
  kFailed = 1,  // also the default of every request
  kNoStart = 2,
  kNoDestination = 3,
  kFileError = 4,
  kSamePosition = 5,  // carries a (possibly empty) route
  kNoNetwork = 6,
  kBackwardMemory = 7,
  kFound = 8,
  kStartClosed = 9,
  kDestinationClosed = 10,
  kStartNotOnNode = 11,
  kDestinationNotOnNode = 12,
  kForwardMemory = 13,
  kNoRoute = 14,
  kDeadEnd = 15,
  kStartVehicle = 16,
  kStartClass24 = 17,
  kStartClass26 = 18,
  kDestinationVehicle = 19,
  kDestinationClass24 = 20,
  kDestinationClass26 = 21,
  kStartUnusable = 22,
  kDestinationUnusable = 23,
};
inline constexpr int32_t kRouteResultKindCount = 24;

constexpr int32_t RouteKindNumber(RouteResultKind kind) { return static_cast<int32_t>(kind); }

// The kind a calculator code maps to (any code not in the table gives kFailed).
RouteResultKind RouteKindFromCode(RouteCode code);
// Whether a calculator code carries a route (kSamePosition and kRouteFound).
bool CodeCarriesRoute(RouteCode code);

// The outcome of one route request, copied by value.
struct RouteResult {
  RouteResultKind kind = RouteResultKind::kFailed;
  RouteCursorPtr route;    // empty unless a route was built
  int32_t length = 0;      // metres
  int32_t duration = 0;    // seconds
  PositionQueryPtr start;  // may be empty
  PositionQueryPtr destination;
};

class RoutingModule {
 public:
  virtual ~RoutingModule() = default;

  // Opens the map set of a description (".rd" or ".RD"); drops the kept calculator. False, and no network held,
  // when it cannot be opened; LastOpenError then names the file refused and why.
  virtual bool OpenNetwork(const NetworkPath& path) = 0;
  // Why the last OpenNetwork failed (cleared by one that succeeds). Read by the thread that opened.
  virtual const OpenError& LastOpenError() const = 0;
  // The recalculation from the vehicle's position to `destination` on the kept calculator. `reuse_search` lets the
  // calculator reuse the backward phase of the previous leg; `previous_remaining` is the remaining length of the
  // previous route in metres, or -1. A first route that looks like a detour (see the source) is calculated once
  // more without the first-attempt rule, and that answer is final.
  virtual RouteResult CalculateRoute(const MatchedPosition& vehicle, const PositionQueryPtr& destination,
                                     uint8_t reuse_search, IPercentConsumer* observer, int32_t previous_remaining) = 0;
  // One result per pair of consecutive positions, in leg order; empty for fewer than two positions.
  virtual std::vector<RouteResult> CalculateMultiLeg(const std::vector<PositionQueryPtr>& positions,
                                                     IPercentConsumer* observer) = 0;
  // A route between two positions with a fresh calculator; with several destination records, to the nearest one
  // reachable (the first of equal lengths).
  virtual RouteResult CalculateRouteEx(const PositionQueryPtr& start, const PositionQueryPtr& destination,
                                       IPercentConsumer* observer) = 0;
  // Position queries on a copy of the module's engine; empty handles when one cannot be made.
  virtual PositionQueryPtr CreatePositionQueryForAddress(const AddressObjectPtr& address, int32_t house_number) = 0;
  virtual PositionQueryPtr CreatePositionQueryForElements(std::unique_ptr<IElementList> list) = 0;
  // The point on element `element_id`, or on the nearest element when it is -1.
  virtual PositionQueryPtr CreatePositionQueryForPoint(GeoPoint point, int32_t element_id) = 0;
  // The middle vertex of an element.
  virtual PositionQueryPtr CreatePositionQuery(int32_t element_id) = 0;
  // Copied whole; applied to a fresh copy of the calculator's profile at every request. Any thread: the user
  // interface sets them while the dispatch thread's recalculation reads them.
  virtual void SetOptions(const RouteOptions& options) = 0;
  virtual RouteOptions GetOptions() const = 0;
  // Element marks (element references: bits 0-27 the element id, bits 30-31 the direction). False with no
  // network or when no reference resolves.
  virtual bool MarkElementsSpeed(const std::vector<int32_t>& references, uint8_t value) = 0;
  virtual bool MarkElementsPercent(const std::vector<int32_t>& references, uint8_t value) = 0;
  // Removes the mark of exactly these references. Always answers false, also when it removed a mark.
  virtual bool UnmarkElements(const std::vector<int32_t>& references) = 0;
  // A new reference to the network; empty when none is open.
  virtual NetworkStorePtr GetNetwork() = 0;
};
using RoutingModulePtr = six::RefCntPtr<RoutingModule>;

// Makes a route calculator for the module (the default: CreateRouteCalculator). Tests hand in doubles.
using RouteCalculatorFactory = std::function<six::RefCntPtr<RouteCalculator>()>;

// A module over a copy of `engine` (an empty pointer gives a module without engine); empty when it cannot be made.
RoutingModulePtr CreateRoutingModule(RouteEnginePtr engine);
RoutingModulePtr CreateRoutingModule(RouteEnginePtr engine, RouteCalculatorFactory factory);
