// The route state: follows every matched position along the current route and tells the server whether the vehicle
// is still on it. A position on a route link whose direction agrees with the link's bearing moves the route cursor
// there and raises `progress`; any other matched position raises `off_route`, as does a matched position while a
// destination is kept without a route (a failed calculation), so that the server calculates again.
//
// Threads: OnPosition runs on the GPS dispatch thread; SetRoute and GetRoute on the calculating thread under the
// server lock. The route-state lock guards the result and the cursor and is released before either signal is
// emitted (their receivers take the server lock). The last position is touched by the dispatch thread only.
#pragma once

#include <cstdint>

#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "handheld/positioning/gps_data.h"
#include "routing/access/routing_module.h"

namespace server {

class RouteState {
 public:
  // The largest difference between the vehicle's direction of travel and a link's bearing (degrees) that still
  // counts as travelling along it.
  static constexpr double kDirectionTolerance = 5.0;

  RouteState();
  // Cuts the connections first, waiting for an emission in progress on another thread.
  ~RouteState();
  RouteState(const RouteState&) = delete;
  RouteState& operator=(const RouteState&) = delete;

  // The cursor becomes one at the start of the result's route (empty without a route); the result is kept.
  void SetRoute(const RouteResult& result);
  // A clone of the route cursor (it stands on the link the vehicle is on); empty without a route.
  RouteCursorPtr GetRoute();
  // The kept result's destination (a new reference; empty when none).
  PositionQueryPtr Destination();
  // Follows one matched position (see the file comment); unmatched positions and the same matched point twice in a
  // row are ignored.
  void OnPosition(const GpsData* position);

  // Whether two bearings (degrees) lie within the tolerance of each other, across north.
  static bool DirectionMatches(double bearing, double direction);

  HandlerList& Links() { return m_links; }

  // The cursor on the vehicle's link (valid during the emission) and the matched position.
  LockedSignal<const RouteCursorPtr*, const GpsData*> progress;
  LockedSignal<> off_route;

 private:
  HandlerList m_links;
  CountedLock m_lock;
  RouteResult m_result;
  RouteCursorPtr m_cursor;
  GpsData m_last;
};
using RouteStatePtr = six::RefCntPtr<RouteState, six::PlainModel>;

}  // namespace server
