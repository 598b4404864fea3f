// The peer router the route tests and the route benchmark compare against, built from the same OpenStreetMap data
// with its own splitter and called through its C library. Present only when the build found the peer's library
// (ROUTECHECK_HAVE_PEER); otherwise every call fails and Available() says why.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

namespace routecheck {

// What a test prints when it skips for want of the peer.
inline constexpr const char* kPeerMissingText = "Routino is not installed (apt-get install routino libroutino-dev)";

struct PeerRoute {
  bool found = false;
  int error = 0;
  double length_m = 0.0;
  double time_s = 0.0;
  // Every point of the route in degrees; the first and last are where the peer placed the waypoints.
  std::vector<GeoPoint> points;
};

class PeerRouter {
 public:
  PeerRouter();
  ~PeerRouter();
  PeerRouter(const PeerRouter&) = delete;
  PeerRouter& operator=(const PeerRouter&) = delete;

  // Whether the peer's library and its splitter are installed.
  static bool Available();

  // Builds the peer's database from `osm_file` (OpenStreetMap XML, plain or gzip) into `folder` with the peer's
  // car tagging rules, then loads it with the motorcar profile. False with `error` set on any failure.
  bool Build(const std::string& osm_file, const std::string& folder, std::string& error);

  // A route between two points (degrees); shortest or quickest. Waypoints are placed by the peer on its nearest
  // highway.
  PeerRoute Route(GeoPoint from, GeoPoint to, bool shortest) const;

  // Waypoints placed ahead of routing (the benchmark times the routes only): the index of the new waypoint, -1
  // when the peer places none near the point. They live as long as the router.
  int PlaceWaypoint(GeoPoint point);
  // A route between two placed waypoints, with its points only when `points` is set.
  PeerRoute RouteBetween(int from, int to, bool shortest, bool points) const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace routecheck
